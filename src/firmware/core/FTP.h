// The firmware fetch over the built-in FTP client: blocking calls over one
// FTPSessionClass (each starts one operation and lets events run until the
// status bridge raises Globals::FTPDone), the choice of the newest image in
// the server's listing, and the fetch of the newer MCU and DSP images and
// the release notes into the firmware folder. The firmware server is the one
// setting the curl route uses (FirmwareDownload::serverAddress), and a
// fetched file is checked and put in place exactly as there
// (FirmwareDownload::install): it arrives in a staging folder beside the
// firmware folder and only a whole, good file leaves it. No widgets: the
// Firmware page shows the outcome and asks the radio afterwards.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class FTPSessionClass;

namespace FTP {

// The one session; made anew by every FTPLogon.
extern std::unique_ptr<FTPSessionClass> Session;
// The image name chosen last by FTPGetNewRevision.
extern QString strFileName;
// The anonymous log-on's password (an e-mail address, as servers ask).
extern QString m_Password;
// The revision texts of the newest MCU and DSP images of the firmware
// folder (the main window's hmcuRevision and hdspRevision), the revisions
// to beat; set by the caller before a fetch.
extern QString m_LocalMcuRevision;
extern QString m_LocalDspRevision;

// Sends the FTP client's reports to the activity log and the completion
// flags of Globals (installed once, for the rest of the run).
void UseActivityLog();

// Logs on anonymously to the firmware server and waits; true on success.
bool FTPLogon();
// Sends the log-off and returns at once.
void FTPLogoff();
bool FTPChangeDir(const QString& directory);
// The name list of the server's working directory with "\n" line ends, or
// "ERROR".
QString FTPGetDirectory();
// Fetches one file of the server's working directory into the session's
// local folder and waits; true on success.
bool FTPGetFile(const QString& name);
// Chooses the newest image of a kind in a listing: true (count raised by
// one, strFileName set) when it is newer than the local one.
bool FTPGetNewRevision(const QStringList& lines, const QString& prefix, const QString& extension,
                       int& count);
// Checks the image fetched last (strFileName, in the session's local folder)
// and puts it into folder when good; a bad copy is deleted.
bool FTPHexVerify(const QString& folder);
// Chooses, fetches and checks the newest image of a kind, in up to three
// rounds; true when an image was put into folder.
bool FTPGetNewHexRevision(const QStringList& lines, const QString& prefix, int& count,
                          const QString& folder);

// The fetch itself: log on, enter the firmware directory, list it, fetch
// the newer images and then the release notes into folder, log off. Empty
// when it went through, else the message the user is shown.
struct FetchOutcome {
    QString failure;
    int copied = 0; // files put into the folder
};
FetchOutcome FetchNewFirmware(const QString& folder);

} // namespace FTP
