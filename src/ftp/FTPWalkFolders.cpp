#include "ftp/FTPWalkFolders.h"

#include "ftp/FTPLocalNames.h"
#include "ftp/FTPPartialFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString withoutSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QString takenWhileMade(const QString& path)
{
    return QStringLiteral("Error: Another program put something under the name of the local folder \"")
           + withoutSeparator(path)
           + QStringLiteral("\" just as this download made it; the download stopped, and nothing was written "
                            "there.");
}

// A name of the folder's own that no other program can know, under which
// it is made and opened before it takes its real name.
QByteArray unknownName()
{
    return QByteArrayLiteral(".zn7ftp-") + QByteArray::number(qint64(::getpid())) + '-'
           + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + QByteArrayLiteral(".dir");
}
} // namespace

bool FTPWalkFolders::Begin(const QString& path, QString& why)
{
    Clear();
    // Held, not read: a folder the person may write in but not list is fine.
    const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        why = error == ENOENT ? QStringLiteral("Error: The local folder \"") + FTPLocalNames::MissingFolder(path)
                                    + QStringLiteral("\" does not exist.")
                              : QStringLiteral("Error: The local folder \"") + withoutSeparator(path)
                                    + QStringLiteral("\" cannot be opened (") + errnoText(error)
                                    + QStringLiteral(").");
        return false;
    }
    FTPPartialFile::SettleLeftovers(fd);
    QString shown = path;
    if (!shown.endsWith('/'))
        shown += '/';
    m_Levels.push_back({fd, QByteArray(), shown, st.st_dev, st.st_ino});
    return true;
}

// A folder that is already there is taken as it is (never through a
// link). A new one is known from the act that made it: it is made under a
// name no other program knows, opened there, and only then put under its
// real name by a rename that refuses to replace; so the folder held is the
// one made, whatever another program puts where at that moment.
bool FTPWalkFolders::Enter(const QString& name, QString& why)
{
    if (m_Levels.empty()) {
        why = QStringLiteral("Error making local folder: ") + name;
        return false;
    }
    const Level& parent = m_Levels.back();
    const QByteArray raw = QFile::encodeName(name);
    const QString path = parent.path + name + '/';
    struct stat there {};
    if (::fstatat(parent.fd, raw.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        const int fd = ::openat(parent.fd, raw.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            why = S_ISLNK(there.st_mode) ? FTPPartialFile::LinkRefusal(name)
                                         : QStringLiteral("Error making local folder \"") + name
                                               + QStringLiteral("\": ") + errnoText(error == ENOTDIR ? EEXIST : error)
                                               + QLatin1Char('.');
            return false;
        }
        FTPPartialFile::SettleLeftovers(fd);
        m_Levels.push_back({fd, raw, path, st.st_dev, st.st_ino});
        return true;
    }
    if (errno != ENOENT) {
        why = QStringLiteral("Error making local folder \"") + name + QStringLiteral("\": ") + errnoText(errno)
              + QLatin1Char('.');
        return false;
    }
    QByteArray made;
    int error = EEXIST;
    for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
        made = unknownName();
        error = ::mkdirat(parent.fd, made.constData(), 0777) == 0 ? 0 : errno;
    }
    const int fd = error == 0
                       ? ::openat(parent.fd, made.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                       : -1;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error = error ? error : errno;
        if (fd >= 0)
            ::close(fd);
        why = QStringLiteral("Error making local folder \"") + name + QStringLiteral("\": ") + errnoText(error)
              + QLatin1Char('.');
        return false;
    }
    const auto sameAsMade = [&](const char* entry) {
        struct stat now {};
        return ::fstatat(parent.fd, entry, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == st.st_dev
               && now.st_ino == st.st_ino;
    };
    bool placed = ::renameat2(parent.fd, made.constData(), parent.fd, raw.constData(), RENAME_NOREPLACE) == 0;
    error = placed ? 0 : errno;
    if (!placed && (error == EINVAL || error == ENOSYS)) {
        // A disk without such renames: a plain rename, once the name is
        // seen free. It can replace only an empty folder put there in that
        // instant (never a file, a link or a folder holding anything), and
        // the folder held is the one made either way.
        struct stat taken {};
        if (::fstatat(parent.fd, raw.constData(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            error = EEXIST;
        else if (::renameat(parent.fd, made.constData(), parent.fd, raw.constData()) == 0)
            placed = true;
        else
            error = errno;
    }
    if (!placed) {
        if (sameAsMade(made.constData()))
            ::unlinkat(parent.fd, made.constData(), AT_REMOVEDIR);
        ::close(fd);
        why = error == EEXIST || error == ENOTEMPTY || error == ENOTDIR || error == EISDIR
                  ? takenWhileMade(path)
                  : QStringLiteral("Error making local folder \"") + name + QStringLiteral("\": ")
                        + errnoText(error) + QLatin1Char('.');
        return false;
    }
    m_Levels.push_back({fd, raw, path, st.st_dev, st.st_ino});
    return true;
}

void FTPWalkFolders::Leave()
{
    if (m_Levels.empty())
        return;
    ::close(m_Levels.back().fd);
    m_Levels.pop_back();
}

void FTPWalkFolders::Clear()
{
    while (!m_Levels.empty())
        Leave();
}

bool FTPWalkFolders::Hold(const QByteArray& name, const QString& path, bool throughLink, dev_t dev, ino_t ino)
{
    if (m_Levels.empty()) {
        errno = EBADF;
        return false;
    }
    const int fd = ::openat(m_Levels.back().fd, name.constData(),
                            O_PATH | O_DIRECTORY | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dev || st.st_ino != ino) {
        ::close(fd);
        errno = ESTALE;
        return false;
    }
    m_Levels.push_back({fd, name, path.endsWith('/') ? path : path + '/', dev, ino, throughLink});
    return true;
}

QString FTPWalkFolders::Replaced() const
{
    for (size_t i = 1; i < m_Levels.size(); ++i) {
        const Level& level = m_Levels[i];
        struct stat there {};
        if (::fstatat(m_Levels[i - 1].fd, level.name.constData(), &there,
                      level.throughLink ? 0 : AT_SYMLINK_NOFOLLOW)
                != 0
            || !S_ISDIR(there.st_mode) || there.st_dev != level.dev || there.st_ino != level.ino)
            return withoutSeparator(level.path);
    }
    return QString();
}

bool FTPWalkFolders::Intact(QString& why) const
{
    const QString replaced = Replaced();
    if (replaced.isEmpty())
        return true;
    why = QStringLiteral("Error: The local folder \"") + replaced
          + QStringLiteral("\" was renamed or replaced by another program while the download ran; the "
                           "download stopped.");
    return false;
}
