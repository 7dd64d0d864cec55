// The firmware fetch over the built-in client (module FTP) against
// pyftpdlib and vsftpd on loopback: newer images fetched, checked with the
// curl route's checks and put in place, a corrupt or oversized one never
// kept, "Copied N files" counting only what was kept; the choice of the
// newest image; and the messages of a fetch that cannot go on.
#include "FtpTestKit.h"
#include "HexImages.h"

#include "base/Globals.h"
#include "firmware/core/FirmwareDownload.h"
#include "firmware/core/FTP.h"
#include "ftp/FTPSessionClass.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
// The activity log as the user sees it (normal mode), and the FTP client's
// reports going there through Globals.
class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        Globals::StatusSink sink;
        sink.appendLine = [this] { log << Globals::m_StatusMsg; };
        Globals::setStatusSink(sink);
        FTP::UseActivityLog();
        root = tmp.path() + "/server";
        folder = tmp.path() + "/fw/";
        QDir().mkpath(folder);
        dir = root + "/ZN7/firmware/";
        QDir().mkpath(dir);
        mcu = HexImages::mcuHex(HexImages::randomBytes(2048, 7));
        dsp = HexImages::dspHex(HexImages::randomBytes(1024, 8));
    }
    void TearDown() override
    {
        FTP::Session.reset(); // its sockets, before the servers go
        FTPStatusClass::SetHost(nullptr);
        Globals::clearStatusSink();
    }
    void serve(const QString& name, const QByteArray& bytes) { makeFile(dir + name, bytes); }
    void serveAt(quint16 port)
    {
        FirmwareDownload::m_ServerAddress = QStringLiteral("ftp://127.0.0.1:%1").arg(port);
    }
    QStringList stagingLeft() const
    {
        return QDir(folder).entryList({".zn7-download-*"}, QDir::AllEntries | QDir::Hidden);
    }
    int count(const QString& line) const { return int(log.count(line)); }

    QTemporaryDir tmp;
    QString root, folder, dir;
    QByteArray mcu, dsp;
    QStringList log;
};

enum class Kind { Py, Vs };
class FetchPeers : public Fetch, public ::testing::WithParamInterface<Kind> {
protected:
    // The server of the case's kind, serving root, made the firmware server.
    std::unique_ptr<Peer> startServer()
    {
        std::unique_ptr<Peer> srv;
        if (GetParam() == Kind::Py)
            srv = std::make_unique<PyFtpd>(root, tmp.path());
        else
            srv = std::make_unique<Vsftpd>(root, tmp.path());
        serveAt(srv->port);
        return srv;
    }
};
} // namespace

// A newer MCU image that is good, a newer DSP image that is cut off, both
// among older and foreign names: the MCU image and the notes are kept, the
// DSP image is fetched three times and never kept, and the count says 2.
TEST_P(FetchPeers, NewerImagesFetchedCheckedAndCounted)
{
    serve("fmcu0383.hex", HexImages::mcuHex(HexImages::randomBytes(2048, 1)));
    serve("fmcu0400.hex", mcu);
    serve("fdsp0150.hex", dsp);
    serve("fdsp0210.hex", HexImages::dspHex(dsp, HexImages::Variant::MissingEnd));
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    serve("readme.txt", "not an image");
    makeFile(folder + "fmcu0383.hex", "the folder's MCU image");
    makeFile(folder + "fdsp0200.hex", "the folder's DSP image");
    FTP::m_LocalMcuRevision = "0383";
    FTP::m_LocalDspRevision = "0200";
    const std::unique_ptr<Peer> srv = startServer();
    ASSERT_GT(srv->port, 0) << qPrintable(srv->error);

    const FTP::FetchOutcome outcome = FTP::FetchNewFirmware(folder);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.copied, 2);
    EXPECT_EQ(fileBytes(folder + "fmcu0400.hex"), mcu);
    EXPECT_EQ(fileBytes(folder + "ffwnotes.rtf"), "{\\rtf1 notes}");
    EXPECT_FALSE(QFile::exists(folder + "fdsp0210.hex"));
    EXPECT_EQ(fileBytes(folder + "fdsp0200.hex"), "the folder's DSP image");
    EXPECT_EQ(fileBytes(folder + "fmcu0383.hex"), "the folder's MCU image");
    EXPECT_EQ(stagingLeft(), QStringList());

    EXPECT_TRUE(log.contains("Connected to Dorventa server."));
    EXPECT_EQ(count("\"fdsp0210.hex\" verification failed"), 3);
    EXPECT_EQ(count("Deleted file \"fdsp0210.hex\""), 3);
    EXPECT_EQ(count("Unable to copy file \"fdsp0210.hex\""), 1);
    EXPECT_TRUE(log.contains("Copied 2 files from Dorventa to \"" + folder + "\"")) << qPrintable(log.join('\n'));
    // The log-off goes out without a wait; its answer comes later.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return log.contains("Ready"); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Peers, FetchPeers, ::testing::Values(Kind::Py, Kind::Vs),
                         [](const ::testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param == Kind::Py ? "pyftpdlib" : "vsftpd");
                         });

