// The download's and the folder field's rules on their own: which server
// names may be fetched, which image is newer, how curl is called, how
// streamed output becomes lines and when a fetched file is put in place.
#include "app/core/MOSSEasyPrefs.h"
#include "firmware/core/FirmwareDownload.h"
#include "firmware/core/FolderPath.h"
#include "firmware/core/ServerListing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(ServerNames, OnlyImageAndNotesNamesThatStayInTheFolderAreAccepted)
{
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"fmcu0245.hex", true},
        {"FDSP0120.HEX", true},
        {"fmcu2.45.hex", true},
        {"ffwnotes.rtf", true},
        {"FFWNOTES.RTF", true},
        {"fmcu9999.hex;touch PWNED", false},
        {"../fmcu9999.hex", false},
        {"sub/fmcu9999.hex", false},
        {"fmcu..hex", false},
        {"-fmcu0245.hex", false},
        {"fmcu0245.hex\r", false},
        {"fmcu02\x01" "45.hex", false},
        {"fmcu 0245.hex", false},
        {"fmcu$(id).hex", false},
        {"fmcu.hex", false},
        {"fmcuX.hex", false},
        {"fmcu0245.hex.bak", false},
        {"readme.txt", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerListing::isSafeName(QString::fromLatin1(c.name)), c.safe) << c.name;
}

TEST(ServerNames, ListingCleaningKeepsNamesWhole)
{
    const QString out = QStringLiteral(
        "fmcu0245.hex\r\n######################################## 100.0%\r\n"
        "  fdsp0120.hex  \r\n\r\nffwnotes.rtf\n");
    EXPECT_EQ(ServerListing::cleanListing(out),
              (QStringList{"fmcu0245.hex", "fdsp0120.hex", "ffwnotes.rtf"}));
    // A "#" inside a name drops the line instead of making another name.
    EXPECT_EQ(ServerListing::cleanListing(QStringLiteral("fmcu#9999.hex\n")), QStringList());
}

TEST(ServerChoice, NewestServerImageOnlyWhenNewerThanTheFolders)
{
    const QStringList listing{"fmcu0244.hex", "fmcu0245.hex", "fdsp0120.hex", "ffwnotes.rtf"};
    struct Case {
        QStringList lines;
        const char* prefix;
        const char* local;
        const char* expected;
    } cases[] = {
        {listing, "fmcu", "0244", "fmcu0245.hex"},
        {listing, "fmcu", "0245", ""},
        {listing, "fmcu", "0300", ""},
        {listing, "fdsp", "0120", ""},
        {listing, "fdsp", "", "fdsp0120.hex"},        // empty folder: anything positive
        {{"FMCU0245.HEX"}, "fmcu", "0100", "FMCU0245.HEX"},
        {{"fmcu0245.hex\r"}, "fmcu", "0100", "fmcu0245.hex"},
        {{"fmcu0245.hex", "fmcu245.hex"}, "fmcu", "", "fmcu0245.hex"},
        {{"fmcu245.hex", "fmcu0245.hex"}, "fmcu", "", "fmcu245.hex"},
        {{"fmcu0000.hex", "fmcuX.hex", "fmcu.hex"}, "fmcu", "", ""},
        // Hostile names are never chosen, however high their revision.
        {{"fmcu9999.hex;touch PWNED", "../fmcu9999.hex", "fmcu0245.hex"}, "fmcu", "0100",
         "fmcu0245.hex"},
        {{"-fmcu9999.hex", "fmcu9999.hex/..", "fmcu9999.hex\x01"}, "fmcu", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ServerListing::newestImage(c.lines, QString::fromLatin1(c.prefix),
                                             QStringLiteral(".hex"),
                                             QString::fromLatin1(c.local)),
                  QString::fromLatin1(c.expected))
            << c.lines.join(',').toStdString() << " local " << c.local;
    }
}

TEST(CurlArguments, ServerUrlsAndLimitsAreSingleArguments)
{
    FirmwareDownload::m_ConnectTimeout = 7;
    FirmwareDownload::m_ListingTimeout = 30;
    FirmwareDownload::m_TransferTimeout = 90;

    EXPECT_EQ(FirmwareDownload::serverAddress(), FirmwareDownload::kDefaultServer);
    MOSSEasyPrefs::SetPrefString("FirmwareServer", "ftp://mirror.example.org");
    EXPECT_EQ(FirmwareDownload::serverAddress(), "ftp://mirror.example.org");
    MOSSEasyPrefs::resetForTests();

    EXPECT_EQ(FirmwareDownload::directoryUrl("ftp://127.0.0.1:2121/"),
              "ftp://127.0.0.1:2121/ZN7/firmware/");
    EXPECT_EQ(FirmwareDownload::directoryUrl("ftp.example.org"),
              "ftp://ftp.example.org/ZN7/firmware/");

    const QStringList listing = FirmwareDownload::listingArguments("ftp://h:21");
    EXPECT_EQ(listing.first(), "-q"); // no curl configuration file of the user's
    EXPECT_TRUE(listing.contains("-l"));
    EXPECT_EQ(listing.last(), "ftp://h:21/ZN7/firmware/");
    EXPECT_EQ(listing.at(listing.indexOf("--connect-timeout") + 1), "7");
    EXPECT_EQ(listing.at(listing.indexOf("--max-time") + 1), "30");
    EXPECT_EQ(listing.at(listing.indexOf("--proto") + 1), "=ftp,ftps");

    const QString out = "/tmp/with blanks/fmcu0245.hex";
    const QStringList fetch = FirmwareDownload::transferArguments("ftp://h:21", "fmcu0245.hex", out);
    EXPECT_EQ(fetch.first(), "-q");
    EXPECT_EQ(fetch.at(fetch.indexOf("-o") + 1), out);
    EXPECT_EQ(fetch.last(), "ftp://h:21/ZN7/firmware/fmcu0245.hex");
    EXPECT_EQ(fetch.at(fetch.indexOf("--max-time") + 1), "90");
    EXPECT_TRUE(fetch.contains("-v"));
    EXPECT_EQ(fetch.at(fetch.indexOf("--max-filesize") + 1), "8388608");
}

