// What a download leaves when it fails, and the restarted download: a
// download cut in the middle leaves the old local file as it was and its
// bytes in the partial file, and the restart fetches only the rest; a
// restart appends to nothing but such a partial file; the download size
// bound and a full disk end the download with the old file kept.
#include "FtpTestKit.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPPartialFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/xattr.h>

using namespace FtpTestKit;

namespace {
QString partial(const QString& path) { return FTPPartialFile::PartialPath(path); }

// The partial file a broken download of this client leaves for target,
// begun from a server file the server described as server.
void leaveOwnPartial(const QString& target, const QByteArray& bytes, const FTPPartialFile::ServerFile& server = {})
{
    QDir().mkpath(QFileInfo(target).path());
    FTPPartialFile f;
    ASSERT_TRUE(f.Create(target));
    f.RecordServerFile(server);
    ASSERT_TRUE(f.Write(bytes));
    f.Abandon();
}

// Cuts the control connection under a running download once `at` bytes of
// the file have arrived, as a network failure would.
class Cutter : public FTPStatusClass {
public:
    Cutter(FTPSessionClass* s, qint64 at) : FTPStatusClass(s), at(at) {}
    void Progress_FTP(qint64 count) override
    {
        if (at > 0 && count >= at && FTPSessionTestPeer::CommandSocket(*Session)) {
            at = 0;
            ::shutdown(int(FTPSessionTestPeer::CommandSocket(*Session)->socketDescriptor()), SHUT_RDWR);
        }
    }
    qint64 at;
};

enum class Kind { Py, PyTls, Vs, VsTls };

class CutAndRestart : public ::testing::TestWithParam<Kind> {};
} // namespace

TEST_P(CutAndRestart, RestartedDownloadYieldsTheWholeFile)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    const QByteArray served = randomBytes(8 * 1024 * 1024 + 11);
    makeFile(root + "/fw image.bin", served);
    makeFile(out + "/fw image.bin", "the copy from last year\n");
    TestCA ca(tmp.path());
    ASSERT_TRUE(ca.ok);
    const bool withTls = GetParam() == Kind::PyTls || GetParam() == Kind::VsTls;
    std::unique_ptr<Peer> srv;
    if (GetParam() == Kind::Py || GetParam() == Kind::PyTls)
        srv = std::make_unique<PyFtpd>(root, tmp.path(), withTls ? ca.serverCert : QString(),
                                       withTls ? ca.serverKey : QString());
    else
        srv = std::make_unique<Vsftpd>(root, tmp.path(), withTls ? ca.serverCert : QString(),
                                       withTls ? ca.serverKey : QString());
    ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
    RecordingHost host;

    // The cut: the download ends in error, the old file is untouched and
    // what arrived waits in the partial file.
    {
        FTPSessionClass s;
        setOptions(s, [&](FTPSessionClass::Options& o) { o.FTPS = withTls; });
        s.SetCAFile(ca.caFile);
        ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
        s.SetStatus(std::make_unique<Cutter>(&s, 1024 * 1024));
        s.SetLocalDirectoryPathName(out);
        s.AddFileName("fw image.bin");
        EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
        EXPECT_TRUE(host.errorText.startsWith("Error")) << qPrintable(host.errorText);
    }
    EXPECT_EQ(fileBytes(out + "/fw image.bin"), "the copy from last year\n");
    const QByteArray part = fileBytes(partial(out + "/fw image.bin"));
    ASSERT_GE(part.size(), 1024 * 1024);
    ASSERT_LT(part.size(), served.size());
    EXPECT_EQ(part, served.left(part.size()));

    // The restart asks for the rest only and puts the whole file in place.
    FTPSessionClass s;
    setOptions(s, [&](FTPSessionClass::Options& o) { o.FTPS = withTls; });
    s.SetCAFile(ca.caFile);
    ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("fw image.bin");
    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.RestartGetSingleFile(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("REST " + QString::number(part.size())))
        << qPrintable(host.lines.join('\n'));
    EXPECT_EQ(FTPSessionTestPeer::RestartByteCount(s), part.size());
    EXPECT_TRUE(fileBytes(out + "/fw image.bin") == served);
    EXPECT_FALSE(QFile::exists(partial(out + "/fw image.bin")));

    // Nothing left to restart from: the finished file is never appended to.
    s.AddFileName("fw image.bin");
    host.lines.clear();
    EXPECT_FALSE(run(host, [&] { s.RestartGetSingleFile(); }));
    EXPECT_EQ(host.errorText, "Error: There is no partial download of \"fw image.bin\" to go on from "
                              "(\"fw image.bin.zn7part\"); \"fw image.bin\" was left as it is.");
    EXPECT_FALSE(host.anyLineContains("REST"));
    EXPECT_TRUE(fileBytes(out + "/fw image.bin") == served);
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    static const char* const names[] = {"pyftpdlib", "pyftpdlibTls", "vsftpd", "vsftpdTls"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Peers, CutAndRestart,
                         ::testing::Values(Kind::Py, Kind::PyTls, Kind::Vs, Kind::VsTls), kindName);

