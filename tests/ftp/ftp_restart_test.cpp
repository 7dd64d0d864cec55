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
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/socket.h>

using namespace FtpTestKit;

namespace {
QString partial(const QString& path) { return FTPPartialFile::PartialPath(path); }

// Cuts the control connection under a running download once `at` bytes of
// the file have arrived, as a network failure would.
class Cutter : public FTPStatusClass {
public:
    Cutter(FTPSessionClass* s, qint64 at) : FTPStatusClass(s), at(at) {}
    void Progress_FTP(qint64 count) override
    {
        if (at > 0 && count >= at && Session->CommandSocket) {
            at = 0;
            ::shutdown(int(Session->CommandSocket->socketDescriptor()), SHUT_RDWR);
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
        s.FTPS = withTls;
        s.SetCAFile(ca.caFile);
        ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
        s.FTPStatusInstance = std::make_unique<Cutter>(&s, 1024 * 1024);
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
    s.FTPS = withTls;
    s.SetCAFile(ca.caFile);
    ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("fw image.bin");
    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.RestartGetSingleFile(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("REST " + QString::number(part.size())))
        << qPrintable(host.lines.join('\n'));
    EXPECT_EQ(s.RestartByteCount, part.size());
    EXPECT_TRUE(fileBytes(out + "/fw image.bin") == served);
    EXPECT_FALSE(QFile::exists(partial(out + "/fw image.bin")));

    // Nothing left to restart from: the finished file is never appended to.
    s.AddFileName("fw image.bin");
    host.lines.clear();
    EXPECT_FALSE(run(host, [&] { s.RestartGetSingleFile(); }));
    EXPECT_EQ(host.errorText, "Error writing local file: fw image.bin");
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

// A partial file longer than the file on the server (left by another
// version of it) is never made longer still and reported as the download:
// the server's size is asked before the restart point is sent. Some
// servers (vsftpd) take any restart point and send nothing.
TEST(RestartBeyondTheEnd, IsRefusedAndThePartialFileKept)
{
    for (const Kind kind : {Kind::Py, Kind::Vs}) {
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
        makeFile(root + "/f.bin", randomBytes(3000));
        const QByteArray longer = randomBytes(3500);
        makeFile(partial(out + "/f.bin"), longer);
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
        EXPECT_TRUE(host.lines.contains("SIZE f.bin"));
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
    QDir().mkpath(out);
    const QByteArray half = served.left(150000);
    Scripted cut(logonSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + send("213 300000\r\n") + expect() + step("accept") + send("150 here it comes\r\n")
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
// moves, and the partial file as it was.
TEST(ScriptedRestart, RefusedRestPointEndsBeforeData)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    makeFile(partial(out + "/f.bin"), "12345");
    Scripted srv(logonSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + send("213 12\r\n") + expect() + send("502 REST not implemented\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 5));
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("f.bin");
    EXPECT_FALSE(run(host, [&] { s.RestartGetSingleFile(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 502 REST not implemented")) << qPrintable(host.errorText);
    EXPECT_EQ(srv.commands().mid(kLogonCommands), (QStringList{"PASV", "TYPE I", "SIZE f.bin", "REST 5"}));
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

    s.MaxDownloadBytes = 100 * 1024;
    s.AddFileName("big.bin");
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
    EXPECT_EQ(host.errorText,
              "Error while receiving the file: the file is longer than 102400 bytes.");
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
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("Error writing local file: big.bin"));
    EXPECT_EQ(fileBytes(out + "/big.bin"), "old");
}

// A server that closes the data connection early and still confirms the
// transfer (226): the size it announced (SIZE before a get, the listing in
// a walk) shows the file short. The old file stays, what arrived stays in
// the partial file, the message says how much arrived, and zn7ftp exits 1.
TEST(ShortDownload, TheOldFileAndThePartStayAndWhatArrivedIsSaid)
{
    const QString arrived(349525, 'x');
    const QJsonArray cutTransfer = step("accept") + send("150 here\r\n") + step("data", arrived)
                                   + step("dataclose") + step("sleep", 0.2) + send("226 Transfer complete\r\n");
    const QString said = "Error: Only 349525 of the 1048576 bytes of \"big.bin\" arrived; what arrived is kept "
                         "in \"big.bin.zn7part\", and \"big.bin\" was left as it was.\n";
    const struct {
        QStringList args;
        QJsonArray steps;
        QString folder;
    } cases[] = {
        {{"get", "big.bin"},
         expect() + step("pasv") + expect() + send("200 type\r\n") + expect() + send("213 1048576\r\n")
             + expect() + cutTransfer + expect() + send("221 bye\r\n"),
         ""},
        {{"getdir", "/t"},
         expect() + send("200 type A\r\n") + expect() + step("pasv") + expect() + send("250 ok\r\n") + expect()
             + send("257 \"/t\"\r\n") + expect() + step("accept") + send("150 list\r\n")
             + step("data", "-rw-r--r-- 1 a b 1048576 Jan 01 12:00 big.bin\r\n") + step("dataclose")
             + send("226 done\r\n") + expect() + send("200 type\r\n") + expect() + step("pasv") + expect()
             + cutTransfer,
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
        EXPECT_EQ(fileBytes(partial(file)), arrived.toLatin1());
    }
}

// The partial file is a plain file beside its target and nothing else: a
// link put under its name is replaced, never followed, and a restart
// refuses it.
TEST(PartialFile, LinksAreNeverFollowed)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/f.bin", outside = tmp.path() + "/outside";
    makeFile(outside, "keep");
    ASSERT_TRUE(QFile::link(outside, partial(target)));
    FTPPartialFile f;
    EXPECT_FALSE(f.Resume(target));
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
