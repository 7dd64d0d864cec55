/*
 * Judges names by their characters alone and asks the disk only when looking for missing folders.
 */
#include "ftp/FTPLocalNames.h"

#include <QDir>
#include <QFileInfo>

bool FTPLocalNames::IsSafeLocalName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QString FTPLocalNames::MissingFolder(const QString& path)
{
    QString missing;
    // Climbs until something exists, so with only /a present /a/b/c gives /a/b.
    for (QString p = QDir::cleanPath(QDir(path).absolutePath()); p.size() > 1 && !QFileInfo::exists(p);
         p = QFileInfo(p).path())
        missing = p;
    return missing;
}
