// The download's and the folder field's rules on their own: which server
// names may be fetched, which image is newer, how curl is called, how
// streamed output becomes lines and when a fetched file is put in place.
#include "HexImages.h"
#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "firmware/core/FirmwareDownload.h"
#include "firmware/core/FirmwareImage.h"
#include "firmware/core/FolderPath.h"
#include "firmware/core/OptionModules.h"
#include "firmware/core/ServerListing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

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
    EXPECT_EQ(listing.at(listing.size() - 2), "--"); // nothing after it reads as an option
    EXPECT_EQ(listing.at(listing.indexOf("--connect-timeout") + 1), "7");
    EXPECT_EQ(listing.at(listing.indexOf("--max-time") + 1), "30");
    EXPECT_EQ(listing.at(listing.indexOf("--proto") + 1), "=ftp,ftps");

    const QString out = "/tmp/with blanks/fmcu0245.hex";
    const QStringList fetch = FirmwareDownload::transferArguments("ftp://h:21", "fmcu0245.hex", out);
    EXPECT_EQ(fetch.first(), "-q");
    EXPECT_EQ(fetch.at(fetch.indexOf("-o") + 1), out);
    EXPECT_EQ(fetch.last(), "ftp://h:21/ZN7/firmware/fmcu0245.hex");
    EXPECT_EQ(fetch.at(fetch.size() - 2), "--");
    EXPECT_EQ(fetch.at(fetch.indexOf("--max-filesize") + 1), "8388608");
    EXPECT_EQ(fetch.at(fetch.indexOf("--max-time") + 1), "90");
    EXPECT_TRUE(fetch.contains("-v"));
}

