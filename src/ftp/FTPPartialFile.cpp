#include "ftp/FTPPartialFile.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <string_view>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The mark of a partial file made by this client. Its value is lines of
// text: "zn7part 2", what the server said of the file ("size N",
// "modified T"), while an exchange puts the file in place the file it
// takes the place of ("replacing DEV INO"), and last the name of the file
// it is the start of ("name NAME", to the end of the value). The earlier
// version of this client marked its partial files "1", naming nothing.
constexpr char kMarkName[] = "user.zn7ftp.partial";
const QByteArray kMarkHead = QByteArrayLiteral("zn7part 2\n");
const QByteArray kEarlierMark = QByteArrayLiteral("1");
// The mark of a file this client is about to remove (the one a swap took
// the place of), so that one left behind by a killed run is known for the
// client's own; never a partial file's mark.
const QByteArray kGoneHead = QByteArrayLiteral("zn7gone\n");

// The whole file, for as long as the descriptor stays open. The lock
// belongs to the open file, not the process, so two downloads in one
// program exclude each other as two programs do.
bool lockWhole(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Refused only when another holds the file: a file system without such
// locks cannot show a holder, and the download goes on unlocked there.
bool heldByAnother(int fd)
{
    return !lockWhole(fd) && (errno == EAGAIN || errno == EACCES);
}

// Whether a running download holds the file, asked without taking it (fd
// may be open for reading only).
bool heldByAnyone(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString quotedFileName(const QString& path)
{
    return quoted(QFileInfo(path).fileName());
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What the person can do about a partial file this client leaves alone.
QString clearTheWay(const QString& target)
{
    return QStringLiteral(" Delete or rename ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + QStringLiteral(", then download ") + quotedFileName(target) + QStringLiteral(" again.");
}

QString notOurs(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + QStringLiteral(" is not a partial download of this program; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.") + clearTheWay(target);
}

// Writing to a file that has a second name (a backup tool's hard-linked
// snapshot of the folder, say) would change what that name holds too.
QString hasSecondName(const QString& target, bool meanwhile)
{
    return QStringLiteral("Error: ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + (meanwhile ? QStringLiteral(" was given another name while the download ran")
                        : QStringLiteral(" has another name as well"))
           + QStringLiteral(" (a link to the same file, as some backup tools make), so writing to it would change "
                            "that file too; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.") + clearTheWay(target);
}

QString cannotTell(const QString& target)
{
    const QString part = quotedFileName(FTPPartialFile::PartialPath(target));
    return QStringLiteral("Error: ") + part
           + QStringLiteral(" may be left by a download of this program that was stopped, but this disk "
                            "cannot mark partial downloads, so it cannot be told from a file of yours: "
                            "delete ")
           + part + QStringLiteral(" if it is such a leftover, or rename it if it is yours, then download ")
           + quotedFileName(target) + QStringLiteral(" again; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.");
}

QString heldElsewhere(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + QStringLiteral(" is being written by another download of ") + quotedFileName(target)
           + QStringLiteral(" that is still running; it was left as it is, and ") + quotedFileName(target)
           + QStringLiteral(" was not downloaded.");
}

QString partIsALink(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + QStringLiteral(" is a link, not a partial download of this program; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.") + clearTheWay(target);
}

QString notAFile(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(target)
           + QStringLiteral(" in the local folder is not a file; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.");
}

// Names that stand only for a moment: ".gone" while a file this client is
// about to remove (or found to be another's and puts back) is out of the
// way, ".new" while a new partial file is marked on a disk that makes no
// nameless files. Each carries the process's id, so a later run can tell
// one that a killed run left from one a running download still uses.
QByteArray momentName(int attempt, const char* kind)
{
    return QByteArrayLiteral(".zn7ftp-") + QByteArray::number(qint64(::getpid())) + '-'
           + QByteArray::number(attempt) + '.' + kind;
}

QByteArray asideName(int attempt)
{
    return momentName(attempt, "gone");
}

bool renameNoReplace(int dir, const char* from, const char* to)
{
    return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0;
}

// Where the file system has no renames that refuse to replace or that
// swap two names.
bool noSuchRename(int error)
{
    return error == EINVAL || error == ENOSYS;
}

// Any mark this client puts on a file: a partial file's (of any version,
// for any name) or that of a file it is removing.
bool carriesClientMark(int fd)
{
    char value[4096];
    const ssize_t n = ::fgetxattr(fd, kMarkName, value, sizeof value);
    if (n < 0)
        return false;
    const QByteArray read(value, int(n));
    return read == kEarlierMark || read.startsWith(kMarkHead) || read.startsWith(kGoneHead);
}

// A process of that id still runs (or may: one of another user's).
bool processRuns(qint64 pid)
{
    return pid == qint64(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// ".zn7ftp-PID-REST.KIND": the process id, and the kind ("gone", "new" or
// "dir"); false for any other name.
bool momentaryName(const char* name, qint64& pid, QByteArray& kind)
{
    const QByteArray n(name);
    static const QByteArray prefix = QByteArrayLiteral(".zn7ftp-");
    if (!n.startsWith(prefix))
        return false;
    const qsizetype dash = n.indexOf('-', prefix.size()), dot = n.lastIndexOf('.');
    if (dash < 0 || dot < dash + 2)
        return false;
    bool ok = false;
    pid = n.mid(prefix.size(), dash - prefix.size()).toLongLong(&ok);
    kind = n.mid(dot + 1);
    for (const char c : n.mid(dash + 1, dot - dash - 1))
        ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    return ok && pid > 0 && (kind == "gone" || kind == "new" || kind == "dir");
}
} // namespace

bool FTPPartialFile::ProcessMayRun(qint64 pid)
{
    return processRuns(pid);
}

bool FTPPartialFile::HeldByAnyone(int fd)
{
    return heldByAnyone(fd);
}

void FTPPartialFile::SettleLeftovers(int folder)
{
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return; // a folder the person may write in but not list: nothing to see
    }
    struct Found {
        QByteArray name, kind;
    };
    std::vector<Found> found;
    while (const dirent* e = ::readdir(dir)) {
        qint64 pid = 0;
        QByteArray kind;
        if (momentaryName(e->d_name, pid, kind) && !processRuns(pid))
            found.push_back({QByteArray(e->d_name), kind});
    }
    ::closedir(dir);
    for (const Found& f : found) {
        const char* name = f.name.constData();
        if (f.kind == "dir") {
            // A folder a walk made and was killed before it put it in place:
            // removed only while it is empty.
            ::unlinkat(folder, name, AT_REMOVEDIR);
            continue;
        }
        struct stat there {}, st {};
        if (::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode))
            continue;
        const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Made just before a kill, a new partial file may not carry the mark
        // yet; it is empty then. A file moved aside to be removed carries no
        // mark when it has another name as well (a backup tool's link to the
        // file a download replaced: the mark would change what that name
        // holds too); taking this name away loses nothing, as the file stays
        // whole under the other one, and the file was on its way out of this
        // folder anyway.
        const bool ours = ::fstat(fd, &st) == 0 && sameFile(st, there) && !heldByAnyone(fd)
                          && (carriesClientMark(fd) || (f.kind == "new" && st.st_size == 0)
                              || (f.kind == "gone" && st.st_nlink > 1));
        struct stat now {};
        if (ours && ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, st))
            ::unlinkat(folder, name, 0);
        ::close(fd);
    }
}

struct FTPPartialFile::Mark {
    int version = 0; // 1: the earlier version's (it names nothing), 2: this one's
    QByteArray name; // the file it is the start of
    ServerFile server;
    bool replacing = false;
    quint64 oldDev = 0, oldIno = 0;

    static bool read(const QByteArray& value, Mark* mark)
    {
        if (value == kEarlierMark) {
            mark->version = 1;
            return true;
        }
        if (!value.startsWith(kMarkHead))
            return false;
        QByteArray rest = value.mid(kMarkHead.size());
        while (!rest.isEmpty()) {
            if (rest.startsWith("name ")) {
                mark->name = rest.mid(5);
                mark->version = 2;
                return true;
            }
            const qsizetype end = rest.indexOf('\n');
            if (end < 0)
                return false;
            const QByteArray line = rest.left(end);
            rest = rest.mid(end + 1);
            if (line.startsWith("size ")) {
                bool ok = false;
                mark->server.size = line.mid(5).toLongLong(&ok);
                if (!ok)
                    return false;
            } else if (line.startsWith("modified ")) {
                mark->server.modified = QString::fromUtf8(line.mid(9));
            } else if (line.startsWith("replacing ")) {
                const QList<QByteArray> ids = line.mid(10).split(' ');
                bool devOk = false, inoOk = false;
                mark->oldDev = ids.value(0).toULongLong(&devOk);
                mark->oldIno = ids.value(1).toULongLong(&inoOk);
                mark->replacing = ids.size() == 2 && devOk && inoOk;
            }
            // Any other line is one a later version added: passed over.
        }
        return false;
    }
};

FTPPartialFile::~FTPPartialFile()
{
    Abandon();
}

QString FTPPartialFile::PartialPath(const QString& target)
{
    return target + QStringLiteral(".zn7part");
}

QString FTPPartialFile::LinkRefusal(const QString& name)
{
    return QStringLiteral("Error: ") + quoted(name)
           + QStringLiteral(" in the local folder is a link; a download never writes through or replaces a "
                            "link, so it was left as it is and ")
           + quoted(name) + QStringLiteral(" was not downloaded.");
}

QString FTPPartialFile::partName() const
{
    return quotedFileName(PartialPath(m_Target));
}

// A file marked by this client for this target: the earlier version's
// mark, or this version's naming the target.
FTPPartialFile::Judged FTPPartialFile::judge(int fd, Mark* mark) const
{
    char value[4096];
    const ssize_t n = ::fgetxattr(fd, kMarkName, value, sizeof value);
    if (n < 0) {
        // A file system without user attributes: no file there carries the
        // mark, so none can be told for ours or not.
        return errno == ENOTSUP || errno == EOPNOTSUPP ? Judged::CannotTell : Judged::NotOurs;
    }
    Mark read;
    if (!Mark::read(QByteArray(value, int(n)), &read) || (read.version == 2 && read.name != m_Name))
        return Judged::NotOurs;
    if (mark)
        *mark = read;
    return Judged::Ours;
}

bool FTPPartialFile::putMark(int fd, const struct stat* replacing) const
{
    QByteArray value = kMarkHead;
    if (m_Server.size >= 0)
        value += "size " + QByteArray::number(m_Server.size) + '\n';
    if (!m_Server.modified.isEmpty())
        value += "modified " + m_Server.modified.toUtf8() + '\n';
    if (replacing)
        value += "replacing " + QByteArray::number(quint64(replacing->st_dev)) + ' '
                 + QByteArray::number(quint64(replacing->st_ino)) + '\n';
    value += "name " + m_Name;
    return ::fsetxattr(fd, kMarkName, value.constData(), size_t(value.size()), 0) == 0;
}

// The folder is held open (or the one given is taken) and every name is
// taken in it, so the folder the transfer began in is the one its file goes
// to. What stands under the target's own name must be a plain file or
// nothing.
bool FTPPartialFile::openFolder(const QString& target, int folder)
{
    const QFileInfo info(target);
    m_Target = target;
    m_Name = QFile::encodeName(info.fileName());
    m_PartName = QFile::encodeName(QFileInfo(PartialPath(target)).fileName());
    m_Dir = folder >= 0 ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0)
                        : ::open(QFile::encodeName(info.absolutePath()).constData(),
                                 O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A folder a walk holds was settled when the walk entered it.
    if (m_Dir >= 0 && folder < 0)
        SettleLeftovers(m_Dir);
    if (m_Dir < 0) {
        m_Refusal = QStringLiteral("Error: The local folder ") + quoted(info.absolutePath())
                    + QStringLiteral(" cannot be opened (") + errnoText(errno) + QStringLiteral("); ")
                    + quotedFileName(target) + QStringLiteral(" was not downloaded.");
        return false;
    }
    const long nameMax = ::fpathconf(m_Dir, _PC_NAME_MAX);
    if (nameMax > 0 && m_Name.size() > nameMax) {
        m_Refusal = QStringLiteral("Error: The name ") + quotedFileName(target)
                    + QStringLiteral(" is longer than the local disk allows (%1 bytes, at most %2); it was not "
                                     "downloaded.")
                          .arg(m_Name.size())
                          .arg(nameMax);
        return false;
    }
    if (nameMax > 0 && m_PartName.size() > nameMax) {
        m_Refusal = QStringLiteral("Error: ") + quotedFileName(target)
                    + QStringLiteral(" cannot be downloaded here: its partial file ") + partName()
                    + QStringLiteral(" would have a name of %1 bytes, longer than the %2 the local disk allows.")
                          .arg(m_PartName.size())
                          .arg(nameMax);
        return false;
    }
    struct stat st {};
    if (::fstatat(m_Dir, m_Name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            m_Refusal = LinkRefusal(info.fileName());
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            m_Refusal = notAFile(target);
            return false;
        }
    }
    return true;
}

void FTPPartialFile::adopt(int fd, bool marked)
{
    struct stat st {};
    m_Fd = fd;
    m_Size = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    m_Marked = marked;
    m_WriteErrno = 0;
    m_ChangedTo = -1;
    m_Disowned = false;
    m_SecondName = false;
}

// Whether name in the folder is the very file of ours, not through a link.
bool FTPPartialFile::namesOurs(const char* name, const struct stat& ours) const
{
    struct stat st {};
    return ::fstatat(m_Dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && sameFile(st, ours);
}

// What a download of this target left when it was killed while it put its
// file in place: the finished file still carries the mark (killed before it
// came off), and after an exchange the file it replaced still stands under
// the partial name. Both are this client's to tidy, and only while no
// running download holds the finished file.
void FTPPartialFile::settleKilledCommit()
{
    struct stat there {};
    if (::fstatat(m_Dir, m_Name.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(there.st_mode))
        return;
    const int fd = ::openat(m_Dir, m_Name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    Mark mark;
    if (::fstat(fd, &st) == 0 && sameFile(st, there) && judge(fd, &mark) == Judged::Ours && mark.version == 2
        && !heldByAnyone(fd)) {
        struct stat part {};
        const bool partThere = ::fstatat(m_Dir, m_PartName.constData(), &part, AT_SYMLINK_NOFOLLOW) == 0;
        if (partThere && S_ISREG(part.st_mode) && sameFile(part, st)) {
            // Killed after the finished file was linked in under its final
            // name and before its partial name was removed: one file, two
            // names. The partial name goes first, while the mark still
            // tells it for ours; the mark stays until it has gone.
            removeFound(part);
            m_Refusal.clear(); // nothing refused: what is left is judged as any part is
            if (namesOurs(m_PartName.constData(), st)) {
                ::close(fd);
                return;
            }
        } else if (partThere && mark.replacing && S_ISREG(part.st_mode) && quint64(part.st_dev) == mark.oldDev
                   && quint64(part.st_ino) == mark.oldIno) {
            const int old = ::openat(m_Dir, m_PartName.constData(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat held {};
            if (old >= 0 && ::fstat(old, &held) == 0 && sameFile(held, part) && judge(old, nullptr) != Judged::Ours
                && !heldByAnyone(old)) {
                // Held while it goes, and marked as one this client removes
                // (unless another name shares it, whose file the mark would
                // change too), so a run killed meanwhile leaves what the
                // next one recognises.
                struct flock lock {};
                lock.l_type = F_RDLCK;
                lock.l_whence = SEEK_SET;
                ::fcntl(old, F_OFD_SETLK, &lock);
                if (held.st_nlink == 1) {
                    const QByteArray gone = kGoneHead + "name " + m_Name;
                    ::fsetxattr(old, kMarkName, gone.constData(), size_t(gone.size()), 0);
                }
                removeFound(part);
                m_Refusal.clear();
            }
            if (old >= 0)
                ::close(old);
        }
        ::fremovexattr(fd, kMarkName);
    }
    ::close(fd);
}

// A partial file found under the partial name is taken over only when it
// is a plain file, carries the mark and no other download holds it: then
// it is moved aside, checked once more to be that very file, and removed.
// Anything else is left where it is and the download refused. Whether
// another download holds it is asked first: on a disk without marks a
// running download's file would otherwise be taken for a leftover.
bool FTPPartialFile::takeOver(const struct stat& found)
{
    if (S_ISLNK(found.st_mode)) {
        m_Refusal = partIsALink(m_Target);
        return false;
    }
    const int old = S_ISREG(found.st_mode)
                        ? ::openat(m_Dir, m_PartName.constData(),
                                   O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                        : -1;
    struct stat st {};
    if (old < 0 || ::fstat(old, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (old >= 0)
            ::close(old);
        m_Refusal = notOurs(m_Target);
        return false;
    }
    const Judged mark = judge(old, nullptr);
    if (mark != Judged::NotOurs && heldByAnother(old))
        m_Refusal = heldElsewhere(m_Target);
    else if (mark != Judged::Ours)
        m_Refusal = mark == Judged::CannotTell ? cannotTell(m_Target) : notOurs(m_Target);
    else if (st.st_nlink != 1)
        m_Refusal = hasSecondName(m_Target, false);
    if (!m_Refusal.isEmpty()) {
        ::close(old);
        return false;
    }
    // Held (locked by us) while it goes, so no other download takes it.
    const bool removed = removeFound(st);
    ::close(old);
    return removed;
}

// Removes the file found under the partial name while that name still
// names it: moved aside first, checked, and put back if it is not it.
bool FTPPartialFile::removeFound(const struct stat& st)
{
    bool removed = false;
    int error = 0;
    for (int attempt = 0; attempt < 8 && !removed; ++attempt) {
        const QByteArray aside = asideName(attempt);
        if (!renameNoReplace(m_Dir, m_PartName.constData(), aside.constData())) {
            error = errno;
            if (error == EEXIST)
                continue;
            if (error == ENOENT)
                removed = true; // gone already: nothing to take over
            else if (noSuchRename(error))
                // No such rename here: the check is the last word before
                // the removal, a window of a few instructions.
                removed = namesOurs(m_PartName.constData(), st)
                          && ::unlinkat(m_Dir, m_PartName.constData(), 0) == 0;
            break;
        }
        if (namesOurs(aside.constData(), st)) {
            removed = ::unlinkat(m_Dir, aside.constData(), 0) == 0;
            error = errno;
        } else {
            // Someone put another file there after we looked: it goes back.
            renameNoReplace(m_Dir, aside.constData(), m_PartName.constData());
            m_Refusal = notOurs(m_Target);
            return false;
        }
    }
    if (!removed && m_Refusal.isEmpty())
        m_Refusal = QStringLiteral("Error: The earlier partial download ") + partName()
                    + QStringLiteral(" could not be removed (") + errnoText(error ? error : EIO)
                    + QStringLiteral("); ")
                    + quotedFileName(m_Target) + QStringLiteral(" was not downloaded.");
    return removed;
}

// The new partial file is made nameless, marked and locked, and only then
// linked under its name, so nobody ever finds it there unmarked or free;
// the link fails when something took the name meanwhile. Where the file
// system makes no nameless files (or cannot link them) it is made under a
// name of its own first (makeNamedThenMove). It is written in append mode:
// a file shortened by another program takes the next bytes at its new end,
// where the count of what was written tells the change, never at the old
// offset over a hole.
int FTPPartialFile::makeNew(bool& marked)
{
    const int fd = ::openat(m_Dir, ".", O_TMPFILE | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
        return makeNamedThenMove(marked);
    }
    marked = putMark(fd);
    lockWhole(fd);
    if (linkIntoPlace(fd, m_PartName.constData()))
        return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EEXIST ? -1 : makeNamedThenMove(marked);
}

// The new partial file made, marked and locked under a name that stands
// only for a moment, then moved under the partial name by a rename that
// refuses to replace (or, on a disk without one, linked there and the
// moment's name removed). A run killed on the way leaves at most a file
// under the moment's name, which a later download removes; never a file
// under the partial name that it could not tell for its own.
int FTPPartialFile::makeNamedThenMove(bool& marked)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray moment = momentName(attempt, "new");
        const int fd = ::openat(m_Dir, moment.constData(),
                                O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        lockWhole(fd);
        marked = putMark(fd);
        struct stat made {};
        bool placed = false;
        int error = 0;
        if (::fstat(fd, &made) != 0) {
            error = errno;
        } else if (renameNoReplace(m_Dir, moment.constData(), m_PartName.constData())) {
            // Something else under the partial name at once: the caller
            // looks again at what stands there.
            placed = namesOurs(m_PartName.constData(), made);
            error = EEXIST;
        } else if (noSuchRename(errno)) {
            placed = linkIntoPlace(fd, m_PartName.constData());
            error = errno;
        } else {
            error = errno;
        }
        if (namesOurs(moment.constData(), made))
            ::unlinkat(m_Dir, moment.constData(), 0);
        if (placed)
            return fd;
        ::close(fd);
        errno = error;
        return -1;
    }
    errno = EEXIST;
    return -1;
}

bool FTPPartialFile::Create(const QString& target, int folder)
{
    Abandon();
    m_Refusal.clear();
    m_Server = ServerFile();
    if (!openFolder(target, folder)) {
        close();
        return false;
    }
    settleKilledCommit();
    // Each round either finds the name free and takes it, or takes over
    // (or refuses) what it finds; a name taken between the two by another
    // download is seen in the next round.
    for (int round = 0; round < 3; ++round) {
        struct stat st {};
        if (::fstatat(m_Dir, m_PartName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!takeOver(st)) {
                close();
                return false;
            }
        } else if (errno != ENOENT) {
            break;
        }
        bool marked = false;
        const int fd = makeNew(marked);
        if (fd >= 0) {
            adopt(fd, marked);
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    if (m_Refusal.isEmpty())
        m_Refusal = (errno == EEXIST ? heldElsewhere(m_Target)
                                     : QStringLiteral("Error: The partial file ") + partName()
                                           + QStringLiteral(" could not be made (") + errnoText(errno)
                                           + QStringLiteral("); ") + quotedFileName(m_Target)
                                           + QStringLiteral(" was not downloaded."));
    close();
    return false;
}

bool FTPPartialFile::Resume(const QString& target, int folder)
{
    Abandon();
    m_Refusal.clear();
    m_Server = ServerFile();
    if (!openFolder(target, folder)) {
        close();
        return false;
    }
    settleKilledCommit();
    struct stat found {};
    if (::fstatat(m_Dir, m_PartName.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        m_Refusal = QStringLiteral("Error: There is no partial download of ") + quotedFileName(target)
                    + QStringLiteral(" to go on from (") + partName() + QStringLiteral("); ")
                    + quotedFileName(target) + QStringLiteral(" was left as it is.");
        close();
        return false;
    }
    if (S_ISLNK(found.st_mode)) {
        m_Refusal = partIsALink(target);
        close();
        return false;
    }
    const int fd = S_ISREG(found.st_mode)
                       ? ::openat(m_Dir, m_PartName.constData(),
                                  O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                       : -1;
    struct stat st {};
    Mark mark;
    const Judged judged = fd >= 0 ? judge(fd, &mark) : Judged::NotOurs;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_Refusal = notOurs(target);
    } else if (judged != Judged::NotOurs && heldByAnother(fd)) {
        m_Refusal = heldElsewhere(target);
    } else if (judged != Judged::Ours) {
        m_Refusal = judged == Judged::CannotTell ? cannotTell(target) : notOurs(target);
    } else if (st.st_nlink != 1) {
        m_Refusal = hasSecondName(target, false);
    } else if (!namesOurs(m_PartName.constData(), st)) {
        // Replaced between the look and the opening.
        m_Refusal = notOurs(target);
    } else {
        adopt(fd, true);
        m_Server = mark.server;
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    close();
    return false;
}

void FTPPartialFile::RecordServerFile(const ServerFile& file)
{
    m_Server = file;
    if (m_Fd >= 0 && m_Marked)
        putMark(m_Fd);
}

bool FTPPartialFile::StartOver()
{
    if (m_Fd < 0 || ::ftruncate(m_Fd, 0) != 0)
        return false;
    m_Size = 0;
    return true;
}

// A file changed by another program is left to that program: it keeps what
// it holds but loses the mark, so no restart ever goes on from it.
void FTPPartialFile::disown()
{
    if (m_Marked)
        ::fremovexattr(m_Fd, kMarkName);
    m_Marked = false;
    m_Disowned = true;
}

QString FTPPartialFile::changedText(qint64 found) const
{
    return QStringLiteral("Error: ") + partName()
           + QStringLiteral(" was changed by another program while the download ran (it holds %1 bytes where "
                            "this download wrote %2), so it is no longer taken for a partial download of this "
                            "program; it was left as it is, and ")
                 .arg(found)
                 .arg(m_Size)
           + quotedFileName(m_Target) + QStringLiteral(" was not downloaded.") + clearTheWay(m_Target);
}

bool FTPPartialFile::Write(const QByteArray& bytes)
{
    if (m_Fd < 0 || m_Disowned)
        return false;
    // Only this download writes the file: any other size than its own count
    // is another program's doing, and nothing more goes after it.
    // A second name given to it meanwhile would see every byte written.
    struct stat st {};
    if (::fstat(m_Fd, &st) == 0) {
        if (st.st_nlink > 1) {
            m_SecondName = m_Disowned = true;
            return false;
        }
        if (st.st_size != m_Size) {
            m_ChangedTo = st.st_size;
            disown();
            return false;
        }
    }
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    // Every byte handed over is in the file when this returns (no buffer
    // of ours), also when the program is stopped in the middle.
    while (left > 0) {
        const ssize_t n = ::write(m_Fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_WriteErrno = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        left -= n;
        m_Size += n;
    }
    return true;
}

QString FTPPartialFile::Fate(bool wherever) const
{
    if (m_Fd < 0 || m_Size == 0 || m_Disowned)
        return QString();
    if (m_Marked && wherever) {
        // Where its folder stands now, whoever moved it (the file's own
        // entry may still show the name it was made without).
        char target[4096];
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_Dir);
        const ssize_t n = ::readlink(self.constData(), target, sizeof target);
        const QByteArray folder = n > 0 && size_t(n) < sizeof target ? QByteArray(target, int(n)) : QByteArray();
        struct stat ours {};
        if (folder.startsWith('/') && !folder.endsWith(" (deleted)") && ::fstat(m_Fd, &ours) == 0
            && namesOurs(m_PartName.constData(), ours))
            return QStringLiteral("; what arrived is kept in ")
                   + quoted(QFile::decodeName(folder + (folder.endsWith('/') ? "" : "/") + m_PartName));
    }
    if (m_Marked)
        return QStringLiteral("; what arrived is kept in ") + partName();
    return QStringLiteral("; what arrived was removed, since this disk cannot mark ") + partName()
           + QStringLiteral(" as a partial download of this program");
}

QString FTPPartialFile::WriteFailure() const
{
    if (m_SecondName)
        return hasSecondName(m_Target, true);
    if (m_ChangedTo >= 0)
        return changedText(m_ChangedTo);
    const bool full = m_WriteErrno == ENOSPC || m_WriteErrno == EFBIG || m_WriteErrno == EDQUOT;
    QString fate = Fate();
    if (full && m_Marked && m_Size > 0)
        fate += QStringLiteral(" (delete it to free the space, or go on with reget once there is room)");
    return QStringLiteral("Error writing local file ") + partName() + QStringLiteral(": ")
           + errnoText(m_WriteErrno ? m_WriteErrno : EIO) + fate + QStringLiteral(", and ")
           + quotedFileName(m_Target) + QStringLiteral(" was left as it was.");
}

// The open file itself gets the name, so nothing but the file written can
// go in under it; the link fails rather than replace what took the name.
// Linking a descriptor needs a privilege; its name under /proc does not.
bool FTPPartialFile::linkIntoPlace(int fd, const char* name) const
{
    if (::linkat(fd, "", m_Dir, name, AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), m_Dir, name, AT_SYMLINK_FOLLOW) == 0;
}

// The file goes in place only while the partial name names the very file
// written, holding what this download wrote: one replaced or changed during
// the transfer (the person's own file, a link) is never put in place, and
// whatever stands there is left as it is.
//
// Where the final name is free, the file goes in by a rename that refuses
// to replace; where a file of the final name stands, the two are swapped.
// Either way both names are checked after the move, and the move undone
// when either is not what it should be. Where the file system has neither
// rename, the open file is linked in under the final name (which fails
// rather than replaces), and a file already there is not replaced at all:
// no name is ever renamed into place after a check that could be stale.
//
// The mark comes off only once the file is in place. Before a swap it
// names the file being replaced, so that a download killed between the
// swap and the removal of the replaced file leaves what the next download
// of this file recognises and removes.
bool FTPPartialFile::Commit()
{
    if (m_Fd < 0)
        return false;
    m_Refusal.clear();
    const QString name = quotedFileName(m_Target);
    struct stat ours {};
    // On disk before the rename (some file systems report a full disk only
    // then), so a crash just after it never leaves a partly written file
    // under the final name.
    if (::fsync(m_Fd) != 0 || ::fstat(m_Fd, &ours) != 0) {
        m_Refusal = QStringLiteral("Error writing local file ") + partName() + QStringLiteral(": ")
                    + errnoText(errno) + Fate() + QStringLiteral(", and ") + name
                    + QStringLiteral(" was left as it was.");
        Abandon();
        return false;
    }
    struct stat there {};
    if (::fstatat(m_Dir, m_PartName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(there, ours)) {
        m_Refusal = QStringLiteral("Error: ") + partName()
                    + QStringLiteral(" was removed or replaced while the download ran, so what stands there "
                                     "is not what this download wrote; it was left as it is, and ")
                    + name + QStringLiteral(" was not downloaded.") + clearTheWay(m_Target);
        close();
        return false;
    }
    if (!S_ISREG(there.st_mode) || there.st_size != m_Size || ours.st_size != m_Size) {
        m_Refusal = changedText(qint64(there.st_size));
        disown();
        close();
        return false;
    }
    if (ours.st_nlink != 1) {
        // Even its mark, which comes off once it is in place, belongs to
        // the other name as well.
        m_Refusal = hasSecondName(m_Target, true);
        close();
        return false;
    }
    const char* part = m_PartName.constData();
    const char* final = m_Name.constData();
    bool placed = false;
    bool moved = false; // the names were touched: placed tells whether it holds
    int error = 0;
    int undoError = 0; // putting the names back failed
    for (int round = 0; round < 3 && !moved && error == 0 && m_Refusal.isEmpty(); ++round) {
        struct stat old {};
        if (::fstatat(m_Dir, final, &old, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                error = errno;
            } else if (renameNoReplace(m_Dir, part, final)) {
                moved = true;
                placed = namesOurs(final, ours);
                if (!placed && !renameNoReplace(m_Dir, final, part))
                    undoError = errno;
            } else if (noSuchRename(errno)) {
                if (linkIntoPlace(m_Fd, final)) {
                    moved = placed = true;
                    removeOurs(); // the partial name, while it still names our file
                } else if (errno != EEXIST) {
                    error = errno;
                }
            } else if (errno != EEXIST) {
                error = errno;
            }
            continue;
        }
        if (!S_ISREG(old.st_mode)) {
            m_Refusal = S_ISLNK(old.st_mode) ? LinkRefusal(QFileInfo(m_Target).fileName()) : notAFile(m_Target);
            break;
        }
        if (m_Marked)
            putMark(m_Fd, &old);
        if (::renameat2(m_Dir, part, m_Dir, final, RENAME_EXCHANGE) == 0) {
            moved = true;
            placed = namesOurs(final, ours) && namesOurs(part, old);
            if (placed)
                ::unlinkat(m_Dir, part, 0); // the old file, checked just above
            else if (::renameat2(m_Dir, part, m_Dir, final, RENAME_EXCHANGE) != 0)
                undoError = errno;
        } else if (noSuchRename(errno)) {
            m_Refusal = QStringLiteral("Error: This disk cannot replace ") + name
                        + QStringLiteral(" safely (it has no renames that swap two files), so ") + name
                        + QStringLiteral(" was left as it was") + Fate()
                        + (m_Marked && m_Size > 0
                               ? QStringLiteral(": move ") + name + QStringLiteral(" away, then go on with reget.")
                               : QStringLiteral("."));
        } else if (errno != ENOENT) {
            error = errno;
        }
        if (!placed && m_Marked)
            putMark(m_Fd);
    }
    if (placed) {
        if (m_Marked)
            ::fremovexattr(m_Fd, kMarkName);
        m_Marked = false;
        close();
        return true;
    }
    if (m_Refusal.isEmpty()) {
        if (undoError)
            m_Refusal = QStringLiteral("Error: ") + partName() + QStringLiteral(" or ") + name
                        + QStringLiteral(" was replaced while the download was put in place, and putting the two "
                                         "names back as they were failed (")
                        + errnoText(undoError) + QStringLiteral("), so ") + name + QStringLiteral(" and ")
                        + partName() + QStringLiteral(" may not hold what they held before: check both before "
                                                      "you use them; ")
                        + name + QStringLiteral(" was not downloaded.");
        else if (moved || error == 0)
            m_Refusal = QStringLiteral("Error: ") + partName() + QStringLiteral(" or ") + name
                        + QStringLiteral(" was replaced while the download was put in place; both were left as "
                                         "they are, and ")
                        + name + QStringLiteral(" was not downloaded.");
        else
            m_Refusal = QStringLiteral("Error: ") + name + QStringLiteral(" could not be put in place (")
                        + errnoText(error) + QStringLiteral(")") + Fate() + QStringLiteral(", and ") + name
                        + QStringLiteral(" was left as it was.");
    }
    Abandon();
    return false;
}

// Removes the partial file only while its name still names our file: it is
// moved aside first, checked, and put back if it is not ours.
void FTPPartialFile::removeOurs()
{
    struct stat ours {};
    if (m_Fd < 0 || ::fstat(m_Fd, &ours) != 0 || !namesOurs(m_PartName.constData(), ours))
        return;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray aside = asideName(attempt);
        if (renameNoReplace(m_Dir, m_PartName.constData(), aside.constData())) {
            if (namesOurs(aside.constData(), ours))
                ::unlinkat(m_Dir, aside.constData(), 0);
            else
                renameNoReplace(m_Dir, aside.constData(), m_PartName.constData());
            return;
        }
        if (noSuchRename(errno)) {
            ::unlinkat(m_Dir, m_PartName.constData(), 0); // checked just above
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

void FTPPartialFile::close()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
    if (m_Dir >= 0)
        ::close(m_Dir);
    m_Fd = m_Dir = -1;
    m_Size = 0;
    m_Marked = false;
    m_Disowned = false;
    m_SecondName = false;
    m_ChangedTo = -1;
}

void FTPPartialFile::Abandon()
{
    if (m_Fd < 0) {
        close();
        return;
    }
    // Unmarked, it could never be told for ours again: it goes (unless
    // another program changed it, which makes it that program's).
    if (!m_Disowned && (m_Size == 0 || !m_Marked))
        removeOurs();
    close();
}

void FTPPartialFile::Discard()
{
    if (m_Fd >= 0 && !m_Disowned)
        removeOurs();
    close();
}