// Nothing newer than the folder's images: nothing fetched, the notes
// neither. An image over the size bound is never kept, however often it is
// fetched.
TEST_F(Fetch, NothingNewerAndOversizedImages)
{
    serve("fmcu0383.hex", mcu);
    serve("fdsp0200.hex", dsp);
    serve("ffwnotes.rtf", "notes");
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    serveAt(srv.port);
    FTP::m_LocalMcuRevision = "0383";
    FTP::m_LocalDspRevision = "0200";
    FTP::FetchOutcome outcome = FTP::FetchNewFirmware(folder);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_TRUE(log.contains("Your folder has the most recent ZN7 firmware files from Dorventa."));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());

    QByteArray huge = mcu;
    huge.prepend(QByteArray(FirmwareDownload::kMaxFileBytes, '\n'));
    serve("fmcu0500.hex", huge);
    log.clear();
    outcome = FTP::FetchNewFirmware(folder);
    EXPECT_EQ(outcome.copied, 1); // the notes only
    EXPECT_FALSE(QFile::exists(folder + "fmcu0500.hex"));
    EXPECT_EQ(count("\"fmcu0500.hex\" verification failed"), 3);
    EXPECT_TRUE(log.contains("Copied 1 files from Dorventa to \"" + folder + "\""));
    EXPECT_EQ(stagingLeft(), QStringList());
}

// A fetch killed midway leaves its staging folder with what had arrived.
// The next fetch removes every staging folder that a fetch of a process now
// gone left, and leaves the one of a fetch that may still run, and one
// named as earlier versions named them, which it cannot tell and says so.
TEST_P(FetchPeers, StagingFoldersOfFetchesThatAreGoneAreSettled)
{
    serve("fmcu0400.hex", mcu);
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    FTP::m_LocalMcuRevision = "0383";
    FTP::m_LocalDspRevision = "0200";
    // 99999999: an id no process can have; 1: the system's first process.
    const QString gone = ".zn7-download-99999999-a1b2c3", live = ".zn7-download-1-d4e5f6",
                  earlier = ".zn7-download-Zq9x2W";
    for (const QString& staging : {gone, live, earlier}) {
        ASSERT_TRUE(makeFile(folder + staging + "/fmcu0400.hex.zn7part", mcu.left(100)));
        ASSERT_TRUE(makeFile(folder + staging + "/ffwnotes.rtf", "{\\rtf1"));
    }
    const std::unique_ptr<Peer> srv = startServer();
    ASSERT_GT(srv->port, 0) << qPrintable(srv->error);

    const FTP::FetchOutcome outcome = FTP::FetchNewFirmware(folder);
    EXPECT_EQ(outcome.copied, 2);
    EXPECT_EQ(fileBytes(folder + "fmcu0400.hex"), mcu);
    QStringList left = stagingLeft();
    left.sort();
    EXPECT_EQ(left, (QStringList{live, earlier}));
    EXPECT_TRUE(log.contains("The firmware folder holds \"" + earlier
                             + "\", which an earlier version of this program leaves when a download is stopped; it "
                               "cannot be told whether a download still uses it, so it was left as it is: delete it "
                               "if no download is running."))
        << qPrintable(log.join('\n'));
}