// A partial file longer than the file on the server, though begun from a
// file the server described with the same size and time, is never made
// longer still and reported as the download: the server's size is asked
// before the restart point is sent. Some servers (vsftpd) take any restart
// point and send nothing.
TEST(RestartBeyondTheEnd, IsRefusedAndThePartialFileKept)
{
    for (const Kind kind : {Kind::Py, Kind::Vs}) {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
        makeFile(root + "/f.bin", randomBytes(3000));
        ASSERT_TRUE(setModified(root + "/f.bin", "20230506070809"));
        const QByteArray longer = randomBytes(3500);
        leaveOwnPartial(out + "/f.bin", longer, {3000, "20230506070809"});
        std::unique_ptr<Peer> srv;
        if (kind == Kind::Py)
            srv = std::make_unique<PyFtpd>(root, tmp.path());
        else
            srv = std::make_unique<Vsftpd>(root, tmp.path());
        ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
        RecordingHost host;
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv->port, 10));
        s.SetLocalDirectoryPathName(out);
        s.AddFileName("f.bin");
        EXPECT_FALSE(run(host, [&] { s.RestartGetSingleFile(); }));
        EXPECT_EQ(host.errorText, "Error: The partial file of f.bin holds 3500 bytes, more than the "
                                  "3000 bytes of the file on the server.");
        EXPECT_TRUE(host.lines.contains("SIZE /f.bin"));
        EXPECT_TRUE(host.lines.filter(QRegularExpression("^REST ")).isEmpty());
        EXPECT_FALSE(QFile::exists(out + "/f.bin"));
        EXPECT_EQ(fileBytes(partial(out + "/f.bin")), longer);
    }
}

// The console driver: a get that the server cuts off, then a reget from a
// real server.
TEST(DriverRestart, GetCutByTheServerThenReget)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    QByteArray served;
    for (int i = 0; i < 300000; ++i)
        served += char(i * 7 + i / 256);
    makeFile(root + "/fmcu0400.hex", served);
    ASSERT_TRUE(setModified(root + "/fmcu0400.hex", "20230506070809"));
    QDir().mkpath(out);
    const QByteArray half = served.left(150000);
    // The same file as the real server's: the same size and time.
    Scripted cut(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + send("213 300000\r\n") + mdtmSteps("20230506070809") + expect() + step("accept") + send("150 here it comes\r\n")
                     + step("data", QString::fromLatin1(half)) + step("sleep", 0.5) + step("close"),
                 tmp.path());
    ASSERT_GT(cut.port, 0) << qPrintable(cut.error);
    DriverRun r = zn7ftp({"--port", QString::number(cut.port), "--timeout", "10", "127.0.0.1", "get",
                          "fmcu0400.hex", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(QFile::exists(out + "/fmcu0400.hex"));
    EXPECT_EQ(fileBytes(partial(out + "/fmcu0400.hex")), half);

    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "reget", "fmcu0400.hex", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("REST 150000")) << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(out + "/fmcu0400.hex") == served);
    EXPECT_FALSE(QFile::exists(partial(out + "/fmcu0400.hex")));
}

