#include "firmware/core/FirmwareDownload.h"

#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "base/ModuleReset.h"
#include "base/SafeFile.h"
#include "firmware/core/FirmwareImage.h"

#include "ftp/FTPPartialFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <cctype>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FirmwareDownload {

QString m_ServerAddress;
int m_ConnectTimeout;
int m_ListingTimeout;
int m_TransferTimeout;
QString m_CurlProgram;

namespace {
// The settings as the program starts with them.
void startValues()
{
    m_ServerAddress = kDefaultServer;
    m_ConnectTimeout = 20;
    m_ListingTimeout = 60;
    m_TransferTimeout = 600;
    m_CurlProgram = QStringLiteral("curl");
}
const ModuleReset::Registration g_reset(QStringLiteral("FirmwareDownload"), [] { startValues(); });
const bool g_started = (startValues(), true);

// curl stops itself at its --max-time; this is only the program's backstop.
constexpr int kGraceMs = 10000;

QStringList commonArguments(int limitSeconds)
{
    // -q first: a user's curl configuration file must not change what runs.
    // Only FTP may be spoken, whatever the server setting says.
    return {QStringLiteral("-q"),
            QStringLiteral("-#"),
            QStringLiteral("--proto"),
            QStringLiteral("=ftp,ftps"),
            QStringLiteral("--connect-timeout"),
            QString::number(m_ConnectTimeout),
            QStringLiteral("--max-time"),
            QString::number(limitSeconds)};
}
} // namespace

QString serverAddress()
{
    const QString chosen = MOSSEasyPrefs::GetPrefString(kServerPreference, QString()).trimmed();
    const QString value = chosen.isEmpty() ? m_ServerAddress : chosen;
    if (IsServerUrl(value))
        return value;
    // Shown as plain, bounded text (the value came from a file), and never
    // with a password it may carry: all up to the last "@" after the scheme
    // (or from the start, when there is none) is left out.
    QString shown = value;
    const int authority = shown.indexOf(QStringLiteral("://"));
    const int from = authority >= 0 ? authority + 3 : 0;
    const int at = shown.lastIndexOf(QLatin1Char('@'));
    if (at >= from)
        shown.remove(from, at + 1 - from);
    const bool onlyUserInfo = shown != value && IsServerUrl(shown);
    shown.truncate(100);
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    Globals::SetStatusText(QStringLiteral("The firmware server setting \"") + shown
                               + (onlyUserInfo
                                      ? QStringLiteral("\" carries a user name or password; "
                                                       "nothing is fetched from it.")
                                      : QStringLiteral("\" is not an ftp:// or ftps:// address; "
                                                       "nothing is fetched from it.")),
                           false);
    return QString();
}

bool IsServerUrl(const QString& value)
{
    if (value.isEmpty() || value.size() > 2048)
        return false;
    for (const QChar c : value) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
    }
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("ftp") && scheme != QLatin1String("ftps")))
        return false;
    // The scheme itself starts the text, so nothing in front of it reaches
    // curl, and the host is one curl can only read as a host.
    if (!value.startsWith(scheme + QStringLiteral("://"), Qt::CaseInsensitive))
        return false;
    // A user name or password would be logged with the address and handed
    // to curl on its command line; the firmware server takes anonymous users.
    return !url.host().isEmpty() && !url.host().startsWith(QLatin1Char('-')) && !url.hasQuery()
           && !url.hasFragment() && url.userInfo().isEmpty();
}

QString directoryUrl(const QString& server)
{
    QString base = server.trimmed();
    if (!base.contains(QStringLiteral("://")))
        base.prepend(QStringLiteral("ftp://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + kDirectory;
}

QString fileUrl(const QString& server, const QString& name) { return directoryUrl(server) + name; }

QStringList listingArguments(const QString& server)
{
    QStringList args = commonArguments(m_ListingTimeout);
    args << QStringLiteral("-l") << QStringLiteral("--") << directoryUrl(server);
    return args;
}

QStringList transferArguments(const QString& server, const QString& name,
                              const QString& outputPath)
{
    QStringList args = commonArguments(m_TransferTimeout);
    args << QStringLiteral("-v") << QStringLiteral("--max-filesize")
         << QString::number(kMaxFileBytes) << QStringLiteral("-o") << outputPath
         << QStringLiteral("--") << fileUrl(server, name);
    return args;
}

int run(QProcess& process, const QString& program, const QStringList& args, int limitSeconds,
        bool mergeChannels, const std::function<void(const QByteArray&)>& onOutput,
        qint64 maxOutputBytes, const std::function<bool()>& withinBounds)
{
    process.setProgram(program);
    process.setArguments(args);
    // In the child, before the program starts: the system kills it once
    // this program is gone (a parent that went before the request took
    // hold is caught by its id having changed).
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(kNotStarted);
    });
    process.setProcessChannelMode(mergeChannels ? QProcess::MergedChannels
                                                : QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(10000))
        return kNotStarted;

    // Output past the bound is never handed on: whatever the peer sends,
    // no more than maxOutputBytes of it is kept.
    qint64 handed = 0;
    bool overflowed = false;
    auto drain = [&] {
        QByteArray out = process.readAllStandardOutput();
        if (!mergeChannels)
            process.readAllStandardError(); // progress meter: not wanted
        if (maxOutputBytes >= 0 && handed + out.size() > maxOutputBytes) {
            overflowed = true;
            out.truncate(int(maxOutputBytes - handed));
        }
        handed += out.size();
        if (!out.isEmpty() && onOutput)
            onOutput(out);
    };
    auto stop = [&](int status) {
        process.kill();
        process.waitForFinished(3000);
        process.readAllStandardOutput();
        process.readAllStandardError();
        return status;
    };

    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(limitSeconds) * 1000 + kGraceMs;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(5);
        drain();
        if (process.state() == QProcess::NotRunning)
            break;
        if (overflowed || (withinBounds && !withinBounds()))
            return stop(kTooLarge);
        if (clock.elapsed() > limitMs)
            return stop(kTimedOut);
    }
    drain();
    if (overflowed)
        return kTooLarge;
    if (process.exitStatus() != QProcess::NormalExit)
        return process.exitCode() != 0 ? process.exitCode() : -1;
    return process.exitCode();
}

