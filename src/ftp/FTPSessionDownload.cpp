// Downloads: one file on a logged-on session (the name added last to the
// file list), the same restarted at the end of the partial file an earlier
// download left, every name of the file list in a whole session of its own,
// and a whole server directory tree, on a logged-on session or as a whole
// session. Every file arrives in a partial file (FTPPartialFile) that takes
// the place of the local file only once the server has confirmed the
// transfer and closed the data connection.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPLocalNames.h"
#include "ftp/FTPStatusClass.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// --- One file -----------------------------------------------------------

void FTPSessionClass::GetSingleFile()
{
    startSingleDownload(SessionType::GetSingleFile);
}

void FTPSessionClass::RestartGetSingleFile()
{
    startSingleDownload(SessionType::RestartGetSingleFile);
}

void FTPSessionClass::startSingleDownload(SessionType type)
{
    if (!BeginLoggedOnOperation(type, Files.mid(Files.size() - 1)))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteGetSingleFileSteps(const QString& line, qint64 code)
{
    singleDownloadSteps(line, code, false);
}

void FTPSessionClass::ExecuteRestartGetSingleFileSteps(const QString& line, qint64 code)
{
    singleDownloadSteps(line, code, true);
}

void FTPSessionClass::singleDownloadSteps(const QString& line, qint64 code, bool restart)
{
    const auto prelude = [this] { StartDataPrelude(); };
    if (StepIs("START"))
        whereThen(Files.mid(Files.size() - 1), prelude);
    else if (whereStep(line, code, prelude)) {
    } else if (!fileSteps(line, code, restart,
                        [this] { SucceedOperation(QStringLiteral("File Transfer Complete.")); }))
        UnknownStepEnding();
}

// From the data connection to the file in place: TYPE, the local file, SIZE,
// MDTM (what the server says of the file is kept with the partial file, and
// a restart goes on only when it is what it said then), REST (restarted
// downloads only), RETR, and the end of the transfer, which puts the file in
// place only when the size SIZE gave has arrived.
// fileDone() runs once the file has been put in place.
bool FTPSessionClass::fileSteps(const QString& line, qint64 code, bool restart,
                                const std::function<void()>& fileDone)
{
    if (DataPreludeStep(line, code, [this] {
            NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                        QStringLiteral("Change transfer type."));
        }))
        return true;
    if (StepIs("TYPE")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("NOOP"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("GETFILE")) {
        if (code != 200) {
            ErrorEnding(line);
            return true;
        }
        const QString name = GetNextFileName();
        // A name that could leave the local folder, or a restart without a
        // partial file of this client to append to, ends here, before the
        // server is asked for anything.
        if (!nameDataFile(name))
            return true;
        if (restart)
            RestartByteCount = DataSocket->LocalFileSize();
        m_RemoteName = serverPath(name);
        NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + m_RemoteName,
                    QStringLiteral("Ask the size of ") + m_RemoteName);
    } else if (StepIs("SIZE")) {
        // A server that cannot tell the size leaves the download to end, as
        // before, at its final reply and the close of its data connection.
        const qint64 remote = code == 213 ? SizeReplyValue(line) : -1;
        expectBytes(remote);
        m_ServerFile = {remote, QString()};
        NextFTPStep(QStringLiteral("MDTM"), QStringLiteral("MDTM ") + m_RemoteName,
                    QStringLiteral("Ask when ") + m_RemoteName + QStringLiteral(" was last changed"));
    } else if (StepIs("MDTM")) {
        m_ServerFile.modified = code == 213 ? ModificationReplyValue(line) : QString();
        if (restart && !sameServerFile())
            return true;
        DataSocket->RecordServerFile(m_ServerFile);
        const qint64 remote = m_ServerFile.size;
        if (!restart) {
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + m_RemoteName,
                        QStringLiteral("Get file ") + m_RemoteName);
            return true;
        }
        // A partial file longer than the server's file is not the start of
        // it: some servers take such a restart point and send nothing, and
        // the longer file would be put in place as the download.
        if (remote >= 0 && remote < RestartByteCount) {
            EndFTPSession(QStringLiteral("Error: The partial file of %1 holds %2 bytes, more than the %3 "
                                         "bytes of the file on the server.")
                              .arg(DataSocket->GetFileName())
                              .arg(RestartByteCount)
                              .arg(remote));
            return true;
        }
        NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(RestartByteCount),
                    QStringLiteral("Go on from byte %1 of %2").arg(RestartByteCount).arg(m_RemoteName));
    } else if (StepIs("REST")) {
        if (code == 350)
            NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + m_RemoteName,
                        QStringLiteral("Get file ") + m_RemoteName);
        else
            ErrorEnding(line);
    } else if (StepIs("RETR")) {
        downloadCommandStep(line, code);
    } else if (StepIs("FILEEND")) {
        if (code != 200)
            ErrorEnding(line);
        else if (AwaitDataClose() && downloadWhole() && commitDownload())
            fileDone();
    } else {
        return false;
    }
    return true;
}

