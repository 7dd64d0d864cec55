#include "firmware/core/FTP.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "base/Quoted.h"
#include "firmware/core/FirmwareDownload.h"
#include "firmware/core/ServerListing.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QUrl>

namespace FTP {

std::unique_ptr<FTPSessionClass> Session;
QString strFileName;
QString m_Password = QStringLiteral("ftp@example.com");
QString m_LocalMcuRevision;
QString m_LocalDspRevision;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("FTP"), [] {
    Session.reset();
    strFileName.clear();
    m_Password = QStringLiteral("ftp@example.com");
    m_LocalMcuRevision.clear();
    m_LocalDspRevision.clear();
});

// The status bridge's way into the program: the activity log and the flags
// of Globals.
class ActivityLogHost : public FTPStatusHost {
public:
    void UpdateTimeStamp() override
    {
        Globals::mTIMESTAMP = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + ' ';
    }
    void SetStatusText(const QString& text, bool verbose) override
    {
        Globals::SetStatusText(text, verbose);
    }
    bool& FTPDone() override { return Globals::FTPDone; }
    bool& FTPError() override { return Globals::FTPError; }
    bool& mRETR() override { return Globals::mRETR; }
    QString FTPFile() const override { return Globals::FTPFile; }
    QString m_FolderPath() const override { return Globals::m_FolderPath; }
    QString FirmwareServerAddress() const override { return FirmwareDownload::serverAddress(); }
};

FTPStatusHost& host() { return FTPStatusClass::Host(); }

void log(const QString& text, bool verbose = false) { host().SetStatusText(text, verbose); }

void clearFlags()
{
    host().FTPDone() = false;
    host().FTPError() = false;
}

