#include "ftp/FTPPartialFile.h"

#include <QFileInfo>

#include <string_view>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// The mark of a partial file made by this client.
constexpr char kMarkName[] = "user.zn7ftp.partial";
constexpr char kMarkValue[] = "1";

bool marked(int fd)
{
    char value[sizeof kMarkValue] = {};
    const ssize_t n = fgetxattr(fd, kMarkName, value, sizeof value);
    return n == ssize_t(sizeof kMarkValue - 1) && std::string_view(value, size_t(n)) == kMarkValue;
}

QString quotedFileName(const QString& path)
{
    return QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
}

QString notOurs(const QString& target)
{
    return QStringLiteral("Error: ") + quotedFileName(FTPPartialFile::PartialPath(target))
           + QStringLiteral(" is not a partial download of this program; it was left as it is, and ")
           + quotedFileName(target) + QStringLiteral(" was not downloaded.");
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

// The partial file is opened without following a link and must be a plain
// file: whatever stands under its name, nothing outside the folder is
// written.
bool FTPPartialFile::adopt(int fd, const QString& target)
{
    struct stat st {};
    if (fd < 0)
        return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Unbuffered: the partial file holds every byte handed to Write, also
    // when the program is stopped in the middle of a transfer.
    if (!m_File.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    m_Target = target;
    return true;
}

// Only a plain file that carries the mark is replaced; anything else under
// the partial name is left alone and the download refused.
bool FTPPartialFile::Create(const QString& target)
{
    Abandon();
    m_Refusal.clear();
    const QByteArray path = QFile::encodeName(PartialPath(target));
    struct stat st {};
    if (lstat(path.constData(), &st) == 0) {
        const int old = S_ISREG(st.st_mode) ? ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        const bool ours = old >= 0 && marked(old);
        if (old >= 0)
            ::close(old);
        if (!ours) {
            m_Refusal = notOurs(target);
            return false;
        }
        ::unlink(path.constData());
    }
    if (!adopt(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644), target))
        return false;
    m_Marked = fsetxattr(m_File.handle(), kMarkName, kMarkValue, sizeof kMarkValue - 1, 0) == 0;
    return true;
}

bool FTPPartialFile::Resume(const QString& target)
{
    Abandon();
    m_Refusal.clear();
    const QByteArray path = QFile::encodeName(PartialPath(target));
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
        m_Refusal = QStringLiteral("Error: There is no partial download of ") + quotedFileName(target)
                    + QStringLiteral(" to go on from (") + quotedFileName(PartialPath(target))
                    + QStringLiteral("); ") + quotedFileName(target) + QStringLiteral(" was left as it is.");
        return false;
    }
    const int fd = S_ISREG(st.st_mode) ? ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC)
                                       : -1;
    if (fd >= 0 && !marked(fd)) {
        ::close(fd);
        m_Refusal = notOurs(target);
        return false;
    }
    if (fd < 0 && !S_ISREG(st.st_mode)) {
        m_Refusal = notOurs(target);
        return false;
    }
    if (!adopt(fd, target))
        return false;
    m_Marked = true;
    return true;
}

bool FTPPartialFile::Write(const QByteArray& bytes)
{
    return m_File.isOpen() && m_File.write(bytes) == bytes.size();
}

qint64 FTPPartialFile::Size() const
{
    return m_File.isOpen() ? m_File.size() : 0;
}

bool FTPPartialFile::Commit()
{
    if (!m_File.isOpen())
        return false;
    // On disk before the rename (some file systems report a full disk only
    // then), so a crash just after it never leaves a partly written file
    // under the final name. The finished file carries no mark; a rename
    // that fails leaves the partial file marked, still ours.
    const int fd = m_File.handle();
    bool ok = m_File.flush() && ::fsync(fd) == 0;
    if (ok) {
        if (m_Marked)
            fremovexattr(fd, kMarkName);
        ok = std::rename(QFile::encodeName(PartialPath(m_Target)).constData(),
                         QFile::encodeName(m_Target).constData())
             == 0;
        if (!ok && m_Marked)
            fsetxattr(fd, kMarkName, kMarkValue, sizeof kMarkValue - 1, 0);
    }
    const bool drop = !ok && !m_Marked;
    m_Marked = false;
    m_File.close();
    if (drop)
        ::unlink(QFile::encodeName(PartialPath(m_Target)).constData());
    m_Target.clear();
    return ok;
}

void FTPPartialFile::Abandon()
{
    if (!m_File.isOpen())
        return;
    // Unmarked, it could never be told for ours again: it goes.
    const bool drop = m_File.size() == 0 || !m_Marked;
    m_File.close();
    if (drop)
        ::unlink(QFile::encodeName(PartialPath(m_Target)).constData());
    m_Target.clear();
    m_Marked = false;
}

void FTPPartialFile::Discard()
{
    if (!m_File.isOpen())
        return;
    m_File.close();
    ::unlink(QFile::encodeName(PartialPath(m_Target)).constData());
    m_Target.clear();
    m_Marked = false;
}