// The transfer command's replies: preliminary ones let the data flow, the
// final one moves on to endStep, which waits for the data connection.
void FTPSessionClass::transferCommandStep(const QString& line, qint64 code, const char* endStep)
{
    if (code == 226)
        NextFTPStep(QLatin1String(endStep), QStringLiteral("NOOP"), QString());
    else if (code == 150 || code == 125)
        DataSocket->Poll();
    else
        ErrorEnding(line);
}

// The same for a download: a refusal or an abort (426) says which file it
// was and what became of what arrived.
void FTPSessionClass::downloadCommandStep(const QString& line, qint64 code)
{
    if (code == 226 || code == 150 || code == 125)
        transferCommandStep(line, code, "FILEEND");
    else
        EndFTPSession(ErrorEndingText(line).trimmed() + DownloadStopped());
}

QString FTPSessionClass::DownloadStopped(bool wherever) const
{
    if (!DataSocket || !DataSocket->HasLocalFile())
        return QString();
    const QString local = QLatin1Char('"') + DataSocket->GetFileName() + QLatin1Char('"');
    QString text = QStringLiteral("The download of ") + (m_RemoteName.isEmpty() ? local : m_RemoteName)
                   + QStringLiteral(" stopped there") + DataSocket->LocalFileFate(wherever) + QStringLiteral(", and ")
                   + local + QStringLiteral(" was left as it was.");
    return QLatin1Char('\n') + text;
}

// Stream mode marks the end of a file only by the close of its data
// connection, which a server may also do early and still confirm: the size
// it announced is the one check. In ASCII mode the bytes that arrive differ
// from the size by the line ends, so only binary transfers are checked.
bool FTPSessionClass::downloadWhole()
{
    const qint64 expected = m_ExpectedBytes;
    expectBytes(-1);
    if (expected < 0 || FTPTransferType.compare(QLatin1String("I"), Qt::CaseInsensitive) != 0)
        return true;
    const qint64 got = DataSocket->LocalFileSize();
    if (got == expected)
        return true;
    const QString name = QLatin1Char('"') + DataSocket->GetFileName() + QLatin1Char('"');
    const QString kept = DataSocket->LocalFileFate();
    EndFTPSession((got < expected ? QStringLiteral("Error: Only %1 of the %2 bytes of %3 arrived")
                                  : QStringLiteral("Error: %1 bytes of %3 arrived where the server announced %2"))
                      .arg(got)
                      .arg(expected)
                      .arg(name)
                  + kept + QStringLiteral(", and ") + name + QStringLiteral(" was left as it was."));
    return false;
}

