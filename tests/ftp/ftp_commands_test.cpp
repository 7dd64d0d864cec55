// The one-command operations of a logged-on session against pyftpdlib and
// vsftpd (each with a user whose log-on folder is its own): the server's
// status and system type, the working and parent directory, a SITE and a
// free command, and the abort of a download under way. Also the abort's
// replies as scripted servers send them, and a server that will not
// protect the data connections (PROT P answered 534).
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace FtpTestKit;

namespace {
const QString kPassword = "op-Secret-7";

enum class Kind { Py, Vs };

struct Server {
    QTemporaryDir tmp;
    std::unique_ptr<Peer> peer;
    QString user, home, homeOnDisk;

    explicit Server(Kind k)
    {
        if (k == Kind::Py) {
            homeOnDisk = tmp.path() + "/root";
            QDir().mkpath(homeOnDisk);
            peer = std::make_unique<PyFtpd>(homeOnDisk, tmp.path(), QString(), QString(), QStringList(), "op",
                                            kPassword);
            user = "op";
            home = "/";
        } else {
            auto local = std::make_unique<VsftpdLocal>(tmp.path());
            homeOnDisk = home = local->home;
            peer = std::move(local);
            user = VsftpdLocal::kLocalUser;
        }
    }
    // A file of the server the session's user owns.
    void plant(const QString& rel, const QByteArray& bytes) const
    {
        ASSERT_TRUE(makeFile(homeOnDisk + "/" + rel, bytes));
        if (user == VsftpdLocal::kLocalUser)
            (void)!chown(QFile::encodeName(homeOnDisk + "/" + rel).constData(), VsftpdLocal::kLocalUid,
                         VsftpdLocal::kLocalUid);
    }
    bool logon(FTPSessionClass& s, RecordingHost& host) const
    {
        s.SetLoginInfo("127.0.0.1", user, kPassword);
        setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = peer->port; });
        s.SetTimeoutSeconds(20);
        return run(host, [&] { s.Logon(); });
    }
};

class OneCommand : public ::testing::TestWithParam<Kind> {};

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Py ? "pyftpdlib" : "vsftpd";
}
} // namespace

