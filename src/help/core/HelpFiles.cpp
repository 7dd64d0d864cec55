/*
 * Turns source names into paths, keeps them inside the help folder and reads files up to a size
 * cap. resolveSource tests only the text of a path, while isInside follows links on disk;
 * readHelpFile runs that second test through checkHelpFile before readBounded opens the file.
 * Failures travel as ReadError values, which the last two functions turn into messages.
 */
#include "help/core/HelpFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace HelpFiles {

ReadResult readBounded(const QString& path, qint64 cap)
{
    ReadResult r;
    const QFileInfo info(path);
    if (!info.exists()) {
        r.error = ReadError::Missing;
        return r;
    }
    // Tested before opening, because opening a FIFO for reading can block until something writes
    // to it. QFileInfo follows links, so a link to a regular file passes.
    if (!info.isFile()) {
        r.error = ReadError::NotRegular;
        return r;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = ReadError::Unreadable;
        return r;
    }
    // A device file can pass as a file and report no size: read one byte
    // past the cap to tell a file that grew or lied about its size.
    if (f.size() > cap) {
        r.error = ReadError::TooLarge;
        return r;
    }
    // A file of exactly cap bytes passes: with a cap of 1048576, up to 1048577 bytes are asked for
    // and only the extra one fails it. The data is then cleared, so an error never comes with part
    // of a file.
    r.data = f.read(cap + 1);
    if (r.data.size() > cap) {
        r.data.clear();
        r.error = ReadError::TooLarge;
    } else if (f.error() != QFileDevice::NoError) {
        r.data.clear();
        r.error = ReadError::Unreadable;
    }
    return r;
}

QString decodeSource(const QString& source)
{
    QString s = source;
    s.replace(QLatin1String("%20"), QLatin1String(" "));
    s.replace(QLatin1String("%26"), QLatin1String("&"));
    return s;
}

QString canonicalFolder(const QString& helpFolder)
{
    const QString c = QFileInfo(helpFolder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(helpFolder).absoluteFilePath()) : c;
}

namespace {

// The path with links followed as far as it exists, the rest cleaned.
QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    if (!c.isEmpty())
        return c;
    // A missing file has no canonical path, but its folder may have one. If "/help/link" leads to
    // "/data", the missing "/help/link/new.htm" becomes "/data/new.htm" and does not count as
    // inside "/help".
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!parent.isEmpty())
        return parent + QLatin1Char('/') + info.fileName();
    return QDir::cleanPath(info.absoluteFilePath());
}
} // namespace

bool isInsideCanonical(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // The added slash keeps "/help2/a.htm" from passing as inside "/help", and the folder itself
    // does not count as inside.
    return canonicalPath(path).startsWith(folder + QLatin1Char('/'));
}

bool isInside(const QString& helpFolder, const QString& path)
{
    return !helpFolder.isEmpty() && isInsideCanonical(canonicalFolder(helpFolder), path);
}

QString resolveSource(const QString& helpFolder, const QString& source)
{
    // Decoding comes first so that the tests below see the path that will be used.
    const QString rel = decodeSource(source);
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || helpFolder.isEmpty())
        return QString();
    // A lexical test here (the search resolves every page at each search);
    // the files are checked with links followed when they are read.
    const QString folder = QDir::cleanPath(QFileInfo(helpFolder).absoluteFilePath());
    // cleanPath folds the ".." parts: below "/help", "sub/../a.htm" gives "/help/a.htm", but
    // "sub/../../a.htm" gives "/a.htm" and so an empty result.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + rel);
    return path.startsWith(folder + QLatin1Char('/')) ? path : QString();
}

QString relativeSource(const QString& helpFolder, const QString& path)
{
    if (!isInside(helpFolder, path))
        return QString();
    // Both sides have their links resolved, so the result holds no ".." even when the help folder
    // was reached through a link.
    return QDir(canonicalFolder(helpFolder)).relativeFilePath(canonicalPath(path));
}

bool isHelpFile(const QString& helpFolder, const QString& path)
{
    return QFileInfo(path).isFile() && isInside(helpFolder, path);
}

ReadError checkHelpFile(const QString& helpFolder, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ReadError::Missing;
    // Comes before the type test, so a link to a folder elsewhere is reported as Outside and not
    // as NotRegular.
    if (!isInside(helpFolder, path))
        return ReadError::Outside;
    if (!info.isFile())
        return ReadError::NotRegular;
    return ReadError::None;
}

ReadResult readHelpFile(const QString& helpFolder, const QString& path, qint64 cap)
{
    ReadResult r;
    r.error = checkHelpFile(helpFolder, path);
    return r.ok() ? readBounded(path, cap) : r;
}

QString unreadableText(const QString& path, ReadError error)
{
    switch (error) {
    case ReadError::None:
        break;
    case ReadError::TooLarge:
        return QStringLiteral("The page is too large to be shown: ") + path;
    case ReadError::Missing:
        return QStringLiteral("The page cannot be read: ") + path + QStringLiteral(" is not there.");
    case ReadError::Outside:
        return QStringLiteral("The page cannot be read: ") + path
               + QStringLiteral(" lies outside the help folder.");
    case ReadError::NotRegular:
        return QStringLiteral("The page cannot be read: ") + path
               + QStringLiteral(" is not a regular file.");
    case ReadError::Unreadable:
        return QStringLiteral("The page cannot be read: ") + path;
    }
    return QString();
}

QString sheetLeftOutText(const QString& address, ReadError error)
{
    QString why;
    switch (error) {
    case ReadError::None:
        return QString();
    case ReadError::Missing:
        why = QStringLiteral("it is not there.");
        break;
    case ReadError::Outside:
        why = QStringLiteral("it lies outside the help folder.");
        break;
    case ReadError::NotRegular:
        why = QStringLiteral("it is not a regular file.");
        break;
    case ReadError::TooLarge:
        why = QStringLiteral("it is too large: the help window reads at most %1 bytes of a style sheet.")
                  .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(kMaxPageBytes));
        break;
    case ReadError::Unreadable:
        why = QStringLiteral("it cannot be read.");
        break;
    }
    // Both values go in with one arg call, so a "%2" within the address, as in "a%2Fb.css", is not
    // taken for the second marker.
    return QStringLiteral("The style sheet \"%1\" is left out: %2").arg(address, why);
}

} // namespace HelpFiles
