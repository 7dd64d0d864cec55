// How the program reads and writes the files it keeps: the preferences, the
// configuration backups and the firmware images and notes it downloads.
// Reading takes only a regular file and only up to a size cap (a device or
// a FIFO named like a backup is never read, nor waited on); writing goes to
// a temporary file beside the target that replaces it in one rename only
// once every byte is on disk, so a failed write never costs the file that
// was there. Plain file-system work, no widgets; callers word the message.
#pragma once

#include <QByteArray>
#include <QString>

namespace SafeFile {

// Reads the file at path whole into *bytes when it is a regular file (a
// link to one counts) of at most maxBytes. Otherwise returns false with a
// short reason in *why ("it is a folder", "it is larger than 1 MB", the
// system's words for a missing or forbidden file).
bool ReadRegular(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* why);

// "1 MB", "64 KB" or "300 bytes": a size cap as the messages name it.
QString SizeText(qint64 bytes);

// A file written in pieces that takes the target's place only on commit().
// Every write must land whole (a short write, as on a full disk, is a
// failure), and commit() checks that the data reached the disk and the
// rename happened. A writer destroyed without commit() leaves the target as
// it was and no temporary file behind.
//
// The temporary file has no name while it is written where the file system
// allows it, and at the commit is named "<target>.zn7tmp-<its inode number
// in 16 hex digits>" for the moment before the rename. A process killed in
// that moment leaves a whole copy under that name; open() removes such
// leftovers of the same target: a regular file of this user with one link,
// named exactly so, whose inode is the one its name holds, and which no
// running writer holds. Where the file system makes no nameless files, the
// file is made under a passing name, "<target>.zn7tmp-<16 random hex
// digits>-new", and named after its inode before anything is written to
// it: open() removes an empty file of such a name too, of this user, with
// one link and not held. Nothing else is ever removed.
class AtomicWriter {
public:
    explicit AtomicWriter(const QString& path);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    // Creates the temporary file; false when the folder does not take it.
    bool open();
    bool write(const QByteArray& bytes);
    // Puts the file in place; false (the target untouched) after any
    // failed write or when the data cannot be made to stick.
    bool commit();
    // Drops what was written.
    void cancel();

    // The system's error number of the first failure (0 when none is
    // known), and its text.
    int errorCode() const { return m_errorCode; }
    QString errorString() const { return m_errorText; }

    // The name a temporary file of target with that inode number takes.
    static QString TemporaryName(const QString& target, quint64 inode);
    // The name it has before that where nameless files cannot be made.
    static QString PassingName(const QString& target, quint64 random);

private:
    bool fail(int code);
    bool failWith(int code, const QString& text);
    void removeLeftovers() const;
    QString m_path;   // as given
    QString m_target; // what is replaced: the file a symbolic link leads to
    int m_fd = -1;
    QByteArray m_named; // the temporary file's name while it has one
    bool m_failed = false;
    int m_errorCode = 0;
    QString m_errorText;
};

// Writes bytes as the whole new content of path through an AtomicWriter.
// On failure *why (when given) holds the system's reason and *code its
// error number.
bool WriteWhole(const QString& path, const QByteArray& bytes, QString* why = nullptr,
                int* code = nullptr);

} // namespace SafeFile
