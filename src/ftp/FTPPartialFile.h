// The local file of one download while it arrives. It is written beside
// its final place under the final name plus ".zn7part", and put in place of
// a file of the final name only when the transfer has ended well, so a
// broken download never destroys the file that was there. What a broken
// download wrote stays in the partial file, and a restarted download
// appends to that file only: never to a finished file of the final name.
//
// A partial file is this client's only when it carries the client's mark
// (an extended attribute naming the file it is the start of, set before
// the file appears under its name and taken off once the file is in
// place). A file under the partial name without the mark (the person's
// own, a finished download of that name, a link) is never replaced,
// appended to or removed: the download is refused and says why. Where the
// file system cannot hold the mark, a partial file is still used for the
// transfer but removed when the transfer fails, since no later download
// could tell it for the client's own; one left by a program that was
// killed is named with what the person can do about it.
//
// The mark also keeps what the server said of the file when the download
// began (its size and modification time), so that a restart goes on only
// from the start of the same file. A partial file that another program
// changed (shortened, grown, rewritten in the middle) loses its mark: it
// is no longer a start of anything this client can vouch for.
//
// A download holds its partial file for its whole life (an exclusive lock
// on its open file), so a second download of the same file refuses instead
// of taking it over, and the file goes in place only while the partial name
// still names the very file written, with the bytes this download wrote.
// A download killed while it put its file in place leaves what the next
// download of that file recognises and tidies: never a file that blocks it.
// The same holds for the names a file stands under only for a moment (one
// being removed, a new partial file being marked): the next download in
// that folder removes such a file once the run that made it is gone.
//
// A partial file with a second name (a hard link, as backup tools make of a
// whole folder) is never written to, resumed or put in place: what the
// other name holds would change with it.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

class FTPPartialFile {
public:
    // What the server said of the file: its size (-1 when it did not say)
    // and its modification time as it gave it (empty when it did not say).
    struct ServerFile {
        qint64 size = -1;
        QString modified;
        bool operator==(const ServerFile& o) const { return size == o.size && modified == o.modified; }
        bool operator!=(const ServerFile& o) const { return !(*this == o); }
    };

    FTPPartialFile() = default;
    ~FTPPartialFile();
    FTPPartialFile(const FTPPartialFile&) = delete;
    FTPPartialFile& operator=(const FTPPartialFile&) = delete;

    static QString PartialPath(const QString& target);
    // Removes from the folder (a descriptor) what runs of this client that
    // were killed left under the names a file or folder stands under only
    // for a moment: only what carries this client's mark (or, made just
    // before a kill, is still empty) and was made by a process that is
    // gone. Create and Resume do it for a folder they open by its path.
    static void SettleLeftovers(int folder);
    // The rule of that settling, for others that leave names of their own
    // process behind (the firmware fetch's staging folders): a process of
    // that id may still run (it does, or it is another user's); and a
    // running download holds the open file (its lock), asked without
    // taking it.
    static bool ProcessMayRun(qint64 pid);
    static bool HeldByAnyone(int fd);
    // The refusal of a download or a folder that a link stands in the way
    // of (name as the folder shows it).
    static QString LinkRefusal(const QString& name);

    // A new, empty partial file for target (one this client left earlier
    // and no download holds is replaced). folder, when given, is the open
    // folder target's name is taken in (its path is then only for the
    // texts); otherwise the folder is opened by target's path. False when
    // it cannot be made; Refusal() then says why.
    bool Create(const QString& target, int folder = -1);
    // The partial file an earlier download of target left, opened at its
    // end. False when there is none, it is not this client's or another
    // download holds it; Refusal() then says why.
    bool Resume(const QString& target, int folder = -1);
    // Why the last Create, Resume or Commit failed, as a whole error text
    // naming the files (by their names in the folder).
    QString Refusal() const { return m_Refusal; }
    // Ends the transfer and removes the partial file whatever it holds
    // (what arrived is known not to be the file).
    void Discard();

    // Keeps with the partial file what the server says of the file now
    // that the download begins.
    void RecordServerFile(const ServerFile& file);
    // What the partial file keeps of the server's file (nothing for one
    // left by an earlier version of this client, or before the server was
    // asked).
    ServerFile RecordedServerFile() const { return m_Server; }
    // Empties the partial file (ours, and held) for a download from the
    // first byte; false when the file system refuses.
    bool StartOver();

    // False when the file system refuses the bytes, or when another program
    // changed the partial file since the last write; WriteFailure() then
    // says why and what becomes of the partial file.
    bool Write(const QByteArray& bytes);
    QString WriteFailure() const;
    // Bytes in the partial file, those of an earlier download included.
    qint64 Size() const { return m_Fd >= 0 ? m_Size : 0; }
    // What an end without a commit does with what arrived, as the end of a
    // sentence ("; what arrived is kept in …"); empty when nothing arrived.
    // wherever: the partial file is named by its full path as it stands now
    // (its folder may have been moved), not by its name alone.
    QString Fate(bool wherever = false) const;
    // Puts the partial file in place of target; false (Refusal() says why,
    // and target is left as it was) when that fails.
    bool Commit();
    // Ends the transfer without a commit: what arrived stays for a restart,
    // an empty partial file is removed.
    void Abandon();

private:
    enum class Judged { Ours, NotOurs, CannotTell };
    struct Mark;
    bool openFolder(const QString& target, int folder);
    void adopt(int fd, bool marked);
    bool takeOver(const struct stat& found);
    bool removeFound(const struct stat& found);
    void settleKilledCommit();
    Judged judge(int fd, Mark* mark) const;
    // Marks fd as this download's partial file; replacing names the file
    // an exchange is about to put under the partial name.
    bool putMark(int fd, const struct stat* replacing = nullptr) const;
    int makeNew(bool& marked);
    int makeNamedThenMove(bool& marked);
    bool namesOurs(const char* name, const struct stat& ours) const;
    bool linkIntoPlace(int fd, const char* name) const;
    void disown();
    QString changedText(qint64 found) const;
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
    qint64 m_ChangedTo = -1; // the size found when another program changed the file
    bool m_Marked = false;
    bool m_Disowned = false; // changed by another program: left as it is, unmarked
    bool m_SecondName = false; // given another name meanwhile: left as it is, mark and all
    ServerFile m_Server;
};
