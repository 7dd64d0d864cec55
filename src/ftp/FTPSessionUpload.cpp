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
//
// The local side of a folder upload is read through held folders: the walk
// opens each folder inside its parent without following a link (save the
// links that stand there when it reads the folder, each named when it leads
// out of the tree), and the replay opens each file and folder again inside
// the folder held for it, taking only the very one the walk listed. A file
// that is not is named and left out; a folder that is not stops the upload.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPDataSocket.h"
#include "ftp/FTPStatusClass.h"

#include <QDateTime>
#include <QDir>
#include <QStringDecoder>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The names in the folder held as fd, "." and ".." left out; false (errno
// set) when it cannot be read.
bool readFolder(int fd, QList<QByteArray>& names)
{
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        const int error = errno;
        if (copy >= 0)
            ::close(copy);
        errno = error;
        return false;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (raw != "." && raw != "..")
            names << raw;
    }
    ::closedir(dir);
    return true;
}

// The path of what a held descriptor leads to, as the system keeps it for
// that very open file (it follows the file when it is renamed); empty when
// it cannot be read.
QString heldPath(int fd)
{
    char buffer[PATH_MAX + 1];
    const QByteArray link = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0 || buffer[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(n)));
}

// The path lies in the folder top or below it (both as held descriptors
// name them); false when either is not known.
bool inside(const QString& path, const QString& top)
{
    if (path.isEmpty() || top.isEmpty())
        return false;
    return path == top || path.startsWith(top == QLatin1String("/") ? top : top + '/');
}

// The local file was last changed before the server's copy was written,
// at the resolution the server gives its time in ("YYYYMMDDHHMMSS" with
// any fraction): a time within the server's last second cannot be told.
bool changedBefore(const struct timespec& local, const QString& serverTime)
{
    QDateTime server = QDateTime::fromString(serverTime.left(14), QStringLiteral("yyyyMMddHHmmss"));
    if (!server.isValid())
        return false;
    server.setTimeSpec(Qt::UTC);
    const QString fraction = serverTime.mid(15, 9).leftJustified(9, '0');
    const qint64 serverSeconds = server.toSecsSinceEpoch(), serverNanos = fraction.toLongLong();
    return qint64(local.tv_sec) < serverSeconds
           || (qint64(local.tv_sec) == serverSeconds && qint64(local.tv_nsec) < serverNanos);
}

QString countOf(qint64 n, const char* one)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(one)).arg(n == 1 ? "" : "s");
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
    m_PathItems.clear();
    m_LeftOutCount = 0;
    m_LeftOutLines.clear();
    StartWholeSession(SessionType::PutFile, QStringLiteral("Start Put File Sequence"));
}

// STOR for the name added last; its local file is opened first, so a file
// that is missing or unreadable stops the operation before STOR goes out.
void FTPSessionClass::storNextFile()
{
    m_UploadRecordKept = false;
    const QString name = GetNextFileName();
    if (!nameDataFile(name))
        return;
    m_RemoteName = serverPath(name);
    NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + m_RemoteName,
                QStringLiteral("Send file ") + m_RemoteName);
}

// The server file a single-file upload's record names: the server, the
// user and the full path (a resume to another server, or as another user,
// finds no record of its own).
QString FTPSessionClass::uploadRecordTarget() const
{
    return QStringLiteral("ftp://") + ServerUserID + QLatin1Char('@') + ServerAddress + QLatin1Char(':')
           + QString::number(CommandPort) + m_RemoteName;
}

