#include "ftp/FTPWalkFolders.h"

#include "ftp/FTPLocalNames.h"
#include "ftp/FTPPartialFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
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

// A folder this walk has just made holds nothing yet.
bool empty(int fd)
{
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    bool none = true;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            none = false;
            break;
        }
    }
    ::closedir(dir);
    return none;
}

QString replacedJustMade(const QString& path)
{
    return QStringLiteral("Error: The local folder \"") + withoutSeparator(path)
           + QStringLiteral("\" was replaced by another program just after this download made it; the download "
                            "stopped, and nothing was written there.");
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
    QString shown = path;
    if (!shown.endsWith('/'))
        shown += '/';
    m_Levels.push_back({fd, QByteArray(), shown, st.st_dev, st.st_ino});
    return true;
}

bool FTPWalkFolders::Enter(const QString& name, QString& why)
{
    if (m_Levels.empty()) {
        why = QStringLiteral("Error making local folder: ") + name;
        return false;
    }
    const Level& parent = m_Levels.back();
    const QByteArray raw = QFile::encodeName(name);
    const QString path = parent.path + name + '/';
    // What was made is looked at at once, before it is opened, so that the
    // folder opened can be told for the one made.
    struct stat made {};
    bool justMade = false;
    if (::mkdirat(parent.fd, raw.constData(), 0777) == 0) {
        justMade = true;
        if (::fstatat(parent.fd, raw.constData(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(made.st_mode)) {
            why = replacedJustMade(path);
            return false;
        }
    } else if (errno != EEXIST) {
        why = QStringLiteral("Error making local folder \"") + name + QStringLiteral("\": ") + errnoText(errno)
              + QLatin1Char('.');
        return false;
    }
    const int fd = ::openat(parent.fd, raw.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat there {};
        const bool link = ::fstatat(parent.fd, raw.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
                          && S_ISLNK(there.st_mode);
        if (justMade)
            why = replacedJustMade(path);
        else if (link)
            why = FTPPartialFile::LinkRefusal(name);
        else
            why = QStringLiteral("Error making local folder \"") + name + QStringLiteral("\": ")
                  + errnoText(error == ENOTDIR ? EEXIST : error) + QLatin1Char('.');
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0
        || (justMade && (st.st_dev != made.st_dev || st.st_ino != made.st_ino || !empty(fd)))) {
        ::close(fd);
        why = replacedJustMade(path);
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
