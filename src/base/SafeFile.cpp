#include "base/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

QString SizeText(qint64 bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QString::number(bytes >> 20) + QStringLiteral(" MB");
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QString::number(bytes >> 10) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

bool ReadRegular(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* why)
{
    bytes->clear();
    const QByteArray name = QFile::encodeName(path);
    const QString tooLarge = QStringLiteral("it is larger than ") + SizeText(maxBytes);
    auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    auto kind = [&](const struct stat& st) -> QString {
        if (S_ISDIR(st.st_mode))
            return QStringLiteral("it is a folder");
        if (!S_ISREG(st.st_mode))
            return QStringLiteral("it is not a regular file");
        if (st.st_size > maxBytes)
            return tooLarge;
        return QString();
    };

    // Looked at before it is opened: opening a FIFO waits for a writer, and
    // opening some devices does something by itself.
    struct stat st;
    if (::stat(name.constData(), &st) != 0)
        return refuse(systemText(errno));
    if (const QString bad = kind(st); !bad.isEmpty())
        return refuse(bad);

    // Opened without waiting and looked at again, in case another file took
    // the name meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return refuse(systemText(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return refuse(systemText(errno));
    if (const QString bad = kind(st); !bad.isEmpty())
        return refuse(bad);

    // The file may still grow while it is read: never more than the cap.
    QByteArray data(int(st.st_size), '\0');
    qint64 got = 0;
    char probe;
    for (;;) {
        char* into = got < data.size() ? data.data() + got : &probe;
        const qint64 room = got < data.size() ? data.size() - got : 1;
        const ssize_t n = ::read(fd, into, size_t(room));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refuse(systemText(errno));
        }
        if (n == 0)
            break;
        if (into == &probe || got + n > maxBytes)
            return refuse(tooLarge);
        got += n;
        if (got == data.size() && got < maxBytes)
            data.resize(int(qMin<qint64>(maxBytes, got + 4096)));
    }
    data.resize(int(got));
    *bytes = data;
    return true;
}

namespace {

const QLatin1String kTemporaryMark(".zn7tmp-");
const QLatin1String kPassingEnd("-new");
constexpr int kInodeDigits = 16;

// Lower-case hexadecimal digits only.
bool hexDigits(const QByteArray& digits)
{
    for (char c : digits)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return !digits.isEmpty();
}

// The folder and the file name of a path, as the system takes them.
QByteArray folderOf(const QString& path) { return QFile::encodeName(QFileInfo(path).absolutePath()); }

} // namespace

QString AtomicWriter::TemporaryName(const QString& target, quint64 inode)
{
    return target + kTemporaryMark
           + QStringLiteral("%1").arg(inode, kInodeDigits, 16, QLatin1Char('0'));
}

QString AtomicWriter::PassingName(const QString& target, quint64 random)
{
    return target + kTemporaryMark + QStringLiteral("%1").arg(random, kInodeDigits, 16, QLatin1Char('0'))
           + kPassingEnd;
}

AtomicWriter::AtomicWriter(const QString& path) : m_path(path) {}

AtomicWriter::~AtomicWriter() { cancel(); }

bool AtomicWriter::failWith(int code, const QString& text)
{
    if (!m_failed) {
        m_failed = true;
        m_errorCode = code;
        m_errorText = text;
    }
    return false;
}

bool AtomicWriter::fail(int code) { return failWith(code, systemText(code)); }

