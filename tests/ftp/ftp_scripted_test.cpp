// The client against the scripted server: replies no real server sends,
// each case the way a fault would show.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
const QString kTimeout = "Error: The connection timed out. Ending session.";

class Scripts : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    RecordingHost host;
    FTPSessionClass s;
};
} // namespace

// What the scripted server is sent: every step an array of its own, as the
// server reads it, whichever compiler built the test.
TEST(ScriptSteps, EachStepIsAnArrayOfItsOwn)
{
    const QJsonArray script = send("220 hi\r\n") + expect(2) + step("pasv")
                              + step("pasv", "127,0,0,1", quint16(2121))
                              + step("flood", 1.5, QString("x"));
    EXPECT_EQ(QJsonDocument(script).toJson(QJsonDocument::Compact),
              R"([["send","220 hi\r\n"],["expect"],["expect"],["pasv"],)"
              R"(["pasv","127,0,0,1",2121],["flood",1.5,"x"]])");
}

// Greetings in the forms servers send them; the log-on must go on exactly
// once, after the closing line of the reply.
TEST_F(Scripts, GreetingFormsAreReadAsRfc959Replies)
{
    const QStringList greetings = {
        "220-Welcome\r\nfree text line\r\n230 not the end\r\n 220 indented\r\n220 ready\r\n",
        "220\r\n",                       // a bare code is a whole reply
        "22",                            // split across reads (rest below)
    };
    for (const QString& g : greetings) {
        QJsonArray steps = send(g);
        if (g == "22")
            steps = steps + step("sleep", 0.3) + send("0 hello\r\n");
        steps = steps + expect() + send("331\r\n") + expect() + send("230\r\n") + featureSteps();
        Scripted srv(steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        EXPECT_TRUE(logon(session, host, srv.port, 5)) << qPrintable(g) << qPrintable(lastLine(host));
        EXPECT_EQ(srv.commands().value(0), "USER anonymous") << qPrintable(g);
        EXPECT_EQ(srv.commands().value(1), "PASS guest@example.org");
    }
}

// A server that needs no password answers USER with 230: the user is
// logged on, on a kept connection and in a whole session alike, and no
// PASS follows (the server would refuse it as out of sequence).
TEST_F(Scripts, UserAnsweredWith230IsLoggedOn)
{
    const QJsonArray greeting =
        send("220 ready\r\n") + expect() + send("230 no password needed\r\n") + featureSteps();
    {
        Scripted srv(greeting + expect() + send("503 already logged in\r\n"), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass kept;
        EXPECT_TRUE(logon(kept, host, srv.port, 5)) << qPrintable(host.errorText);
        EXPECT_TRUE(host.lines.contains("Connected to Dorventa server."));
        EXPECT_EQ(srv.commands(), (QStringList{"USER anonymous", "FEAT", "OPTS UTF8 ON"}));
    }
    Scripted srv(greeting + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + send("250 deleted\r\n") + expect() + send("221 bye\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass whole;
    whole.SetLoginInfo("127.0.0.1", "anonymous", "guest@example.org");
    setOptions(whole, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
    whole.SetTimeoutSeconds(5);
    whole.AddFileName("old.txt");
    EXPECT_TRUE(run(host, [&] { whole.StartDeleteFile(); })) << qPrintable(host.errorText);
    EXPECT_EQ(srv.commands().value(3), "PWD");
    EXPECT_EQ(srv.commands().value(4), "PASV");
    EXPECT_TRUE(srv.commands().contains("DELE /old.txt")) << qPrintable(srv.commands().join('|'));
}

// Every reply of a log-on and a listing arrives one byte at a time, a
// multi-line one among them: each is read once, whole.
TEST_F(Scripts, RepliesSplitAtEveryByte)
{
    const QString entry = "-rw-r--r-- 1 a b 3 Jan 01 12:00 good\r\n";
    const auto bytes = [](const QString& t) { return step("sendbytes", t); };
    Scripted srv(bytes("220-Hello\r\n there\r\n220 ready\r\n") + expect() + bytes("331 pw\r\n") + expect()
                     + bytes("230 in\r\n") + expect() + bytes("211-Features:\r\n UTF8\r\n211 End\r\n")
                     + expect() + bytes("200 Always in UTF8 mode.\r\n") + expect() + step("pasv") + expect()
                     + bytes("257 \"/d\" is here\r\n") + expect() + step("accept")
                     + bytes("150-Here\r\n150 comes\r\n") + step("data", entry) + step("dataclose")
                     + bytes("226 done\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 5)) << qPrintable(host.errorText);
    EXPECT_TRUE(run(host, [&] { s.GetDirList(); })) << qPrintable(host.errorText);
    EXPECT_EQ(s.DirectoryListing(), entry);
    EXPECT_EQ(FTPSessionTestPeer::CurrentWorkingDirectory(s), "/d");
    EXPECT_EQ(srv.commands(), (QStringList{"USER anonymous", "PASS guest@example.org", "FEAT", "OPTS UTF8 ON",
                                           "PASV", "PWD", "LIST"}));
}

// The data connection goes to the host the control connection reached,
// whatever host the 227 names; a port nothing listens on (0, 1) ends the
// operation with the connection's error.
TEST_F(Scripts, PassiveReplyNamesNoOtherHost)
{
    const QString entry = "-rw-r--r-- 1 a b 3 Jan 01 12:00 good\r\n";
    {
        Scripted srv(logonSteps() + expect() + step("pasv", "10,1,2,3") + expect()
                         + send("257 \"/\"\r\n") + expect() + step("accept") + send("150 here\r\n")
                         + step("data", entry) + step("dataclose") + send("226 done\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        ASSERT_TRUE(logon(session, host, srv.port, 5));
        EXPECT_TRUE(run(host, [&] { session.GetDirList(); })) << qPrintable(host.errorText);
        EXPECT_EQ(session.DirectoryListing(), entry);
    }
    for (const int port : {0, 1}) {
        Scripted srv(logonSteps() + expect() + step("pasv", "127,0,0,1", port)
                         + expect() + send("257 \"/\"\r\n") + expect() + step("sleep", 0.5)
                         + send("425 no connection\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        ASSERT_TRUE(logon(session, host, srv.port, 5));
        EXPECT_FALSE(run(host, [&] { session.GetDirList(); }));
        EXPECT_EQ(host.errorText, "Error while receiving the directory list: Connection refused.");
    }
}

// "Ready in a minute" (120) is not the greeting yet: the log-on waits for
// the 220 that follows, but no longer than its time-out.
TEST_F(Scripts, AServiceReadyLaterGreetingWaitsForTheTwoTwenty)
{
    {
        Scripted srv(send("120 Service ready in 1 minutes.\r\n") + step("sleep", 0.5) + send("220 ready now\r\n")
                         + expect() + send("331 pw\r\n") + expect() + send("230 in\r\n") + featureSteps(),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        EXPECT_TRUE(logon(s, host, srv.port, 5)) << qPrintable(host.errorText);
        EXPECT_EQ(srv.commands().value(0), "USER anonymous");
    }
    Scripted srv(send("120 Service ready in 5 minutes.\r\n") + step("sleep", 4.0), tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass session;
    EXPECT_FALSE(logon(session, host, srv.port, 1));
    EXPECT_EQ(host.errorText, kTimeout);
    EXPECT_TRUE(srv.commands().isEmpty());
}

TEST_F(Scripts, LfOnlyLinesAndSilenceEndByTheTimeOut)
{
    for (const QJsonArray& steps : {send("220 ready\n331 x\n"), step("sleep", 5.0)}) {
        Scripted srv(steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        EXPECT_FALSE(logon(session, host, srv.port, 1));
        EXPECT_EQ(host.errorText, kTimeout);
        EXPECT_TRUE(srv.commands().isEmpty());
    }
}

// A reply that comes after its operation timed out must not end the next
// operation: here the late "250" of the first CWD would otherwise be taken
// as the success of the second, whose directory does not exist.
TEST_F(Scripts, LateReplyNeverEndsTheNextOperation)
{
    Scripted srv(logonSteps() + expect() + step("sleep", 3.0) + send("250 first ok\r\n") + expect()
                     + send("550 second missing\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 1));
    s.SetServerDirectoryPathName("/first");
    EXPECT_FALSE(run(host, [&] { s.ChangeDir(); }));
    EXPECT_EQ(host.errorText, kTimeout);
    s.SetTimeoutSeconds(10);
    s.SetServerDirectoryPathName("/second");
    EXPECT_FALSE(run(host, [&] { s.ChangeDir(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 550 second missing")) << qPrintable(host.errorText);
}

TEST_F(Scripts, OverlongLineAndEndlessReplyAreBounded)
{
    QString endless = "220-start\r\n";
    for (int i = 0; i < 1100; ++i)
        endless += "more text\r\n";
    const struct {
        QString reply, message;
    } cases[] = {
        {QString(9000, 'a'), "Error: The server sent a reply line longer than 8192 bytes."},
        {QString(9000, 'a') + "\r\n", "Error: The server sent a reply line longer than 8192 bytes."},
        {endless, "Error: The server sent a reply of more than 1000 lines."},
    };
    for (const auto& c : cases) {
        Scripted srv(send(c.reply) + step("sleep", 3.0), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        EXPECT_FALSE(logon(session, host, srv.port, 10));
        EXPECT_EQ(host.errorText, c.message);
        // The stream cannot be followed any more: the connection is gone.
        EXPECT_FALSE(run(host, [&] { session.GetWorkingDir(); }));
        EXPECT_EQ(host.errorText, "Connection Lost.");
    }
}

TEST_F(Scripts, ConnectionLossEndsTheOperationAndTheNextFindsItLost)
{
    Scripted srv(logonSteps() + expect() + step("close"), tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 10));
    s.SetServerDirectoryPathName("/x");
    EXPECT_FALSE(run(host, [&] { s.ChangeDir(); }));
    EXPECT_EQ(host.errorText, "Error: The connection to the server failed: the server closed the connection.");
    EXPECT_FALSE(run(host, [&] { s.GetWorkingDir(); }));
    EXPECT_EQ(host.errorText, "Connection Lost.");
}

TEST_F(Scripts, PasswordNeverReachesTheLog)
{
    Scripted srv(send("220 hi\r\n") + expect() + send("331 pw\r\n") + expect()
                     + send("530 Login incorrect for s3cretPW\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    s.SetLoginInfo("127.0.0.1", "anonymous", "s3cretPW");
    setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
    EXPECT_FALSE(run(host, [&] { s.Logon(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 530 Login incorrect for ****"));
    EXPECT_FALSE(host.anyLineContains("s3cretPW"));
    EXPECT_TRUE(host.lines.contains("PASS"));
    EXPECT_EQ(srv.commands().value(1), "PASS s3cretPW"); // the server does get it
}

// A password that is part of other texts masks none of them: only its own
// command hides it. A command that merely holds the letters "pass" is shown.
TEST_F(Scripts, AShortPasswordMasksOnlyItself)
{
    Scripted srv(logonSteps() + whereSteps() + expect() + send("550 file.bin: no such file\r\n") + whereSteps()
                     + expect() + send("550 passport.bin: no such file\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    s.SetLoginInfo("127.0.0.1", "anonymous", "e");
    setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
    ASSERT_TRUE(run(host, [&] { s.Logon(); })) << qPrintable(host.errorText);
    for (const QString& dir : {QString("file.bin"), QString("passport.bin")}) {
        s.SetServerDirectoryPathName(dir);
        EXPECT_FALSE(run(host, [&] { s.ChangeDir(); }));
        EXPECT_TRUE(host.errorText.startsWith("Error: 550 " + dir + ": no such file")) << qPrintable(host.errorText);
        EXPECT_TRUE(host.lines.contains("CWD /" + dir)) << qPrintable(host.lines.join('\n'));
        EXPECT_TRUE(host.lines.contains("Change directory to: /" + dir)) << qPrintable(host.lines.join('\n'));
    }
    EXPECT_FALSE(host.anyLineContains("*")) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(host.lines.contains("PASS"));
    EXPECT_FALSE(host.anyLineContains("PASS e"));
}

// A reply without a valid code ends the operation and stands for its final
// reply: the log-off after it gets its own reply, at once, and no second
// error follows. It is named as a reply the client could not read, never
// shown as if it were the server's words on an error.
TEST_F(Scripts, AReplyWithoutACodeEndsTheOperationAndTheLogOffStillWorks)
{
    for (const QString& reply : {QString("garbage without a code"), QString("2570 \"/\""), QString("25 short")}) {
        Scripted srv(logonSteps() + expect() + send(reply + "\r\n") + expect() + send("221 bye\r\n")
                         + step("sleep", 1.0),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "--timeout", "20", "127.0.0.1", "pwd"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error: The server sent a reply the client could not read: " + reply + "\n"))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("timed out")) << qPrintable(r.err);
        EXPECT_EQ(r.err.count("Error"), 1) << qPrintable(r.err);
        EXPECT_EQ(srv.commands().mid(kLogonCommands), (QStringList{"PWD", "QUIT"}));
    }
}

// A PWD answer that names no full path (unquoted, relative, a drive
// letter) is said in words to be unreadable, wherever a full path is built
// from it: the whole-session file list and the tree walks alike. Nothing
// further is sent.
TEST_F(Scripts, AWorkingDirectoryThatIsNoFullPathIsSaidInWords)
{
    const QString answers[] = {"257 /home/u is the current directory", "257 \"home/u\" is current",
                               "257 \"C:/home/u\" is current", "257 \"C:\\home\\u\""};
    const QStringList commands[] = {{"rm", "note.txt"}, {"rmtree", "sub"}, {"getdir", "sub", tmp.path()}};
    for (const QString& answer : answers) {
        for (const QStringList& command : commands) {
            SCOPED_TRACE((answer + " / " + command.join(' ')).toStdString());
            Scripted srv(logonSteps() + expect() + send(answer + "\r\n"), tmp.path());
            ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
            const DriverRun r = zn7ftp(QStringList{"--port", QString::number(srv.port), "127.0.0.1"} + command);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.err.contains("Error: The server's working directory could not be read from its answer "
                                       "to PWD ("
                                       + answer + "): a full path in double quotes was expected.\n"))
                << qPrintable(r.err);
            EXPECT_FALSE(r.err.contains("Error: 257")) << qPrintable(r.err);
            ASSERT_TRUE(srv.finished()); // all the driver sent is in the log
            EXPECT_EQ(srv.commands().mid(kLogonCommands), QStringList{"PWD"});
        }
    }
}

// A refused log-on without a password says that none was given; with one,
// the server's words stand alone.
TEST_F(Scripts, ALogOnRefusedWithoutAPasswordSaysNoneWasGiven)
{
    for (const QString& password : {QString(), QString("wrong")}) {
        Scripted srv(send("220 hi\r\n") + expect() + send("331 pw\r\n") + expect()
                         + send("530 Authentication failed.\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--user", "op", "--port", QString::number(srv.port), "127.0.0.1", "pwd"},
                                   password);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error: 530 Authentication failed.")) << qPrintable(r.err);
        EXPECT_EQ(r.err.contains("The server refused the log-on, and no password was given.\n"),
                  password.isEmpty())
            << qPrintable(r.err);
    }
}

// A name that cannot be found is said so, without the IPv4-only sentence;
// that sentence goes only with a name whose addresses are all IPv6 (shown
// with a hosts file of the test's own, in a mount namespace).
TEST(Driver, TheIpv4OnlySentenceOnlyForANameWithOnlyIpv6Addresses)
{
    const QString ipv4Only = "This client speaks IPv4 only";
    DriverRun r = zn7ftp({"--port", "21", "--timeout", "20", "no-such-host.invalid", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error: The connection to the server failed: ")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains(ipv4Only)) << qPrintable(r.err);

    QTemporaryDir tmp;
    QFile hosts(tmp.path() + "/hosts");
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    hosts.write("127.0.0.1 localhost\n::1 v6only.test\n");
    hosts.close();
    QProcess p;
    p.start("unshare", {"-m", "sh", "-c", "mount --bind \"$1\" /etc/hosts || exit 99; shift; exec \"$@\"", "sh",
                        hosts.fileName(), TestEnv::buildDir() + "/tools/zn7ftp/zn7ftp", "--port", "21",
                        "--timeout", "20", "v6only.test", "pwd"});
    ASSERT_TRUE(p.waitForFinished(60000));
    if (p.exitCode() == 99 || p.error() == QProcess::FailedToStart)
        GTEST_SKIP() << "no mount namespace for a hosts file of our own";
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << qPrintable(err);
    EXPECT_TRUE(err.contains("Error: The connection to the server failed: ")) << qPrintable(err);
    EXPECT_TRUE(err.contains(ipv4Only)) << qPrintable(err);
}

// The client speaks IPv4 only (PASV and PORT): an IPv6 address is refused
// with that reason, before any connection.
TEST(Driver, AnIpv6AddressIsRefusedWithTheReason)
{
    const DriverRun r = zn7ftp({"--port", "1", "--timeout", "5", "::1", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error: ::1 is an IPv6 address. This client speaks IPv4 only (PASV and PORT): a "
                               "server reachable only over IPv6 cannot be used.\n"))
        << qPrintable(r.err);
}

TEST_F(Scripts, LineBreakOrNulInACommandIsRefusedUnsent)
{
    for (const QString& dir : {QString("a\r\nDELE x"), QString("a\nb"), QString("a") + QChar(0)}) {
        Scripted srv(logonSteps() + expect() + send("250 ok\r\n"), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        ASSERT_TRUE(logon(session, host, srv.port, 2));
        session.SetServerDirectoryPathName(dir);
        EXPECT_FALSE(run(host, [&] { session.ChangeDir(); }));
        EXPECT_EQ(host.errorText,
                  "Error: A command holding a line break or NUL character was not sent.");
        session.SetServerDirectoryPathName("/ok");
        EXPECT_TRUE(run(host, [&] { session.ChangeDir(); })) << qPrintable(host.errorText);
        EXPECT_EQ(srv.commands().mid(kLogonCommands), QStringList{"CWD /ok"});
    }
}

// A name that would leave the local folder is refused before RETR; nothing
// is written anywhere.
TEST_F(Scripts, HostileDownloadNamesNeverLeaveTheFolder)
{
    QDir(tmp.path()).mkpath("dl");
    const QString folder = tmp.path() + "/dl/";
    for (const QString& name : {QString("../evil"), QString("sub/evil"), QString(".."),
                                QString("ev\nil"), QString("")}) {
        Scripted srv(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n")
                         + expect() + send("550 no\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        ASSERT_TRUE(logon(session, host, srv.port, 2));
        session.SetLocalDirectoryPathName(folder);
        session.AddFileName(name);
        EXPECT_FALSE(run(host, [&] { session.GetSingleFile(); }));
        EXPECT_EQ(host.errorText, name.contains('\n')
                                      ? QString("Error: A command holding a line break or NUL character was not sent.")
                                      : "Error writing local file: " + name);
        for (const QString& c : srv.commands())
            EXPECT_FALSE(c.startsWith("RETR")) << qPrintable(c);
    }
    EXPECT_EQ(QDir(tmp.path()).entryList({"*evil*"}), QStringList());
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The listing ends when the final reply has come and the data connection
// has closed, in either order; a listing whose data arrives only after the
// 226 is still complete.
TEST_F(Scripts, TransferEndsAtFinalReplyAndDataClose)
{
    const QString line = "-rw-r--r-- 1 a b 3 Jan 01 12:00 good\r\n";
    const QJsonArray front = logonSteps() + expect() + step("pasv") + expect() + send("257 \"/\"\r\n")
                             + expect() + step("accept") + send("150 here\r\n");
    const QJsonArray orders[] = {
        front + step("data", line) + step("dataclose") + step("sleep", 0.3) + send("226 done\r\n"),
        front + send("226 done\r\n") + step("sleep", 0.5) + step("data", line) + step("dataclose"),
    };
    for (const QJsonArray& steps : orders) {
        Scripted srv(steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass session;
        ASSERT_TRUE(logon(session, host, srv.port, 5));
        EXPECT_TRUE(run(host, [&] { session.GetDirList(); })) << qPrintable(host.errorText);
        EXPECT_EQ(session.DirectoryListing(), line);
    }
    // The data connection never closes after the 226: the time-out ends it.
    Scripted srv(front + send("226 done\r\n") + step("data", line) + step("sleep", 4.0), tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass session;
    ASSERT_TRUE(logon(session, host, srv.port, 1));
    EXPECT_FALSE(run(host, [&] { session.GetDirList(); }));
    EXPECT_EQ(host.errorText, kTimeout);
}

// A server sends its 226 once the file has left its hands, and the tail of
// the file may still be on its way (in the server's send buffer, on a slow
// link): data arriving after the 226 keeps the transfer alive, however
// long the tail takes, and the file is put in place whole at the close.
TEST_F(Scripts, TailArrivingAfterTheFinalReplyCompletesTheFile)
{
    QDir(tmp.path()).mkpath("dl");
    const QString folder = tmp.path() + "/dl/";
    const QJsonArray front = logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n")
                             + expect() + send("550 SIZE not available\r\n") + mdtmSteps(QString())
                             + expect() + step("accept") + send("150 here\r\n") + step("data", "first part ")
                             + send("226 done\r\n");
    const QJsonArray tail = step("dataflood", 5.0, "more", 0.1);
    Scripted srv(front + tail + step("dataclose"), tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 2));
    s.SetLocalDirectoryPathName(folder);
    s.AddFileName("f.bin");
    EXPECT_TRUE(run(host, [&] { s.GetSingleFile(); }, 30000)) << qPrintable(host.errorText);
    const QStringList flood = srv.commands().filter(QRegularExpression("^FLOOD "));
    ASSERT_EQ(flood.size(), 1);
    const QByteArray file = fileBytes(folder + "f.bin");
    EXPECT_TRUE(file.startsWith("first part more"));
    EXPECT_EQ(file.size(), 11 + flood.at(0).mid(6).toInt());
}

TEST_F(Scripts, EndlessListingIsBounded)
{
    const QString line = QString(1023, 'x') + "\n";
    Scripted srv(logonSteps() + expect() + step("pasv") + expect() + send("257 \"/\"\r\n") + expect()
                     + step("accept") + send("150 here\r\n")
                     + step("bulk", 20 * 1024, line) + step("dataclose")
                     + send("226 done\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 10));
    EXPECT_FALSE(run(host, [&] { s.GetDirList(); }));
    EXPECT_EQ(host.errorText,
              "Error while receiving the directory list: the list is longer than 16777216 bytes.");
}

// Active mode: the listener is up before PORT goes out (the server connects
// before it even answers PORT) and takes one connection, only from the
// control connection's peer: a connection from another address is refused.
TEST_F(Scripts, ActiveModeAcceptsOnlyTheControlPeer)
{
    const QString good = "-rw-r--r-- 1 a b 3 Jan 01 12:00 good\r\n";
    Scripted srv(logonSteps() + expect() + step("connect", "127.0.0.2")
                     + step("data", "-rw-r--r-- 1 a b 4 Jan 01 12:00 evil\r\n") + step("dataclose")
                     + step("connect", "127.0.0.1") + send("200 port ok\r\n")
                     + expect() + send("257 \"/\"\r\n") + expect() + send("150 here\r\n")
                     + step("data", good) + step("dataclose") + send("226 done\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 5));
    setOptions(s, [&](FTPSessionClass::Options& o) { o.PassiveMode = false; });
    EXPECT_TRUE(run(host, [&] { s.GetDirList(); })) << qPrintable(host.errorText);
    EXPECT_EQ(s.DirectoryListing(), good);
    EXPECT_TRUE(srv.commands().value(kLogonCommands).startsWith("PORT 127,0,0,1,"));
}
