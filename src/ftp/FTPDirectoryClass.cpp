/*
 * Hands out subdirectories from the last added to the first through a cursor that steps down to
 * -1. Adding one moves the cursor back to the end, so entries handed out but not deleted come
 * round again.
 */
#include "ftp/FTPDirectoryClass.h"

namespace {
void removeFirst(QStringList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(name, Qt::CaseInsensitive) == 0) {
            list.removeAt(i);
            return;
        }
    }
}
} // namespace

FTPDirectoryClass::FTPDirectoryClass(const QString& name, const QString& parentName)
    : Name(name), CurrentSubDirectory(-1), ParentDirectory(parentName)
{
}

void FTPDirectoryClass::DeleteFile(const QString& name)
{
    removeFirst(Files, name);
}

void FTPDirectoryClass::AddSubDirectory(const QString& path)
{
    SubDirectories.append(path);
    CurrentSubDirectory = SubDirectories.size() - 1;
}

// A cursor left above the list (entries at or below it deleted first) goes
// on from the last entry rather than reading past the end.
QString FTPDirectoryClass::GetNextSubDirectoryName()
{
    if (CurrentSubDirectory >= SubDirectories.size())
        CurrentSubDirectory = SubDirectories.size() - 1;
    if (CurrentSubDirectory < 0)
        return QString();
    // After adding a, b and c the cursor is 2, so calls return c, b, a, then an empty string.
    return SubDirectories.at(int(CurrentSubDirectory--));
}

void FTPDirectoryClass::DeleteSubDirectory(const QString& path)
{
    removeFirst(SubDirectories, path);
}

// Peeks at what GetNextSubDirectoryName would return next, leaving the cursor alone.
QString FTPDirectoryClass::GetCurrentSubDirectoryName() const
{
    if (SubDirectories.isEmpty() || CurrentSubDirectory < 0)
        return QString();
    return SubDirectories.at(int(qMin<qint64>(CurrentSubDirectory, SubDirectories.size() - 1)));
}
