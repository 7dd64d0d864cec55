// Fetching firmware images and the release notes from the maker's FTP
// server with the curl program: the argument lists (never a shell command
// line), running curl with time limits while its output is handed on, and
// putting a fetched file into the firmware folder only once it is whole and,
// for an image, readable as Intel HEX. No widgets; the Firmware page's
// download (FirmwarePage::DoDownload) drives it and writes the activity log.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QProcess;

namespace FirmwareDownload {

// The firmware server as a full URL; the same setting serves the built-in
// FTP client. Tests point it at a loopback server.
inline const QString kDefaultServer = QStringLiteral("ftp://ftp.dorventa.com");
extern QString m_ServerAddress;
// The preference that overrides it when the preferences file holds it.
inline const QString kServerPreference = QStringLiteral("FirmwareServer");

// The server in force: the "FirmwareServer" preference when set (not empty),
// otherwise m_ServerAddress.
QString serverAddress();

// The server's firmware directory.
inline const QString kDirectory = QStringLiteral("/ZN7/firmware/");

// Time limits in seconds handed to curl (connect, whole listing, one file).
extern int m_ConnectTimeout;
extern int m_ListingTimeout;
extern int m_TransferTimeout;

// The program run for transfers.
extern QString m_CurlProgram;

// The largest file either route takes from the server (an image or the
// release notes); a longer one is refused and never fills the disk.
constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;

// The exit status reported when curl cannot be started at all (a shell
// would say the same of a missing command).
constexpr int kNotStarted = 127;
// curl's own status for "operation timed out", also used when the program
// has to stop a curl that outlived its limit.
constexpr int kTimedOut = 28;

// The directory's URL (ending with "/") and a file's URL in it.
QString directoryUrl(const QString& server);
QString fileUrl(const QString& server, const QString& name);

// curl's arguments for the name-only listing of the directory.
QStringList listingArguments(const QString& server);
// curl's arguments for fetching one file to outputPath.
QStringList transferArguments(const QString& server, const QString& name,
                              const QString& outputPath);

// Runs program with args (no shell) in the calling thread, handing each
// chunk of output to onOutput as it arrives (standard output and error
// together when mergeChannels), and stops it after limitSeconds plus a
// grace period. Returns the exit status, kNotStarted or kTimedOut; a crash
// counts as a failure, never as 0.
int run(QProcess& process, const QString& program, const QStringList& args, int limitSeconds,
        bool mergeChannels, const std::function<void(const QByteArray&)>& onOutput);

// Splits streamed output into whole lines: appends chunk to carry and
// returns every line ended by a line feed; the unfinished rest stays in
// carry for the next chunk.
QStringList takeLines(QString& carry, const QString& chunk);

// Puts a fetched file in place: an image must read as a whole Intel HEX
// file that holds data, the notes must not be empty, and neither may be
// longer than kMaxFileBytes. On success the file is renamed over folder + name in
// one step; otherwise it is removed and why is returned in error.
bool install(const QString& fetchedPath, const QString& folder, const QString& name,
             QString& error);

} // namespace FirmwareDownload
