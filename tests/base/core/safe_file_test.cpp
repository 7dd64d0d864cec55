// The program's file reading and writing on the real file system: which
// files are read (and which never opened), the size cap, and the atomic
// write breaking on purpose (a full disk, a missing folder) with the old
// file left whole and no temporary file behind, and what a write killed
// just before its rename leaves (also on a disk without nameless files):
// removed by the next write of that file, and nothing that only looks like
// it.
#include "base/SafeFile.h"
#include "support/DiskFull.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(SafeFileRead, OnlyRegularFilesWithinTheirCap)
{
    QTemporaryDir tmp;
    const QString d = tmp.path() + '/';
    put(d + "small", "abc");
    put(d + "exact", QByteArray(100, 'x'));
    {
        // Sparse: the cap is judged before a byte is read.
        QFile big(d + "huge");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(1) << 30));
    }
    QDir().mkpath(d + "folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "fifo").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", d + "zero"));
    ASSERT_TRUE(QFile::link(d + "small", d + "link"));

    const struct {
        const char* name;
        bool ok;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"small", true, "abc", ""},
        {"exact", true, QByteArray(100, 'x'), ""},
        {"link", true, "abc", ""},
        {"missing", false, "", "No such file or directory"},
        {"huge", false, "", "it is larger than 100 bytes"},
        {"folder", false, "", "it is a folder"},
        {"fifo", false, "", "it is not a regular file"},
        {"zero", false, "", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = "left over";
        QString why;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(SafeFile::ReadRegular(d + c.name, 100, &bytes, &why), c.ok);
        EXPECT_LT(clock.elapsed(), 5000) << "waited on the file";
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(why, c.why);
    }
    EXPECT_EQ(SafeFile::SizeText(1 << 20), "1 MB");
    EXPECT_EQ(SafeFile::SizeText(64 * 1024), "64 KB");
}

TEST(SafeFileWrite, ReplacesTheFileWholeOrNotAtAll)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/backup";
    put(target, "the old file");
    const QByteArray fresh(5000, 'n');

    {
        // Full after 1000 bytes: the write fails, the old file stays.
        SafeFile::AtomicWriter w(target);
        DiskFull full(1000);
        ASSERT_TRUE(w.open());
        EXPECT_FALSE(w.write(fresh));
        EXPECT_FALSE(w.write("more")); // nothing after a failure
        EXPECT_FALSE(w.commit());
        EXPECT_EQ(w.errorCode(), EFBIG);
        EXPECT_FALSE(w.errorString().isEmpty());
    }
    EXPECT_EQ(contentOf(target), "the old file");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"backup"});

    // In pieces, whole: in place only at the commit.
    {
        SafeFile::AtomicWriter w(target);
        ASSERT_TRUE(w.open());
        EXPECT_TRUE(w.write(fresh.left(10)));
        EXPECT_TRUE(w.write(fresh.mid(10)));
        EXPECT_EQ(contentOf(target), "the old file");
        EXPECT_TRUE(w.commit());
    }
    EXPECT_EQ(contentOf(target), fresh);

    // Given up before the commit: the file stays.
    {
        SafeFile::AtomicWriter w(target);
        ASSERT_TRUE(w.open());
        EXPECT_TRUE(w.write("half"));
    }
    EXPECT_EQ(contentOf(target), fresh);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"backup"});

    QString why;
    int code = 0;
    EXPECT_FALSE(SafeFile::WriteWhole(tmp.path() + "/no/such/folder/f", "x", &why, &code));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_NE(code, 0);
    EXPECT_TRUE(SafeFile::WriteWhole(target, "short", &why, &code));
    EXPECT_EQ(contentOf(target), "short");
}

quint64 inodeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// A file written at a passing name and then named as a writer names its
// temporary file at the commit, after its own inode: what a writer killed
// between naming it and the rename leaves. Returns its name.
QString leftoverOf(const QString& target, const QByteArray& bytes)
{
    const QString passing = target + ".passing";
    put(passing, bytes);
    const QString name = SafeFile::AtomicWriter::TemporaryName(target, inodeOf(passing));
    EXPECT_TRUE(QFile::rename(passing, name));
    return name;
}

