// One remote directory met by a recursive walk (download or delete): its
// full server path, the bare names of its files and the full paths of its
// subdirectories, handed out last-added first, and the sizes the listing
// gave for the files. The session keeps the nodes in DirList and files each
// listing into them (FTPSessionClass::FileWalkListing).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class FTPDirectoryClass {
public:
    FTPDirectoryClass() = default;
    FTPDirectoryClass(const QString& name, const QString& parentName);

    // size: the file's size as its listing gave it, -1 when it gave none.
    void AddFile(const QString& name, qint64 size = -1)
    {
        Files.append(name);
        if (size >= 0)
            FileSizes.insert(name, size);
    }
    qint64 FileSize(const QString& name) const { return FileSizes.value(name, -1); }
    void DeleteFile(const QString& name);
    QString GetNextFileName() const { return Files.isEmpty() ? QString() : Files.last(); }
    // Takes the name added last out of the list (empty when none is left):
    // that very entry, so of two names that differ only in letter case each
    // is handed out once.
    QString TakeNextFileName() { return Files.isEmpty() ? QString() : Files.takeLast(); }
    qint64 GetFileCount() const { return qint64(Files.size()) - 1; }
    void AddSubDirectory(const QString& path);
    qint64 GetSubDirectoryCount() const { return qint64(SubDirectories.size()) - 1; }
    QString GetNextSubDirectoryName();
    void DeleteSubDirectory(const QString& path);
    QString GetCurrentSubDirectoryName() const;
    QString GetName() const { return Name; }
    QString GetParentDirectoryName() const { return ParentDirectory; }

    QStringList Files;
    QHash<QString, qint64> FileSizes;
    QString Name;
    QStringList SubDirectories;
    qint64 CurrentSubDirectory = -1;
    QString ParentDirectory;
};