// A restart goes on only from the start of the same file: what the server
// says of it now (size, modification time) must be what it said when the
// partial file was begun. Otherwise the partial file is emptied and the
// download starts from the first byte, saying why; false when that is what
// happened (or the partial file could not be emptied, which ends the
// operation). A server that answers neither SIZE nor MDTM, now and then,
// leaves nothing to compare. What the server says now but the partial
// file never recorded (a getdir records only the size its listing gave)
// cannot be compared either: that is said as the partial file's lack, not
// as a change on the server.
bool FTPSessionClass::sameServerFile()
{
    const FTPPartialFile::ServerFile then = DataSocket->RecordedServerFile();
    const FTPPartialFile::ServerFile& now = m_ServerFile;
    if (then == now)
        return true;
    const auto size = [](qint64 bytes) {
        return bytes < 0 ? QStringLiteral("not known") : QStringLiteral("%1 bytes").arg(bytes);
    };
    const auto time = [](const QString& modified) {
        return modified.isEmpty() ? QStringLiteral("not known") : ShownModificationTime(modified);
    };
    const bool sizeUnrecorded = then.size < 0 && now.size >= 0;
    const bool timeUnrecorded = then.modified.isEmpty() && !now.modified.isEmpty();
    const bool changed = (then.size != now.size && !sizeUnrecorded)
                         || (then.modified != now.modified && !timeUnrecorded);
    QStringList differences;
    if (then.size != now.size)
        differences << QStringLiteral("its size was %1 then and is %2 now").arg(size(then.size), size(now.size));
    if (then.modified != now.modified)
        differences << QStringLiteral("its modification time was %1 then and is %2 now")
                           .arg(time(then.modified), time(now.modified));
    const QString part = QLatin1Char('"') + FTPPartialFile::PartialPath(DataSocket->GetFileName()) + QLatin1Char('"');
    if (!DataSocket->StartOverLocalFile()) {
        EndFTPSession(QStringLiteral("Error: The file on the server may not be the one ") + part
                      + QStringLiteral(" was begun from, and ") + part + QStringLiteral(" could not be emptied (")
                      + QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")."));
        return false;
    }
    if (changed) {
        statusLine(QStringLiteral("The file on the server may not be the one ") + part
                   + QStringLiteral(" was begun from (") + differences.join(QStringLiteral("; "))
                   + QStringLiteral("), so the download starts again from the first byte."));
    } else {
        const QString missing = sizeUnrecorded && timeUnrecorded ? QStringLiteral("neither its size nor its "
                                                                                  "modification time")
                                : sizeUnrecorded                 ? QStringLiteral("no size")
                                                                 : QStringLiteral("no modification time");
        statusLine(QStringLiteral("What ") + part + QStringLiteral(" records of the file it was begun from has ")
                   + missing
                   + (timeUnrecorded && !sizeUnrecorded
                          ? QStringLiteral(" (a getdir records only the size its listing gave)")
                          : QString())
                   + QStringLiteral(", so it cannot be told whether the file on the server is still that one; the "
                                    "download starts again from the first byte."));
    }
    RestartByteCount = 0;
    DataSocket->RecordServerFile(now);
    NextFTPStep(QStringLiteral("RETR"), QStringLiteral("RETR ") + m_RemoteName,
                QStringLiteral("Get file ") + m_RemoteName);
    return false;
}

// The time a "213 YYYYMMDDHHMMSS[.sss]" reply to MDTM gives, as the server
// wrote it; empty when the line is not of that form.
QString FTPSessionClass::ModificationReplyValue(const QString& line)
{
    const QString value = line.mid(4).trimmed();
    if (value.size() < 14 || value.size() > 40)
        return QString();
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i >= 14 && c == '.'))
            return QString();
    }
    return value;
}

// "20240131235959" as "2024-01-31 23:59:59 UTC".
QString FTPSessionClass::ShownModificationTime(const QString& modified)
{
    if (modified.size() < 14)
        return modified;
    return modified.mid(0, 4) + '-' + modified.mid(4, 2) + '-' + modified.mid(6, 2) + ' ' + modified.mid(8, 2) + ':'
           + modified.mid(10, 2) + ':' + modified.mid(12) + QStringLiteral(" UTC");
}

qint64 FTPSessionClass::AnnouncedDownloadBytes() const
{
    return FTPTransferType.compare(QLatin1String("I"), Qt::CaseInsensitive) == 0 ? m_ExpectedBytes : -1;
}

