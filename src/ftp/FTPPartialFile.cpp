#include "ftp/FTPPartialFile.h"

#include <QFile>
#include <QFileInfo>

#include <string_view>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The mark of a partial file made by this client.
constexpr char kMarkName[] = "user.zn7ftp.partial";
constexpr char kMarkValue[] = "1";

enum class Mark { Ours, NotOurs, CannotTell };

Mark markOf(int fd)
{
    char value[sizeof kMarkValue] = {};
    const ssize_t n = fgetxattr(fd, kMarkName, value, sizeof value);
    if (n == ssize_t(sizeof kMarkValue - 1) && std::string_view(value, size_t(n)) == kMarkValue)
        return Mark::Ours;
    // A file system without user attributes: no file there carries the
    // mark, so none can be told for ours or not.
    if (n < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        return Mark::CannotTell;
    return Mark::NotOurs;
}

bool setMark(int fd)
{
    return fsetxattr(fd, kMarkName, kMarkValue, sizeof kMarkValue - 1, 0) == 0;
}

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

QString notOurs(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + QStringLiteral(" is not a partial download of this program; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.");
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
           + quotedFileName(target) + QStringLiteral(" was not downloaded.");
}

QString notAFile(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(target)
           + QStringLiteral(" in the local folder is not a file; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.");
}

// A name that stands only for a moment, while a file this client is about
// to remove (or found to be another's and puts back) is out of the way.
QByteArray asideName(int attempt)
{
    return QByteArrayLiteral(".zn7ftp-") + QByteArray::number(qint64(::getpid())) + '-'
           + QByteArray::number(attempt) + QByteArrayLiteral(".gone");
}

bool renameNoReplace(int dir, const char* from, const char* to)
{
    return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0;
}
} // namespace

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

// The folder is held open and every name is taken in it, so the folder
// the transfer began in is the one its file goes to. What stands under
// the target's own name must be a plain file or nothing.
bool FTPPartialFile::openFolder(const QString& target)
{
    const QFileInfo info(target);
    m_Target = target;
    m_Name = QFile::encodeName(info.fileName());
    m_PartName = QFile::encodeName(QFileInfo(PartialPath(target)).fileName());
    m_Dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
}

// Whether name in the folder is the very file of ours, not through a link.
bool FTPPartialFile::namesOurs(const char* name, const struct stat& ours) const
{
    struct stat st {};
    return ::fstatat(m_Dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && sameFile(st, ours);
}

// A partial file found under the partial name is taken over only when it
// is a plain file, carries the mark and no other download holds it: then
// it is moved aside, checked once more to be that very file, and removed.
// Anything else is left where it is and the download refused.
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
    const Mark mark = markOf(old);
    if (mark != Mark::Ours) {
        ::close(old);
        m_Refusal = mark == Mark::CannotTell ? cannotTell(m_Target) : notOurs(m_Target);
        return false;
    }
    if (heldByAnother(old)) {
        ::close(old);
        m_Refusal = heldElsewhere(m_Target);
        return false;
    }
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
            else if (error == EINVAL || error == ENOSYS)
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
            ::close(old);
            return false;
        }
    }
    ::close(old);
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
// system makes no nameless files (or cannot link them) it is made under
// its name at once: another download that looks in that instant finds it
// unmarked and refuses, which loses nothing.
int FTPPartialFile::makeNew(bool& marked)
{
    int fd = ::openat(m_Dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) {
        marked = setMark(fd);
        lockWhole(fd);
        // Linking a descriptor needs a privilege; its name under /proc does not.
        bool linked = ::linkat(fd, "", m_Dir, m_PartName.constData(), AT_EMPTY_PATH) == 0;
        if (!linked && errno != EEXIST) {
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            linked = ::linkat(AT_FDCWD, self.constData(), m_Dir, m_PartName.constData(), AT_SYMLINK_FOLLOW) == 0;
        }
        if (linked)
            return fd;
        const int error = errno;
        ::close(fd);
        errno = error;
        if (error == EEXIST)
            return -1;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return -1;
    }
    fd = ::openat(m_Dir, m_PartName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        lockWhole(fd);
        marked = setMark(fd);
    }
    return fd;
}

