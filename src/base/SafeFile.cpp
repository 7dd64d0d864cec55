#include "base/SafeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

AtomicWriter::AtomicWriter(const QString& path) : m_file(path)
{
    // Never written in place: the old file stays whole until commit().
    m_file.setDirectWriteFallback(false);
}

AtomicWriter::~AtomicWriter() { cancel(); }

bool AtomicWriter::fail()
{
    const int code = errno;
    if (!m_failed) {
        m_failed = true;
        m_errorCode = code != 0 ? code : int(m_file.error());
        m_errorText = code != 0 ? systemText(code) : m_file.errorString();
    }
    return false;
}

bool AtomicWriter::open()
{
    errno = 0;
    // Unbuffered, so a write cut short (disk full, size limit) shows in
    // write()'s count at once: a buffered QSaveFile commits the short file
    // as a success.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    return true;
}

bool AtomicWriter::write(const QByteArray& bytes)
{
    if (m_failed || !m_file.isOpen())
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        // A short count is written again: the retry either goes on or says
        // why the system would not take the rest.
        const qint64 n = m_file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return fail();
        done += n;
    }
    return true;
}

bool AtomicWriter::commit()
{
    if (m_failed || !m_file.isOpen()) {
        cancel();
        return false;
    }
    // Some file systems report a full disk only when the data is forced out.
    errno = 0;
    if (::fsync(m_file.handle()) != 0) {
        fail();
        cancel();
        return false;
    }
    errno = 0;
    if (!m_file.commit())
        return fail();
    return true;
}

void AtomicWriter::cancel()
{
    if (!m_file.isOpen())
        return;
    // A cancelled commit removes the temporary file and keeps the target.
    m_file.cancelWriting();
    m_file.commit();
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
