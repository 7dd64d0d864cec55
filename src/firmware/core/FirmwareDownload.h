// Fetching firmware images and the release notes from the maker's FTP
// server with the curl program: the argument lists (never a shell command
// line), running curl with time limits while its output is handed on, and
// putting a fetched file into the firmware folder only once it is whole and,
// for an image, readable as Intel HEX. No widgets; the Firmware page's
// download (FirmwarePage::DoDownload) drives it and writes the activity log.
#pragma once

#include "firmware/core/FirmwareImage.h"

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
// otherwise m_ServerAddress; empty when that value is refused
// (IsServerUrl), after an activity-log line that says so. Both download
// routes take the server from here.
QString serverAddress();
// Whether a server setting may be used: an ftp:// or ftps:// URL with a
// host, nothing that could read as an option, no blank or control
// character, no user name or password, no query or fragment.
bool IsServerUrl(const QString& value);

// The server's firmware directory.
inline const QString kDirectory = QStringLiteral("/ZN7/firmware/");

// Time limits in seconds handed to curl (connect, whole listing, one file).
extern int m_ConnectTimeout;
extern int m_ListingTimeout;
extern int m_TransferTimeout;

// The program run for transfers.
extern QString m_CurlProgram;

// The largest file either route takes from the server (an image or the
// release notes): the bound of an image file; a longer one is refused and
// never fills the disk.
constexpr qint64 kMaxFileBytes = FirmwareImage::kMaxFileBytes;
// A listing of the firmware folder is a few KB: a longer one is not read.
constexpr qint64 kMaxListingBytes = 64 * 1024;
// What curl may say while it fetches one file (its progress meter and
// verbose lines).
constexpr qint64 kMaxTransferOutputBytes = 1 << 20;

// The exit status reported when curl cannot be started at all (a shell
// would say the same of a missing command).
constexpr int kNotStarted = 127;
// curl's own status for "operation timed out", also used when the program
// has to stop a curl that outlived its limit.
constexpr int kTimedOut = 28;
// curl's own status for "maximum file size exceeded", also used when the
// program stops a curl whose output or file grew past its bound.
constexpr int kTooLarge = 63;

// The directory's URL (ending with "/") and a file's URL in it.
QString directoryUrl(const QString& server);
QString fileUrl(const QString& server, const QString& name);

// curl's arguments for the name-only listing of the directory. The URL
// comes after "--", so nothing in it is taken for an option.
QStringList listingArguments(const QString& server);
// curl's arguments for fetching one file (at most kMaxFileBytes) to
// outputPath; the URL after "--".
QStringList transferArguments(const QString& server, const QString& name,
                              const QString& outputPath);

// Runs program with args (no shell) in the calling thread, handing each
// chunk of output to onOutput as it arrives (standard output and error
// together when mergeChannels), and stops it after limitSeconds plus a
// grace period, once its output passes maxOutputBytes (when not negative),
// or once withinBounds (when given) returns false. Returns the exit status,
// kNotStarted, kTimedOut or kTooLarge; a crash counts as a failure, never
// as 0. The program ends with this one: the system kills it when this
// program ends, however it ends (killed too), so no fetch goes on writing
// into a staging folder nobody will empty.
int run(QProcess& process, const QString& program, const QStringList& args, int limitSeconds,
        bool mergeChannels, const std::function<void(const QByteArray&)>& onOutput,
        qint64 maxOutputBytes = -1, const std::function<bool()>& withinBounds = {});

// The template (for QTemporaryDir) of the hidden staging folder a fetch
// into folder (ending with a separator) fills: beside the images, so the
// final rename is one step, and named after this process, so that a later
// fetch can tell one that a fetch of a process now gone left behind.
QString stagingTemplate(const QString& folder);
// Removes from folder the staging folders that fetches of processes now
// gone left (a fetch killed midway), with the files in them; the staging
// folder of a fetch that may still run, a file a running download holds,
// and anything but plain files are left where they are. Returns a line for
// the activity log for each staging folder left that this program cannot
// tell for a leftover (one named as earlier versions named them).
QStringList settleStaging(const QString& folder);

// Splits streamed output into whole lines: appends chunk to carry and
// returns every line ended by a line feed; the unfinished rest stays in
// carry for the next chunk.
QStringList takeLines(QString& carry, const QString& chunk);

// Puts a fetched file in place: it must be a regular file of at most
// kMaxFileBytes; an image must be one the radio would take
// (FirmwareImage::Refusal), the notes must not be empty. On success the
// file replaces folder + name whole (SafeFile); the fetched file is removed
// either way, and why it was not kept is returned in error.
bool install(const QString& fetchedPath, const QString& folder, const QString& name,
             QString& error);

} // namespace FirmwareDownload
