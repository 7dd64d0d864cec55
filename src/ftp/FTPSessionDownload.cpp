// Single-file download on a logged-on session: the name added last to the
// file list, from the server's working directory into LocalDirectory. The
// file is written under a temporary name and put in place of an older one
// only when the server has confirmed the transfer and closed the data
// connection.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

void FTPSessionClass::GetSingleFile()
{
    if (!BeginLoggedOnOperation(QStringLiteral("GetSingleFile")))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        StartDataPrelude();
    } else if (DataPreludeStep(line, code, [this] {
                   NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                               QStringLiteral("Change transfer type."));
               })) {
    } else if (StepIs("TYPE")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("GETFILE")) {
        if (code != 200) {
            ErrorEnding(line);
            return;
        }
        const QString name = GetNextFileName();
        // A name that could leave the local folder is refused before RETR.
        if (!DataSocket->PutFileName(name))
            return;
        NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + name, QStringLiteral("Get file "));
    } else if (StepIs("RETR")) {
        if (code == 226)
            NextFTPStep(QStringLiteral("FILEEND"), QStringLiteral("NOOP"), QString());
        else if (code == 150 || code == 125)
            DataSocket->Poll();
        else
            ErrorEnding(line);
    } else if (StepIs("FILEEND")) {
        if (code != 200) {
            ErrorEnding(line);
            return;
        }
        TransferEndStep(QStringLiteral("File Transfer Complete."), [this] {
            if (DataSocket->CommitLocalFile())
                return true;
            EndFTPSession(QStringLiteral("Error writing local file: ") + DataSocket->GetFileName());
            return false;
        });
    } else {
        UnknownStepEnding();
    }
}
