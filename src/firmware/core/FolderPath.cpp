/*
 * Brings folder paths to one form and sorts typed ones; judge just looks, create changes the disk.
 */
#include "firmware/core/FolderPath.h"

#include <QDir>
#include <QFileInfo>

namespace FolderPath {

QString defaultFolder()
{
    return storedForm(QDir::homePath() + QStringLiteral("/Dorventa/ZN7_Firmware"));
}

QString storedForm(const QString& absolutePath)
{
    // cleanPath keeps the slash of the root alone, so "/" stays "/", while "/a/../b/" becomes "/b"
    // and regains its slash.
    QString p = QDir::cleanPath(absolutePath);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

Judgement judge(const QString& typed)
{
    if (typed.isEmpty())
        return {Verdict::Empty, QString()};
    if (!typed.startsWith(QLatin1Char('/')))
        return {Verdict::Relative, QString()};
    const QString path = storedForm(typed);
    const QFileInfo info(path);
    // A plain file here counts as Missing; create then returns false.
    if (info.exists() && info.isDir())
        return {Verdict::Existing, path};
    return {Verdict::Missing, path};
}

bool create(const QString& path)
{
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

} // namespace FolderPath
