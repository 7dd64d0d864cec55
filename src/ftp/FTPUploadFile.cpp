#include "ftp/FTPUploadFile.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The record on a local file whose upload was begun. Its value is lines of
// text: "zn7put 1", the file's "size N", "modified SECONDS.NANOSECONDS" and
// "file DEV INO" when the upload began, what the server held of its copy
// when the upload was cut off where that was asked ("server-size N",
// "server-modified TIME" as MDTM gave it), and last the server file it went
// to ("to TARGET", to the end of the value). Records made before the server
// lines existed lack them, as do those of an upload that was killed: the
// server's copy at the cut is then not known, which a resume says.
constexpr char kRecordName[] = "user.zn7ftp.upload";
const QByteArray kRecordHead = QByteArrayLiteral("zn7put 1\n");

QByteArray modifiedText(const struct timespec& t)
{
    return QByteArray::number(qint64(t.tv_sec)) + '.' + QByteArray::number(qint64(t.tv_nsec)).rightJustified(9, '0');
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 bytes").arg(bytes);
}
} // namespace

FTPUploadFile::~FTPUploadFile()
{
    if (m_Fd >= 0)
        ::close(m_Fd);
}

// The entry is looked at before it is opened, so that nothing but a plain
// file is ever opened (opening a device or a pipe can act on it), and again
// through the descriptor, so that what is kept is what was looked at.
bool FTPUploadFile::OpenListed(int folder, const QByteArray& name, bool throughLink, dev_t dev, ino_t ino)
{
    struct stat there {};
    if (::fstatat(folder, name.constData(), &there, throughLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        m_Errno = errno;
        m_Why = m_Errno == ENOENT ? Refused::Missing : Refused::CannotOpen;
        return false;
    }
    if (S_ISLNK(there.st_mode)) {
        m_Why = Refused::Link;
        return false;
    }
    if (!S_ISREG(there.st_mode) || there.st_dev != dev || there.st_ino != ino) {
        m_Why = Refused::NotTheFile;
        return false;
    }
    const int fd = ::openat(folder, name.constData(),
                            O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        m_Errno = errno;
        m_Why = m_Errno == ELOOP ? Refused::Link : m_Errno == ENOENT ? Refused::Missing : Refused::CannotOpen;
        return false;
    }
    if (!adopt(fd) || !S_ISREG(m_Opened.st_mode) || m_Opened.st_dev != dev || m_Opened.st_ino != ino) {
        ::close(m_Fd);
        m_Fd = -1;
        m_Why = Refused::NotTheFile;
        return false;
    }
    return true;
}

bool FTPUploadFile::OpenNamed(const QString& path)
{
    struct stat there {};
    const QByteArray raw = QFile::encodeName(path);
    if (path.isEmpty() || ::stat(raw.constData(), &there) != 0) {
        m_Errno = path.isEmpty() ? ENOENT : errno;
        m_Why = m_Errno == ENOENT ? Refused::Missing : Refused::CannotOpen;
        return false;
    }
    if (!S_ISREG(there.st_mode)) {
        m_Why = Refused::NotTheFile;
        return false;
    }
    const int fd = ::open(raw.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_Errno = errno;
        m_Why = m_Errno == ENOENT ? Refused::Missing : Refused::CannotOpen;
        return false;
    }
    if (!adopt(fd) || !S_ISREG(m_Opened.st_mode)) {
        ::close(m_Fd);
        m_Fd = -1;
        m_Why = Refused::NotTheFile;
        return false;
    }
    return true;
}

bool FTPUploadFile::adopt(int fd)
{
    m_Fd = fd;
    m_Pos = 0;
    // Opened without waiting (a pipe put there would block the open); a
    // plain file is read as usual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return ::fstat(fd, &m_Opened) == 0;
}

bool FTPUploadFile::Changed() const
{
    struct stat now {};
    return m_Fd < 0 || ::fstat(m_Fd, &now) != 0 || now.st_size != m_Opened.st_size
           || now.st_mtim.tv_sec != m_Opened.st_mtim.tv_sec || now.st_mtim.tv_nsec != m_Opened.st_mtim.tv_nsec;
}

bool FTPUploadFile::Seek(qint64 at)
{
    if (m_Fd < 0 || at < 0 || at > Size())
        return false;
    m_Pos = at;
    return true;
}

QByteArray FTPUploadFile::Read(qint64 max)
{
    QByteArray block(int(std::min<qint64>(max, 64 * 1024 * 1024)), Qt::Uninitialized);
    ssize_t n = -1;
    do
        n = ::pread(m_Fd, block.data(), size_t(block.size()), off_t(m_Pos));
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        m_ReadFailed = n < 0;
        return QByteArray();
    }
    block.truncate(int(n));
    m_Pos += n;
    return block;
}