// A leftover is removed only when everything about it shows that a writer of
// this target made it and is gone: its exact name, a regular file of ours
// with no other name, and no lock on it (a running writer holds one from
// naming to rename). A copy named at the commit holds the inode its name
// gives; a file still under its passing name (its writer killed before it
// named it after its inode, when nothing had been written to it yet) is
// empty. Earlier versions wrote the passing name's number without leading
// zeros: such names are recognised too.
void AtomicWriter::removeLeftovers() const
{
    const QByteArray folder = folderOf(m_target);
    const QByteArray prefix = QFile::encodeName(QFileInfo(m_target).fileName()) + kTemporaryMark.data();
    const QByteArray passingEnd(kPassingEnd.data(), kPassingEnd.size());
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!name.startsWith(prefix))
            continue;
        QByteArray digits = name.mid(prefix.size());
        const bool passing = digits.endsWith(passingEnd);
        if (passing)
            digits.chop(passingEnd.size());
        if (!hexDigits(digits) || digits.size() > kInodeDigits || (!passing && digits.size() != kInodeDigits))
            continue;
        const quint64 inode = passing ? 0 : digits.toULongLong(nullptr, 16);
        const auto ours = [&](const struct stat& st) {
            return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1
                   && (passing ? st.st_size == 0 : quint64(st.st_ino) == inode);
        };
        struct stat st;
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !ours(st))
            continue;
        const int fd = ::openat(dirFd, name.constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat held;
        if (::fstat(fd, &held) == 0 && ours(held) && held.st_dev == st.st_dev && held.st_ino == st.st_ino
            && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Still the same file under that name at the moment it goes.
            struct stat now;
            if (::fstatat(dirFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
                && now.st_ino == held.st_ino && now.st_dev == held.st_dev)
                ::unlinkat(dirFd, name.constData(), 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool AtomicWriter::open()
{
    if (m_fd >= 0 || m_failed)
        return false;
    // A symbolic link stays a link: the file it leads to is replaced.
    QFileInfo target(m_path);
    for (int depth = 0; depth < 40 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    m_target = target.absoluteFilePath();
    const QByteArray folder = folderOf(m_target);

    struct stat old;
    const bool replaces = ::stat(QFile::encodeName(m_target).constData(), &old) == 0;
    if (replaces && !S_ISREG(old.st_mode))
        return failWith(EISDIR, QStringLiteral("it is not a regular file"));
    if (replaces && ::access(QFile::encodeName(m_target).constData(), W_OK) != 0)
        return fail(errno);

    removeLeftovers();

    // Nameless while it is written where the file system allows it: a
    // process killed meanwhile leaves nothing behind.
    m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno);
        // Named from the start: under a passing name, locked at once, only
        // until it is named after its inode, so that a leftover is
        // recognised as ours. A passing name that a writer killed before it
        // was renamed left is removed by the next write (removeLeftovers):
        // if that takes ours in the instant before our lock, the name is
        // gone once we hold the lock, and we begin again.
        for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
            m_named = QFile::encodeName(PassingName(m_target, QRandomGenerator::global()->generate64()));
            m_fd = ::open(m_named.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST) {
                m_named.clear();
                return fail(errno);
            }
            struct stat mine, there;
            if (m_fd >= 0
                && (::flock(m_fd, LOCK_EX) != 0 || ::fstat(m_fd, &mine) != 0
                    || ::lstat(m_named.constData(), &there) != 0 || mine.st_ino != there.st_ino
                    || mine.st_dev != there.st_dev)) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
        if (m_fd < 0) {
            m_named.clear();
            return fail(EEXIST);
        }
        struct stat st;
        const QByteArray final = ::fstat(m_fd, &st) == 0
                                     ? QFile::encodeName(TemporaryName(m_target, st.st_ino))
                                     : QByteArray();
        if (final.isEmpty() || ::rename(m_named.constData(), final.constData()) != 0) {
            const int code = errno;
            cancel();
            return fail(code);
        }
        m_named = final;
    }
    // The copy keeps the permissions of the file it replaces.
    if (replaces && ::fchmod(m_fd, old.st_mode & 07777) != 0) {
        const int code = errno;
        cancel();
        return fail(code);
    }
    return true;
}

bool AtomicWriter::write(const QByteArray& bytes)
{
    if (m_failed || m_fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        // A short count is written again: the retry either goes on or says
        // why the system would not take the rest (a full disk).
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    return true;
}

bool AtomicWriter::commit()
{
    if (m_failed || m_fd < 0) {
        cancel();
        return false;
    }
    // Some file systems report a full disk only when the data is forced out.
    if (::fsync(m_fd) != 0) {
        const int code = errno;
        cancel();
        return fail(code);
    }
    if (m_named.isEmpty()) {
        struct stat st;
        if (::fstat(m_fd, &st) != 0 || ::flock(m_fd, LOCK_EX) != 0) {
            const int code = errno;
            cancel();
            return fail(code);
        }
        // Named after its inode, and locked: a writer killed between this
        // and the rename leaves a copy the next writer recognises.
        const QByteArray named = QFile::encodeName(TemporaryName(m_target, st.st_ino));
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, named.constData(), AT_SYMLINK_FOLLOW)
            != 0) {
            const int code = errno;
            cancel();
            return fail(code);
        }
        m_named = named;
    }
    if (::rename(m_named.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int code = errno;
        cancel();
        return fail(code);
    }
    m_named.clear();
    ::close(m_fd);
    m_fd = -1;
    return true;
}

void AtomicWriter::cancel()
{
    if (m_fd < 0)
        return;
    // The temporary name goes only while it still names this file.
    if (!m_named.isEmpty()) {
        struct stat mine, there;
        if (::fstat(m_fd, &mine) == 0 && ::lstat(m_named.constData(), &there) == 0
            && mine.st_ino == there.st_ino && mine.st_dev == there.st_dev)
            ::unlink(m_named.constData());
        m_named.clear();
    }
    ::close(m_fd);
    m_fd = -1;
}

bool WriteWhole(const QString& path, const QByteArray& bytes, QString* why, int* code)
{
    AtomicWriter writer(path);
    if (writer.open() && writer.write(bytes) && writer.commit())
        return true;
    if (why)
        *why = writer.errorString();
    if (code)
        *code = writer.errorCode();
    return false;
}

} // namespace SafeFile
