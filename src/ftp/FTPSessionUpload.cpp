// Upload: one file on a logged-on session, every file of the list in a
// session of its own, a resumed upload, and a local folder tree (walked
// once into the path list Files/Paths, then replayed entry by entry). Every
// name goes out as a full path built from the working directory the server
// reports: a folder is entered (made first when missing) by its full path
// and the server must then report that very directory (PWD), a file is
// stored by its full path, and at a folder's end the upload changes to its
// parent by full path too, never by CDUP. A local name holding "\" goes
// only to a server that is plainly Unix. The data socket streams each local
// file; nothing is sent before the server's preliminary reply to STOR.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPStatusClass.h"

#include <QDir>
#include <QStringDecoder>

#include <dirent.h>

#include <utility>

namespace {
const QString kIgnore = QStringLiteral("Ignore");

// The whole number a SIZE field begins with ("1234.9" gives 1234); 0 when
// it begins with no digit.
qint64 leadingDigits(const QString& field)
{
    qint64 v = 0;
    for (int i = 0; i < field.size() && field[i].isDigit() && field[i].unicode() < 128; ++i) {
        if (v > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        v = v * 10 + (field[i].unicode() - '0');
    }
    return v;
}

QString printable(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = '?';
    return text;
}

// The entries of a folder whose names the file name encoding cannot read:
// Qt's folder listing leaves them out without a word.
QStringList unreadableNames(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            names << FTPSessionClass::EscapedBytes(raw);
    }
    ::closedir(dir);
    names.sort();
    return names;
}
} // namespace

// --- Single file and file list --------------------------------------------

void FTPSessionClass::PutSingleFile()
{
    if (!BeginLoggedOnOperation(SessionType::PutSingleFile, Files.mid(Files.size() - 1)))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Put Single File Command"));
}

void FTPSessionClass::StartPutFile()
{
    Paths.clear();
    m_PathKinds.clear();
    m_LeftOutCount = 0;
    m_LeftOutLines.clear();
    StartWholeSession(SessionType::PutFile, QStringLiteral("Start Put File Sequence"));
}

// STOR for the name added last; its local file is opened first, so a file
// that is missing or unreadable stops the operation before STOR goes out.
void FTPSessionClass::storNextFile()
{
    const QString name = GetNextFileName();
    if (!nameDataFile(name))
        return;
    const QString path = serverPath(name);
    NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + path, QStringLiteral("Send file ") + path);
}

// The replies to STOR. The preliminary reply lets the data socket send;
// the file is done when the final reply has come and our side has closed
// the data connection after the last byte.
bool FTPSessionClass::putStorStep(const QString& line, qint64 code,
                                  const std::function<void()>& fileDone)
{
    if (StepIs("STOR")) {
        if (code == 150 || code == 125)
            DataSocket->Poll();
        else if (code == 226 || code == 250)
            NextFTPStep(QStringLiteral("FILEEND"), QStringLiteral("NOOP"), QString());
        else
            ErrorEnding(line);
        return true;
    }
    if (StepIs("FILEEND")) {
        TransferEndStep(QString(), [&fileDone] {
            fileDone();
            return false;
        });
        return true;
    }
    return false;
}

void FTPSessionClass::ExecutePutSingleFileSteps(const QString& line, qint64 code)
{
    if (whereFirstStep(line, code, Files.mid(Files.size() - 1))) {
    } else if (typeThenPreludeStep(line, code)) {
    } else if (DataPreludeStep(line, code, [this] { storNextFile(); })) {
    } else if (putStorStep(line, code,
                           [this] { SucceedOperation(QStringLiteral("File Transfer Complete.")); })) {
    } else {
        UnknownStepEnding();
    }
}

