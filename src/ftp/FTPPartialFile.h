// The local file of one download while it arrives. It is written beside
// its final place under the final name plus ".zn7part", and put in place of
// a file of the final name only when the transfer has ended well, so a
// broken download never destroys the file that was there. What a broken
// download wrote stays in the partial file, and a restarted download
// appends to that file only: never to a finished file of the final name.
//
// A partial file is this client's only when it carries the client's mark
// (an extended attribute, set before the file appears under its name and
// taken off before the file is put in place). A file under the partial
// name without the mark (the person's own, a finished download of that
// name, a link) is never replaced, appended to or removed: the download is
// refused and says why. Where the file system cannot hold the mark, a
// partial file is still used for the transfer but removed when the
// transfer fails, since no later download could tell it for the client's
// own; one left by a program that was killed is named with what the person
// can do about it.
//
// A download holds its partial file for its whole life (an exclusive lock
// on its open file), so a second download of the same file refuses instead
// of taking it over, and the file goes in place only while the partial name
// still names the very file written, with the bytes this download wrote.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class FTPPartialFile {
public:
    FTPPartialFile() = default;
    ~FTPPartialFile();
    FTPPartialFile(const FTPPartialFile&) = delete;
    FTPPartialFile& operator=(const FTPPartialFile&) = delete;

    static QString PartialPath(const QString& target);
    // The refusal of a download or a folder that a link stands in the way
    // of (name as the folder shows it).
    static QString LinkRefusal(const QString& name);

    // A new, empty partial file for target (one this client left earlier
    // and no download holds is replaced). False when it cannot be made;
    // Refusal() then says why.
    bool Create(const QString& target);
    // The partial file an earlier download of target left, opened at its
    // end. False when there is none, it is not this client's or another
    // download holds it; Refusal() then says why.
    bool Resume(const QString& target);
    // Why the last Create, Resume or Commit failed, as a whole error text
    // naming the files (by their names in the folder).
    QString Refusal() const { return m_Refusal; }
    // Ends the transfer and removes the partial file whatever it holds
    // (what arrived is known not to be the file).
    void Discard();

    // False when the file system refuses the bytes; WriteFailure() then
    // says why and what becomes of the partial file.
    bool Write(const QByteArray& bytes);
    QString WriteFailure() const;
    // Bytes in the partial file, those of an earlier download included.
    qint64 Size() const { return m_Fd >= 0 ? m_Size : 0; }
    // What an end without a commit does with what arrived, as the end of a
    // sentence ("; what arrived is kept in …"); empty when nothing arrived.
    QString Fate() const;
    // Puts the partial file in place of target; false (Refusal() says why,
    // and target is left as it was) when that fails.
    bool Commit();
    // Ends the transfer without a commit: what arrived stays for a restart,
    // an empty partial file is removed.
    void Abandon();

private:
    bool openFolder(const QString& target);
    void adopt(int fd, bool marked);
    bool takeOver(const struct stat& found);
    int makeNew(bool& marked);
    bool namesOurs(const char* name, const struct stat& ours) const;
    void removeOurs();
    void close();
    QString partName() const;

    int m_Fd = -1;
    int m_Dir = -1;         // the local folder, held open while the file is
    QByteArray m_Name;      // the target's name in m_Dir
    QByteArray m_PartName;  // the partial file's name in m_Dir
    QString m_Target;
    QString m_Refusal;
    qint64 m_Size = 0;      // bytes the partial file holds by this client's count
    int m_WriteErrno = 0;
    bool m_Marked = false;
};
