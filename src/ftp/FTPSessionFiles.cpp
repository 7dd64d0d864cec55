// File management: delete one file or every file of the list, delete a
// directory tree, rename one pair or every pair of the list, change a
// file's mode, make and remove one directory. Names are used as the client
// gave them, a relative one named in full from the working directory the
// server reports; a tree delete touches nothing outside the directory it
// was given.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"

// --- File delete ------------------------------------------------------------

void FTPSessionClass::DeleteSingleFile()
{
    if (!BeginLoggedOnOperation(SessionType::DeleteSingleFile, Files.mid(Files.size() - 1)))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Delete Single File Command"));
}

void FTPSessionClass::StartDeleteFile()
{
    StartWholeSession(SessionType::DeleteFile, QStringLiteral("Start Delete File Sequence"));
}

// A delete is prepared as a transfer is (data connection, TYPE), then DELE
// names the file added last.
bool FTPSessionClass::deleteFileStep(const QString& line, qint64 code,
                                     const std::function<void()>& deleted)
{
    if (DataPreludeStep(line, code, [this] {
            NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                        QStringLiteral("Change transfer type."));
        })) {
    } else if (StepIs("TYPE")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("DELETEFILE"), QStringLiteral("NOOP"),
                        QStringLiteral("Deleting file..."));
        else
            ErrorEnding(line);
    } else if (StepIs("DELETEFILE")) {
        const QString name = GetNextFileName();
        nameDataFile(name);
        const QString path = serverPath(name);
        NextFTPStep(QStringLiteral("DELE"), QStringLiteral("DELE ") + path,
                    QStringLiteral("Deleting ") + path);
    } else if (StepIs("DELE")) {
        if (code == 250)
            deleted();
        else
            ErrorEnding(line);
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::ExecuteDeleteSingleFileSteps(const QString& line, qint64 code)
{
    const auto prelude = [this] { StartDataPrelude(); };
    if (StepIs("START"))
        whereThen(Files.mid(Files.size() - 1), prelude);
    else if (whereStep(line, code, prelude)) {
    } else if (!deleteFileStep(line, code,
                             [this] { SucceedOperation(QStringLiteral("File has been deleted.")); }))
        UnknownStepEnding();
}

// After the log-on and the change to ServerDirectory (when set), one cycle
// per name from the step "LOOP"; QUIT once the list is empty.
void FTPSessionClass::ExecuteDeleteFileSteps(const QString& line, qint64 code)
{
    const auto loop = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (logonAndEnterStep(line, code, loop)) {
    } else if (StepIs("LOOP")) {
        StartDataPrelude();
    } else if (deleteFileStep(line, code, [&] { nextNameOrQuit(loop); })) {
    } else if (StepIs("QUIT")) {
        EndFTPSession(QStringLiteral("File has been deleted."));
    } else {
        UnknownStepEnding();
    }
}

// --- Rename -----------------------------------------------------------------

void FTPSessionClass::RenameSingleFile()
{
    if (!BeginLoggedOnOperation(SessionType::RenameSingleFile, Files.mid(Files.size() - 2)))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Rename Single File Command"));
}

void FTPSessionClass::StartRenameFile()
{
    Paths.clear();
    m_PathItems.clear();
    StartWholeSession(SessionType::RenameFile, QStringLiteral("Start Rename File Sequence"));
}

// One pair: the name taken first is the old one (RNFR), the next the new
// one (RNTO); a client adds the new name, then the old.
bool FTPSessionClass::renameStep(const QString& line, qint64 code,
                                 const std::function<void()>& renamed)
{
    if (StepIs("FROM")) {
        const QString from = serverPath(GetNextFileName());
        NextFTPStep(QStringLiteral("TO"), QStringLiteral("RNFR ") + from,
                    QStringLiteral("Renaming file.") + from);
    } else if (StepIs("TO")) {
        if (code == 350) {
            const QString to = serverPath(GetNextFileName());
            NextFTPStep(QStringLiteral("DONE"), QStringLiteral("RNTO ") + to, QStringLiteral(" to: ") + to);
        } else {
            ErrorEnding(line);
        }
    } else if (StepIs("DONE")) {
        if (code == 250)
            renamed();
        else
            ErrorEnding(line);
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::ExecuteRenameSingleFileSteps(const QString& line, qint64 code)
{
    const auto from = [this] { NextFTPStep(QStringLiteral("FROM"), QStringLiteral("NOOP"), QString()); };
    if (StepIs("START"))
        whereThen(Files.mid(Files.size() - 2), from);
    else if (whereStep(line, code, from)) {
    } else if (!renameStep(line, code,
                         [this] { SucceedOperation(QStringLiteral("File Rename Complete.")); }))
        UnknownStepEnding();
}

void FTPSessionClass::ExecuteRenameFileSteps(const QString& line, qint64 code)
{
    const auto loop = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (logonAndEnterStep(line, code, loop)) {
    } else if (StepIs("LOOP")) {
        StartDataPrelude();
    } else if (DataPreludeStep(line, code, [this] {
                   NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                               QStringLiteral("Change transfer type."));
               })) {
    } else if (StepIs("TYPE")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("FROM"), QStringLiteral("NOOP"), QStringLiteral("Renaming file."));
        else
            ErrorEnding(line);
    } else if (renameStep(line, code, [&] { nextNameOrQuit(loop); })) {
    } else if (StepIs("QUIT")) {
        EndFTPSession(QStringLiteral("File Rename Complete."));
    } else {
        UnknownStepEnding();
    }
}

// --- Change mode, make and remove one directory ------------------------------

void FTPSessionClass::ChmodSingleFile()
{
    if (!BeginLoggedOnOperation(SessionType::ChmodSingleFile, Files.mid(Files.size() - 1) << ChmodMask))
        return;
    m_RemoteName = GetNextFileName();
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QStringLiteral("Send Change Mode Command"));
}