namespace {
const QByteArray kStagingPrefix = QByteArrayLiteral(".zn7-download-");

// ".zn7-download-PID-XXXXXX" gives the process id; an earlier version's
// ".zn7-download-XXXXXX" (six letters or digits) gives 0; anything else -1.
qint64 stagingOwner(const QByteArray& name)
{
    if (!name.startsWith(kStagingPrefix))
        return -1;
    const QByteArray rest = name.mid(kStagingPrefix.size());
    const qsizetype dash = rest.indexOf('-');
    const QByteArray random = dash < 0 ? rest : rest.mid(dash + 1);
    if (random.size() != 6)
        return -1;
    for (const char c : random)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return -1;
    if (dash < 0)
        return 0;
    bool ok = false;
    const qint64 pid = rest.left(dash).toLongLong(&ok);
    return ok && pid > 0 ? pid : -1;
}

// The names in the folder held as fd, "." and ".." left out; false when it
// cannot be read.
bool namesIn(int fd, QList<QByteArray>& names)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    ::rewinddir(listing);
    while (const dirent* e = ::readdir(listing)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(listing);
    return true;
}

// Empties the staging folder name in the folder held as dir of its plain
// files (none a running download holds) and removes it; anything else in
// it (or a link under its name) leaves it standing.
void removeStaging(int dir, const QByteArray& name)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    QList<QByteArray> entries;
    if (fd < 0 || !namesIn(fd, entries)) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    for (const QByteArray& entry : entries) {
        struct stat st {};
        if (::fstatat(fd, entry.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int file = ::openat(fd, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0)
            continue;
        if (!FTPPartialFile::HeldByAnyone(file))
            ::unlinkat(fd, entry.constData(), 0);
        ::close(file);
    }
    ::close(fd);
    ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
}
} // namespace

QString stagingTemplate(const QString& folder)
{
    return folder + QString::fromLatin1(kStagingPrefix) + QString::number(qint64(::getpid()))
           + QStringLiteral("-XXXXXX");
}

QStringList settleStaging(const QString& folder)
{
    QStringList lines;
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QList<QByteArray> names;
    if (dir < 0 || !namesIn(dir, names)) {
        if (dir >= 0)
            ::close(dir);
        return lines;
    }
    QList<QByteArray> gone;
    QStringList unknown;
    for (const QByteArray& name : names) {
        const qint64 owner = stagingOwner(name);
        if (owner > 0 && !FTPPartialFile::ProcessMayRun(owner))
            gone << name;
        else if (owner == 0)
            unknown << QFile::decodeName(name);
    }
    for (const QByteArray& name : gone)
        removeStaging(dir, name);
    ::close(dir);
    unknown.sort();
    for (const QString& name : unknown)
        lines << QStringLiteral("The firmware folder holds \"") + name
                     + QStringLiteral("\", which an earlier version of this program leaves when a download is "
                                      "stopped; it cannot be told whether a download still uses it, so it was left "
                                      "as it is: delete it if no download is running.");
    return lines;
}

QStringList takeLines(QString& carry, const QString& chunk)
{
    carry += chunk;
    QStringList lines;
    int from = 0;
    for (int nl = carry.indexOf(QLatin1Char('\n')); nl >= 0;
         nl = carry.indexOf(QLatin1Char('\n'), from)) {
        lines << carry.mid(from, nl - from);
        from = nl + 1;
    }
    carry.remove(0, from);
    return lines;
}

bool install(const QString& fetchedPath, const QString& folder, const QString& name,
             QString& error)
{
    QByteArray bytes;
    QString why;
    const bool read =
        SafeFile::ReadRegular(fetchedPath, kMaxFileBytes, &bytes, &why);
    QFile::remove(fetchedPath);
    if (!read) {
        error = why;
        return false;
    }
    if (FirmwareImage::KindOf(name) != FirmwareImage::Kind::NotAnImage) {
        const QString refusal = FirmwareImage::Refusal(name, bytes);
        if (!refusal.isEmpty()) {
            error = refusal;
            return false;
        }
    } else if (bytes.isEmpty()) {
        error = QStringLiteral("the file arrived empty");
        return false;
    }
    // The folder never holds half a file under an image's name: the new
    // file replaces an older one of the same name in one step.
    if (!SafeFile::WriteWhole(folder + name, bytes, &why)) {
        error = why;
        return false;
    }
    return true;
}

} // namespace FirmwareDownload
