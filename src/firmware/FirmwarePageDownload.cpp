// "Copy New Files from Dorventa": list the maker's firmware directory, fetch
// the images newer than the folder's and the release notes with curl, put
// each in place only when it arrived whole, then rescan the folder and ask
// the radio what it runs.
#include "firmware/FirmwarePage.h"

#include "base/Globals.h"
#include "base/Quoted.h"
#include "base/SafeFile.h"
#include "firmware/core/FirmwareDownload.h"
#include "firmware/core/FirmwareImage.h"
#include "firmware/core/FolderPath.h"
#include "firmware/core/ServerListing.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

// The listing's failure in words beside its number (curl's exit status, or
// the program's own for a curl it could not start or had to stop).
QString listingFailure(int status)
{
    static const struct {
        int status;
        const char* words;
    } kReasons[] = {
        {3, "the server address is not a valid URL"},
        {5, "the proxy's name could not be found"},
        {6, "the server's name could not be found"},
        {7, "no connection to the server could be made"},
        {8, "the server's reply could not be understood"},
        {9, "the server refused access to the firmware folder"},
        {28, "the server did not answer in time"},
        {35, "the secure connection could not be set up"},
        {56, "the connection broke while the list arrived"},
        {60, "the server's certificate is not trusted"},
        {63, "the list was too long"},
        {67, "the server refused the log-on"},
        {78, "the firmware folder is not on the server"},
        {FirmwareDownload::kNotStarted, "the download program could not be started"},
    };
    for (const auto& r : kReasons)
        if (r.status == status)
            return QString::number(status) + QStringLiteral(" (") + QLatin1String(r.words) + QLatin1Char(')');
    return QString::number(status);
}

} // namespace

void FirmwarePage::CopyNewFilesButton_Action()
{
    CopyNewFilesButton->setEnabled(false);
    Checklocalfiles();
    DoDownload();
    CopyNewFilesButton->setEnabled(true);
}