// The replies to STOR. The preliminary reply lets the data socket send;
// the file is done when the final reply has come and our side has closed
// the data connection after the last byte. A single-file upload records on
// its local file, at the preliminary reply (the server's copy then begins
// from it), what the file was, for a resume to compare; once the server
// has confirmed the whole file the record goes. One refused after that
// has left a copy the server may keep: what it kept goes into the record.
bool FTPSessionClass::putStorStep(const QString& line, qint64 code,
                                  const std::function<void()>& fileDone)
{
    const bool single = FTPSessionType != SessionType::PutDir && FTPSessionType != SessionType::PutDirImmediate;
    FTPUploadFile* const local = DataSocket ? DataSocket->UploadFile() : nullptr;
    if (StepIs("STOR")) {
        if (code == 150 || code == 125) {
            if (single && local)
                m_UploadRecordKept = local->KeepRecord(uploadRecordTarget());
            DataSocket->Poll();
        } else if (code == 226 || code == 250) {
            NextFTPStep(QStringLiteral("FILEEND"), QStringLiteral("NOOP"), QString());
        } else if (single && m_UploadRecordKept) {
            noteServerCopyThenEnd(ErrorEndingText(line));
        } else {
            ErrorEnding(line);
        }
        return true;
    }
    if (StepIs("FILEEND")) {
        TransferEndStep(QString(), [&fileDone, single, local] {
            if (single && local)
                local->DropRecord();
            fileDone();
            return false;
        });
        return true;
    }
    return false;
}

// --- A single-file upload cut off ---------------------------------------

void FTPSessionClass::noteServerCopyThenEnd(const QString& message)
{
    m_CutEnding = message;
    m_CutServer = FTPPartialFile::ServerFile();
    m_CutFile = DataSocket ? DataSocket->TakeUploadFile() : nullptr;
    // The data connection goes: the server ends the transfer and answers.
    if (DataSocket)
        DataSocket->Abandon();
    if (!m_CutFile || !Connected()) {
        endAfterCut();
        return;
    }
    // Replies come in order: what the server kept is asked only once its
    // final reply to STOR is in, so no reply is taken for another's.
    if (m_PendingReplies > m_StaleReplies) {
        CurrentFTPStep = QStringLiteral("CUTREPLY");
        ResetConnectionTimer();
        return;
    }
    NextFTPStep(QStringLiteral("CUTSIZE"), QStringLiteral("SIZE ") + m_RemoteName,
                QStringLiteral("Ask how much of ") + m_RemoteName + QStringLiteral(" the server kept"));
}

bool FTPSessionClass::cutSteps(const QString& line, qint64 code)
{
    if (StepIs("CUTREPLY")) {
        if (code < 100 || code >= 200)
            NextFTPStep(QStringLiteral("CUTSIZE"), QStringLiteral("SIZE ") + m_RemoteName,
                        QStringLiteral("Ask how much of ") + m_RemoteName + QStringLiteral(" the server kept"));
    } else if (StepIs("CUTSIZE")) {
        m_CutServer.size = code == 213 ? SizeReplyValue(line) : -1;
        if (m_CutServer.size < 0)
            endAfterCut();
        else
            NextFTPStep(QStringLiteral("CUTMDTM"), QStringLiteral("MDTM ") + m_RemoteName,
                        QStringLiteral("Ask when ") + m_RemoteName + QStringLiteral(" was last changed"));
    } else if (StepIs("CUTMDTM")) {
        m_CutServer.modified = code == 213 ? ModificationReplyValue(line) : QString();
        endAfterCut();
    } else {
        return false;
    }
    return true;
}

void FTPSessionClass::endAfterCut()
{
    if (m_CutFile && m_CutServer.size >= 0)
        m_CutFile->KeepRecord(uploadRecordTarget(), m_CutServer);
    m_CutFile.reset();
    EndFTPSession(std::exchange(m_CutEnding, QString()));
}

void FTPSessionClass::dataTransferFailed(const QString& message)
{
    const bool tree = FTPSessionType == SessionType::PutDir || FTPSessionType == SessionType::PutDirImmediate;
    const bool storing = StepIs("STOR") || StepIs("FILEEND");
    if (m_OperationActive && storing && tree) {
        EndFTPSession(message + treeFileStopped());
        return;
    }
    if (m_OperationActive && storing && IsUpload() && m_UploadRecordKept) {
        noteServerCopyThenEnd(message);
        return;
    }
    EndFTPSession(message + DownloadStopped());
}