bool FTPSessionClass::commitDownload()
{
    QString why;
    if (DataSocket->CommitLocalFile(why))
        return true;
    EndFTPSession(why.isEmpty() ? QStringLiteral("Error writing local file: ") + DataSocket->GetFileName() : why);
    return false;
}

// --- The file list in a whole session ---------------------------------------

void FTPSessionClass::StartGetFile()
{
    StartWholeSession(SessionType::GetFile, QStringLiteral("Start Get File Sequence"));
}

void FTPSessionClass::ExecuteGetFileSteps(const QString& line, qint64 code)
{
    const auto nextFile = [this] { NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString()); };
    if (logonAndEnterStep(line, code, nextFile))
        return;
    if (StepIs("LOOP")) {
        if (code == 200)
            StartDataPrelude();
        else
            ErrorEnding(line);
    } else if (!fileSteps(line, code, false, [&] { nextNameOrQuit(nextFile); })
               && !quitStep(QStringLiteral("File Transfer Complete."))) {
        UnknownStepEnding();
    }
}

// --- A directory tree ---------------------------------------------------
//
// The walk enters each directory with CWD, asks the server where it is
// (PWD), lists it with "LIST -a" (and, on a server that offers MLSD, once
// more with MLSD, using only what both listings agree on), fetches its files
// over a data connection each, then enters its subdirectories one by one,
// depth first, and climbs back with CDUP. The nodes in DirList are named by
// the server's own paths: the top one by what the server reports after the
// first CWD (so any form of the start directory works), each child by its
// parent's path joined with its name. Every PWD must report the directory
// the walk expects, otherwise the walk stops: it never works in a directory
// it did not mean to enter, and it ends in its top directory, so no CDUP
// ever climbs above it. An entry left out is named and makes the walk end
// as failed once it has fetched everything else. On the local side every
// folder is held open from the moment it is made (FTPWalkFolders) and each
// file is made in the held folder; before each file, and before it goes in
// place, the walk checks that its folders still stand where it made them.

void FTPSessionClass::beginWalk()
{
    m_WalkFolders.Clear();
    DirList.clear();
    DirList.append(FTPDirectoryClass(ServerDirectory, QString()));
    CurrentDirectoryIndex = 0;
    m_WalkDepth = 0;
    m_WalkParent.clear();
    m_LeftOutCount = 0;
    m_LeftOutLines.clear();
    m_LeftOutFolders.clear();
    m_ListingPass = ListingPass::Files;
}

void FTPSessionClass::GetDir()
{
    if (!BeginLoggedOnOperation(SessionType::GetDirImmediate, {ServerDirectory}))
        return;
    beginWalk();
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"), QString());
}

void FTPSessionClass::ExecuteGetDirImmediateSteps(const QString& line, qint64 code)
{
    const auto prelude = [this] { StartDataPrelude(); };
    if (StepIs("START"))
        whereThen({ServerDirectory}, prelude);
    else if (whereStep(line, code, prelude)) {
    } else if (!walkSteps(line, code, [this] {
                 if (!endIfLeftOut(QStringLiteral("download")))
                     SucceedOperation(QStringLiteral("Directory Transfer Complete."));
             }))
        UnknownStepEnding();
}

void FTPSessionClass::StartGetDir()
{
    beginWalk();
    StartWholeSession(SessionType::GetDir, QStringLiteral("Start Get Directory Sequence"));
}

void FTPSessionClass::ExecuteGetDirSteps(const QString& line, qint64 code)
{
    const auto listingType = [this] {
        DirList[0] = FTPDirectoryClass(ServerDirectory, QString());
        asciiListingType();
    };
    if (!WholeSessionLogonStep(line, code, [&] { resolveStart(listingType); })
        && !resolveStartStep(line, code, listingType) && !typeThenPreludeStep(line, code)
        && !walkSteps(line, code, [this] {
               if (!endIfLeftOut(QStringLiteral("download")))
                   sendQuit();
           })
        && !quitStep(QStringLiteral("Directory Transfer Complete.")))
        UnknownStepEnding();
}

