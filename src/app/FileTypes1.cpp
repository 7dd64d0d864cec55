/*
 * Builds two file type records with one shared extension and derives a name list and a dialog
 * filter from them. Until _Initialize() has run, the records are empty and so match no file.
 */
#include "app/FileTypes1.h"

#include <QStringList>

namespace FileTypes1 {
namespace {
FileType make(const char* name, const char* macType)
{
    FileType t;
    t.Name = QString::fromLatin1(name);
    t.Extension = QStringLiteral("ZN7Config");
    t.MacType = QString::fromLatin1(macType);
    t.MacCreator = QStringLiteral("ZN7U");
    t.MimeType = QString();
    t.Imported = true;
    t.ConformsTo = QString();
    return t;
}

// Pointers, so the table sees what _Initialize() assigns later; its order is the order in both
// lists.
const FileType* const kAll[] = {&pZN7Config, &pWindowsZN7Config};
} // namespace

bool FileType::matches(const QString& fileName) const
{
    // Without the empty check, a name ending in a bare dot would match.
    return !Extension.isEmpty()
           && fileName.endsWith(QLatin1Char('.') + Extension, Qt::CaseInsensitive);
}

void _Initialize()
{
    pZN7Config = make("ZN7 Configuration File", "ttxt");
    pWindowsZN7Config = make("Windows ZN7 Config File", "????");
}

QString All()
{
    QString all;
    for (const FileType* t : kAll)
        all += t->Name + QLatin1Char(';');
    return all;
}

QString DialogFilter()
{
    QStringList parts;
    for (const FileType* t : kAll)
        parts << QStringLiteral("%1 (*.%2)").arg(t->Name, t->Extension);
    return parts.join(QStringLiteral(";;"));
}

} // namespace FileTypes1