void FTPSessionClass::ExecuteChmodSingleFileSteps(const QString& line, qint64 code)
{
    pathCommandSteps(line, code, "DONE", QStringLiteral("SITE CHMOD ") + ChmodMask + ' ', m_RemoteName,
                     QStringLiteral("Change Mode of: "), QStringLiteral(" to: ") + ChmodMask,
                     [](qint64 c) { return c == 200; }, QStringLiteral("Chmod Command Complete."));
}

void FTPSessionClass::MakeDir()
{
    if (!BeginLoggedOnOperation(SessionType::MakeDir, {ServerDirectory}))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QStringLiteral("Send Make Directory Command"));
}

void FTPSessionClass::ExecuteMakeDirSteps(const QString& line, qint64 code)
{
    pathCommandSteps(line, code, "MKD", QStringLiteral("MKD "), GetServerDirectoryPathName(),
                     QStringLiteral("Create directory: "), QString(), [](qint64 c) { return c == 257; },
                     QStringLiteral("Directory Created."));
}

void FTPSessionClass::RemoveDir()
{
    if (!BeginLoggedOnOperation(SessionType::RemoveDir, {ServerDirectory}))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Remove Directory Command"));
}

void FTPSessionClass::ExecuteRemoveDirSteps(const QString& line, qint64 code)
{
    pathCommandSteps(line, code, "RMD", QStringLiteral("RMD "), GetServerDirectoryPathName(),
                     QStringLiteral("Delete: "), QString(), [](qint64 c) { return c == 250; },
                     QStringLiteral("Empty Directory Removed."));
}

// --- Directory tree delete ---------------------------------------------------