// A server that does not take the restart point: the error, before any data
// moves, and the partial file as it was. (It answers neither SIZE nor MDTM,
// so there is nothing to compare and the restart is tried as it stands.)
TEST(ScriptedRestart, RefusedRestPointEndsBeforeData)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    leaveOwnPartial(out + "/f.bin", "12345");
    Scripted srv(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + send("550 SIZE not available\r\n") + mdtmSteps(QString()) + expect()
                     + send("502 REST not implemented\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 5));
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("f.bin");
    EXPECT_FALSE(run(host, [&] { s.RestartGetSingleFile(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 502 REST not implemented")) << qPrintable(host.errorText);
    EXPECT_EQ(srv.commands().mid(kLogonCommands), (QStringList{"PWD", "PASV", "TYPE I", "SIZE /f.bin", "MDTM /f.bin", "REST 5"}));
    EXPECT_EQ(fileBytes(partial(out + "/f.bin")), "12345");
    EXPECT_FALSE(QFile::exists(out + "/f.bin"));
}

// Failures of a plain download: a refused RETR, the download bound and a
// full disk each end the operation with the old file kept whole.
TEST(FailedDownload, OldFileStaysWhole)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    makeFile(root + "/big.bin", randomBytes(600 * 1024));
    makeFile(out + "/big.bin", "old");
    makeFile(out + "/missing.bin", "old too");
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 10));
    s.SetLocalDirectoryPathName(out);

    s.AddFileName("missing.bin");
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 550")) << qPrintable(host.errorText);
    EXPECT_EQ(fileBytes(out + "/missing.bin"), "old too");

    setOptions(s, [&](FTPSessionClass::Options& o) { o.MaxDownloadBytes = 100 * 1024; });
    s.AddFileName("big.bin");
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
    // What arrived before the bound was reached (nothing, when the first
    // block read already passes it) is kept, and the text says so.
    const bool kept = QFileInfo::exists(partial(out + "/big.bin"));
    EXPECT_EQ(host.errorText,
              "Error while receiving the file: the file is longer than 102400 bytes.\nThe download of /big.bin "
              "stopped there"
                  + QString(kept ? "; what arrived is kept in \"big.bin.zn7part\"" : "")
                  + ", and \"big.bin\" was left as it was.");
    EXPECT_EQ(fileBytes(out + "/big.bin"), "old");
    EXPECT_LE(QFileInfo(partial(out + "/big.bin")).size(), 100 * 1024);

    // The disk fills up (a file size limit on the driver, with the signal
    // such a limit sends as it comes by default): the write fails, the
    // driver says so and the old file stays.
    QProcess p;
    p.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(TestEnv::buildDir() + "/tools/zn7ftp/zn7ftp",
            {"--port", QString::number(srv.port), "127.0.0.1", "get", "big.bin", out});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    const QString said = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(said.contains("Error writing local file \"big.bin.zn7part\": File too large; what arrived is kept "
                              "in \"big.bin.zn7part\" (delete it to free the space, or go on with reget once "
                              "there is room), and \"big.bin\" was left as it was.\n"))
        << qPrintable(said);
    EXPECT_EQ(fileBytes(out + "/big.bin"), "old");
    EXPECT_EQ(QFileInfo(partial(out + "/big.bin")).size(), 64 * 1024);
}

// A get of big.bin (the server announcing 1 MiB with SIZE) and a getdir of
// /t (its listing announcing the same) whose file then travels as transfer
// does: zn7ftp exits 1 with said, the old file stays, and the partial file
// holds part (none when part is null).
static void expectWrongSizeEnds(const QJsonArray& transfer, const QString& said, const QByteArray& part)
{
    const struct {
        QStringList args;
        QJsonArray steps;
        QString folder;
    } cases[] = {
        {{"get", "big.bin"},
         whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect() + send("213 1048576\r\n")
             + mdtmSteps() + expect() + transfer + expect() + send("221 bye\r\n"),
         ""},
        {{"getdir", "/t"},
         expect() + send("200 type A\r\n") + expect() + step("pasv") + expect() + send("250 ok\r\n") + expect()
             + send("257 \"/t\"\r\n") + expect() + step("accept") + send("150 list\r\n")
             + step("data", "-rw-r--r-- 1 a b 1048576 Jan 01 12:00 big.bin\r\n") + step("dataclose")
             + send("226 done\r\n") + expect() + send("200 type\r\n") + expect() + step("pasv") + expect()
             + transfer,
         "/t"},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        const QString out = tmp.path() + "/out", file = out + c.folder + "/big.bin";
        ASSERT_TRUE(makeFile(file, "old"));
        Scripted srv(logonSteps() + c.steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r =
            zn7ftp(QStringList{"--port", QString::number(srv.port), "127.0.0.1"} + c.args + QStringList{out});
        EXPECT_EQ(r.exitCode, 1) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(r.err.contains(said)) << qPrintable(r.err);
        EXPECT_EQ(fileBytes(file), "old");
        if (part.isNull())
            EXPECT_FALSE(QFileInfo::exists(partial(file)));
        else
            EXPECT_EQ(fileBytes(partial(file)), part);
    }
}

// A server that closes the data connection early and still confirms the
// transfer (226): the size it announced shows the file short. What arrived
// stays in the partial file and the message says how much arrived.
TEST(ShortDownload, TheOldFileAndThePartStayAndWhatArrivedIsSaid)
{
    const QString arrived(349525, 'x');
    expectWrongSizeEnds(step("accept") + send("150 here\r\n") + step("data", arrived) + step("dataclose")
                            + step("sleep", 0.2) + send("226 Transfer complete\r\n"),
                        "Error: Only 349525 of the 1048576 bytes of \"big.bin\" arrived; what arrived is kept "
                        "in \"big.bin.zn7part\", and \"big.bin\" was left as it was.\n",
                        arrived.toLatin1());
}

// A transfer ended early some other way: the server aborts it (426), the
// control connection closes, or the data connection is broken off by a
// reset while the server says nothing more. Each ends on its own reason
// (never a time-out), says which file it was, and keeps what arrived for a
// reget; the old file stays. A listing whose data connection is broken off
// ends on that too.
TEST(BrokenTransfer, EndsOnItsReasonAndKeepsThePart)
{
    const QString half(150000, 'h');
    const QString kept = "\nThe download of /big.bin stopped there; what arrived is kept in \"big.bin.zn7part\", and "
                         "\"big.bin\" was left as it was.\n";
    const QJsonArray sending = step("accept") + send("150 here\r\n") + step("data", half);
    const struct {
        const char* what;
        QJsonArray then;
        QString said; // before the line about the file
    } rows[] = {
        {"aborted by the server",
         step("dataclose") + send("426 Failure writing network stream.\r\n") + expect() + send("221 bye\r\n"),
         "Error: 426 Failure writing network stream."},
        {"the control connection closed", step("sleep", 0.2) + step("close"),
         "Error: The connection to the server failed: the server closed the connection."},
        // The server says nothing of it until the client has ended the
        // transfer and logs off.
        {"the data connection broken off",
         step("sleep", 0.2) + step("datareset") + expect() + send("426 Connection reset.\r\n221 bye\r\n"),
         "Error while receiving the file: the data connection broke off (it was reset) after %1 bytes."},
        // Nor ever: the log-off's answer is not taken for that reply, and
        // nothing waits for the time-out after the error is known.
        {"the data connection broken off, the transfer never answered",
         step("sleep", 0.2) + step("datareset") + expect() + send("221 bye\r\n"),
         "Error while receiving the file: the data connection broke off (it was reset) after %1 bytes."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmp;
        const QString out = tmp.path() + "/out";
        ASSERT_TRUE(makeFile(out + "/big.bin", "old"));
        Scripted srv(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n")
                         + expect() + send("213 1048576\r\n") + mdtmSteps() + expect() + sending + row.then,
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r =
            zn7ftp({"--port", QString::number(srv.port), "--timeout", "20", "127.0.0.1", "get", "big.bin", out});
        EXPECT_EQ(r.exitCode, 1);
        // What arrived before the end, however much of it that was, is the
        // part's, and the text names it.
        const QByteArray part = fileBytes(partial(out + "/big.bin"));
        EXPECT_GT(part.size(), 0);
        EXPECT_TRUE(half.toLatin1().startsWith(part));
        EXPECT_TRUE(r.err.contains(QString(row.said).replace("%1", QString::number(part.size())) + kept))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("timed out")) << qPrintable(r.err);
        EXPECT_EQ(fileBytes(out + "/big.bin"), "old");
    }

    QTemporaryDir tmp;
    Scripted srv(logonSteps() + expect() + step("pasv") + expect() + send("257 \"/\"\r\n") + expect() + step("accept")
                     + send("150 here\r\n") + step("data", "-rw-r--r-- 1 a b 5 Jan 01 12:00 f\r\n")
                     + step("sleep", 0.2) + step("datareset"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 20));
    EXPECT_FALSE(run(host, [&] { s.GetDirList(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error while receiving the directory list: the data connection broke off "
                                          "(it was reset) after "))
        << qPrintable(host.errorText);
}

// A server that goes on sending past the size it announced: the download
// stops as soon as more bytes than announced have arrived, and its partial
// file goes.
TEST(LongDownload, StopsAtTheAnnouncedSizeAndLeavesNoPart)
{
    expectWrongSizeEnds(step("accept") + send("150 here\r\n")
                            + step("dataflood", 30, QString(4096, 'y'))
                            + send("426 Transfer aborted\r\n"),
                        "Error: More than the 1048576 bytes the server announced for \"big.bin\" arrived; the "
                        "download was stopped and what arrived removed.\n",
                        QByteArray());
}

// A file under the partial name that this client did not make (the
// person's own, a finished download of that name) is never replaced,
// appended to or removed; the client's own partial file is replaced by a
// new download and resumed by a restart.
TEST(PartialFile, OnlyItsOwnIsReplacedOrResumed)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/f.bin";
    const QString notOurs = "Error: \"f.bin.zn7part\" is not a partial download of this program; it was left as "
                            "it is, and \"f.bin\" was not downloaded. Delete or rename \"f.bin.zn7part\", then "
                            "download \"f.bin\" again.";
    FTPPartialFile f;
    // The person's file, and a finished download that bears the name.
    for (const bool finished : {false, true}) {
        if (finished) {
            ASSERT_TRUE(f.Create(partial(target)));
            ASSERT_TRUE(f.Write("downloaded"));
            ASSERT_TRUE(f.Commit());
        } else {
            ASSERT_TRUE(makeFile(partial(target), "mine"));
        }
        const QByteArray kept = fileBytes(partial(target));
        EXPECT_FALSE(f.Create(target));
        EXPECT_EQ(f.Refusal(), notOurs);
        EXPECT_FALSE(f.Resume(target));
        EXPECT_EQ(f.Refusal(), notOurs);
        f.Abandon();
        EXPECT_EQ(fileBytes(partial(target)), kept);
        ASSERT_TRUE(QFile::remove(partial(target)));
    }
    // No partial file at all: the restart says so.
    EXPECT_FALSE(f.Resume(target));
    EXPECT_EQ(f.Refusal(), "Error: There is no partial download of \"f.bin\" to go on from "
                           "(\"f.bin.zn7part\"); \"f.bin\" was left as it is.");
    // The client's own: replaced by a new download, resumed by a restart.
    leaveOwnPartial(target, "old part");
    ASSERT_TRUE(f.Create(target));
    EXPECT_EQ(f.Size(), 0);
    EXPECT_TRUE(f.Write("new"));
    f.Abandon();
    ASSERT_TRUE(f.Resume(target));
    EXPECT_TRUE(f.Write(" part"));
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(fileBytes(target), "new part");
}

// Through zn7ftp against a real server: a folder holding a file and one
// named like its partial file comes down whole; a get never destroys the
// person's file under the partial name; a reget with the whole file and no
// partial file says what is missing.
TEST(DriverPartial, NothingTheClientDidNotMakeIsLost)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    ASSERT_TRUE(makeFile(root + "/d/a.bin", randomBytes(3000)));
    ASSERT_TRUE(makeFile(root + "/d/a.bin.zn7part", randomBytes(2000)));
    ASSERT_TRUE(makeFile(root + "/d/a.bin.zn7part.zn7part", randomBytes(1000)));
    QDir().mkpath(out);
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QStringList base{"--port", QString::number(srv.port), "127.0.0.1"};

    DriverRun r = zn7ftp(base + QStringList{"getdir", "/d", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(root + "/d", out + "/d"), "");

    const QString mine = tmp.path() + "/mine";
    ASSERT_TRUE(makeFile(mine + "/a.bin.zn7part", "the person's own"));
    r = zn7ftp(base + QStringList{"get", "/d/a.bin", mine});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error: \"a.bin.zn7part\" is not a partial download of this program; it was left "
                               "as it is, and \"a.bin\" was not downloaded. Delete or rename \"a.bin.zn7part\", "
                               "then download \"a.bin\" again.\n"))
        << qPrintable(r.err);
    EXPECT_EQ(fileBytes(mine + "/a.bin.zn7part"), "the person's own");
    EXPECT_FALSE(QFileInfo::exists(mine + "/a.bin"));

    const QString whole = tmp.path() + "/whole";
    ASSERT_TRUE(makeFile(whole + "/a.bin", fileBytes(root + "/d/a.bin")));
    r = zn7ftp(base + QStringList{"reget", "/d/a.bin", whole});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error: There is no partial download of \"a.bin\" to go on from "
                               "(\"a.bin.zn7part\"); \"a.bin\" was left as it is."))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Error writing")) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(whole + "/a.bin"), fileBytes(root + "/d/a.bin"));
}

// A finished download is on disk before it takes its final name: the
// partial file is synced, then renamed.
TEST(DriverPartial, TheFileIsSyncedBeforeItIsRenamedIntoPlace)
{
    if (!QFileInfo::exists("/usr/bin/strace"))
        GTEST_SKIP() << "strace is needed to watch the order of the calls";
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    ASSERT_TRUE(makeFile(root + "/f.bin", randomBytes(5000)));
    QDir().mkpath(out);
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    QProcess p;
    p.start("/usr/bin/strace", {"-f", "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2", "-o",
                                tmp.path() + "/trace", TestEnv::buildDir() + "/tools/zn7ftp/zn7ftp", "--port",
                                QString::number(srv.port), "127.0.0.1", "get", "f.bin", out});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(fileBytes(out + "/f.bin"), fileBytes(root + "/f.bin"));
    // The partial file's descriptor, from its opening to its rename.
    const QStringList calls = QString::fromUtf8(fileBytes(tmp.path() + "/trace")).split('\n');
    // Made nameless and then linked under its name, or made under it.
    const qsizetype opened =
        calls.indexOf(QRegularExpression(".*openat\\((.*f\\.bin\\.zn7part.*O_CREAT|.*O_TMPFILE).*"));
    const qsizetype renamed = calls.indexOf(QRegularExpression(".*rename.*f\\.bin\\.zn7part.*"));
    ASSERT_GE(opened, 0) << qPrintable(calls.join('\n'));
    ASSERT_GT(renamed, opened) << qPrintable(calls.join('\n'));
    const QString fd = calls.at(opened).section("= ", -1).trimmed();
    EXPECT_GE(calls.mid(opened, renamed - opened)
                  .indexOf(QRegularExpression(".*f(data)?sync\\(" + fd + "\\) += 0.*")),
              0)
        << qPrintable(calls.join('\n'));
}

// The partial file is a plain file beside its target and nothing else: a
// link put under its name is neither followed nor replaced (it is not the
// client's), and a restart refuses it.
TEST(PartialFile, LinksAreNeverFollowed)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/f.bin", outside = tmp.path() + "/outside";
    makeFile(outside, "keep");
    ASSERT_TRUE(QFile::link(outside, partial(target)));
    FTPPartialFile f;
    EXPECT_FALSE(f.Resume(target));
    EXPECT_FALSE(f.Create(target));
    EXPECT_EQ(f.Refusal(), "Error: \"f.bin.zn7part\" is a link, not a partial download of this program; it was "
                           "left as it is, and \"f.bin\" was not downloaded. Delete or rename \"f.bin.zn7part\", "
                           "then download \"f.bin\" again.");
    EXPECT_TRUE(QFileInfo(partial(target)).isSymLink());
    EXPECT_EQ(fileBytes(outside), "keep");
    ASSERT_TRUE(QFile::remove(partial(target)));
    ASSERT_TRUE(f.Create(target));
    EXPECT_TRUE(f.Write("new"));
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(fileBytes(target), "new");
    EXPECT_EQ(fileBytes(outside), "keep");
    EXPECT_FALSE(QFileInfo::exists(partial(target)));

    // An empty partial file goes when the transfer is abandoned; one that
    // holds bytes stays for a restart.
    ASSERT_TRUE(f.Create(target));
    f.Abandon();
    EXPECT_FALSE(QFileInfo::exists(partial(target)));
    ASSERT_TRUE(f.Create(target));
    EXPECT_TRUE(f.Write("part"));
    f.Abandon();
    EXPECT_EQ(fileBytes(partial(target)), "part");
    ASSERT_TRUE(f.Resume(target));
    EXPECT_EQ(f.Size(), 4);
    EXPECT_TRUE(f.Write(" two"));
    EXPECT_TRUE(f.Commit());
    EXPECT_EQ(fileBytes(target), "part two");
}

