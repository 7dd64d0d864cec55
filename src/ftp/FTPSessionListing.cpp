// Directory listing on a logged-on session: the listing of the server's
// working directory (LIST, or NLST for names only) into DirectoryFileList.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

void FTPSessionClass::GetDirList()
{
    if (!BeginLoggedOnOperation(QStringLiteral("GetDirListImmediate")))
        return;
    DirectoryFileList.clear();
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& line, qint64 code)
{
    const QString listText = QStringLiteral("Get full directory list for ");
    if (StepIs("START")) {
        StartDataPrelude();
    } else if (DataPreludeStep(line, code, [this] {
                   NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QString());
               })) {
    } else if (StepIs("NEXT")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"),
                        QStringLiteral("Get working directory for "));
        else
            ErrorEnding(line);
    } else if (StepIs("PWD")) {
        if (code != 257) {
            ErrorEnding(line);
            return;
        }
        CurrentWorkingDirectory = line.section('"', 1, 1);
        QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
        if (ShowInvisible)
            command += QStringLiteral(" -a");
        NextFTPStep(QStringLiteral("LIST"), command, listText + CurrentWorkingDirectory);
    } else if (StepIs("LIST")) {
        if (code == 226)
            NextFTPStep(QStringLiteral("LISTEND"), QStringLiteral("NOOP"), QString());
        else if (code == 150 || code == 125)
            DataSocket->Poll();
        else
            ErrorEnding(line);
    } else if (StepIs("LISTEND")) {
        if (code == 200)
            TransferEndStep(QStringLiteral("The file list has been transferred."));
        else
            ErrorEnding(line);
    } else {
        UnknownStepEnding();
    }
}