// The front of a whole session over the file list: the log-on, then CWD to
// ServerDirectory by its full path when one is set, then next. The names
// of the list are then named in full from that directory, or from the
// log-on directory. False for any other step.
bool FTPSessionClass::logonAndEnterStep(const QString& line, qint64 code,
                                        const std::function<void()>& next)
{
    const auto enter = [&] {
        if (ServerDirectory.isEmpty()) {
            next();
            return;
        }
        const QString dir = serverPath(ServerDirectory);
        NextFTPStep(QStringLiteral("CWD"), QStringLiteral("CWD ") + dir,
                    QStringLiteral("Change directory to: ") + dir);
    };
    if (WholeSessionLogonStep(line, code, [&] {
            whereThen(ServerDirectory.isEmpty() ? Files : QStringList{ServerDirectory}, enter);
        }))
        return true;
    if (whereStep(line, code, enter))
        return true;
    if (!StepIs("CWD"))
        return false;
    if (code == 250) {
        m_Where = NormalServerPath(serverPath(ServerDirectory));
        next();
    } else {
        ErrorEnding(line);
    }
    return true;
}

// After a name of the list is done: QUIT when none is left, else the next
// cycle (in active mode on the next data port).
void FTPSessionClass::nextNameOrQuit(const std::function<void()>& again)
{
    if (GetFileCount() < 0) {
        NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("FTP Session Complete."));
        return;
    }
    if (!PassiveMode)
        NextDataPort();
    again();
}

// A logged-on operation that names a file: START asks where the server
// stands when the name is relative, then TYPE goes out as from START.
bool FTPSessionClass::whereFirstStep(const QString& line, qint64 code, const QStringList& names)
{
    const auto type = [this] { NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                                           QStringLiteral("Change transfer type.")); };
    const auto check = [&] { backslashCheckThen(type); };
    if (StepIs("START")) {
        m_LeftOutCount = 0;
        m_LeftOutLines.clear();
        whereThen(names, check);
        return true;
    }
    return whereStep(line, code, check) || backslashCheckStep(line, code, type);
}

void FTPSessionClass::backslashCheckThen(const std::function<void()>& next)
{
    if (FTPSessionType != SessionType::PutDir && FTPSessionType != SessionType::PutDirImmediate) {
        // A file list: the name taken next, or every name of a whole session.
        m_BackslashEntries.clear();
        for (int i = FTPSessionType == SessionType::PutFile ? 0 : int(Files.size()) - 1; i >= 0 && i < Files.size();
             ++i)
            if (Files.at(i).contains('\\'))
                m_BackslashEntries.append({i, LocalDirectory + Files.at(i)});
    }
    if (m_BackslashEntries.isEmpty()) {
        next();
        return;
    }
    NextFTPStep(QStringLiteral("UPSYST"), QStringLiteral("SYST"), QStringLiteral("Get system information."));
}

bool FTPSessionClass::backslashCheckStep(const QString& line, qint64 code, const std::function<void()>& next)
{
    if (!StepIs("UPSYST"))
        return false;
    const QVector<QPair<int, QString>> entries = std::exchange(m_BackslashEntries, {});
    if (plainlyUnix(line, code)) {
        next();
        return true;
    }
    const bool pathList = FTPSessionType == SessionType::PutDir || FTPSessionType == SessionType::PutDirImmediate;
    const bool single = FTPSessionType != SessionType::PutFile && !pathList;
    QVector<bool> drop(Files.size(), false);
    for (const auto& [index, local] : entries) {
        if (drop.value(index, true))
            continue; // inside a folder already left out
        int end = index + 1;
        // A folder goes with everything in it, down to its own climb entry.
        if (pathList && m_PathKinds.value(index) == PathEntry::Folder)
            for (int depth = 1; end < m_PathKinds.size() && depth > 0; ++end)
                depth += m_PathKinds.at(end) == PathEntry::Folder ? 1 : m_PathKinds.at(end) == PathEntry::Climb ? -1 : 0;
        for (int i = index; i < end; ++i)
            drop[i] = true;
        ++m_LeftOutCount;
        statusLine(QStringLiteral("Left out a name holding \"\\\", which this server may read as a folder "
                                  "separator: ")
                   + printable(local));
    }
    for (int i = int(Files.size()) - 1; i >= 0; --i) {
        if (!drop.at(i))
            continue;
        Files.removeAt(i);
        if (pathList) {
            Paths.removeAt(i);
            m_PathKinds.removeAt(i);
        }
    }
    FileCount = GetFileCount();
    // Nothing left to send: the upload ends here, as failed.
    if ((single || Files.isEmpty()) && endIfLeftOut(QStringLiteral("upload")))
        return true;
    next();
    return true;
}