namespace {
class ServerFileBetweenRuns : public ::testing::TestWithParam<Kind> {};
} // namespace

// A get cut part way, then the server's file replaced before the reget: by
// another of the same size (only its time differs) or by a longer one with
// the same time. The reget asks size and time again, finds them changed,
// says so, and starts again from the first byte: the file put in place is
// the new one, never the old start joined to the new end.
TEST_P(ServerFileBetweenRuns, AResumeStartsOverWhenTheServersFileIsNotTheSame)
{
    const int size = 2 * 1024 * 1024;
    const struct {
        const char* what;
        int newSize;
        QString newTime;
        QString said;
    } rows[] = {
        {"another file of the same size", size, "20230507070809",
         "its modification time was 2023-05-06 07:08:09 UTC then and is 2023-05-07 07:08:09 UTC now"},
        {"a longer file with the same time", size + 1000, "20230506070809",
         QStringLiteral("its size was %1 bytes then and is %2 bytes now").arg(size).arg(size + 1000)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
        ASSERT_TRUE(makeFile(root + "/f.bin", randomBytes(size)));
        ASSERT_TRUE(setModified(root + "/f.bin", "20230506070809"));
        QDir().mkpath(out);
        std::unique_ptr<Peer> srv;
        if (GetParam() == Kind::Py)
            srv = std::make_unique<PyFtpd>(root, tmp.path());
        else
            srv = std::make_unique<Vsftpd>(root, tmp.path());
        ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
        RecordingHost host;
        {
            FTPSessionClass s;
            ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
            s.SetStatus(std::make_unique<Cutter>(&s, 512 * 1024));
            s.SetLocalDirectoryPathName(out);
            s.AddFileName("f.bin");
            EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
        }
        ASSERT_GE(QFileInfo(partial(out + "/f.bin")).size(), 512 * 1024);

        const QByteArray replaced = randomBytes(row.newSize);
        ASSERT_TRUE(makeFile(root + "/f.bin", replaced));
        ASSERT_TRUE(setModified(root + "/f.bin", row.newTime));
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
        s.SetLocalDirectoryPathName(out);
        s.AddFileName("f.bin");
        host.lines.clear();
        EXPECT_TRUE(run(host, [&] { s.RestartGetSingleFile(); })) << qPrintable(host.errorText);
        EXPECT_TRUE(host.lines.contains("The file on the server may not be the one \"f.bin.zn7part\" was begun from ("
                                        + row.said + "), so the download starts again from the first byte."))
            << qPrintable(host.lines.join('\n'));
        EXPECT_TRUE(host.lines.filter(QRegularExpression("^REST ")).isEmpty()) << qPrintable(host.lines.join('\n'));
        EXPECT_TRUE(fileBytes(out + "/f.bin") == replaced);
        EXPECT_FALSE(QFile::exists(partial(out + "/f.bin")));
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, ServerFileBetweenRuns, ::testing::Values(Kind::Py, Kind::Vs), kindName);

// A server that answers neither SIZE nor MDTM leaves a reget nothing to
// compare: it goes on from the partial file as it stands, whatever the
// server now holds, and the help says so.
TEST(DriverRestart, WithoutSizeAndTimeARegetCannotTellAndTheHelpSaysSo)
{
    const DriverRun help = zn7ftp({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.simplified().contains(
        "reget goes on from the NAME.zn7part an earlier get left, only while the server gives the same size (SIZE) "
        "and modification time (MDTM) for the file as when that get began; otherwise it says so and starts again "
        "from the first byte. A server that answers neither SIZE nor MDTM leaves nothing to compare: reget then "
        "cannot tell whether the file was replaced on the server between the two runs, and may join the start of "
        "one version to the end of another. A server that answers SIZE but not MDTM leaves only the size to "
        "compare: a file replaced on the server by another of the same size cannot be told. Nor can a NAME.zn7part "
        "that another program rewrote in place without changing its size: reget goes on from it as it stands."))
        << qPrintable(help.out);

    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    QDir().mkpath(out);
    const QJsonArray upToTheData = logonSteps() + whereSteps() + expect() + step("pasv") + expect()
                                   + send("200 type\r\n") + expect() + send("502 SIZE not understood\r\n")
                                   + mdtmSteps(QString());
    Scripted cut(upToTheData + expect() + step("accept") + send("150 the old file\r\n") + step("data", "OLD START")
                     + step("sleep", 0.5) + step("close"),
                 tmp.path());
    ASSERT_GT(cut.port, 0) << qPrintable(cut.error);
    DriverRun r = zn7ftp({"--port", QString::number(cut.port), "--timeout", "10", "127.0.0.1", "get", "f.bin", out});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(fileBytes(partial(out + "/f.bin")), "OLD START");

    Scripted other(upToTheData + expect() + send("350 restarting\r\n") + expect() + step("accept")
                       + send("150 the new file from byte 9\r\n") + step("data", " NEW END") + step("dataclose")
                       + send("226 done\r\n") + expect() + send("221 bye\r\n"),
                   tmp.path());
    ASSERT_GT(other.port, 0) << qPrintable(other.error);
    r = zn7ftp({"--port", QString::number(other.port), "127.0.0.1", "reget", "f.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("REST 9\n")) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(out + "/f.bin"), "OLD START NEW END");
}

// A getdir records of each file only the size its listing gave: a reget
// of a part it left cannot compare the modification time the server now
// gives, and says that this is what it lacks (not that the server's file
// changed), then starts again from the first byte.
TEST(DriverRestart, ARegetOfAPartAGetdirLeftSaysWhatItCannotCompare)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    const QByteArray served = randomBytes(300000);
    ASSERT_TRUE(makeFile(root + "/t/f.bin", served));
    QDir().mkpath(out);
    Scripted cut(logonSteps() + expect() + send("200 type A\r\n") + expect() + step("pasv") + expect()
                     + send("250 ok\r\n") + expect() + send("257 \"/t\"\r\n") + expect() + step("accept")
                     + send("150 list\r\n") + step("data", "-rw-r--r-- 1 a b 300000 Jan 01 12:00 f.bin\r\n")
                     + step("dataclose") + send("226 done\r\n") + expect() + send("200 type\r\n") + expect()
                     + step("pasv") + expect() + step("accept") + send("150 here\r\n")
                     + step("data", QString::fromLatin1(served.left(100000))) + step("dataclose")
                     + step("sleep", 0.2) + send("226 done\r\n"),
                 tmp.path());
    ASSERT_GT(cut.port, 0) << qPrintable(cut.error);
    DriverRun r = zn7ftp({"--port", QString::number(cut.port), "127.0.0.1", "getdir", "/t", out});
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_TRUE(fileBytes(partial(out + "/t/f.bin")) == served.left(100000)) << qPrintable(r.err);

    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "reget", "/t/f.bin", out + "/t"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("What \"f.bin.zn7part\" records of the file it was begun from has no modification "
                               "time (a getdir records only the size its listing gave), so it cannot be told whether "
                               "the file on the server is still that one; the download starts again from the first "
                               "byte.\n"))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("The file on the server may not be")) << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(out + "/t/f.bin") == served);
}

// A partial file that the earlier version of this client left (its mark
// names no file and keeps nothing of the server's) is still this client's:
// a reget recognises it but cannot tell which file it began, so it starts
// again from the first byte, saying why; a get replaces it.
TEST(EarlierVersion, APartItLeftIsRecognisedAndNeverGoneOnFromBlindly)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    const QByteArray served = randomBytes(300000);
    ASSERT_TRUE(makeFile(root + "/f.bin", served));
    ASSERT_TRUE(setModified(root + "/f.bin", "20230506070809"));
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QStringList base{"--port", QString::number(srv.port), "127.0.0.1"};
    const auto leaveEarlierPart = [&] {
        ASSERT_TRUE(makeFile(partial(out + "/f.bin"), served.left(100000)));
        ASSERT_EQ(::setxattr(QFile::encodeName(partial(out + "/f.bin")).constData(), "user.zn7ftp.partial", "1", 1,
                             0),
                  0);
    };

    leaveEarlierPart();
    DriverRun r = zn7ftp(base + QStringList{"reget", "f.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("What \"f.bin.zn7part\" records of the file it was begun from has neither its size "
                               "nor its modification time, so it cannot be told whether the file on the server is "
                               "still that one; the download starts again from the first byte.\n"))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains(QRegularExpression("^REST ", QRegularExpression::MultilineOption)))
        << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(out + "/f.bin") == served);

    ASSERT_TRUE(QFile::remove(out + "/f.bin"));
    leaveEarlierPart();
    r = zn7ftp(base + QStringList{"get", "f.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(out + "/f.bin") == served);
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"f.bin"});
}