// Each operation's command, its accepted reply and its success text, and
// a refused one ending in the error; the session stays usable throughout.
TEST_P(OneCommand, EachEndsOnItsReplyWithItsText)
{
    Server srv(GetParam());
    ASSERT_GT(srv.peer->port, 0) << qPrintable(srv.peer->error); // a server that cannot start fails
    QDir().mkpath(srv.homeOnDisk + "/sub");
    srv.plant("sub/mode.txt", "m\n");
    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(srv.logon(s, host)) << qPrintable(host.errorText);

    for (const bool passive : {true, false}) {
        setOptions(s, [&](FTPSessionClass::Options& o) { o.PassiveMode = passive; });
        host.lines.clear();
        EXPECT_TRUE(run(host, [&] { s.GetStatus(); })) << qPrintable(host.errorText);
        EXPECT_TRUE(host.lines.contains("System information received.")) << qPrintable(host.lines.join('\n'));
        EXPECT_TRUE(host.lines.contains(passive ? "PASV" : "STAT")) << qPrintable(host.lines.join('\n'));
        EXPECT_TRUE(host.lines.filter(QRegularExpression("^211 ")).size() == 1) << qPrintable(host.lines.join('\n'));
        EXPECT_EQ(host.lines.filter(QRegularExpression("^PORT ")).size(), passive ? 0 : 1);
    }
    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.GetSystemInfo(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("215 UNIX Type: L8")) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(host.lines.contains("System information received.")) << qPrintable(host.lines.join('\n'));

    s.SetServerDirectoryPathName("sub");
    ASSERT_TRUE(run(host, [&] { s.ChangeDir(); })) << qPrintable(host.errorText);
    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.GetWorkingDir(); })) << qPrintable(host.errorText);
    const QString sub = FTPSessionClass::JoinServerPath(srv.home, "sub");
    EXPECT_TRUE(host.anyLineContains("257 \"" + sub + "\"")) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(host.lines.contains("The working directory has been transferred.")) << qPrintable(host.lines.join('\n'));
    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.ParentDir(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("CDUP"));
    EXPECT_TRUE(host.lines.contains("Directory Change Complete.")) << qPrintable(host.lines.join('\n'));
    ASSERT_TRUE(run(host, [&] { s.GetWorkingDir(); }));
    EXPECT_TRUE(host.anyLineContains("257 \"" + srv.home + "\"")) << qPrintable(host.lines.join('\n'));

    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.SITECommand("CHMOD 600 sub/mode.txt"); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("SITE CHMOD 600 sub/mode.txt"));
    EXPECT_TRUE(host.lines.contains("FTP SITE command complete")) << qPrintable(host.lines.join('\n'));
    EXPECT_EQ(QFile::permissions(srv.homeOnDisk + "/sub/mode.txt"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_FALSE(run(host, [&] { s.SITECommand("NOSUCHTHING"); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 5")) << qPrintable(host.errorText);

    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.DirectCommandOp("HELP"); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.filter(QRegularExpression("^214 ")).size() == 1) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(host.lines.contains("FTP Direct Command complete")) << qPrintable(host.lines.join('\n'));
    EXPECT_FALSE(run(host, [&] { s.DirectCommandOp("RNTO nothing-to-rename"); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 503")) << qPrintable(host.errorText);
    EXPECT_TRUE(run(host, [&] { s.GetWorkingDir(); })) << qPrintable(host.errorText);
}

// An abort while a download runs: the server ends the transfer (426) and
// confirms the abort (225 or 226), the abort ends on that confirmation,
// the old local file stays with what arrived beside it, and the session
// goes on.
TEST_P(OneCommand, AbortStopsADownloadUnderWay)
{
    Server srv(GetParam());
    ASSERT_GT(srv.peer->port, 0) << qPrintable(srv.peer->error);
    // Large enough to be under way whenever the abort comes, and sparse:
    // it takes no room on the server's side.
    QFile big(srv.homeOnDisk + "/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(4) * 1024 * 1024 * 1024 - 1));
    big.close();
    const QString out = srv.tmp.path() + "/out";
    ASSERT_TRUE(makeFile(out + "/big.bin", "old"));
    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(srv.logon(s, host)) << qPrintable(host.errorText);
    s.SetLocalDirectoryPathName(out + "/");
    s.AddFileName("big.bin");
    host.FTPDone() = false;
    host.FTPError() = false;
    s.GetSingleFile();
    const QString part = out + "/big.bin.zn7part";
    TestEnv::waitUntil([&] { return QFileInfo(part).size() > 1024 * 1024 || host.FTPDone(); }, 30000);
    ASSERT_FALSE(host.FTPDone()) << qPrintable(host.errorText);
    host.lines.clear();
    EXPECT_TRUE(run(host, [&] { s.AbortTransfer(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("Transfer Aborted")) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(host.lines.contains("ABOR")) << qPrintable(host.lines.join('\n'));
    EXPECT_EQ(host.lines.filter(QRegularExpression("^(225|226) ")).size(), 1) << qPrintable(host.lines.join('\n'));
    EXPECT_EQ(host.lines.filter(QRegularExpression("^426 ")).size(), 1) << qPrintable(host.lines.join('\n'));
    EXPECT_EQ(fileBytes(out + "/big.bin"), "old");
    EXPECT_GT(QFileInfo(part).size(), 0);
    EXPECT_TRUE(run(host, [&] { s.GetWorkingDir(); })) << qPrintable(host.errorText);
}

INSTANTIATE_TEST_SUITE_P(Peers, OneCommand, ::testing::Values(Kind::Py, Kind::Vs), kindName);

// The abort's replies in the forms servers send them: the interrupted
// transfer's 426, then 225 or 226 for the abort; a refused abort is an
// error.
TEST(Abort, RepliesAsServersSendThem)
{
    const struct {
        QString replies;
        bool ok;
    } cases[] = {
        {"426 Transfer aborted via ABOR.\r\n226 ABOR command successful.\r\n", true},
        {"426 Failure writing network stream.\r\n225 No transfer to ABOR.\r\n", true},
        {"426 Transfer aborted.\r\n500 ABOR not understood.\r\n", false},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        const QString out = tmp.path() + "/out";
        QDir().mkpath(out);
        QJsonArray steps = logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n")
                           + expect() + send("213 1000000\r\n") + mdtmSteps() + expect() + step("accept") + send("150 here\r\n")
                           + step("data", QString(1000, 'x'));
        steps = steps + expect() + send(c.replies) + expect() + send("257 \"/\"\r\n");
        Scripted srv(steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        RecordingHost host;
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv.port, 5));
        s.SetLocalDirectoryPathName(out + "/");
        s.AddFileName("f.bin");
        host.FTPDone() = false;
        s.GetSingleFile();
        TestEnv::waitUntil([&] { return QFileInfo(out + "/f.bin.zn7part").size() == 1000; }, 10000);
        EXPECT_EQ(run(host, [&] { s.AbortTransfer(); }), c.ok) << qPrintable(c.replies) << qPrintable(host.errorText);
        if (c.ok)
            EXPECT_TRUE(host.lines.contains("Transfer Aborted")) << qPrintable(c.replies);
        else
            EXPECT_TRUE(host.errorText.startsWith("Error: 500 ABOR")) << qPrintable(host.errorText);
        // The abort's own reply was its last: the next operation gets its own.
        EXPECT_TRUE(run(host, [&] { s.GetWorkingDir(); })) << qPrintable(c.replies) << qPrintable(host.errorText);
        EXPECT_FALSE(QFile::exists(out + "/f.bin"));
    }
}

// A TLS server that answers PROT P with 534: the session may go on in the
// clear, and says so plainly; asked to keep the data protected (zn7ftp
// --tls), it refuses before the user name is sent.
TEST(ProtectedData, RefusedProtectionIsSaidOrRefused)
{
    QTemporaryDir tmp;
    TestCA ca(tmp.path());
    ASSERT_TRUE(ca.ok);
    const QString root = tmp.path() + "/root";
    ASSERT_TRUE(makeFile(root + "/f.txt", "clear\n"));
    PyFtpd srv(root, tmp.path(), ca.serverCert, ca.serverKey, {}, {}, {}, {"--refuse-prot"});
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);

    RecordingHost host;
    FTPSessionClass s;
    setOptions(s, [&](FTPSessionClass::Options& o) { o.FTPS = true; });
    s.SetCAFile(ca.caFile);
    ASSERT_TRUE(logon(s, host, srv.port, 10)) << qPrintable(host.errorText);
    EXPECT_TRUE(host.lines.contains("The server will not protect the data connections (534 Request denied for "
                                    "policy reasons.): listings and files travel unencrypted."))
        << qPrintable(host.lines.join('\n'));
    EXPECT_FALSE(s.DataProtected());
    EXPECT_TRUE(run(host, [&] { s.GetDirList(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(s.DirectoryListing().contains("f.txt"));

    FTPSessionClass strict;
    setOptions(strict, [&](FTPSessionClass::Options& o) { o.FTPS = true; });
    setOptions(strict, [&](FTPSessionClass::Options& o) { o.RequireProtectedData = true; });
    strict.SetCAFile(ca.caFile);
    host.lines.clear();
    EXPECT_FALSE(logon(strict, host, srv.port, 10));
    EXPECT_EQ(host.errorText, "Error: The server will not protect the data connections (534 Request denied for "
                              "policy reasons.); nothing is sent in the clear.");
    EXPECT_FALSE(host.lines.contains("USER anonymous")) << qPrintable(host.lines.join('\n'));

    const DriverRun r = zn7ftp({"--tls", "--ca", ca.caFile, "--port", QString::number(srv.port), "127.0.0.1", "ls"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("nothing is sent in the clear.\n")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("USER")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("f.txt")) << qPrintable(r.err);
}