// The root, an empty name or one that climbs ("." or "..") is never the top
// of a tree delete.
bool FTPSessionClass::refuseTreeDelete()
{
    const QStringList parts = DeleteDirectory.split('/', Qt::SkipEmptyParts);
    bool refused = parts.isEmpty();
    for (const QString& p : parts)
        refused = refused || p == QLatin1String(".") || p == QLatin1String("..");
    if (refused)
        EndFTPSession(QStringLiteral("Error: Refused to delete \"") + DeleteDirectory
                      + QStringLiteral("\": name a directory below the root, without \".\" or \"..\"."));
    return refused;
}

void FTPSessionClass::prepareTreeDelete()
{
    DirList.clear();
    DirList.append(FTPDirectoryClass(DeleteDirectory, QString()));
    CurrentDirectoryIndex = 0;
    m_EnterAfterPrelude = false;
    m_WalkDepth = 0;
    m_LeftOutCount = 0;
    m_LeftOutLines.clear();
    m_LeftOutFolders.clear();
    m_ListingPass = ListingPass::Files;
    m_ServerIsUnix = false;
}

void FTPSessionClass::DeleteDir()
{
    DeleteDirectory = NormalServerPath(GetServerDirectoryPathName());
    if (!BeginLoggedOnOperation(SessionType::DeleteDirImmediate, {DeleteDirectory}))
        return;
    if (refuseTreeDelete())
        return;
    prepareTreeDelete();
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Start Delete Directory Sequence"));
}

// A relative directory is made absolute against the log-on folder once the
// session is logged on (resolveStart), so the walk's checks compare the
// server's own absolute paths.
void FTPSessionClass::StartDeleteDir()
{
    DeleteDirectory = NormalServerPath(GetServerDirectoryPathName());
    FTPSessionType = SessionType::DeleteDir;
    NT = false;
    IgnoreCancel = false;
    if (refuseTreeDelete())
        return;
    prepareTreeDelete();
    StartWholeSession(SessionType::DeleteDir, QStringLiteral("Start Delete Directory Sequence"));
}

// The working directory the server reports has no node of the tree: the
// walk is not where it believes it is, and stops before deleting anything
// more.
void FTPSessionClass::endWithLostWorkingDirectory(const QString& expected)
{
    EndFTPSession(QStringLiteral("Error: The server reports the directory ") + CurrentWorkingDirectory
                  + QStringLiteral(" where ") + expected
                  + QStringLiteral(" was expected; the delete stopped there."));
}

QString FTPSessionClass::inTheTree() const
{
    return QStringLiteral("a directory of the tree ") + DeleteDirectory;
}

bool FTPSessionClass::plainlyUnix(const QString& line, qint64 code) const
{
    return code == 215 && line.contains(QLatin1String("UNIX"), Qt::CaseInsensitive) && !m_GreetingWindows;
}

// The system type tells whether "\" in a name is a plain character (a Unix
// server) or may be read as a separator; then the first listing's data
// connection.
void FTPSessionClass::askSystemForTreeDelete()
{
    NextFTPStep(QStringLiteral("SYST"), QStringLiteral("SYST"), QStringLiteral("Get system information."));
}