// The one server setting of both download routes: only an ftp:// or
// ftps:// address is used; anything else is refused with a log line and
// never reaches curl.
TEST(ServerSetting, OnlyFtpAddressesAreUsed)
{
    enum Outcome { Used, NotFtp, UserInfo };
    const struct {
        const char* value;
        Outcome outcome;
        const char* shown; // as the refusal names it
    } cases[] = {
        {"ftp://ftp.dorventa.com", Used, ""},
        {"FTPS://mirror.example.org:2121/pub", Used, ""},
        {"ftp://127.0.0.1:2121", Used, ""},
        {"-K/etc/passwd", NotFtp, "-K/etc/passwd"},
        {"--output=/tmp/x://h", NotFtp, "--output=/tmp/x://h"},
        {"-oftp://h", NotFtp, "-oftp://h"},
        {"ftp.dorventa.com", NotFtp, "ftp.dorventa.com"},
        {"http://ftp.dorventa.com", NotFtp, "http://ftp.dorventa.com"},
        {"file:///etc/passwd", NotFtp, "file:///etc/passwd"},
        {"ftp://", NotFtp, "ftp://"},
        {"ftp://-x/", NotFtp, "ftp://-x/"},
        {"ftp://h/a b", NotFtp, "ftp://h/a b"},
        {"ftp://h/\x01", NotFtp, "ftp://h/?"},
        {"ftp://h/?q", NotFtp, "ftp://h/?q"},
        {" ftp://h", Used, ""}, // a preference is trimmed first
        // A user name or password would be logged and put on curl's
        // command line: refused, and never shown.
        {"ftp://fred:s3cret@ftp.dorventa.com/", UserInfo, "ftp://ftp.dorventa.com/"},
        {"ftps://fred@mirror.example.org:2121/pub", UserInfo, "ftps://mirror.example.org:2121/pub"},
        {"ftp://fred:s3cr@t@h", UserInfo, "ftp://h"},
        {"http://fred:s3cret@ftp.dorventa.com", NotFtp, "http://ftp.dorventa.com"},
        {"ftp://fred:s3 cret@h", UserInfo, "ftp://h"},
        {"fred:s3cret@ftp.dorventa.com", NotFtp, "ftp.dorventa.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        MOSSEasyPrefs::resetForTests();
        MOSSEasyPrefs::SetPrefString(FirmwareDownload::kServerPreference, c.value);
        QStringList logged;
        Globals::StatusSink sink;
        sink.appendLine = [&logged] { logged << Globals::m_StatusMsg; };
        Globals::setStatusSink(sink);
        const QString used = FirmwareDownload::serverAddress();
        Globals::clearStatusSink();
        EXPECT_EQ(used, c.outcome == Used ? QString(c.value).trimmed() : QString());
        const QString why = c.outcome == UserInfo ? "carries a user name or password"
                                                  : "is not an ftp:// or ftps:// address";
        EXPECT_EQ(logged, c.outcome == Used
                              ? QStringList()
                              : QStringList{"The firmware server setting \"" + QString(c.shown)
                                            + "\" " + why + "; nothing is fetched from it."});
    }
    MOSSEasyPrefs::resetForTests();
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

    // Endless output is stopped at its bound: no more than that is kept.
    seen.clear();
    EXPECT_EQ(FirmwareDownload::run(p, "yes", {"fmcu0245.hex"}, 60, false, collect, 100000),
              FirmwareDownload::kTooLarge);
    EXPECT_EQ(seen.size(), 100000);
    EXPECT_EQ(p.state(), QProcess::NotRunning);
    // So is a process whose file grows past its bound.
    int looks = 0;
    EXPECT_EQ(FirmwareDownload::run(p, "sleep", {"60"}, 60, false, collect, -1,
                                    [&] { return ++looks < 3; }),
              FirmwareDownload::kTooLarge);
}

TEST(FetchedFiles, OnlyImagesTheRadioTakesReplaceTheFoldersFile)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/fw/";
    QDir().mkpath(folder);
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto content = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    };
    const QByteArray good = HexImages::mcuHex(HexImages::randomBytes(256, 3));

    const struct {
        const char* name;
        std::function<void(const QString&)> fetched; // makes the fetched file
        const char* as;
        const char* why; // "" when it is kept
    } cases[] = {
        {"cut off (no end record)", [&](const QString& p) { write(p, good.left(100)); },
         "fmcu0245.hex", "it is not a whole Intel HEX image"},
        {"no data, only the end record", [&](const QString& p) { write(p, ":00000001FF\r\n"); },
         "fmcu0245.hex", "MCU firmware image refused: it holds no data"},
        {"blank lines and an end record",
         [&](const QString& p) { write(p, QByteArray(300000, '\n') + ":00000001FF\r\n"); },
         "fdsp0130.hex", "DSP firmware image refused: it holds no data"},
        {"larger than the cap",
         [&](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_TRUE(f.resize(FirmwareImage::kMaxFileBytes + 1));
         },
         "fmcu0245.hex", "it is larger than 8 MB"},
        {"a FIFO",
         [&](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "fmcu0245.hex", "it is not a regular file"},
        {"never arrived", [](const QString&) {}, "fmcu0245.hex", "No such file or directory"},
        {"empty notes", [&](const QString& p) { write(p, QByteArray()); }, "ffwnotes.rtf",
         "the file arrived empty"},
        {"a whole image", [&](const QString& p) { write(p, good); }, "fmcu0245.hex", ""},
        {"notes", [&](const QString& p) { write(p, "{\\rtf1 notes}"); }, "ffwnotes.rtf", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(folder + c.as, "old file");
        const QString part = tmp.path() + "/part";
        c.fetched(part);
        QString error;
        EXPECT_EQ(FirmwareDownload::install(part, folder, c.as, error), !*c.why);
        EXPECT_EQ(error.toStdString(), std::string(c.why));
        EXPECT_FALSE(QFileInfo::exists(part)) << "the fetched file is always removed";
        if (*c.why)
            EXPECT_EQ(content(folder + c.as), "old file");
        else
            EXPECT_NE(content(folder + c.as), "old file");
        QFile::remove(part);
    }
    EXPECT_EQ(content(folder + "fmcu0245.hex"), good);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"fdsp0130.hex", "ffwnotes.rtf", "fmcu0245.hex"}));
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

// Only a whole option-modules reply can name another model; a short, cut or
// foreign reply must never make the page refuse a ZN7.
TEST(OptionModulesReply, OnlyAWholeReplyNamesAnotherModel)
{
    const struct {
        const char* reply;
        bool zn7;
        bool clock;
    } kCases[] = {
        {"OM----------2;", true, false},       // 14 characters: not the whole form
        {"OM0000000000002;", true, false},
        {"OM0000000000001;", false, false},
        {"om00000000B0002;", true, true},
        {"OM00000000b0001;", false, true},
        {"OM0000000000001", true, false},      // no ";": cut short
        {"XY0000000000001;", true, false},     // another command's reply
        {"", true, false},
        {"OM00000000B", true, true},           // the kept reply may be short
    };
    for (const auto& c : kCases) {
        const QString reply = QString::fromLatin1(c.reply);
        EXPECT_EQ(OptionModules::NamesZN7(reply), c.zn7) << c.reply;
        EXPECT_EQ(OptionModules::HasClockModule(reply), c.clock) << c.reply;
    }
}
