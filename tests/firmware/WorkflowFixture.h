// The Port and Firmware pages as the user works them: the whole program
// (ProgramFixture) with its window opened, and the opening's prompts and
// log lines cleared so a test sees only its own.
#pragma once

#include "HexImages.h"
#include "firmware/core/FirmwareDownload.h"
#include "support/ProgramFixture.h"

class Workflow : public ProgramFixture {
protected:
    // The window after its whole opening (no port chosen, so no radio check).
    void open()
    {
        ProgramFixture::open();
        prompter.messages.clear();
        prompter.dialogs.clear();
        w->StatusField->clear();
    }

    // A small, whole Intel HEX image.
    static QByteArray hexImage() { return ":0400000001020304F2\r\n:00000001FF\r\n"; }
    // A small image the radio would take, of the kind its name says.
    static QByteArray imageFor(const QString& name)
    {
        if (name.startsWith("fdsp", Qt::CaseInsensitive))
            return HexImages::dspHex(HexImages::randomBytes(64, 7));
        return HexImages::mcuHex(HexImages::randomBytes(128, 5));
    }
};

// The two download routes: the window opened, a firmware folder with blanks
// in its name, and the server's firmware directory to fill.
class DownloadWorkflow : public Workflow {
protected:
    void SetUp() override
    {
        Workflow::SetUp();
        open();
        folder = tmp.path() + "/my firmware/";
        QDir().mkpath(folder);
        Globals::m_FolderPath = folder;
        served = tmp.path() + "/server/ZN7/firmware/";
        QDir().mkpath(served);
    }

    void local(const QString& name) { writeFile(folder + name, imageFor(name)); }
    void serve(const QString& name) { writeFile(served + name, imageFor(name)); }
    void serve(const QString& name, const QByteArray& bytes) { writeFile(served + name, bytes); }
    // The FTP server on loopback, serving the server folder, is the firmware
    // server; extra names are added to every listing.
    bool startServer(const QStringList& extraNames = {})
    {
        const QString url = startFtp(tmp.path() + "/server", extraNames);
        FirmwareDownload::m_ServerAddress = url;
        return !url.isEmpty();
    }
    // Everything in the folder, hidden entries and sub-folders included.
    QStringList folderEntries() const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    QString folder;
    QString served;
};