void FTPSessionClass::ExecutePutSingleFileSteps(const QString& line, qint64 code)
{
    if (cutSteps(line, code)) {
    } else if (whereFirstStep(line, code, Files.mid(Files.size() - 1))) {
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
        if (pathList && m_PathItems.value(index).kind == PathEntry::Folder)
            for (int depth = 1; end < m_PathItems.size() && depth > 0; ++end)
                depth += m_PathItems.at(end).kind == PathEntry::Folder  ? 1
                         : m_PathItems.at(end).kind == PathEntry::Climb ? -1
                                                                        : 0;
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
            m_PathItems.removeAt(i);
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
    if (cutSteps(line, code)) {
    } else if (logonAndEnterStep(line, code, [&] { backslashCheckThen(sendType); })) {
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

// SIZE tells how much of the file the server holds and MDTM when that copy
// was last written; REST and STOR go out before any data, which then starts
// at that position, or STOR alone when the local file may have changed
// since the server's copy was begun.
void FTPSessionClass::ExecuteRestartPutSingleFileSteps(const QString& line, qint64 code)
{
    if (cutSteps(line, code)) {
    } else if (whereFirstStep(line, code, Files.mid(Files.size() - 1))) {
    } else if (typeThenPreludeStep(line, code)) {
    } else if (DataPreludeStep(line, code, [this] {
                   m_UploadRecordKept = false;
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
        if (size < 0 && code != 213) {
            // Most often the server holds nothing of the file yet.
            EndFTPSession(QStringLiteral("Error: The server gave no size for ") + m_RemoteName + QStringLiteral(" (")
                          + line
                          + QStringLiteral("), so there is nothing known to go on from; nothing was sent. Where "
                                           "the server holds none of it yet, put sends the whole file."));
            return;
        }
        if (size < 0) {
            ErrorEnding(line);
            return;
        }
        RestartByteCount = size;
        if (size > DataSocket->UploadFile()->Size()) {
            EndFTPSession(QStringLiteral("Error: The server holds %1 bytes of %2, more than the local file.")
                              .arg(RestartByteCount)
                              .arg(DataSocket->GetFileName()));
            return;
        }
        m_ServerFile = {size, QString()};
        NextFTPStep(QStringLiteral("MDTM"), QStringLiteral("MDTM ") + m_RemoteName,
                    QStringLiteral("Ask when ") + m_RemoteName + QStringLiteral(" was last changed"));
    } else if (StepIs("MDTM")) {
        m_ServerFile.modified = code == 213 ? ModificationReplyValue(line) : QString();
        resumeOrStartOver();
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

// The server's copy may be joined to the rest of the local file only when
// the local file is vouched to be the one that copy was begun from. On a
// disk that keeps records, only the record the cut-off upload left on the
// file vouches for it (one clock, and it holds however the server keeps its
// times): a file without one for this server file (put back from a copy or
// an archive, or one never sent there) starts over. Where no record can be
// kept, the file must have been changed last before the server's copy was
// written, and every such resume says that only times and sizes were
// compared. The server's copy must also still be what the cut left, where
// the record keeps that.
void FTPSessionClass::resumeOrStartOver()
{
    const FTPUploadFile* local = DataSocket->UploadFile();
    const QString name = QLatin1Char('"') + DataSocket->GetFileName() + QLatin1Char('"');
    QString why;
    if (RestartByteCount > 0) {
        QStringList differences;
        FTPPartialFile::ServerFile atCut;
        int noRecord = 0;
        switch (local->CompareRecord(uploadRecordTarget(), &differences, &atCut, &noRecord)) {
        case FTPUploadFile::Record::Same:
            why = serverCopyChanged(atCut);
            break;
        case FTPUploadFile::Record::Differs:
            why = name + QStringLiteral(" has changed since the upload that began the server's copy (")
                  + differences.join(QStringLiteral("; ")) + QLatin1Char(')');
            break;
        case FTPUploadFile::Record::Elsewhere:
            why = name + QStringLiteral(" carries the record of an upload to another place, none of one to ")
                  + m_RemoteName + QStringLiteral(", so it cannot be told to be the file the server's copy was begun from");
            break;
        case FTPUploadFile::Record::None:
            why = name + QStringLiteral(" carries no record of an upload to ") + m_RemoteName
                  + QStringLiteral(" (the upload that began the server's copy left one on the file it read; a file put "
                                   "back from a copy or an archive has none), so it cannot be told to be that file");
            break;
        case FTPUploadFile::Record::CannotKeep: {
            const QString reason = noRecord == ENOTSUP || noRecord == EOPNOTSUPP
                                       ? QStringLiteral("this disk keeps no extended attributes")
                                   : noRecord == EACCES || noRecord == EPERM
                                       ? QStringLiteral("this program may not give it one")
                                       : errnoText(noRecord);
            if (m_ServerFile.modified.isEmpty()) {
                statusLine(QStringLiteral("The server gave no modification time for ") + m_RemoteName
                           + QStringLiteral(" and ") + name
                           + QStringLiteral(" cannot carry a record of the upload that began it (") + reason
                           + QStringLiteral("): only the sizes could be compared."));
                break;
            }
            statusLine(name + QStringLiteral(" cannot carry a record of the upload that began the server's copy (")
                       + reason
                       + QStringLiteral("): only times and sizes could be compared, which cannot tell a change made "
                                        "while that upload ran, before the server last wrote its copy."));
            if (!changedBefore(local->Modified(), m_ServerFile.modified))
                why = name + QStringLiteral(" was last changed at ") + FTPUploadFile::ShownTime(local->Modified())
                      + QStringLiteral(", not before the server's copy (")
                      + ShownModificationTime(m_ServerFile.modified)
                      + QStringLiteral("), so it may have changed since that copy was begun");
            break;
        }
        }
    }
    if (!why.isEmpty())
        statusLine(why + QStringLiteral("; the upload starts again from the first byte."));
    if (!m_OperationActive)
        return; // ended while the line was shown
    if (!why.isEmpty()) {
        RestartByteCount = 0;
        DataSocket->SetRestartPosition(0);
        NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + m_RemoteName,
                    QStringLiteral("Send file ") + m_RemoteName);
        return;
    }
    DataSocket->SetRestartPosition(RestartByteCount);
    NextFTPStep(QStringLiteral("REST"), QStringLiteral("REST ") + QString::number(RestartByteCount),
                QStringLiteral("Go on from byte %1 of %2").arg(RestartByteCount).arg(m_RemoteName));
}

QString FTPSessionClass::serverCopyChanged(const FTPPartialFile::ServerFile& atCut)
{
    if (atCut.size < 0) {
        statusLine(QStringLiteral("What the server held of ") + m_RemoteName
                   + QStringLiteral(" when the upload that began it was cut off is not known (that upload was stopped "
                                    "before the server could be asked): whether the server's copy was replaced since "
                                    "cannot be told."));
        return QString();
    }
    const QString copy = QStringLiteral("The server's copy of ") + m_RemoteName
                         + QStringLiteral(" is no longer what the cut-off upload left there (");
    if (atCut.size != RestartByteCount)
        return copy + QStringLiteral("its size was %1 bytes then and is %2 bytes now)").arg(atCut.size).arg(RestartByteCount);
    if (atCut.modified.isEmpty()) {
        statusLine(QStringLiteral("The server gave no modification time for ") + m_RemoteName
                   + QStringLiteral(" when the upload was cut off: only its size could be compared with what it held "
                                    "then."));
        return QString();
    }
    if (m_ServerFile.modified != atCut.modified)
        return copy + QStringLiteral("it was last changed at ") + ShownModificationTime(atCut.modified)
               + QStringLiteral(" then, and ")
               + (m_ServerFile.modified.isEmpty() ? QStringLiteral("the server gives no time for it now")
                                                  : ShownModificationTime(m_ServerFile.modified) + QStringLiteral(" now"))
               + QLatin1Char(')');
    return QString();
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

void FTPSessionClass::appendPathEntry(const PathItem& item, const QString& text, const QString& path)
{
    Files.append(text);
    Paths.append(path);
    m_PathItems.append(item);
}

// What a walk carries down the tree: the folders from the top to the one
// being read, by device and inode (a link back into one of them is told
// however it is spelled).
struct FTPSessionClass::LocalWalk {
    QVector<QPair<dev_t, ino_t>> ancestors;
};

// The prefix names nothing in the list: entries hold bare names, and the
// folder and climb entries around them give their place in the tree.
bool FTPSessionClass::GetFiles(const QString& prefix, const QString& path)
{
    Q_UNUSED(prefix)
    const QFileInfo item(QDir::cleanPath(path));
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(item.absoluteFilePath()).constData(), &st) != 0) {
        EndFTPSession(QStringLiteral("Cannot find this path: ") + path);
        return false;
    }
    PathItem top{S_ISDIR(st.st_mode) ? PathEntry::Folder : PathEntry::File, QFile::encodeName(item.fileName()),
                 st.st_dev, st.st_ino, false};
    if (top.kind == PathEntry::File) {
        appendPathEntry(top, item.fileName(), item.absoluteFilePath());
        return true;
    }
    // From here on the folder is the one held, whatever its name comes to
    // stand for.
    QString why;
    if (!m_UploadFolders.Begin(item.absoluteFilePath(), why)) {
        EndFTPSession(why);
        return false;
    }
    ::fstat(m_UploadFolders.Innermost(), &st);
    top.dev = st.st_dev;
    top.ino = st.st_ino;
    LocalWalk walk;
    return walkFolder(item.absoluteFilePath(), top, walk);
}

// One folder, the innermost held, depth first, its entry before its
// contents. Each item is looked at inside the held folder, never by its
// path. Links are followed (each resolved once, by opening what it leads
// to), but never into a folder already being walked above them; the replay
// names each one that leads out of the folder being sent. An item that
// cannot be sent is left out with a line that says why, and counted: the
// upload then ends as failed once it has sent the rest. A name that cannot
// go into an FTP command ends the walk before anything is sent.
bool FTPSessionClass::walkFolder(const QString& path, const PathItem& folder, LocalWalk& walk)
{
    const int fd = m_UploadFolders.Innermost();
    walk.ancestors.append({folder.dev, folder.ino});
    appendPathEntry(folder, QStringLiteral("*") + QFileInfo(path).fileName(), kIgnore);
    const auto say = [this](const QString& text) {
        ++m_LeftOutCount;
        statusLine(text);
    };
    QList<QByteArray> raws;
    if (!readFolder(fd, raws))
        say(QStringLiteral("Left out what a folder holds, as it cannot be read (") + errnoText(errno)
            + QStringLiteral("): ") + path);
    // Names the file name encoding cannot read are named first; the others
    // are taken in the order of their names.
    QVector<QPair<QString, QByteArray>> items;
    QStringList unreadable;
    for (const QByteArray& raw : raws) {
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) != raw)
            unreadable << EscapedBytes(raw);
        else
            items.append({name, raw});
    }
    unreadable.sort();
    for (const QString& name : unreadable)
        say(QStringLiteral("Left out a name that is not valid in the file name encoding: ")
            + JoinServerPath(path, name));
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, raw] : items) {
        const QString itemPath = JoinServerPath(path, name);
        if (name.contains('\r') || name.contains('\n')) {
            EndFTPSession(QStringLiteral("Error: A name holding a line break cannot be sent: ") + printable(itemPath));
            return false;
        }
        struct stat st {};
        if (::fstatat(fd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            say(QStringLiteral("Cannot find this path: ") + itemPath);
            continue;
        }
        const bool link = S_ISLNK(st.st_mode);
        if (link) {
            const int target = ::openat(fd, raw.constData(), O_PATH | O_CLOEXEC);
            if (target < 0 || ::fstat(target, &st) != 0) {
                if (target >= 0)
                    ::close(target);
                say(QStringLiteral("Cannot find this path: ") + itemPath);
                continue;
            }
            const QString leadsTo = heldPath(target);
            ::close(target);
            if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
                say(QStringLiteral("Left out what is not a regular file: ") + itemPath + QStringLiteral(" -> ")
                    + (leadsTo.isEmpty() ? QStringLiteral("(a place that cannot be told)") : leadsTo));
                continue;
            }
        }
        if (name.contains('\\') && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
            m_BackslashEntries.append({int(Files.size()), itemPath});
        const PathItem item{S_ISDIR(st.st_mode) ? PathEntry::Folder : PathEntry::File, raw, st.st_dev, st.st_ino,
                            link};
        if (S_ISDIR(st.st_mode)) {
            if (walk.ancestors.contains({st.st_dev, st.st_ino})) {
                say(QStringLiteral("Left out a link back into a folder being sent: ") + itemPath);
                continue;
            }
            if (!m_UploadFolders.Hold(raw, itemPath, link, st.st_dev, st.st_ino)) {
                // Looked at a moment ago: what stands there now is another
                // thing (a link or a file opened without following, another
                // folder), or nothing.
                const int error = errno;
                const bool replaced = error == ESTALE || error == ENOTDIR || error == ELOOP;
                say(link && (replaced || error == ENOENT)
                        ? QStringLiteral("Left out a link that leads elsewhere than when its folder was read: ")
                              + itemPath
                    : replaced ? QStringLiteral("Left out a folder that another program replaced while the walk read "
                                                "it: ")
                                     + itemPath
                    : error == ENOENT
                        ? QStringLiteral("Left out a folder that another program removed while the walk read it: ")
                              + itemPath
                        : QStringLiteral("Left out a folder that cannot be opened (") + errnoText(error)
                              + QStringLiteral("): ") + itemPath);
                continue;
            }
            const bool walked = walkFolder(itemPath, item, walk);
            m_UploadFolders.Leave();
            if (!walked)
                return false;
        } else if (S_ISREG(st.st_mode)) {
            appendPathEntry(item, name, itemPath);
        } else {
            say(QStringLiteral("Left out what is not a regular file: ") + itemPath);
        }
    }
    appendPathEntry({PathEntry::Climb, {}, 0, 0, false}, QStringLiteral("*UP"), kIgnore);
    walk.ancestors.removeLast();
    return true;
}

// The walk of a directory upload: the path list holds the folder's entry,
// its contents and its climb entry; replay starts after the folder's own
// entry, so its contents land in the server's working directory.
bool FTPSessionClass::startWalk()
{
    Files.clear();
    Paths.clear();
    m_PathItems.clear();
    m_LeftOutCount = 0;
    m_LeftOutLines.clear();
    m_BackslashEntries.clear();
    m_UploadFolders.Clear();
    m_ListedUpload.reset();
    m_UploadFilesSent = 0;
    if (!GetFiles(QString(), GetLocalDirectoryPathName()))
        return false;
    if (m_PathItems.value(0).kind != PathEntry::Folder) {
        EndFTPSession(QStringLiteral("Error: This is not a folder: ") + GetLocalDirectoryPathName());
        return false;
    }
    FileCount = GetFileCount();
    CurrentFileIndex = 1;
    return true;
}

// The folder of a folder entry, held inside the folder held for its parent
// when it is the very folder the walk listed; otherwise the upload ends.
bool FTPSessionClass::holdUploadFolder(int index)
{
    if (!uploadFoldersIntact())
        return false;
    const PathItem& item = m_PathItems.at(index);
    const QString path = m_UploadFolders.InnermostPath() + QFile::decodeName(item.name);
    if (m_UploadFolders.Hold(item.name, path, item.throughLink, item.dev, item.ino)) {
        if (item.throughLink)
            nameIfOutside(path, m_UploadFolders.Innermost());
        return true;
    }
    endOnChangedFolder(path, errno);
    return false;
}

// A link that leads out of the folder being sent is named on a line of its
// own: what it leads to goes to the server too, and nobody should learn
// that from the server. Where it leads is judged from the very descriptor
// whose contents go out (the file opened, the folder held), never by
// resolving the link again: another program that turns the link between a
// target inside and one outside gets neither sent under the other's
// judgement.
void FTPSessionClass::nameIfOutside(const QString& link, int held)
{
    const QString leadsTo = heldPath(held);
    if (!inside(leadsTo, heldPath(m_UploadFolders.Outermost())))
        statusLine(QStringLiteral("Sending what a link leads to, outside the folder being sent: ") + link
                   + QStringLiteral(" -> ")
                   + (leadsTo.isEmpty() ? QStringLiteral("(a place that cannot be told)") : leadsTo));
}

// The file of a file entry, opened inside the folder held for it and kept
// for the data connection when it is the very file the walk listed; one
// that is not is named and left out (the upload then ends as failed).
bool FTPSessionClass::openListedFile(int index)
{
    const PathItem& item = m_PathItems.at(index);
    auto file = std::make_unique<FTPUploadFile>();
    if (file->OpenListed(m_UploadFolders.Innermost(), item.name, item.throughLink, item.dev, item.ino)) {
        if (item.throughLink)
            nameIfOutside(Paths.value(index), file->Descriptor());
        m_ListedUpload = std::move(file);
        return true;
    }
    QString what;
    switch (file->Why()) {
    case FTPUploadFile::Refused::Missing:
        what = QStringLiteral("Left out a file removed after its folder was read: ");
        break;
    case FTPUploadFile::Refused::Link:
        what = QStringLiteral("Left out a file replaced by a link after its folder was read: ");
        break;
    case FTPUploadFile::Refused::NotTheFile:
        what = item.throughLink ? QStringLiteral("Left out a link that leads elsewhere than when its folder was read: ")
                                : QStringLiteral("Left out a file replaced after its folder was read: ");
        break;
    default:
        what = QStringLiteral("Left out a file that cannot be opened (") + errnoText(file->Errno())
               + QStringLiteral("): ");
    }
    ++m_LeftOutCount;
    statusLine(what + Paths.value(index));
    return false;
}

bool FTPSessionClass::uploadFoldersIntact()
{
    const QString replaced = m_UploadFolders.Replaced();
    if (replaced.isEmpty())
        return true;
    endOnChangedFolder(replaced, ESTALE);
    return false;
}

// A folder of the tree is no longer the one the walk read: nothing more
// is sent, and the text says what of the tree the server has.
void FTPSessionClass::endOnChangedFolder(const QString& folder, int error)
{
    const bool replaced = error == ENOENT || error == ELOOP || error == ENOTDIR || error == ESTALE;
    const QString what = replaced ? QStringLiteral("was renamed or replaced by another program while the upload ran")
                                  : QStringLiteral("cannot be opened (") + errnoText(error) + QLatin1Char(')');
    EndFTPSession(QStringLiteral("Error: The local folder \"") + folder + QStringLiteral("\" ") + what
                  + QStringLiteral("; the upload stopped there") + treeHolds(0));
}

// What of the tree the server holds whole once the upload stops (broken:
// the files it holds broken, which are not counted as not sent), as the end
// of a sentence that names the tree's place.
QString FTPSessionClass::treeHolds(qint64 broken) const
{
    qint64 files = 0;
    for (const PathItem& item : m_PathItems)
        files += item.kind == PathEntry::File ? 1 : 0;
    const qint64 sent = m_UploadFilesSent, left = files - sent - broken;
    if (sent == 0 && broken == 0)
        return QStringLiteral(", before any of the tree's %1 was sent: the server holds only the folders made for "
                              "them under %2.")
            .arg(countOf(files, "file"), m_UploadTop);
    return QStringLiteral(". The server now holds %1 of the tree's %2, sent before that, under %3; ")
               .arg(QString::number(sent), countOf(files, "file"), m_UploadTop)
           + (left <= 0   ? QStringLiteral("no other was left to send.")
              : left == 1 ? QStringLiteral("the other one was not sent.")
                          : QStringLiteral("the other %1 were not sent.").arg(left));
}

// The file of the tree being sent when its transfer failed: its copy on
// the server is broken, under its real name.
QString FTPSessionClass::treeFileStopped() const
{
    const QString here = m_UploadPlaces.isEmpty() ? QString() : m_UploadPlaces.last();
    const QString path = JoinServerPath(here, Files.value(int(CurrentFileIndex)));
    return QStringLiteral(" What the server received of it is left there as ") + path
           + QStringLiteral(", not a whole copy") + treeHolds(1);
}

// --- Directory upload -------------------------------------------------------

void FTPSessionClass::PutDir()
{
    if (!BeginLoggedOnOperation(SessionType::PutDirImmediate))
        return;
    Files.clear();
    Paths.clear();
    m_PathItems.clear();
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
    const QString here = m_UploadPlaces.isEmpty() ? QString() : m_UploadPlaces.last();
    const auto enterFolder = [&](const QString& folderName) {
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
        m_UploadTop = top;
        NextFTPStep(QStringLiteral("LOOP"), QStringLiteral("NOOP"), QString());
    } else if (StepIs("LOOP")) {
        // Files that are no longer what the walk listed are named and
        // passed over here, however many follow one another (a line lets
        // events run: the operation may have ended meanwhile).
        while (CurrentFileIndex >= 1 && CurrentFileIndex < m_PathItems.size()
               && m_PathItems.at(CurrentFileIndex).kind == PathEntry::File) {
            if (!uploadFoldersIntact())
                return true;
            if (openListedFile(int(CurrentFileIndex))) {
                if (m_OperationActive)
                    StartDataPrelude();
                return true;
            }
            if (!m_OperationActive)
                return true;
            ++CurrentFileIndex;
        }
        // The kind of an entry comes from the walk, never from its text: a
        // file named "*x" is stored, a folder named "UP" is entered.
        const int at = int(CurrentFileIndex);
        if (at < 1 || at >= m_PathItems.size()) {
            treeDone();
            return true;
        }
        switch (m_PathItems.at(at).kind) {
        case PathEntry::Climb: {
            m_UploadFolders.Leave();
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
            if (!holdUploadFolder(at) || !m_OperationActive)
                return true;
            m_DirJustMade = false;
            enterFolder(Files.value(at).mid(1));
            break;
        case PathEntry::File:
            break; // taken above
        }
    } else if (DataPreludeStep(line, code, [&] {
                   if (!nameDataFile(entry))
                       return;
                   const QString path = JoinServerPath(here, entry);
                   NextFTPStep(QStringLiteral("STOR"), QStringLiteral("STOR ") + path,
                               QStringLiteral("Send file ") + path);
               })) {
    } else if (StepIs("USERDIR")) {
        const QString path = JoinServerPath(here, entry.mid(1));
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
            enterFolder(entry.mid(1));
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
                   ++m_UploadFilesSent;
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