qint64 FTPSessionClass::walkNodeIndex(const QString& path) const
{
    // Exact: two directories whose names differ only in letter case are
    // two nodes.
    for (int i = 0; i < DirList.size(); ++i)
        if (DirList.at(i).GetName() == path)
            return i;
    return -1;
}

// The folder a path needs first of all that is not there (the path itself
// when only its last element is missing); empty when the path exists.
QString FTPSessionClass::MissingFolder(const QString& path)
{
    return FTPLocalNames::MissingFolder(path);
}

// The local folder the walk starts in is opened once, by the path the
// caller gave; every folder below it is reached through the descriptors
// the walk holds (m_WalkFolders).
bool FTPSessionClass::beginWalkFolders()
{
    QString why;
    if (LocalDirectory.isEmpty() || !m_WalkFolders.Begin(LocalDirectory, why)) {
        EndFTPSession(why.isEmpty() ? QStringLiteral("Error: No local folder to download into.") : why);
        return false;
    }
    return true;
}

// Makes (or takes) the local folder of a remote directory inside the current
// local folder, holds it, and moves LocalDirectory into it. A link in the
// local folder is never followed, wherever it leads.
bool FTPSessionClass::makeWalkFolder(const QString& name)
{
    if (!IsSafeLocalName(name) || LocalDirectory.isEmpty()) {
        EndFTPSession(QStringLiteral("Error making local folder: ") + name);
        return false;
    }
    QString why;
    if (!walkFoldersIntact() || !m_WalkFolders.Enter(name, why)) {
        if (!why.isEmpty())
            EndFTPSession(why);
        return false;
    }
    LocalDirectory = m_WalkFolders.InnermostPath();
    return true;
}

// Every folder the walk made or entered is still where the walk put it;
// otherwise the walk ends here, saying which.
bool FTPSessionClass::walkFoldersIntact()
{
    QString why;
    if (m_WalkFolders.Intact(why))
        return true;
    // A file under way stays in its folder, wherever that now is.
    EndFTPSession(why + DownloadStopped(true));
    return false;
}

// After the listing (both listings on a server with MLSD) has been filed:
// the directory's files, or its subdirectories when it has none.
void FTPSessionClass::walkListed()
{
    reportLeftOut();
    if (!PassiveMode)
        NextDataPort();
    // A directory without files gets no data connection for none: a server
    // may close an idle protected one, which would end the walk.
    const qint64 node = walkNodeIndex(CurrentWorkingDirectory);
    if (node >= 0) {
        // A file is fetched before one named like its partial file, so the
        // partial file of the one never meets the other finished in its
        // place (the last name is taken first).
        const auto partDepth = [](QString name) {
            int depth = 0;
            const QString suffix = FTPPartialFile::PartialPath(QString());
            for (; name.endsWith(suffix); name.chop(suffix.size()))
                ++depth;
            return depth;
        };
        QStringList& files = DirList[int(node)].Files;
        std::stable_sort(files.begin(), files.end(),
                         [&](const QString& a, const QString& b) { return partDepth(a) > partDepth(b); });
    }
    if (node < 0 || DirList.at(int(node)).GetFileCount() < 0)
        NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"), QStringLiteral("Next subdirectory."));
    else
        NextFTPStep(QStringLiteral("GETFILELOOP"), QStringLiteral("NOOP"), QString());
}

// The listing step after PWD: LIST -a, kept for the check when MLSD follows.
void FTPSessionClass::listWalkDirectory()
{
    m_ListingPass = m_MachineListing ? ListingPass::Check : ListingPass::Files;
    DataSocket->SetFileList();
    NextFTPStep(QStringLiteral("LIST"), QStringLiteral("LIST -a"),
                QStringLiteral("Get full directory list for ") + CurrentWorkingDirectory);
}