// The next write of a file removes the copies its killed writers left, and
// only those: a name of the same pattern that is not such a copy (another
// inode, a second link, a link, a folder, another file's copy, an old
// random-named temporary whose maker cannot be told) stays with its bytes,
// and so does a copy that a running writer holds.
TEST(SafeFileWrite, TheNextWriteRemovesOnlyItsOwnLeftovers)
{
    QTemporaryDir tmp;
    const QString d = tmp.path() + '/';
    const QString target = d + ".ZN7UtilPrefs";
    put(target, "old prefs");

    const QString killed = leftoverOf(target, "a whole copy");
    const QString killedToo = leftoverOf(target, "another one");

    QStringList stay;
    // The pattern with another file's inode in it.
    put(d + "someone", "x");
    const QString wrongInode = SafeFile::AtomicWriter::TemporaryName(target, inodeOf(d + "someone"));
    put(wrongInode, "mine, says the user");
    stay << wrongInode;
    // A copy that has a second name elsewhere.
    const QString twoNames = leftoverOf(target, "linked");
    ASSERT_TRUE(::link(QFile::encodeName(twoNames).constData(),
                       QFile::encodeName(d + "second name").constData()) == 0);
    stay << twoNames << d + "second name";
    // A symbolic link named after its own inode.
    const QString viaLink = d + "link.passing";
    ASSERT_TRUE(QFile::link(d + "someone", viaLink));
    const QString linkName = SafeFile::AtomicWriter::TemporaryName(target, inodeOf(viaLink));
    ASSERT_TRUE(QFile::rename(viaLink, linkName));
    stay << linkName;
    // A folder named after its own inode.
    QDir().mkpath(d + "folder.passing");
    const QString folder = SafeFile::AtomicWriter::TemporaryName(target, inodeOf(d + "folder.passing"));
    ASSERT_TRUE(QDir().rename(d + "folder.passing", folder));
    stay << folder;
    // Another file's copy, and a name that only begins like ours.
    stay << leftoverOf(d + "other", "the other file's") << leftoverOf(target + "2", "prefs 2");
    // The random-named temporary file of earlier versions: nothing shows
    // who made it.
    put(d + ".ZN7UtilPrefs.EElmvL", "maybe theirs");
    stay << d + ".ZN7UtilPrefs.EElmvL";
    // A copy held by a writer that is still at work.
    const QString held = leftoverOf(target, "being renamed");
    const int heldFd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    stay << held;

    QMap<QString, QByteArray> before;
    for (const QString& p : stay)
        before[p] = QFileInfo(p).isDir() || QFileInfo(p).isSymLink() ? QByteArray() : contentOf(p);

    ASSERT_TRUE(SafeFile::WriteWhole(target, "new prefs"));
    EXPECT_EQ(contentOf(target), "new prefs");
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(killedToo));
    for (const QString& p : stay) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_TRUE(QFileInfo(p).exists() || QFileInfo(p).isSymLink());
        if (!before[p].isEmpty())
            EXPECT_EQ(contentOf(p), before[p]);
    }
    EXPECT_TRUE(QFileInfo(linkName).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ::close(heldFd);

    // Its lock gone, that copy too is the next write's to remove.
    ASSERT_TRUE(SafeFile::WriteWhole(target, "newer prefs"));
    EXPECT_FALSE(QFileInfo::exists(held));
    EXPECT_EQ(contentOf(target), "newer prefs");
}

