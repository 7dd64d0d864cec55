// Directory listing: the listing of the server's working directory (LIST,
// or NLST for names only) into DirectoryFileList, on a logged-on session
// and as a whole session of its own. Also the two server-path helpers that
// listings and the recursive download share.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPDataSocket.h"

QString FTPSessionClass::JoinServerPath(const QString& directory, const QString& name)
{
    return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

QString FTPSessionClass::QuotedPath(const QString& reply)
{
    const qsizetype open = reply.indexOf('"');
    if (open < 0)
        return QString();
    QString path;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply.at(i) != '"') {
            path += reply.at(i);
        } else if (i + 1 < reply.size() && reply.at(i + 1) == '"') {
            path += '"';
            ++i;
        } else {
            break;
        }
    }
    return path;
}

void FTPSessionClass::GetDirList()
{
    if (!BeginLoggedOnOperation(QStringLiteral("GetDirListImmediate")))
        return;
    DirectoryFileList.clear();
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteGetDirListImmediateSteps(const QString& line, qint64 code)
{
    if (StepIs("START"))
        StartDataPrelude();
    else if (!listingSteps(line, code, [this] {
                 SucceedOperation(QStringLiteral("The file list has been transferred."));
             }))
        UnknownStepEnding();
}

// From the data connection to the end of the listing; listed() runs once the
// server has confirmed the listing and closed the data connection.
bool FTPSessionClass::listingSteps(const QString& line, qint64 code,
                                   const std::function<void()>& listed)
{
    if (DataPreludeStep(line, code, [this] {
            NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QString());
        }))
        return true;
    if (StepIs("NEXT")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"),
                        QStringLiteral("Get working directory for "));
        else
            ErrorEnding(line);
    } else if (StepIs("PWD")) {
        if (code != 257) {
            ErrorEnding(line);
            return true;
        }
        CurrentWorkingDirectory = QuotedPath(line);
        QString command = UseNameList ? QStringLiteral("NLST") : QStringLiteral("LIST");
        if (ShowInvisible)
            command += QStringLiteral(" -a");
        NextFTPStep(QStringLiteral("LIST"), command,
                    QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
    } else if (StepIs("LIST")) {
        transferCommandStep(line, code, "LISTEND");
    } else if (StepIs("LISTEND")) {
        if (code != 200)
            ErrorEnding(line);
        else if (AwaitDataClose())
            listed();
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::StartGetDirList()
{
    DirectoryFileList.clear();
    StartWholeSession(QStringLiteral("GetDirList"),
                      QStringLiteral("Start Get Directory List Sequence"));
}

void FTPSessionClass::ExecuteGetDirListSteps(const QString& line, qint64 code)
{
    if (!logonAndEnterStep(line, code, [this] { asciiListingType(); })
        && !typeThenPreludeStep(line, code) && !listingSteps(line, code, [this] { sendQuit(); })
        && !quitStep(QStringLiteral("The file list has been transferred.")))
        UnknownStepEnding();
}

// Whole sessions list their first directory in ASCII: "TYPE A", whose 200
// starts the data connection of the listing (typeThenPreludeStep).
void FTPSessionClass::asciiListingType()
{
    NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE A"),
                QStringLiteral("Change transfer type to ASCII."));
}

// The end of a whole session: QUIT, and any reply to it ends the session
// with its success text, which closes both connections.
void FTPSessionClass::sendQuit()
{
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
}

bool FTPSessionClass::quitStep(const QString& successText)
{
    if (!StepIs("QUIT"))
        return false;
    if (CommandSocket)
        Buffer += CommandSocket->readAll();
    EndFTPSession(successText);
    return true;
}