bool FTPPartialFile::Create(const QString& target)
{
    Abandon();
    m_Refusal.clear();
    if (!openFolder(target)) {
        close();
        return false;
    }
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

bool FTPPartialFile::Resume(const QString& target)
{
    Abandon();
    m_Refusal.clear();
    if (!openFolder(target)) {
        close();
        return false;
    }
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
    const Mark mark = fd >= 0 ? markOf(fd) : Mark::NotOurs;
    if (fd < 0 || mark != Mark::Ours || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_Refusal = mark == Mark::CannotTell ? cannotTell(target) : notOurs(target);
    } else if (heldByAnother(fd)) {
        m_Refusal = heldElsewhere(target);
    } else if (!namesOurs(m_PartName.constData(), st)) {
        // Replaced between the look and the opening.
        m_Refusal = notOurs(target);
    } else {
        adopt(fd, true);
        return true;
    }
    if (fd >= 0)
        ::close(fd);
    close();
    return false;
}

bool FTPPartialFile::Write(const QByteArray& bytes)
{
    if (m_Fd < 0)
        return false;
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

QString FTPPartialFile::Fate() const
{
    if (m_Fd < 0 || m_Size == 0)
        return QString();
    if (m_Marked)
        return QStringLiteral("; what arrived is kept in ") + partName();
    return QStringLiteral("; what arrived was removed, since this disk cannot mark ") + partName()
           + QStringLiteral(" as a partial download of this program");
}

QString FTPPartialFile::WriteFailure() const
{
    const bool full = m_WriteErrno == ENOSPC || m_WriteErrno == EFBIG || m_WriteErrno == EDQUOT;
    QString fate = Fate();
    if (full && m_Marked && m_Size > 0)
        fate += QStringLiteral(" (delete it to free the space, or go on with reget once there is room)");
    return QStringLiteral("Error writing local file ") + partName() + QStringLiteral(": ")
           + errnoText(m_WriteErrno ? m_WriteErrno : EIO) + fate + QStringLiteral(", and ")
           + quotedFileName(m_Target) + QStringLiteral(" was left as it was.");
}

// The file goes in place only while the partial name names the very file
// written, holding what this download wrote: one replaced or changed during
// the transfer (the person's own file, a link) is never put in place, and
// whatever stands there is left as it is.
//
// The name's check and the rename are one step where the file system lets
// a rename refuse to replace (or swap two names): after it, the final name
// is checked to be our file and what was moved is moved back if not. Where
// it cannot, the rename follows the check at once, leaving a window of a
// few instructions.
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
                    + name + QStringLiteral(" was not downloaded.");
        close();
        return false;
    }
    if (!S_ISREG(there.st_mode) || there.st_size != m_Size || ours.st_size != m_Size) {
        m_Refusal = QStringLiteral("Error: ") + partName()
                    + QStringLiteral(" was changed by another program while the download ran (it holds %1 bytes "
                                     "where this download wrote %2); it was left as it is, and ")
                          .arg(qint64(there.st_size))
                          .arg(m_Size)
                    + name + QStringLiteral(" was not downloaded.");
        close();
        return false;
    }
    // The finished file carries no mark; a commit that fails marks it again.
    if (m_Marked)
        ::fremovexattr(m_Fd, kMarkName);
    const char* part = m_PartName.constData();
    const char* final = m_Name.constData();
    bool placed = false;
    bool moved = false; // the names were touched: placed tells whether it holds
    int error = 0;
    for (int round = 0; round < 3 && !moved && error == 0; ++round) {
        struct stat old {};
        if (::fstatat(m_Dir, final, &old, AT_SYMLINK_NOFOLLOW) != 0) {
            if (renameNoReplace(m_Dir, part, final)) {
                moved = true;
                placed = namesOurs(final, ours);
                if (!placed)
                    renameNoReplace(m_Dir, final, part);
            } else if (errno != EEXIST) {
                error = errno;
            }
            continue;
        }
        if (!S_ISREG(old.st_mode)) {
            m_Refusal = S_ISLNK(old.st_mode) ? LinkRefusal(QFileInfo(m_Target).fileName()) : notAFile(m_Target);
            break;
        }
        if (::renameat2(m_Dir, part, m_Dir, final, RENAME_EXCHANGE) == 0) {
            moved = true;
            placed = namesOurs(final, ours) && namesOurs(part, old);
            if (placed)
                ::unlinkat(m_Dir, part, 0); // the old file, checked just above
            else
                ::renameat2(m_Dir, part, m_Dir, final, RENAME_EXCHANGE);
        } else if (errno != ENOENT) {
            error = errno;
        }
    }
    if (error == EINVAL || error == ENOSYS) {
        // No such renames here: the check just made is the last word.
        error = 0;
        moved = placed = namesOurs(part, ours) && ::renameat(m_Dir, part, m_Dir, final) == 0;
        if (!placed)
            error = errno;
    }
    if (placed) {
        m_Marked = false;
        close();
        return true;
    }
    if (m_Refusal.isEmpty()) {
        if (moved || error == 0)
            m_Refusal = QStringLiteral("Error: ") + partName() + QStringLiteral(" or ") + name
                        + QStringLiteral(" was replaced while the download was put in place; both were left as "
                                         "they are, and ")
                        + name + QStringLiteral(" was not downloaded.");
        else
            m_Refusal = QStringLiteral("Error: ") + name + QStringLiteral(" could not be put in place (")
                        + errnoText(error) + QStringLiteral(")") + Fate() + QStringLiteral(", and ") + name
                        + QStringLiteral(" was left as it was.");
    }
    if (m_Marked)
        setMark(m_Fd);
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
        if (errno == EINVAL || errno == ENOSYS) {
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
}

void FTPPartialFile::Abandon()
{
    if (m_Fd < 0) {
        close();
        return;
    }
    // Unmarked, it could never be told for ours again: it goes.
    if (m_Size == 0 || !m_Marked)
        removeOurs();
    close();
}

void FTPPartialFile::Discard()
{
    if (m_Fd >= 0)
        removeOurs();
    close();
}
