// The program's file reading and writing on the real file system: which
// files are read (and which never opened), the size cap, and the atomic
// write breaking on purpose (a full disk, a missing folder) with the old
// file left whole and no temporary file behind.
#include "base/SafeFile.h"
#include "support/DiskFull.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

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

} // namespace