// The machine listing's data connection, then MLSD (recursive download and
// delete alike); false for any other step. listed() runs once it has been
// filed.
bool FTPSessionClass::machineListingStep(const QString& line, qint64 code,
                                         const std::function<void()>& listed)
{
    if (DataPreludeStep(line, code, [this] {
            DataSocket->SetFileList();
            NextFTPStep(QStringLiteral("MLSD"), QStringLiteral("MLSD"),
                        QStringLiteral("Get machine listing of ") + CurrentWorkingDirectory);
        },
                        "MLSD"))
        return true;
    if (StepIs("MLSD")) {
        transferCommandStep(line, code, "MLSDEND");
    } else if (StepIs("MLSDEND")) {
        if (code != 200) {
            ErrorEnding(line);
        } else if (AwaitDataClose()) {
            m_ListingPass = ListingPass::Files;
            listed();
        }
    } else {
        return false;
    }
    return true;
}

bool FTPSessionClass::walkSteps(const QString& line, qint64 code,
                                const std::function<void()>& walkDone)
{
    // The data connection of the top directory's listing, then into it.
    if (DataPreludeStep(line, code, [this] {
            const QString top = serverPath(ServerDirectory);
            if (top.isEmpty())
                NextFTPStep(QStringLiteral("CWD"), QStringLiteral("NOOP"), QString());
            else
                NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + top,
                            QStringLiteral("Change directory to: ") + top);
        }))
        return true;
    // The data connection of one file, then the file.
    if (DataPreludeStep(line, code, [this] {
            const qint64 node = walkNodeIndex(CurrentWorkingDirectory);
            CurrentDirectoryIndex = node;
            const QString name = node < 0 ? QString() : DirList[int(node)].TakeNextFileName();
            if (name.isEmpty()) {
                NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"),
                            QStringLiteral("Next subdirectory."));
                return;
            }
            if (!walkFoldersIntact() || !nameDataFile(name))
                return;
            // The walk's file is never restarted by the walk itself; a reget
            // of it later compares with the size its listing gave.
            expectBytes(DirList[int(node)].FileSize(name));
            DataSocket->RecordServerFile({DirList[int(node)].FileSize(name), QString()});
            m_RemoteName = JoinServerPath(CurrentWorkingDirectory, name);
            NextFTPStep(QStringLiteral("GETFILE"), QStringLiteral("RETR ") + m_RemoteName,
                        QStringLiteral("Get file ") + m_RemoteName);
        },
                        "NEXT"))
        return true;
    // The data connection of a subdirectory's listing, then into it.
    if (DataPreludeStep(line, code, [this] {
            NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + CurrentWorkingDirectory,
                        QStringLiteral("Change directory to: ") + CurrentWorkingDirectory);
        },
                        "NEXTSUB"))
        return true;
    if (machineListingStep(line, code, [this] { walkListed(); }))
        return true;

    if (StepIs("CWD")) {
        // The empty top directory stands for the working directory: no CWD.
        if (code == 250 || (code == 200 && m_WalkDepth == 0 && ServerDirectory.isEmpty()))
            NextFTPStep(QStringLiteral("PWD"), QStringLiteral("PWD"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("PWD")) {
        QString path;
        if (!readWorkingDirectory(line, code, path))
            return true;
        if (m_WalkDepth == 0) {
            // The top directory is named as the server names it; its local
            // folder takes its last element ("/" has none: its files go
            // into the local folder itself).
            DirList[0] = FTPDirectoryClass(path, QString());
            CurrentDirectoryIndex = 0;
            const QString top = GetFileFromPath(path);
            if (!beginWalkFolders() || (!top.isEmpty() && !makeWalkFolder(top)))
                return true;
        } else if (path != CurrentWorkingDirectory) {
            EndFTPSession(QStringLiteral("Error: The server reports the directory ") + path
                          + QStringLiteral(" where ") + CurrentWorkingDirectory
                          + QStringLiteral(" was expected."));
            return true;
        }
        CurrentWorkingDirectory = path;
        listWalkDirectory();
    } else if (StepIs("LIST")) {
        transferCommandStep(line, code, "LISTEND");
    } else if (StepIs("GETFILE")) {
        downloadCommandStep(line, code);
    } else if (StepIs("LISTEND")) {
        // The directory's files and subdirectories are read only once the
        // listing has been filed into its node, at the close of its data
        // connection.
        if (code != 200)
            ErrorEnding(line);
        else if (AwaitDataClose() && !startMachineListing())
            walkListed();
    } else if (StepIs("GETFILELOOP")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("NEXTTYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                        QStringLiteral("Change transfer type."));
        else
            ErrorEnding(line);
    } else if (StepIs("NEXTTYPE")) {
        if (code == 200)
            StartDataPrelude("NEXT");
        else
            ErrorEnding(line);
    } else if (StepIs("FILEEND")) {
        if (code != 200) {
            ErrorEnding(line);
        } else if (AwaitDataClose() && downloadWhole() && walkFoldersIntact() && commitDownload()) {
            if (CurrentDirectoryIndex < 0
                       || DirList.at(int(CurrentDirectoryIndex)).GetFileCount() < 0) {
                NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"),
                            QStringLiteral("Next subdirectory."));
            } else {
                if (!PassiveMode)
                    NextDataPort();
                NextFTPStep(QStringLiteral("GETFILELOOP"), QStringLiteral("NOOP"),
                            QStringLiteral("Next file"));
            }
        }
    } else if (StepIs("NEXTSUBDIR")) {
        if (code == 200)
            walkNextSubdirectory(walkDone);
        else
            ErrorEnding(line);
    } else if (StepIs("PARENT")) {
        if (code != 250) {
            ErrorEnding(line);
            return true;
        }
        const qint64 node = walkNodeIndex(CurrentWorkingDirectory);
        if (node >= 0)
            DirList.removeAt(int(node));
        NextFTPStep(QStringLiteral("PARENTPWD"), QStringLiteral("PWD"), QString());
    } else if (StepIs("PARENTPWD")) {
        QString path;
        if (!readWorkingDirectory(line, code, path))
            return true;
        if (path != m_WalkParent) {
            EndFTPSession(QStringLiteral("Error: The server reports the directory ") + path
                          + QStringLiteral(" where ") + m_WalkParent
                          + QStringLiteral(" was expected."));
            return true;
        }
        CurrentWorkingDirectory = path;
        m_WalkFolders.Leave();
        LocalDirectory = m_WalkFolders.InnermostPath();
        --m_WalkDepth;
        NextFTPStep(QStringLiteral("NEXTSUBDIR"), QStringLiteral("NOOP"), QString());
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::walkNextSubdirectory(const std::function<void()>& walkDone)
{
    const qint64 node = walkNodeIndex(CurrentWorkingDirectory);
    CurrentDirectoryIndex = node;
    if (node < 0) {
        EndFTPSession(QStringLiteral("Error: No remote directory node for ") + CurrentWorkingDirectory);
        return;
    }
    const QString sub = DirList[int(node)].GetNextSubDirectoryName();
    if (sub.isEmpty()) {
        if (m_WalkDepth == 0) {
            // The top directory is done: the walk ends in it.
            DirList.removeAt(int(node));
            CurrentDirectoryIndex = -1;
            walkDone();
            return;
        }
        m_WalkParent = DirList.at(int(node)).GetParentDirectoryName();
        NextFTPStep(QStringLiteral("PARENT"), QStringLiteral("CDUP"),
                    QStringLiteral("Going up one directory level."));
        return;
    }
    if (m_WalkDepth >= kMaxWalkDepth) {
        EndFTPSession(QStringLiteral("Error: The directory tree is deeper than %1 levels.")
                          .arg(kMaxWalkDepth));
        return;
    }
    if (!makeWalkFolder(GetFileFromPath(sub)))
        return;
    ++m_WalkDepth;
    CurrentWorkingDirectory = sub;
    CurrentDirectoryIndex = walkNodeIndex(sub);
    if (!PassiveMode)
        NextDataPort();
    StartDataPrelude("NEXTSUB");
}