// Lets events run in slices of 5 ms until the operation has reported its
// end. The session's time-out ends any operation whose server goes quiet;
// the guard only catches one that never reports at all.
bool waitForEnd()
{
    QElapsedTimer clock;
    clock.start();
    const qint64 guard = (Session ? Session->GetOptions().TimeoutMs : 20000) * 4 + 5000;
    while (!host().FTPDone()) {
        if (clock.elapsed() > guard) {
            host().FTPError() = true;
            host().FTPDone() = true;
            break;
        }
        QEventLoop slice;
        QTimer::singleShot(5, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return !host().FTPError();
}

void dropSession()
{
    Session.reset();
}
} // namespace

void UseActivityLog()
{
    static ActivityLogHost activityLog;
    FTPStatusClass::SetHost(&activityLog);
}

bool FTPLogon()
{
    static const bool dropAtExit = [] {
        qAddPostRoutine(dropSession); // its sockets go before the application does
        return true;
    }();
    Q_UNUSED(dropAtExit);
    Session.reset();
    // The one firmware server setting, written for curl as a URL. A refused
    // setting has been named in the log already; there is no host to try.
    QString server = FirmwareDownload::serverAddress().trimmed();
    if (server.isEmpty())
        return false;
    Session = std::make_unique<FTPSessionClass>();
    if (!server.contains(QStringLiteral("://")))
        server.prepend(QStringLiteral("ftp://"));
    const QUrl url(server);
    FTPSessionClass::Options options;
    options.ServerAddress = url.host();
    options.ServerUserID = QStringLiteral("anonymous");
    options.ServerPassword = m_Password;
    options.CommandPort = url.port(21);
    options.TimeoutMs = 60000;
    options.MaxDownloadBytes = FirmwareDownload::kMaxFileBytes;
    Session->SetOptions(options);
    Session->SetStatusReporting(true);
    clearFlags();
    Session->Logon();
    return waitForEnd();
}

void FTPLogoff()
{
    clearFlags();
    Session->Logoff();
}

bool FTPChangeDir(const QString& directory)
{
    Session->SetServerDirectoryPathName(directory);
    clearFlags();
    Session->ChangeDir();
    return waitForEnd();
}

QString FTPGetDirectory()
{
    clearFlags();
    FTPSessionClass::Options options = Session->GetOptions();
    options.UseNameList = true;
    Session->SetOptions(options);
    Session->GetDirList();
    if (!waitForEnd())
        return QStringLiteral("ERROR");
    QString text = Session->DirectoryListing();
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace('\r', '\n');
}

bool FTPGetFile(const QString& name)
{
    clearFlags();
    Globals::FTPFile = name;
    host().m_FTPFile = name;
    Session->AddFileName(name);
    Session->GetSingleFile();
    return waitForEnd();
}

bool FTPGetNewRevision(const QStringList& lines, const QString& prefix, const QString& extension,
                       int& count)
{
    QString local;
    if (prefix.compare(QLatin1String("fmcu"), Qt::CaseInsensitive) == 0)
        local = m_LocalMcuRevision;
    else if (prefix.compare(QLatin1String("fdsp"), Qt::CaseInsensitive) == 0)
        local = m_LocalDspRevision;
    // The curl route's choice: never a name that could leave the folder.
    const QString name = ServerListing::newestImage(lines, prefix, extension, local);
    if (name.isEmpty())
        return false;
    ++count;
    strFileName = name;
    return true;
}

bool FTPHexVerify(const QString& folder)
{
    const QString staged = QDir(Session->GetLocalDirectoryPathName()).filePath(strFileName);
    QString why;
    if (FirmwareDownload::install(staged, folder, strFileName, why)) {
        log(quoted(strFileName) + QStringLiteral(" verification succeeded"), true);
        return true;
    }
    // The bad copy is gone with the check; the folder's own file is untouched.
    log(quoted(strFileName) + QStringLiteral(" verification failed"));
    log(QStringLiteral("Deleted file ") + quoted(strFileName));
    return false;
}

bool FTPGetNewHexRevision(const QStringList& lines, const QString& prefix, int& count,
                          const QString& folder)
{
    for (int round = 1; round <= 3; ++round) {
        if (!FTPGetNewRevision(lines, prefix, QStringLiteral(".hex"), count))
            return false;
        FTPGetFile(strFileName);
        if (FTPHexVerify(folder))
            return true;
        if (round == 3)
            log(QStringLiteral("Unable to copy file ") + quoted(strFileName));
    }
    return false;
}

FetchOutcome FetchNewFirmware(const QString& folder)
{
    FetchOutcome outcome;
    if (!FTPLogon()) {
        outcome.failure = QStringLiteral("Logon to Dorventa FTP server failed");
        return outcome;
    }
    if (!FTPChangeDir(QStringLiteral("/ZN7/firmware"))) {
        outcome.failure = QStringLiteral("Could not find /ZN7/firmware directory on Dorventa server");
        return outcome;
    }
    const QString listing = FTPGetDirectory();
    if (listing.compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0) {
        outcome.failure = QStringLiteral("Error getting directory listing from ftp server.");
        return outcome;
    }
    const QStringList lines = listing.split('\n');

    // Files arrive in a hidden staging folder beside their final place and
    // only a whole, checked file is moved out of it; the rest goes with it.
    // What a fetch that was killed left is cleared first.
    for (const QString& line : FirmwareDownload::settleStaging(folder))
        log(line);
    QTemporaryDir staging(FirmwareDownload::stagingTemplate(folder));
    if (!staging.isValid()) {
        log(QStringLiteral("Unable to write into the firmware folder ") + quoted(folder));
        FTPLogoff();
        return outcome;
    }
    Session->SetLocalDirectoryPathName(staging.path() + '/');

    int count = 0;
    if (FTPGetNewHexRevision(lines, QStringLiteral("fmcu"), count, folder))
        ++outcome.copied;
    if (FTPGetNewHexRevision(lines, QStringLiteral("fdsp"), count, folder))
        ++outcome.copied;
    if (count > 0) {
        FTPGetFile(ServerListing::kNotesName);
        QString why;
        if (FirmwareDownload::install(staging.path() + '/' + ServerListing::kNotesName, folder,
                                      ServerListing::kNotesName, why))
            ++outcome.copied;
        // Only what arrived whole and checked counts.
        log(QStringLiteral("Copied ") + QString::number(outcome.copied)
            + QStringLiteral(" files from Dorventa to ") + quoted(folder));
    } else {
        log(QStringLiteral("Your folder has the most recent ZN7 firmware files from Dorventa."));
    }
    FTPLogoff();
    return outcome;
}

} // namespace FTP