void FirmwarePage::DoDownload()
{
    using namespace FirmwareDownload;

    CopyNewFilesButton->setEnabled(false);
    CopyNewFilesButton->repaint();
    const QString server = serverAddress();
    if (server.isEmpty()) {
        // Refused (and said so): curl is not started with it.
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    Globals::SetStatusText(QStringLiteral("Connecting to ") + server
                               + QStringLiteral(". Please be patient, this takes a few seconds."),
                           false);
    *bGettingDIR = true;
    *bConnected = false;

    // The listing: names on standard output, curl's progress meter and
    // messages on standard error, which is not wanted here.
    QByteArray listing;
    const int listed = run(*MyShell, m_CurlProgram, listingArguments(server), m_ListingTimeout,
                           false, [&listing](const QByteArray& chunk) { listing += chunk; },
                           kMaxListingBytes);
    Globals::m_Data = QString::fromUtf8(listing);
    if (listed == kTooLarge)
        Globals::SetStatusText(QStringLiteral("The list of files on the Dorventa server is "
                                              "longer than ")
                                   + SafeFile::SizeText(kMaxListingBytes)
                                   + QStringLiteral(" and was not read."),
                               false);
    if (listed != 0) {
        *bGettingDIR = false;
        Globals::m_Data.clear();
        Globals::SetStatusText(QStringLiteral("Unable to connect to Dorventa server. Error: ")
                                   + listingFailure(listed),
                               false);
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    const QStringList lines = ServerListing::cleanListing(Globals::m_Data);
    *bGettingDIR = false;
    Globals::m_Data.clear();

    // The folder as it was when the download began: a folder change
    // while curl runs must not scatter one download over two folders.
    const QString folder = FolderPath::storedForm(Globals::m_FolderPath);
    // What a fetch that was killed left there is cleared first.
    for (const QString& line : settleStaging(folder))
        Globals::SetStatusText(line, false);

    QStringList wanted;
    if (cURLGetNewRevision(lines, QStringLiteral("fmcu"), QStringLiteral(".hex")))
        wanted << *strFileName;
    if (cURLGetNewRevision(lines, QStringLiteral("fdsp"), QStringLiteral(".hex")))
        wanted << *strFileName;

    if (wanted.isEmpty()) {
        Globals::SetStatusText(
            QStringLiteral("Your folder has the most recent ZN7 firmware files from Dorventa."),
            false);
    } else {
        wanted << ServerListing::kNotesName;
        // Files arrive in a hidden staging folder beside their final place
        // (same file system, so the final rename is one step) and only a
        // whole, checked file is moved out of it; the rest goes with it.
        QTemporaryDir staging(stagingTemplate(folder));
        int copied = 0;
        if (!staging.isValid()) {
            Globals::SetStatusText(QStringLiteral("Unable to write into the firmware folder ")
                                       + quoted(folder),
                                   false);
        } else {
            for (const QString& name : wanted) {
                const QString part = staging.path() + QLatin1Char('/') + name;
                Globals::m_Data.clear();
                // curl refuses a file it knows to be larger than the cap; one
                // whose size was not told is stopped when it grows past it.
                const int status = run(
                    *MyShell, m_CurlProgram, transferArguments(server, name, part),
                    m_TransferTimeout, true,
                    [this](const QByteArray& chunk) { MyShell_DataAvailable(chunk); },
                    kMaxTransferOutputBytes,
                    [&part] { return QFileInfo(part).size() <= FirmwareImage::kMaxFileBytes; });
                if (!Globals::m_Data.isEmpty())
                    MyShell_DataAvailable(QByteArray("\n")); // curl's last line had no end
                MyShell_Completed();
                if (status != 0) {
                    Globals::SetStatusText(
                        QStringLiteral("Unable to copy ") + quoted(name)
                            + QStringLiteral(" from Dorventa. Error: ") + QString::number(status)
                            + (status == kTooLarge
                                   ? QStringLiteral(" (larger than ")
                                         + SafeFile::SizeText(FirmwareImage::kMaxFileBytes)
                                         + QLatin1Char(')')
                                   : QString()),
                        false);
                    continue;
                }
                QString why;
                if (!install(part, folder, name, why)) {
                    Globals::SetStatusText(QStringLiteral("Not kept: ") + quoted(name)
                                               + QStringLiteral(" from Dorventa (") + why
                                               + QStringLiteral(")."),
                                           false);
                    continue;
                }
                Globals::SetStatusText(QStringLiteral("Copied ") + quoted(name)
                                           + QStringLiteral(" from Dorventa"),
                                       false);
                ++copied;
            }
        }
        Globals::SetStatusText(QStringLiteral("Copied ") + QString::number(copied)
                                   + QStringLiteral(" files from Dorventa."),
                               false);
    }

    Checklocalfiles();
    radioQueryAfterDownload(2, true);
}

void FirmwarePage::radioQueryAfterDownload(int rounds, bool curlRoute)
{
    // The radio query: skipped when another operation holds the radio.
    RadioBusy::Guard guard(QStringLiteral("download radio query"));
    if (!guard) {
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    // A port that cannot be opened has said why, and the window shows no
    // radio; the download itself is done.
    if (!LinkOpening::ensure(window)) {
        if (curlRoute)
            Globals::SetStatusText(QStringLiteral("Ready"), false);
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    // The query is the revision check of Check Revisions Now: what it finds
    // is logged and shown alike (the installed revisions, the title, the
    // buttons of the other pages).
    const bool found = CheckZN7Revisions(rounds);
    if (!found && RadioState::isMain()) {
        // Another model: the check has said so and greyed its buttons.
        if (!curlRoute)
            CopyNewFilesButton->setEnabled(true);
        return;
    }
    // The notice of new firmware comes after the query's last line, so the
    // lines carry the time of the query, not the time the notice is closed.
    const bool notice = found && NoteNewRevisions();
    CopyNewFilesButton->setEnabled(true);
    if (curlRoute)
        Globals::SetStatusText(QStringLiteral("Ready"), false);
    if (notice)
        ShowNewFirmwareNotice();
}

bool FirmwarePage::cURLGetNewRevision(const QStringList& lines, const QString& prefix,
                                 const QString& suffix)
{
    QString local;
    if (prefix.compare(QLatin1String("fmcu"), Qt::CaseInsensitive) == 0)
        local = *hmcuRevision;
    else if (prefix.compare(QLatin1String("fdsp"), Qt::CaseInsensitive) == 0)
        local = *hdspRevision;
    const QString name = ServerListing::newestImage(lines, prefix, suffix, local);
    if (name.isEmpty())
        return false;
    *strFileName = name;
    return true;
}

void FirmwarePage::MyShell_DataAvailable(const QByteArray& output)
{
    const QStringList whole = FirmwareDownload::takeLines(Globals::m_Data,
                                                          QString::fromLocal8Bit(output));
    for (const QString& chunk : whole) {
        // curl redraws its progress meter with carriage returns, so one
        // line may hold several.
        for (const QString& piece : chunk.split(QLatin1Char('\r'))) {
            const QString line = piece.trimmed();
            if (line.isEmpty())
                continue;
            // Lines with a "#" are the progress meter and are never echoed;
            // but curl marks its connection line with a "#" connection
            // number too, so the connection is looked for in every line.
            if (!line.contains(QLatin1Char('#')))
                Globals::SetStatusText(line, true);
            if (!*bConnected && line.contains(QLatin1String("connected"), Qt::CaseInsensitive)) {
                Globals::SetStatusText(QStringLiteral("Connected to Dorventa server."), false);
                Globals::SetStatusText(QStringLiteral("Copying files to ")
                                           + quoted(Globals::m_FolderPath),
                                       false);
                *bConnected = true;
            }
        }
    }
    QScrollBar* bar = StatusField->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void FirmwarePage::MyShell_Completed() {}