// A fetch that cannot go on stops with the message the user is shown.
TEST_F(Fetch, LogonDirectoryAndListingFailures)
{
    serveAt(1); // nothing listens there
    EXPECT_EQ(FTP::FetchNewFirmware(folder).failure, "Logon to Dorventa FTP server failed");
    EXPECT_TRUE(log.contains("Connecting to ftp://127.0.0.1:1. Please be patient, this takes a few seconds."));

    QDir(root + "/ZN7").removeRecursively();
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    serveAt(srv.port);
    EXPECT_EQ(FTP::FetchNewFirmware(folder).failure,
              "Could not find /ZN7/firmware directory on Dorventa server");

    Scripted scripted(logonSteps() + expect() + send("250 ok\r\n") + expect() + step("pasv")
                          + expect() + send("257 \"/ZN7/firmware\"\r\n") + expect()
                          + send("550 no listing today\r\n"),
                      tmp.path());
    ASSERT_GT(scripted.port, 0) << qPrintable(scripted.error);
    serveAt(scripted.port);
    EXPECT_EQ(FTP::FetchNewFirmware(folder).failure, "Error getting directory listing from ftp server.");
    EXPECT_EQ(scripted.commands().value(kLogonCommands), "CWD /ZN7/firmware");
    EXPECT_EQ(scripted.commands().value(kLogonCommands + 3), "NLST");
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

// A refused server setting leaves nothing to log on to: the fetch stops
// with the one line that names the setting and tries no connection.
TEST_F(Fetch, ARefusedServerSettingStopsBeforeAnyConnection)
{
    FirmwareDownload::m_ServerAddress = "http://127.0.0.1:1";
    EXPECT_EQ(FTP::FetchNewFirmware(folder).failure, "Logon to Dorventa FTP server failed");
    EXPECT_EQ(log, QStringList{"The firmware server setting \"http://127.0.0.1:1\" is not an "
                               "ftp:// or ftps:// address; nothing is fetched from it."});
    EXPECT_EQ(FTP::Session, nullptr);
}

// The choice of the newest image of a kind in a listing.
TEST(NewRevision, ChoiceTable)
{
    FTP::m_LocalMcuRevision = "0383";
    FTP::m_LocalDspRevision = "";
    const struct {
        QStringList lines;
        QString prefix, chosen; // chosen: "" when none is newer
    } cases[] = {
        {{"  fmcu0400.hex  ", "fmcu0390.hex"}, "fmcu", "fmcu0400.hex"}, // blanks around
        {{"FMCU0401.HEX"}, "fmcu", "FMCU0401.HEX"},                      // letter case
        {{"fmcu0400.hex", "fmcu400.hex"}, "fmcu", "fmcu0400.hex"},       // equal: the first
        {{"fmcu0383.hex", "fmcu0100.hex"}, "fmcu", ""},                  // not newer
        {{"fdsp0001.hex"}, "fdsp", "fdsp0001.hex"},                      // no local image
        {{"fmcuabc.hex", "fmcu.hex"}, "fmcu", ""},                       // no number
        {{"fmcu0500.bin", "xfmcu0500.hex"}, "fmcu", ""},                 // not an image name
        {{"fmcu0500.hex/../../x.hex", "-fmcu0500.hex"}, "fmcu", ""},     // not a name here
        {{}, "fmcu", ""},
    };
    for (const auto& c : cases) {
        FTP::strFileName = "before";
        int count = 5;
        const bool newer = FTP::FTPGetNewRevision(c.lines, c.prefix, ".hex", count);
        EXPECT_EQ(newer, !c.chosen.isEmpty()) << qPrintable(c.lines.join(','));
        EXPECT_EQ(count, newer ? 6 : 5);
        EXPECT_EQ(FTP::strFileName, newer ? c.chosen : QString("before"));
    }
}