// START sends TYPE; its 200 reply starts the data-connection prelude.
bool FTPSessionClass::typeThenPreludeStep(const QString& line, qint64 code)
{
    if (StepIs("START")) {
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                    QStringLiteral("Change transfer type."));
    } else if (StepIs("TYPE")) {
        if (code == 200)
            StartDataPrelude();
        else
            ErrorEnding(line);
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::ExecutePutFileSteps(const QString& line, qint64 code)
{
    const auto sendType = [this] {
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                    QStringLiteral("Change transfer type."));
    };
    if (logonAndEnterStep(line, code, [&] { backslashCheckThen(sendType); })) {
    } else if (backslashCheckStep(line, code, sendType)) {
    } else if (StepIs("TYPE")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("LOOP")) {
        StartDataPrelude();
    } else if (DataPreludeStep(line, code, [this] { storNextFile(); })) {
    } else if (putStorStep(line, code, [this] {
                   if (GetFileCount() < 0 && endIfLeftOut(QStringLiteral("upload")))
                       return;
                   nextNameOrQuit(
                       [this] { NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("NOOP"), QString()); });
               })) {
    } else if (StepIs("QUIT")) {
        EndFTPSession(QStringLiteral("File Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}

// --- Resumed upload ---------------------------------------------------------

void FTPSessionClass::RestartPutSingleFile()
{
    if (!BeginLoggedOnOperation(SessionType::RestartPutSingleFile, Files.mid(Files.size() - 1)))
        return;
    NextFTPStep(QStringLiteral("START"), QStringLiteral("NOOP"),
                QStringLiteral("Send Restart Put Single File Command"));
}

// SIZE tells how much of the file the server holds; REST and STOR go out
// before any data, which then starts at that position.
void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString& line, qint64 code)
{
    if (whereFirstStep(line, code, Files.mid(Files.size() - 1))) {
    } else if (typeThenPreludeStep(line, code)) {
    } else if (DataPreludeStep(line, code, [this] {
                   const QString name = GetNextFileName();
                   if (!nameDataFile(name))
                       return;
                   m_RemoteName = serverPath(name);
                   NextFTPStep(QStringLiteral("SIZE"), QStringLiteral("SIZE ") + m_RemoteName,
                               QStringLiteral("Ask how much of ") + m_RemoteName
                                   + QStringLiteral(" the server holds"));
               })) {
    } else if (StepIs("SIZE")) {
        // A size that cannot be read ends the upload here rather than
        // leaving the server waiting for data.
        const qint64 size = code == 213 ? SizeReplyValue(line) : -1;
        if (size < 0) {
            ErrorEnding(line);
            return;
        }
        RestartByteCount = size;
        if (!DataSocket->SetRestartPosition(RestartByteCount)) {
            EndFTPSession(QStringLiteral("Error: The server holds %1 bytes of %2, more than the local file.")
                              .arg(RestartByteCount)
                              .arg(DataSocket->GetFileName()));
            return;
        }
        NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(RestartByteCount),
                    QStringLiteral("Go on from byte %1 of %2").arg(RestartByteCount).arg(m_RemoteName));
    } else if (StepIs("REST")) {
        if (code == 350)
            NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + m_RemoteName,
                        QStringLiteral("Send file ") + m_RemoteName);
        else
            ErrorEnding(line);
    } else if (putStorStep(line, code,
                           [this] { SucceedOperation(QStringLiteral("File Transfer Complete.")); })) {
    } else {
        UnknownStepEnding();
    }
}

qint64 FTPSessionClass::SizeReplyValue(const QString& line)
{
    const QStringList fields = line.split(' ');
    return fields.size() == 2 ? leadingDigits(fields.at(1)) : -1;
}

// --- Local folder walk ------------------------------------------------------

QFileInfo FTPSessionClass::GetNextFolderItem()
{
    return FileFolderItems.isEmpty() ? QFileInfo() : FileFolderItems.takeLast();
}

