// The local file of one download while it arrives. It is written beside
// its final place under the final name plus ".zn7part", and put in place of
// a file of the final name (one rename) only when the transfer has ended
// well, so a broken download never destroys the file that was there. What a
// broken download wrote stays in the partial file, and a restarted download
// appends to that file only: never to a finished file of the final name.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class FTPPartialFile {
public:
    FTPPartialFile() = default;
    ~FTPPartialFile();
    FTPPartialFile(const FTPPartialFile&) = delete;
    FTPPartialFile& operator=(const FTPPartialFile&) = delete;

    static QString PartialPath(const QString& target);

    // A new, empty partial file for target (one left by an earlier
    // download is replaced). False when it cannot be made.
    bool Create(const QString& target);
    // The partial file an earlier download of target left, opened at its
    // end. False when there is none or it is not a plain file.
    bool Resume(const QString& target);

    bool Write(const QByteArray& bytes);
    // Bytes in the partial file, those of an earlier download included.
    qint64 Size() const;
    // Puts the partial file in place of target; false (and target left as
    // it was) when that fails.
    bool Commit();
    // Ends the transfer without a commit: what arrived stays for a restart,
    // an empty partial file is removed.
    void Abandon();

private:
    bool adopt(int fd, const QString& target);

    QFile m_File;
    QString m_Target;
};
