// The local file of one download while it arrives. It is written beside
// its final place under the final name plus ".zn7part", and put in place of
// a file of the final name (one rename) only when the transfer has ended
// well, so a broken download never destroys the file that was there. What a
// broken download wrote stays in the partial file, and a restarted download
// appends to that file only: never to a finished file of the final name.
//
// A partial file is this client's only when it carries the client's mark
// (an extended attribute, set when the file is made and taken off before
// the file is put in place). A file under the partial name without the
// mark (the person's own, a finished download of that name, a link) is
// never replaced, appended to or removed: the download is refused and
// says why. Where the file system cannot hold the mark, a partial file is
// still used for the transfer but removed when the transfer fails, since
// no later download could tell it for the client's own.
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

    // A new, empty partial file for target (one this client left earlier
    // is replaced). False when it cannot be made; Refusal() then says why.
    bool Create(const QString& target);
    // The partial file an earlier download of target left, opened at its
    // end. False when there is none or it is not this client's; Refusal()
    // then says why.
    bool Resume(const QString& target);
    // Why the last Create or Resume failed, as a whole error text naming
    // the files (by their names in the folder); empty when the reason is a
    // write error of the file system.
    QString Refusal() const { return m_Refusal; }
    // Ends the transfer and removes the partial file whatever it holds
    // (what arrived is known not to be the file).
    void Discard();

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
    QString m_Refusal;
    bool m_Marked = false;
};
