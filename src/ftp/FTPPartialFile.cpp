#include "ftp/FTPPartialFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool FTPPartialFile::Create(const QString& target)
{
    Abandon();
    const QByteArray path = QFile::encodeName(PartialPath(target));
    struct stat st {};
    if (lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return false;
    ::unlink(path.constData()); // an earlier partial file, or a link put in its place
    return adopt(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644),
                 target);
}

bool FTPPartialFile::Resume(const QString& target)
{
    Abandon();
    const QByteArray path = QFile::encodeName(PartialPath(target));
    return adopt(::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC), target);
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
    // No sync to disk before the rename (neither curl nor the curl route
    // makes one): the rename keeps a failed or broken download from ever
    // replacing the old file, and an image is checked whole before use.
    const bool flushed = m_File.flush();
    m_File.close();
    const QByteArray from = QFile::encodeName(PartialPath(m_Target));
    const bool ok = flushed && std::rename(from.constData(), QFile::encodeName(m_Target).constData()) == 0;
    m_Target.clear();
    return ok;
}

void FTPPartialFile::Abandon()
{
    if (!m_File.isOpen())
        return;
    const bool empty = m_File.size() == 0;
    m_File.close();
    if (empty)
        ::unlink(QFile::encodeName(PartialPath(m_Target)).constData());
    m_Target.clear();
}