void FTPSessionClass::appendPathEntry(PathEntry kind, const QString& text, const QString& path)
{
    Files.append(text);
    Paths.append(path);
    m_PathKinds.append(kind);
}

// The prefix names nothing in the list: entries hold bare names, and the
// folder and climb entries around them give their place in the tree.
bool FTPSessionClass::GetFiles(const QString& prefix, const QString& path)
{
    Q_UNUSED(prefix)
    const QFileInfo item(QDir::cleanPath(path));
    if (path.isEmpty() || !item.exists()) {
        EndFTPSession(QStringLiteral("Cannot find this path: ") + path);
        return false;
    }
    if (!item.isDir()) {
        appendPathEntry(PathEntry::File, item.fileName(), item.absoluteFilePath());
        return true;
    }
    QStringList ancestors;
    return walkFolder(item.absoluteFilePath(), ancestors);
}

// One folder, depth first, its entry before its contents. Links are
// followed, but never into a folder already being walked above them, and a
// link that leads out of the folder being sent is named on a line of its
// own: what it leads to goes to the server too, and nobody should learn
// that from the server. An item that cannot be sent is left out with a line
// that says why, and counted: the upload then ends as failed once it has
// sent the rest. A name that cannot go into an FTP command ends the walk
// before anything is sent.
bool FTPSessionClass::walkFolder(const QString& path, QStringList& ancestors)
{
    const QFileInfo folder(path);
    ancestors.append(folder.canonicalFilePath());
    appendPathEntry(PathEntry::Folder, QStringLiteral("*") + folder.fileName(), kIgnore);
    const auto say = [this](const QString& text) {
        ++m_LeftOutCount;
        statusLine(text);
    };
    const QFileInfoList items =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                 QDir::Name);
    for (const QString& unreadable : unreadableNames(path))
        say(QStringLiteral("Left out a name that is not valid in the file name encoding: ")
            + JoinServerPath(folder.absoluteFilePath(), unreadable));
    for (const QFileInfo& item : items) {
        const QString name = item.fileName();
        if (name.contains('\r') || name.contains('\n') || name.contains(QChar(0))) {
            EndFTPSession(QStringLiteral("Error: A name holding a line break cannot be sent: ")
                          + printable(item.absoluteFilePath()));
            return false;
        }
        if (name.contains('\\') && (item.isDir() || item.isFile()))
            m_BackslashEntries.append({int(Files.size()), item.absoluteFilePath()});
        if (item.isSymLink() && item.exists()) {
            const QString top = ancestors.first(), leadsTo = item.canonicalFilePath();
            if (leadsTo != top && !leadsTo.startsWith(top == QLatin1String("/") ? top : top + '/'))
                statusLine(QStringLiteral("Sending what a link leads to, outside the folder being sent: ")
                           + item.absoluteFilePath() + QStringLiteral(" -> ") + leadsTo);
        }
        if (item.isDir()) {
            if (ancestors.contains(item.canonicalFilePath())) {
                say(QStringLiteral("Left out a link back into a folder being sent: ")
                    + item.absoluteFilePath());
                continue;
            }
            if (!walkFolder(item.absoluteFilePath(), ancestors))
                return false;
        } else if (item.isFile()) {
            appendPathEntry(PathEntry::File, name, item.absoluteFilePath());
        } else if (!item.exists()) {
            say(QStringLiteral("Cannot find this path: ") + item.absoluteFilePath());
        } else {
            say(QStringLiteral("Left out what is not a regular file: ") + item.absoluteFilePath());
        }
    }
    appendPathEntry(PathEntry::Climb, QStringLiteral("*UP"), kIgnore);
    ancestors.removeLast();
    return true;
}

// The walk of a directory upload: the path list holds the folder's entry,
// its contents and its climb entry; replay starts after the folder's own
// entry, so its contents land in the server's working directory.
bool FTPSessionClass::startWalk()
{
    Files.clear();
    Paths.clear();
    m_PathKinds.clear();
    m_LeftOutCount = 0;
    m_LeftOutLines.clear();
    m_BackslashEntries.clear();
    if (!GetFiles(QString(), GetLocalDirectoryPathName()))
        return false;
    if (m_PathKinds.value(0) != PathEntry::Folder) {
        EndFTPSession(QStringLiteral("Error: This is not a folder: ") + GetLocalDirectoryPathName());
        return false;
    }
    FileCount = GetFileCount();
    CurrentFileIndex = 1;
    return true;
}