// Runs the writer in a process of its own on a disk without nameless files
// (as the library loaded into it makes it): it writes bytes as the whole
// of path, or is killed where killedBeforeRename says. Its exit code, -1
// when it was killed.
int writeAsOnADiskWithoutNamelessFiles(const QString& path, const QByteArray& bytes, bool killedBeforeRename)
{
    QProcess writer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", ZN7_NO_TMPFILE_LIBRARY);
    if (killedBeforeRename)
        env.insert("ZN7_KILL_BEFORE_RENAME", "1");
    writer.setProcessEnvironment(env);
    writer.start(ZN7_SAFE_FILE_WRITER, {path, QString::fromLatin1(bytes)});
    if (!writer.waitForFinished(30000))
        return -2;
    return writer.exitStatus() == QProcess::NormalExit ? writer.exitCode() : -1;
}

// Where the disk makes no nameless files, the writer makes its file under a
// passing name and, before a byte goes in, names it after its inode. One
// killed in between leaves an empty file under the passing name, and the
// next write of the file removes it (this version's form and the earlier
// one's, whose number had no leading zeros), and nothing that only looks
// like it: a passing name with bytes in it, with a second name, held by a
// running writer, another file's, or not quite of the pattern.
TEST(SafeFileWrite, TheNextWriteRemovesTheEmptyFileAWriterKilledBeforeNamingItLeft)
{
    QTemporaryDir tmp;
    const QString d = tmp.path() + '/';
    const QString target = d + "backup";
    put(target, "the old file");

    // Such a writer writes as well as any other.
    ASSERT_EQ(writeAsOnADiskWithoutNamelessFiles(target, "written the named way", false), 0);
    EXPECT_EQ(contentOf(target), "written the named way");
    EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"backup"});

    // Killed between making its file and naming it after its inode.
    ASSERT_EQ(writeAsOnADiskWithoutNamelessFiles(target, "never written", true), -1);
    EXPECT_EQ(contentOf(target), "written the named way");
    const QStringList left = QDir(d).entryList({"backup.zn7tmp-*-new"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << qPrintable(QDir(d).entryList(QDir::AllEntries | QDir::Hidden).join(' '));
    const QString killed = d + left.first();
    EXPECT_EQ(QFileInfo(killed).size(), 0);
    const QString earlier = target + ".zn7tmp-1a2b3c-new";
    put(earlier, "");

    QStringList stay;
    const QString withBytes = SafeFile::AtomicWriter::PassingName(target, 1);
    put(withBytes, "someone's bytes");
    const QString twoNames = SafeFile::AtomicWriter::PassingName(target, 2);
    put(twoNames, "");
    ASSERT_EQ(::link(QFile::encodeName(twoNames).constData(), QFile::encodeName(d + "second name").constData()), 0);
    const QString held = SafeFile::AtomicWriter::PassingName(target, 3);
    put(held, "");
    const int heldFd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    const QString others = SafeFile::AtomicWriter::PassingName(d + "other", 4);
    put(others, "");
    stay << withBytes << twoNames << d + "second name" << held << others << target + ".zn7tmp-xyz-new"
         << target + ".zn7tmp-123456789abcdef01-new" << target + ".zn7tmp--new";
    for (const QString& p : stay.mid(5))
        put(p, "");

    ASSERT_TRUE(SafeFile::WriteWhole(target, "new"));
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(earlier));
    for (const QString& p : stay)
        EXPECT_TRUE(QFileInfo::exists(p)) << qPrintable(p);
    EXPECT_EQ(contentOf(withBytes), "someone's bytes");
    ::close(heldFd);
}

// What the replaced file was stays: its permissions, and a symbolic link
// stays a link to the file it names, which gets the new bytes.
TEST(SafeFileWrite, KeepsPermissionsAndLinks)
{
    QTemporaryDir tmp;
    const QString d = tmp.path() + '/';
    put(d + "real", "old");
    ASSERT_EQ(::chmod(QFile::encodeName(d + "real").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(d + "real", d + "link"));

    ASSERT_TRUE(SafeFile::WriteWhole(d + "link", "new"));
    EXPECT_TRUE(QFileInfo(d + "link").isSymLink());
    EXPECT_EQ(contentOf(d + "real"), "new");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(d + "real").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"link", "real"}));
}

} // namespace