TEST(CurlOutput, LinesAreHandedOnWholeWhenTheirLineFeedArrives)
{
    QString carry;
    EXPECT_EQ(FirmwareDownload::takeLines(carry, "* Connec"), QStringList());
    EXPECT_EQ(FirmwareDownload::takeLines(carry, "ted to h\n< 220 ready\n< 2"),
              (QStringList{"* Connected to h", "< 220 ready"}));
    EXPECT_EQ(carry, "< 2");
    EXPECT_EQ(FirmwareDownload::takeLines(carry, "30 ok\n"), QStringList{"< 230 ok"});
    EXPECT_TRUE(carry.isEmpty());
}

TEST(CurlRun, ExitStatusStartFailureAndStreamedOutput)
{
    QProcess p;
    QByteArray seen;
    auto collect = [&](const QByteArray& b) { seen += b; };
    EXPECT_EQ(FirmwareDownload::run(p, "/bin/sh", {"-c", "echo one; echo two >&2; exit 3"}, 10,
                                    true, collect),
              3);
    EXPECT_TRUE(seen.contains("one") && seen.contains("two"));

    seen.clear();
    EXPECT_EQ(FirmwareDownload::run(p, "/bin/sh", {"-c", "echo out; echo err >&2"}, 10, false,
                                    collect),
              0);
    EXPECT_EQ(seen, "out\n");

    EXPECT_EQ(FirmwareDownload::run(p, "/nonexistent/curl", {}, 10, true, collect),
              FirmwareDownload::kNotStarted);
    // A killed process is a failure, never a success.
    EXPECT_NE(FirmwareDownload::run(p, "/bin/sh", {"-c", "kill -9 $$"}, 10, true, collect), 0);
}

TEST(FetchedFiles, OnlyWholeImagesReplaceTheFoldersFile)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/fw/";
    QDir().mkpath(folder);
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray good = ":0400000001020304F2\r\n:00000001FF\r\n";
    const QByteArray cut = ":0400000001020304F2\r\n"; // no end record: a broken transfer

    write(folder + "fmcu0245.hex", "old image");
    write(tmp.path() + "/part1", cut);
    QString error;
    EXPECT_FALSE(FirmwareDownload::install(tmp.path() + "/part1", folder, "fmcu0245.hex", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/part1"));
    QFile old(folder + "fmcu0245.hex");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old image");
    old.close();

    write(tmp.path() + "/part2", good);
    EXPECT_TRUE(FirmwareDownload::install(tmp.path() + "/part2", folder, "fmcu0245.hex", error));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), good);

    write(tmp.path() + "/part3", QByteArray());
    EXPECT_FALSE(FirmwareDownload::install(tmp.path() + "/part3", folder, "ffwnotes.rtf", error));
    EXPECT_FALSE(QFileInfo::exists(folder + "ffwnotes.rtf"));

    // A whole file without a data record, and one over the size bound, are
    // refused like a cut one; the folder's image stays.
    write(tmp.path() + "/part4", ":00000001FF\r\n");
    EXPECT_FALSE(FirmwareDownload::install(tmp.path() + "/part4", folder, "fmcu0245.hex", error));
    EXPECT_EQ(error, "the image holds no data");
    QByteArray huge = good;
    huge.prepend(QByteArray(FirmwareDownload::kMaxFileBytes, '\n'));
    write(tmp.path() + "/part5", huge);
    EXPECT_FALSE(FirmwareDownload::install(tmp.path() + "/part5", folder, "fmcu0245.hex", error));
    EXPECT_EQ(error, "it is longer than 8388608 bytes");
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/part5"));
    old.close();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), good);
}

TEST(TypedFolderPath, NativePathsAreJudgedAsTheyStand)
{
    QTemporaryDir tmp;
    const QString existing = tmp.path() + "/has blanks:and colon";
    QDir().mkpath(existing);
    QFile file(tmp.path() + "/plainfile");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        QString typed;
        FolderPath::Verdict verdict;
        QString path;
    } cases[] = {
        {existing, FolderPath::Verdict::Existing, existing + "/"},
        {existing + "/", FolderPath::Verdict::Existing, existing + "/"},
        {tmp.path() + "/new/deeper", FolderPath::Verdict::Missing, tmp.path() + "/new/deeper/"},
        {tmp.path() + "/plainfile", FolderPath::Verdict::Missing, tmp.path() + "/plainfile/"},
        {"fw", FolderPath::Verdict::Relative, ""},
        {"fw/sub", FolderPath::Verdict::Relative, ""},
        {"", FolderPath::Verdict::Empty, ""},
    };
    for (const Case& c : cases) {
        const FolderPath::Judgement j = FolderPath::judge(c.typed);
        EXPECT_EQ(j.verdict, c.verdict) << c.typed.toStdString();
        EXPECT_EQ(j.path, c.path) << c.typed.toStdString();
    }

    EXPECT_TRUE(FolderPath::create(tmp.path() + "/new/deeper/"));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/new/deeper").isDir());
    EXPECT_FALSE(FolderPath::create(tmp.path() + "/plainfile/"));
    EXPECT_EQ(FolderPath::defaultFolder(), QDir::homePath() + "/Dorventa/ZN7_Firmware/");
}

} // namespace