// --- Directory upload -------------------------------------------------------

void FTPSessionClass::PutDir()
{
    if (!BeginLoggedOnOperation(SessionType::PutDirImmediate))
        return;
    Files.clear();
    Paths.clear();
    m_PathKinds.clear();
    NextFTPStep(QStringLiteral("GETFILES"), QStringLiteral("NOOP"),
                QStringLiteral("Start Put Directory Sequence"));
}

// The local folder is walked before anything is connected: a missing
// folder or an unsendable name ends the operation without a connection.
void FTPSessionClass::StartPutDir()
{
    FTPSessionType = SessionType::PutDir;
    NT = false;
    IgnoreCancel = false;
    if (!startWalk())
        return;
    StartWholeSession(SessionType::PutDir, QStringLiteral("Start Put Directory Sequence"));
}

// The parent of an absolute server path ("/" stays "/").
static QString serverParent(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The replay of the path list, from TYPE to the end of the last entry. It
// works in absolute paths from the directory the server reports at its
// start: every folder is entered (and made) by its full path, every file
// stored by its full path, and after each change of directory the server
// must report the directory expected, or the upload stops before anything
// is written there. A name the server would read as something else ("~")
// or a link on the server that leads elsewhere never moves the upload out
// of its tree.
bool FTPSessionClass::putDirTransferStep(const QString& line, qint64 code,
                                         const std::function<void()>& treeDone)
{
    const int index = int(CurrentFileIndex);
    const QString entry = Files.value(index);
    const QString folderName = entry.mid(1);
    const QString here = m_UploadPlaces.isEmpty() ? QString() : m_UploadPlaces.last();
    const auto enterFolder = [&] {
        const QString path = JoinServerPath(here, folderName);
        NextFTPStep(QStringLiteral("USERDIR"), QStringLiteral("CWD ") + path,
                    QStringLiteral("Change directory to: ") + path);
    };
    const auto next = [this] {
        ++CurrentFileIndex;
        NextFTPStep(QStringLiteral("NEXT"), QStringLiteral("NOOP"), QString());
    };
    const auto confirm = [&](const QString& expected) {
        m_UploadExpected = expected;
        NextFTPStep(QStringLiteral("PLACEPWD"), QStringLiteral("PWD"), QString());
    };
    if (StepIs("TYPE")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("TOPPWD"), QStringLiteral("PWD"), QString());
        else
            ErrorEnding(line);
    } else if (StepIs("TOPPWD")) {
        QString top;
        if (!readWorkingDirectory(line, code, top))
            return true;
        m_UploadPlaces = QStringList{top};
        NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
    } else if (StepIs("LOOP")) {
        // The kind of an entry comes from the walk, never from its text: a
        // file named "*x" is stored, a folder named "UP" is entered.
        if (index < 1 || index >= m_PathKinds.size()) {
            treeDone();
            return true;
        }
        switch (m_PathKinds.at(index)) {
        case PathEntry::Climb: {
            // The tree's own climb entry leaves the session in the parent
            // of the directory the upload started in.
            if (m_UploadPlaces.size() > 1)
                m_UploadPlaces.removeLast();
            else
                m_UploadPlaces = QStringList{serverParent(here)};
            const QString up = m_UploadPlaces.last();
            NextFTPStep(QStringLiteral("UPDIR"), QStringLiteral("CWD ") + up,
                        QStringLiteral("Change directory to: ") + up);
            break;
        }
        case PathEntry::Folder:
            m_DirJustMade = false;
            enterFolder();
            break;
        case PathEntry::File:
            StartDataPrelude();
            break;
        }
    } else if (DataPreludeStep(line, code, [&] {
                   if (!nameDataFile(entry))
                       return;
                   const QString path = JoinServerPath(here, entry);
                   NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + path,
                               QStringLiteral("Send file ") + path);
               })) {
    } else if (StepIs("USERDIR")) {
        const QString path = JoinServerPath(here, folderName);
        if (code == 250) {
            m_UploadPlaces.append(path);
            confirm(path);
        } else if (code == 550 && !m_DirJustMade) {
            NextFTPStep(QStringLiteral("MAKEDIR"), QStringLiteral("MKD ") + path,
                        QStringLiteral("Create directory: ") + path);
        } else {
            ErrorEnding(line);
        }
    } else if (StepIs("MAKEDIR")) {
        if (code == 257) {
            m_DirJustMade = true;
            enterFolder();
        } else {
            ErrorEnding(line);
        }
    } else if (StepIs("UPDIR")) {
        if (code == 250)
            confirm(here);
        else
            ErrorEnding(line);
    } else if (StepIs("PLACEPWD")) {
        QString reported;
        if (!readWorkingDirectory(line, code, reported))
            return true;
        if (reported != NormalServerPath(m_UploadExpected)) {
            EndFTPSession(QStringLiteral("Error: The server reports the directory ") + reported
                          + QStringLiteral(" where ") + m_UploadExpected
                          + QStringLiteral(" was expected; the upload stopped before writing there."));
            return true;
        }
        next();
    } else if (putStorStep(line, code, [&] {
                   if (!PassiveMode)
                       NextDataPort();
                   next();
               })) {
    } else if (StepIs("NEXT")) {
        if (CurrentFileIndex <= FileCount)
            NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
        else
            treeDone();
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::ExecutePutDirImmediateSteps(const QString& line, qint64 code)
{
    const auto sendType = [this] {
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                    QStringLiteral("Change transfer type."));
    };
    if (StepIs("GETFILES")) {
        if (startWalk() && namesSendable(Files))
            backslashCheckThen(sendType);
    } else if (backslashCheckStep(line, code, sendType)) {
    } else if (!putDirTransferStep(line, code, [this] {
                   if (!endIfLeftOut(QStringLiteral("upload")))
                       SucceedOperation(QStringLiteral("Directory Transfer Complete."));
               })) {
        UnknownStepEnding();
    }
}

