#include "firmware/core/FirmwareDownload.h"

#include "app/core/MOSSEasyPrefs.h"
#include "app/core/ModuleReset.h"
#include "firmware/core/IntelHex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
    return chosen.isEmpty() ? m_ServerAddress : chosen;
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
    args << QStringLiteral("-l") << directoryUrl(server);
    return args;
}

QStringList transferArguments(const QString& server, const QString& name,
                              const QString& outputPath)
{
    QStringList args = commonArguments(m_TransferTimeout);
    args << QStringLiteral("--max-filesize") << QString::number(kMaxFileBytes)
         << QStringLiteral("-v") << QStringLiteral("-o") << outputPath << fileUrl(server, name);
    return args;
}

int run(QProcess& process, const QString& program, const QStringList& args, int limitSeconds,
        bool mergeChannels, const std::function<void(const QByteArray&)>& onOutput)
{
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(mergeChannels ? QProcess::MergedChannels
                                                : QProcess::SeparateChannels);
    process.start();
    if (!process.waitForStarted(10000))
        return kNotStarted;

    auto drain = [&] {
        const QByteArray out = process.readAllStandardOutput();
        if (!mergeChannels)
            process.readAllStandardError(); // progress meter: not wanted
        if (!out.isEmpty() && onOutput)
            onOutput(out);
    };

    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = qint64(limitSeconds) * 1000 + kGraceMs;
    while (process.state() != QProcess::NotRunning) {
        process.waitForFinished(5);
        drain();
        if (clock.elapsed() > limitMs && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(3000);
            drain();
            return kTimedOut;
        }
    }
    drain();
    if (process.exitStatus() != QProcess::NormalExit)
        return process.exitCode() != 0 ? process.exitCode() : -1;
    return process.exitCode();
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
    QFile file(fetchedPath);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the file did not arrive");
        return false;
    }
    if (file.size() > kMaxFileBytes) {
        file.close();
        QFile::remove(fetchedPath);
        error = QStringLiteral("it is longer than %1 bytes").arg(kMaxFileBytes);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    if (name.endsWith(QStringLiteral(".hex"), Qt::CaseInsensitive)) {
        const IntelHex::Image image = IntelHex::parse(bytes);
        if (!image.ok || image.records.isEmpty()) {
            QFile::remove(fetchedPath);
            error = image.ok ? QStringLiteral("the image holds no data")
                             : QStringLiteral("it is not a whole Intel HEX image");
            return false;
        }
    } else if (bytes.isEmpty()) {
        QFile::remove(fetchedPath);
        error = QStringLiteral("the file arrived empty");
        return false;
    }

    // rename(2) replaces an older file of the same name in one step, so the
    // folder never holds half a file under an image's name.
    const QString target = folder + name;
    if (std::rename(QFile::encodeName(fetchedPath).constData(),
                    QFile::encodeName(target).constData())
        != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(fetchedPath);
        return false;
    }
    return true;
}

} // namespace FirmwareDownload
