// The local file of one upload, held open from the moment it is chosen to
// the end of its transfer, so that what goes to the server is the file
// that was chosen, read through one descriptor, never found again by its
// name. A file of a folder upload is opened inside the held folder the walk
// listed it in, without following a link, and kept only when it is the very
// file the walk listed; a file the person named is opened by its path and
// must be a plain file. Its size and modification time are taken when it is
// opened: one that changes while it is sent is told apart (Changed).
//
// A cut-off upload leaves the start of the file on the server, and a
// resumed upload may add the rest only to the start of the same version of
// the local file. So a single-file upload keeps a record on the local file
// (an extended attribute, where the disk can hold one) of what the file was
// when the server's copy was begun: the server file it went to, and the
// local file's size, modification time and identity; and, where the upload
// was cut off while the server still answered, what the server then held
// of its copy (its size, and its modification time where it gives one). A
// resume compares the file, and the server's copy, with it; the record goes
// once the server has confirmed the whole file. Where the disk can keep a
// record, a file without one for that server file is not the file the
// cut-off upload read.
#pragma once

#include "ftp/FTPPartialFile.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class FTPUploadFile {
public:
    // Why an open failed.
    enum class Refused {
        None,
        Missing,     // nothing under the name
        Link,        // a link stands where the walk listed a file
        NotTheFile,  // something else than the file listed, or not a plain file, stands there
        CannotOpen,  // it is there but cannot be opened (Errno says why)
    };
    // What the record on the file says of it, for the server file named:
    // none for it (the disk could keep one), one of an upload to another
    // server file, none possible (the disk or the file takes no record),
    // the file is what it was when the record was made, or it is not.
    enum class Record { None, Elsewhere, CannotKeep, Same, Differs };

    FTPUploadFile() = default;
    ~FTPUploadFile();
    FTPUploadFile(const FTPUploadFile&) = delete;
    FTPUploadFile& operator=(const FTPUploadFile&) = delete;

    // A file the person named by its path: a link is followed, and what it
    // leads to must be a plain file.
    bool OpenNamed(const QString& path);
    // The file a folder walk listed as name in the folder held open as
    // folder, known by its device and inode: opened there without following
    // a link (unless throughLink: the walk itself went through a link that
    // stood there) and kept only when it is still that plain file.
    bool OpenListed(int folder, const QByteArray& name, bool throughLink, dev_t dev, ino_t ino);
    Refused Why() const { return m_Why; }
    // The open file's descriptor (-1 when none), owned by this object.
    int Descriptor() const { return m_Fd; }
    int Errno() const { return m_Errno; }

    qint64 Size() const { return qint64(m_Opened.st_size); }
    const struct timespec& Modified() const { return m_Opened.st_mtim; }
    // The file's size or modification time is no longer what it was when it
    // was opened: another program wrote to it.
    bool Changed() const;

    // Reading goes on from the position, which Seek sets (0 to Size()).
    bool Seek(qint64 at);
    qint64 Pos() const { return m_Pos; }
    // Up to max bytes from the position; empty at the end or on an error
    // (ReadFailed then says so).
    QByteArray Read(qint64 max);
    bool ReadFailed() const { return m_ReadFailed; }

    // Records on the file that an upload of it, as it was when opened, has
    // begun the server file target (a text naming the server and the path),
    // with what the server held of that file when the upload was cut off
    // where that is known (size -1: not known). False where the disk or the
    // file's owner does not allow it.
    bool KeepRecord(const QString& target, const FTPPartialFile::ServerFile& atCut = {});
    // What the record says of the file, for target (differences: each way
    // the file is not what it was, as a person reads it; atCut: what the
    // record keeps of the server's copy; noRecord: why none can be kept,
    // an errno value, for CannotKeep).
    Record CompareRecord(const QString& target, QStringList* differences = nullptr,
                         FTPPartialFile::ServerFile* atCut = nullptr, int* noRecord = nullptr) const;
    // Takes away a record this file carries (after a whole upload).
    void DropRecord();

    // A modification time as a person reads it, in UTC.
    static QString ShownTime(const struct timespec& time);

private:
    bool adopt(int fd);
    int m_Fd = -1;
    struct stat m_Opened {};
    qint64 m_Pos = 0;
    bool m_ReadFailed = false;
    Refused m_Why = Refused::None;
    int m_Errno = 0;
};