// The whole session enters ServerDirectory first, making it when the
// server has none of that name.
void FTPSessionClass::ExecutePutDirSteps(const QString& line, qint64 code)
{
    const auto sendType = [this] {
        NextFTPStep(QStringLiteral("TYPE"), QStringLiteral("TYPE ") + FTPTransferType,
                    QStringLiteral("Change transfer type."));
    };
    const auto enterTop = [this] {
        NextFTPStep(QStringLiteral("SERVERDIR"), QStringLiteral("CWD ") + ServerDirectory,
                    QStringLiteral("Change directory to: ") + ServerDirectory);
    };
    const auto start = [&] {
        m_DirJustMade = false;
        enterTop();
    };
    if (WholeSessionLogonStep(line, code, [&] { resolveStart(start); }))
        return;
    if (resolveStartStep(line, code, start)) {
    } else if (backslashCheckStep(line, code, sendType)) {
    } else if (StepIs("SERVERDIR")) {
        if (code == 250) {
            backslashCheckThen(sendType);
        } else if (code == 550 && !m_DirJustMade) {
            NextFTPStep(QStringLiteral("MAKETOPDIR"), QStringLiteral("MKD ") + ServerDirectory,
                        QStringLiteral("Create directory: ") + ServerDirectory);
        } else {
            ErrorEnding(line);
        }
    } else if (StepIs("MAKETOPDIR")) {
        if (code == 257) {
            m_DirJustMade = true;
            enterTop();
        } else {
            ErrorEnding(line);
        }
    } else if (putDirTransferStep(line, code, [this] {
                   if (!endIfLeftOut(QStringLiteral("upload")))
                       NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"),
                                   QStringLiteral("FTP Session Complete."));
               })) {
    } else if (StepIs("QUIT")) {
        EndFTPSession(QStringLiteral("Directory Transfer Complete."));
    } else {
        UnknownStepEnding();
    }
}