// The walk of a tree delete: list the working directory, delete its files,
// go through its subdirectories (the last listed first), climb out and
// remove it; the top last. Every directory entered is checked against the
// nodes the listings made, all of them below the top. Nodes and names are
// matched exactly: two entries whose names differ only in letter case are
// two entries to delete. An entry left out stops the delete before it
// would remove a folder that still holds it.
bool FTPSessionClass::deleteTreeStep(const QString& line, qint64 code,
                                     const std::function<void()>& topRemoved)
{
    const auto nodeOfWorkingDirectory = [this] { return int(walkNodeIndex(CurrentWorkingDirectory)); };
    const auto askWorkingDirectory = [this](const char* step) {
        NextFTPStep(QLatin1String(step), QStringLiteral("PWD"), QString());
    };
    const auto listed = [this] {
        reportLeftOut();
        NextFTPStep(QStringLiteral("DELETEFILELOOP"), QStringLiteral("NOOP"), QString());
    };
    if (DataPreludeStep(line, code, [&] {
            if (m_EnterAfterPrelude)
                NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + CurrentWorkingDirectory,
                            QStringLiteral("Change directory to: ") + CurrentWorkingDirectory);
            else if (FTPSessionType == SessionType::DeleteDir)
                NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + ServerDirectory,
                            QStringLiteral("Change directory to: ") + ServerDirectory);
            else
                askWorkingDirectory("PWD");
        })) {
    } else if (machineListingStep(line, code, listed)) {
    } else if (StepIs("SYST")) {
        // Only a plain "UNIX" answer makes "\" harmless; anything else, a
        // refusal included, is taken for a server that may split on it.
        m_ServerIsUnix = plainlyUnix(line, code);
        StartDataPrelude();
    } else if (StepIs("CWD")) {
        if (code == 250)
            askWorkingDirectory("PWD");
        else
            ErrorEnding(line);
    } else if (StepIs("PWD")) {
        const QString expected =
            m_EnterAfterPrelude ? CurrentWorkingDirectory : DirList.value(0).GetName();
        if (!readWorkingDirectory(line, code, CurrentWorkingDirectory))
            return true;
        int node = nodeOfWorkingDirectory();
        // The top is named as the client gave it; the server may spell it
        // in other letter case. The nodes below it take the server's
        // spelling from its listing.
        if (node < 0 && DirList.size() == 1 && DirList[0].GetParentDirectoryName().isEmpty()
            && DirList[0].GetName().compare(CurrentWorkingDirectory, Qt::CaseInsensitive) == 0) {
            DirList[0].Name = CurrentWorkingDirectory;
            node = 0;
        }
        if (node < 0) {
            endWithLostWorkingDirectory(expected);
            return true;
        }
        CurrentDirectoryIndex = node;
        m_ListingPass = m_MachineListing ? ListingPass::Check : ListingPass::Files;
        DataSocket->SetFileList();
        NextFTPStep(QStringLiteral("LIST"), QStringLiteral("LIST -a"),
                    QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
    } else if (StepIs("LIST")) {
        if (code == 150 || code == 125)
            DataSocket->Poll();
        else if (code == 226)
            NextFTPStep(QStringLiteral("LISTEND"), QStringLiteral("NOOP"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("LISTEND")) {
        // The listing is filed into its node when the data connection
        // closes; the files are read from the node only after that.
        TransferEndStep(QString(), [&] {
            if (!startMachineListing())
                listed();
            return false;
        });
    } else if (StepIs("DELETEFILELOOP")) {
        const int node = nodeOfWorkingDirectory();
        if (node < 0) {
            endWithLostWorkingDirectory(inTheTree());
        } else if (DirList[node].GetFileCount() < 0) {
            NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"),
                        QStringLiteral("Next subdirectory."));
        } else {
            const QString path = JoinServerPath(CurrentWorkingDirectory, DirList[node].TakeNextFileName());
            NextFTPStep(QStringLiteral("DELETE"), QStringLiteral("DELE ") + path,
                        QStringLiteral("Delete: ") + path);
        }
    } else if (StepIs("DELETE")) {
        if (code == 250)
            NextFTPStep(QStringLiteral("DELETEFILELOOP"), QStringLiteral("NOOP"), QStringLiteral("Next file"));
        else
            ErrorEnding(line);
    } else if (StepIs("NEXTSUBDIR")) {
        const int node = nodeOfWorkingDirectory();
        if (node < 0) {
            endWithLostWorkingDirectory(inTheTree());
            return true;
        }
        const QString sub = DirList[node].GetNextSubDirectoryName();
        if (sub.isEmpty()) {
            NextFTPStep(QStringLiteral("PARENT"), QStringLiteral("CDUP"),
                        QStringLiteral("Going up one directory level."));
            return true;
        }
        // A server may show a link as a directory: every level may hold
        // another, and the walk would never end.
        if (m_WalkDepth >= kMaxWalkDepth) {
            EndFTPSession(QStringLiteral("Error: The directory tree is deeper than %1 levels.")
                              .arg(kMaxWalkDepth));
            return true;
        }
        ++m_WalkDepth;
        CurrentWorkingDirectory = sub;
        CurrentDirectoryIndex = walkNodeIndex(sub);
        if (!PassiveMode)
            NextDataPort();
        m_EnterAfterPrelude = true;
        StartDataPrelude();
    } else if (StepIs("PARENT")) {
        if (code != 250) {
            ErrorEnding(line);
            return true;
        }
        const int node = nodeOfWorkingDirectory();
        if (node < 0) {
            endWithLostWorkingDirectory(inTheTree());
            return true;
        }
        const QString name = DirList[node].GetName();
        const QString parent = DirList[node].GetParentDirectoryName();
        // A folder that still holds an entry left out is not removed (nor
        // are the folders above it); the walk goes on with the others.
        const bool keeps = holdsLeftOut(name);
        DirList.removeAt(node);
        if (DirList.isEmpty()) {
            if (!endIfLeftOut(QStringLiteral("delete")))
                NextFTPStep(QStringLiteral("REMOVETOPDIR"), QStringLiteral("RMD ") + CurrentWorkingDirectory,
                            QStringLiteral("Deleting ") + CurrentWorkingDirectory);
            return true;
        }
        --m_WalkDepth;
        qint64 up = walkNodeIndex(parent);
        if (up < 0)
            up = DirList.size() - 1;
        CurrentDirectoryIndex = up;
        DirList[int(up)].SubDirectories.removeOne(name);
        if (keeps)
            askWorkingDirectory("PARENTPWD");
        else
            NextFTPStep(QStringLiteral("REMOVESUBDIR"), QStringLiteral("RMD ") + name,
                        QStringLiteral("Deleting ") + name);
    } else if (StepIs("REMOVESUBDIR")) {
        if (code == 250)
            askWorkingDirectory("PARENTPWD");
        else
            ErrorEnding(line);
    } else if (StepIs("PARENTPWD")) {
        const QString expected = CurrentDirectoryIndex >= 0 && CurrentDirectoryIndex < DirList.size()
                                     ? DirList.at(int(CurrentDirectoryIndex)).GetName()
                                     : inTheTree();
        if (!readWorkingDirectory(line, code, CurrentWorkingDirectory))
            return true;
        if (nodeOfWorkingDirectory() < 0)
            endWithLostWorkingDirectory(expected);
        else
            NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"),
                        QStringLiteral("Next subdirectory."));
    } else if (StepIs("REMOVETOPDIR")) {
        if (code == 250)
            topRemoved();
        else
            ErrorEnding(line);
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::ExecuteDeleteDirImmediateSteps(const QString& line, qint64 code)
{
    if (StepIs("START"))
        askSystemForTreeDelete();
    else if (!deleteTreeStep(line, code, [this] {
                 SucceedOperation(QStringLiteral("The directory has been deleted."));
             }))
        UnknownStepEnding();
}

void FTPSessionClass::ExecuteDeleteDirSteps(const QString& line, qint64 code)
{
    const auto asciiType = [this] {
        DeleteDirectory = ServerDirectory;
        DirList[0].Name = DeleteDirectory;
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE A"),
                    QStringLiteral("Change transfer type to ASCII."));
    };
    if (WholeSessionLogonStep(line, code, [&] { resolveStart(asciiType); }))
        return;
    if (resolveStartStep(line, code, asciiType)) {
    } else if (StepIs("TYPE")) {
        if (code == 200)
            askSystemForTreeDelete();
        else
            ErrorEnding(line);
    } else if (deleteTreeStep(line, code, [this] {
                   NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"),
                               QStringLiteral("FTP Session Complete."));
               })) {
    } else if (StepIs("QUIT")) {
        EndFTPSession(QStringLiteral("The directory has been deleted."));
    } else {
        UnknownStepEnding();
    }
}
