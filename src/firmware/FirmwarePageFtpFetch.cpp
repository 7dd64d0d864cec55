// The firmware fetch over the built-in FTP client (module FTP): the same
// fetch as "Copy New Files from Dorventa" with the program's own client in
// place of curl, then the folder scanned again and the radio asked what it
// runs. Only the main window's FTPTimer starts it, and nothing starts that
// timer.
#include "firmware/FirmwarePage.h"

#include "app/Prompter.h"
#include "base/Globals.h"
#include "firmware/core/FolderPath.h"
#include "firmware/core/FTP.h"

#include <QPushButton>

void FirmwarePage::DoMacDownload()
{
    // Its waits let events run: a second run must not start inside the
    // first and replace the session that one is using.
    static bool running = false;
    if (running)
        return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;

    FTP::UseActivityLog();
    FTP::m_LocalMcuRevision = *hmcuRevision;
    FTP::m_LocalDspRevision = *hdspRevision;
    // The folder as it was when the fetch began.
    const FTP::FetchOutcome outcome =
        FTP::FetchNewFirmware(FolderPath::storedForm(Globals::m_FolderPath));
    if (!outcome.failure.isEmpty()) {
        Prompter::instance().message(outcome.failure, window);
        CopyNewFilesButton->setEnabled(true);
        return;
    }
    Checklocalfiles();
    radioQueryAfterDownload(1, false);
}