bool FTPUploadFile::KeepRecord(const QString& target, const FTPPartialFile::ServerFile& atCut)
{
    QByteArray value = kRecordHead + "size " + QByteArray::number(Size()) + "\nmodified " + modifiedText(Modified())
                       + "\nfile " + QByteArray::number(quint64(m_Opened.st_dev)) + ' '
                       + QByteArray::number(quint64(m_Opened.st_ino)) + '\n';
    if (atCut.size >= 0)
        value += "server-size " + QByteArray::number(atCut.size) + '\n';
    if (atCut.size >= 0 && !atCut.modified.isEmpty())
        value += "server-modified " + atCut.modified.toUtf8() + '\n';
    value += "to " + target.toUtf8();
    return m_Fd >= 0 && ::fsetxattr(m_Fd, kRecordName, value.constData(), size_t(value.size()), 0) == 0;
}

FTPUploadFile::Record FTPUploadFile::CompareRecord(const QString& target, QStringList* differences,
                                                   FTPPartialFile::ServerFile* atCut, int* noRecord) const
{
    char value[8192];
    const ssize_t n = m_Fd >= 0 ? ::fgetxattr(m_Fd, kRecordName, value, sizeof value) : -1;
    if (n < 0) {
        int error = m_Fd >= 0 ? errno : EBADF;
        if (error == ENODATA) {
            // None there. Whether one could have been kept is asked by
            // replacing the record that is not there: refused as missing
            // only where the disk and the file's owner allow a record.
            if (::fsetxattr(m_Fd, kRecordName, "", 0, XATTR_REPLACE) == 0 || errno == ENODATA)
                return Record::None;
            error = errno;
        }
        if (error == ERANGE)
            return Record::None; // longer than any record: not one of ours
        if (noRecord)
            *noRecord = error;
        return Record::CannotKeep;
    }
    const QByteArray text(value, int(n));
    const qsizetype to = text.indexOf("\nto ");
    if (!text.startsWith(kRecordHead) || to < 0)
        return Record::None;
    if (text.mid(to + 4) != target.toUtf8())
        return Record::Elsewhere;
    QByteArray size, modified, file;
    FTPPartialFile::ServerFile server;
    for (const QByteArray& line : text.left(to).split('\n')) {
        if (line.startsWith("size ")) {
            size = line.mid(5);
        } else if (line.startsWith("modified ")) {
            modified = line.mid(9);
        } else if (line.startsWith("file ")) {
            file = line.mid(5);
        } else if (line.startsWith("server-size ")) {
            bool ok = false;
            server.size = line.mid(12).toLongLong(&ok);
            if (!ok || server.size < 0)
                server.size = -1;
        } else if (line.startsWith("server-modified ")) {
            server.modified = QString::fromUtf8(line.mid(16));
        }
    }
    if (server.size < 0)
        server.modified.clear();
    if (atCut)
        *atCut = server;
    QStringList found;
    if (size != QByteArray::number(Size()))
        found << QStringLiteral("its size was %1 then and is %2 now")
                     .arg(sizeText(size.toLongLong()), sizeText(Size()));
    if (modified != modifiedText(Modified())) {
        const QList<QByteArray> parts = modified.split('.');
        const struct timespec then = {time_t(parts.value(0).toLongLong()), long(parts.value(1).toLongLong())};
        found << QStringLiteral("its modification time was %1 then and is %2 now")
                     .arg(ShownTime(then), ShownTime(Modified()));
    }
    if (file != QByteArray::number(quint64(m_Opened.st_dev)) + ' ' + QByteArray::number(quint64(m_Opened.st_ino)))
        found << QStringLiteral("another file stands under its name now");
    if (differences)
        *differences = found;
    return found.isEmpty() ? Record::Same : Record::Differs;
}

void FTPUploadFile::DropRecord()
{
    if (m_Fd >= 0)
        ::fremovexattr(m_Fd, kRecordName);
}

QString FTPUploadFile::ShownTime(const struct timespec& time)
{
    QString shown = QDateTime::fromSecsSinceEpoch(qint64(time.tv_sec), Qt::UTC)
                        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (time.tv_nsec != 0) {
        QString fraction = QString::number(qint64(time.tv_nsec)).rightJustified(9, '0');
        while (fraction.endsWith('0'))
            fraction.chop(1);
        shown += '.' + fraction;
    }
    return shown + QStringLiteral(" UTC");
}
