// The line-pair preferences store against real files in the test's private
// preferences folder: one table of cases, each a file before, what the
// program reads and sets, and the file after the rewrite.
#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "support/DiskFull.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace P = MOSSEasyPrefs;

namespace {

// Puts rows of a table through one cycle: write a file, load it, let the row's function get and
// set entries, rewrite, compare the bytes, then load again and compare the pairs. The store keeps
// its path and its two lists in a namespace, so state outlives a test unless it is reset, and
// loading has to come before gets and sets. Rows with a breaker expect the rewrite to fail and the
// old bytes to remain. Two tests outside the table cover a missing folder and files the store
// declines to read.
const char* const kName = ".ZN7UtilPrefs";

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}
QString path() { return QDir(folder()).filePath(QString::fromLatin1(kName)); }

QByteArray readFile()
{
    // The marker keeps a missing file apart from an empty one: a row that expects an empty file
    // would otherwise pass with no file at all.
    QFile f(path());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// How a case makes the rewrite fail; it undoes its damage when destroyed.
using Breaker = std::function<std::function<void()>()>;

// A folder the program may not write into (no effect for root: skipped).
std::function<void()> readOnlyFolder()
{
    ::chmod(QFile::encodeName(folder()).constData(), 0555);
    // Write permission has to come back, or TearDown could not remove the file and later rows
    // could not create theirs.
    return [] { ::chmod(QFile::encodeName(folder()).constData(), 0755); };
}

// A full disk: files may not grow past 64 bytes.
std::function<void()> diskFull()
{
    // The limit lasts as long as this object. It sits in a shared pointer because a std::function
    // needs a copyable callable; once this function has returned, the lambda holds the last
    // reference, so calling it ends the limit.
    auto limit = std::make_shared<DiskFull>(64);
    return [limit]() mutable { limit.reset(); };
}

// One row of the table. The last two members have defaults, so a row that expects a successful
// rewrite can stop at the file after it.
struct PrefsCase {
    const char* name;
    std::optional<QByteArray> before;  // file before InitPrefFile; nullopt: no file
    std::function<void()> act;         // gets (checked inside) and sets
    std::optional<QByteArray> after;   // file after WritePrefsFile; nullopt: no rewrite
    Breaker breakWrite = nullptr;      // makes the rewrite fail; `after` is then the old file
    bool needsNonRoot = false;
};

// Makes the full-disk row's rewrite 216 bytes long (5 for the key line, 201 for the value line, 10
// for the other pair), well past the 64 allowed, while the old file of 18 bytes fits.
const QByteArray kBigValue(200, 'x');

const PrefsCase kCases[] = {
    {"MissingFileIsCreatedEmptyAndGetsGiveDefaults", std::nullopt,
     [] {
         // The load has already run when a row's function is called, so the empty file seen here
         // comes from loading and not from the rewrite.
         EXPECT_TRUE(QFile::exists(path()));
         EXPECT_EQ(QFile(path()).size(), 0);
         EXPECT_EQ(P::GetPrefString("PortName", "none"), "none");
         EXPECT_EQ(P::GetPrefNumber("TabPanel", 3), 3);
         EXPECT_TRUE(P::GetPrefBoolean("Verbose", true));
         P::SetPrefString("PortName", "/dev/ttyUSB0");
         P::SetPrefNumber("TabPanel", -2);
         P::SetPrefBoolean("Verbose", false);
     },
     QByteArray("PortName\n/dev/ttyUSB0\nTabPanel\n-2\nVerbose\nfalse\n")},

    {"KeyMatchesIgnoringCaseAndKeepsItsCase", QByteArray("verbose\nfalse\n"),
     [] {
         EXPECT_FALSE(P::GetPrefBoolean("Verbose", true));
         P::SetPrefBoolean("Verbose", true);
         EXPECT_TRUE(P::GetPrefBoolean("VERBOSE", false));
     },
     QByteArray("verbose\ntrue\n")},

    {"FirstDuplicateWinsAndBothSurviveARewrite", QByteArray("Port\nA\nport\nB\n"),
     [] {
         EXPECT_EQ(P::GetPrefString("PORT", "x"), "A");
         P::SetPrefString("Port", "C");
         EXPECT_EQ(P::GetPrefString("port", "x"), "C");
     },
     QByteArray("Port\nC\nport\nB\n")},

    {"OddLineCountGivesTheLastKeyAnEmptyValue", QByteArray("A\n1\nB\n"),
     [] {
         EXPECT_EQ(P::GetPrefString("A", "x"), "1");
         // B is the third line and has no partner. It counts as present with an empty value, so
         // the default is not used, and the rewrite adds the blank line that completes the pair.
         EXPECT_EQ(P::GetPrefString("B", "x"), "");
     },
     QByteArray("A\n1\nB\n\n")},

    {"LastLineWithoutItsLineEndStillCounts", QByteArray("A\n1\nB\n2"),
     [] { EXPECT_EQ(P::GetPrefString("B", "x"), "2"); }, QByteArray("A\n1\nB\n2\n")},

    {"CarriageReturnsBeforeLineEndsAreDropped", QByteArray("A\r\n1\r\n"),
     [] { EXPECT_EQ(P::GetPrefString("A", "x"), "1"); }, QByteArray("A\n1\n")},

    {"EmptyLineTakesItsPlaceInThePairing", QByteArray("A\n\nB\n2\n"),
     [] {
         // The blank line is A's value. Were it skipped, B would become A's value and the pairs
         // after it would shift by one line.
         EXPECT_EQ(P::GetPrefString("A", "x"), "");
         EXPECT_EQ(P::GetPrefString("B", "x"), "2");
     },
     std::nullopt},

    {"NumbersReadAsTheirLeadingDecimalCutTowardZero",
     QByteArray("a\n12.9\nb\n-3.7\nc\nabc\nd\n42 dB\ne\n\nf\n9223372036854775807\n"),
     [] {
         EXPECT_EQ(P::GetPrefNumber("a", 99), 12);
         EXPECT_EQ(P::GetPrefNumber("b", 99), -3);
         // Text without a leading number gives 0 and not the default 99; the default is for a key
         // that is absent, as the last check of this row shows.
         EXPECT_EQ(P::GetPrefNumber("c", 99), 0);
         EXPECT_EQ(P::GetPrefNumber("d", 99), 42);
         EXPECT_EQ(P::GetPrefNumber("e", 99), 0);
         // This is the largest signed 64-bit value. A double would round it up to 2^63, one past
         // the range, so the check also guards the exactness of large numbers.
         EXPECT_EQ(P::GetPrefNumber("f", 99), INT64_MAX);
         EXPECT_EQ(P::GetPrefNumber("missing", -7), -7);
     },
     std::nullopt},

    {"BooleansAreTrueOnlyForTrueIgnoringCase",
     QByteArray("a\nTRUE\nb\nTrue\nc\n1\nd\nyes\ne\nfalse\n"),
     [] {
         EXPECT_TRUE(P::GetPrefBoolean("a", false));
         EXPECT_TRUE(P::GetPrefBoolean("b", false));
         // The default passed here is true on purpose: a stored text that is not "true" has to
         // give false and must not fall back to the default.
         EXPECT_FALSE(P::GetPrefBoolean("c", true));
         EXPECT_FALSE(P::GetPrefBoolean("d", true));
         EXPECT_FALSE(P::GetPrefBoolean("e", true));
         EXPECT_TRUE(P::GetPrefBoolean("missing", true));
     },
     std::nullopt},

    {"EmptyStoredValueIsReturnedNotTheDefault", QByteArray("Port\n\n"),
     [] {
         EXPECT_EQ(P::GetPrefString("Port", "x"), "");
         EXPECT_EQ(P::GetPrefNumber("Port", 5), 0);
         EXPECT_FALSE(P::GetPrefBoolean("Port", true));
     },
     QByteArray("Port\n\n")},

    {"UnknownKeysStayInPlaceAndNewKeysComeLast",
     QByteArray("Old\nx\nVerbose\nfalse\nFuture\ny\n"),
     [] {
         P::SetPrefBoolean("Verbose", true);
         P::SetPrefString("New", "n");
     },
     QByteArray("Old\nx\nVerbose\ntrue\nFuture\ny\nNew\nn\n")},

    {"SameKeySetTwiceLeavesOnePairWithTheSecondValue", std::nullopt,
     [] {
         P::SetPrefNumber("A", 1);
         // The lookup ignores case, so this finds the pair "A", replaces its value and leaves the
         // first spelling in the file.
         P::SetPrefNumber("a", 2);
     },
     QByteArray("A\n2\n")},

    {"ValueWithLineEndsStaysOnOneLine", QByteArray("IP\n1\nPort\n8899\n"),
     [] {
         P::SetPrefString("IP", "10.0.0.1\nPort\r\n23");
         EXPECT_EQ(P::GetPrefString("IP", "x"), "10.0.0.1 Port  23");
     },
     QByteArray("IP\n10.0.0.1 Port  23\nPort\n8899\n")},

    {"NoEntriesWritesAnEmptyFile", QByteArray(""), [] {}, QByteArray("")},

    {"FailedWriteInReadOnlyFolderLeavesTheOldFileWhole", QByteArray("Keep\nme\n"),
     [] { P::SetPrefString("Keep", "changed"); }, QByteArray("Keep\nme\n"), readOnlyFolder,
     true},

    {"FailedWriteOnFullDiskLeavesTheOldFileWhole", QByteArray("Keep\nme\nOther\nkey\n"),
     [] { P::SetPrefString("Keep", QString::fromLatin1(kBigValue)); },
     QByteArray("Keep\nme\nOther\nkey\n"), diskFull},
};

// GoogleTest calls this to show a parameter; without it a row would be printed as raw bytes.
void PrintTo(const PrefsCase& c, std::ostream* os) { *os << c.name; }

class PrefsStore : public testing::TestWithParam<PrefsCase> {
protected:
    void SetUp() override
    {
        // Pairs loaded by an earlier test would otherwise still be in the lists.
        P::resetForTests();
        QDir().mkpath(folder());
        // Rows without a file before the load depend on the path being free.
        QFile::remove(path());
    }
    void TearDown() override
    {
        P::resetForTests();
        QFile::remove(path());
    }
};

TEST_P(PrefsStore, Case)
{
    const PrefsCase& c = GetParam();
    if (c.needsNonRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    if (c.before) {
        // The QFile closes at the end of this block, which flushes its buffer, so the load below
        // sees the bytes.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*c.before);
    }
    P::InitPrefFile(QString::fromLatin1(kName));
    EXPECT_EQ(P::prefFile, path());
    c.act();
    // Names and values are parallel lists matched by index, so a difference in length would pair
    // keys with the wrong values. Real pairs start at index 1.
    ASSERT_EQ(P::prefNames.size(), P::prefItems.size());
    EXPECT_EQ(P::prefNames.value(0), QString()) << "entry 0 is never used";
    if (!c.after)
        return;

    if (c.breakWrite) {
        // The fault is set up only now, after the load and the sets, so that the rewrite alone
        // meets it.
        const std::function<void()> repair = c.breakWrite();
        const bool written = P::WritePrefsFile();
        // Lifted before the checks, so that they and TearDown work in an ordinary folder again.
        repair();
        EXPECT_FALSE(written);
        EXPECT_EQ(readFile(), *c.after);
        // The file's name starts with a dot, so without the Hidden filter the listing would miss
        // it.
        const QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{QString::fromLatin1(kName)}) << "no temporary file left";
        return;
    }

    EXPECT_TRUE(P::WritePrefsFile());
    EXPECT_EQ(readFile(), *c.after);
    // What was written reads back as the same pairs in the same order.
    const QStringList names = P::prefNames, items = P::prefItems;
    // Emptying the lists first makes sure that the pairs compared below come from the file and not
    // from memory; the copies above were taken for that reason.
    P::resetForTests();
    P::InitPrefFile(QString::fromLatin1(kName));
    EXPECT_EQ(P::prefNames, names);
    EXPECT_EQ(P::prefItems, items);
}

INSTANTIATE_TEST_SUITE_P(Table, PrefsStore, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PrefsCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(PrefsStoreFolder, MissingPreferencesFolderIsCreatedWithTheFile)
{
    P::resetForTests();
    QDir(folder()).removeRecursively();
    P::InitPrefFile(QString::fromLatin1(kName));
    EXPECT_TRUE(QFile::exists(path()));
    P::SetPrefString("A", "1");
    EXPECT_TRUE(P::WritePrefsFile());
    EXPECT_EQ(readFile(), QByteArray("A\n1\n"));
    P::resetForTests();
}

// A preferences file that is not read (too large, not a regular file): the
// run uses the defaults, one log line says why, and the closing rewrite
// leaves the file as it was.
TEST(PrefsStoreUnreadable, DefaultsForTheRunAndTheFileLeftAlone)
{
    const QString file = path();
    const struct {
        const char* name;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"larger than 1 MB",
         [&] {
             // The file starts with a valid Verbose=true, so getting the default false later shows
             // that nothing of it was used. The loop adds 22 bytes at a time and stops at the
             // first size above the cap.
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("Verbose\ntrue\n");
             while (f.size() <= P::kMaxFileBytes)
                 f.write("PortName\n/dev/ttyUSB0\n");
         },
         "it is larger than 1 MB"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); },
         "it is not a regular file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, "it is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        P::resetForTests();
        QDir().mkpath(folder());
        c.make();
        // Only a regular file is opened and hashed: opening a FIFO for reading would block until
        // someone opens it for writing. For the other kinds, the type and size have to do.
        auto fingerprint = [&] {
            QFileInfo info(file);
            QByteArray f = QByteArray::number(int(info.isFile())) + QByteArray::number(info.size());
            QFile bytes(file);
            if (info.isFile() && bytes.open(QIODevice::ReadOnly))
                f += QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha1);
            return f;
        };
        const QByteArray before = fingerprint();

        QStringList logged;
        Globals::StatusSink sink;
        // The sink refers to a list that lives for one round of the loop, so it has to be cleared
        // before the round ends.
        sink.appendLine = [&logged] { logged << Globals::m_StatusMsg; };
        Globals::setStatusSink(sink);
        P::InitPrefFile(QString::fromLatin1(kName));
        EXPECT_FALSE(P::GetPrefBoolean("Verbose", false)); // the default, not the file's
        P::SetPrefBoolean("Verbose", true);
        // The set above changed memory only. A rewrite now would replace a file whose content was
        // never loaded, so it has to report failure.
        EXPECT_FALSE(P::WritePrefsFile());
        Globals::clearStatusSink();

        ASSERT_EQ(logged.size(), 1) << logged.join('\n').toStdString();
        EXPECT_TRUE(logged[0].contains(file)) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(c.why)) << logged[0].toStdString();
        EXPECT_EQ(fingerprint(), before);
        // The next round makes something else at this same path, and mkfifo, for one, fails if the
        // name is taken. A folder needs its own way of removal.
        QFileInfo(file).isDir() ? QDir(file).removeRecursively() : QFile::remove(file);
    }
    P::resetForTests();
}

} // namespace
