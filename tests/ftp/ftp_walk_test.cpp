// The recursive download against the scripted server, for what real
// servers rarely do: a listing whose data connection closes well after its
// final reply, a server that reports another directory than the walk
// entered or climbed to, a tree deeper than the bound, hostile names.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
QString dirLine(const QString& name) { return "drwxr-xr-x 2 a b 0 Jan 01 12:00 " + name + "\r\n"; }
QString fileLine(const QString& name, int size)
{
    return QStringLiteral("-rw-r--r-- 1 a b %1 Jan 01 12:00 ").arg(size) + name + "\r\n";
}

// Entering a directory after its listing's PASV: CWD, PWD (the server
// reporting `reported`), LIST -a with `listing`.
QJsonArray enter(const QString& reported, const QString& listing)
{
    return expect() + step("pasv") + expect() + send("250 ok\r\n") + expect()
           + send("257 \"" + reported + "\" is current\r\n") + expect() + step("accept")
           + send("150 listing\r\n") + step("data", listing) + step("dataclose")
           + send("226 done\r\n");
}

class Walk : public ::testing::Test {
protected:
    bool walk(Scripted& srv, const QString& top)
    {
        EXPECT_GT(srv.port, 0) << qPrintable(srv.error);
        if (!logon(s, host, srv.port, 5))
            return false;
        s.SetServerDirectoryPathName(top);
        s.SetLocalDirectoryPathName(out);
        return run(host, [&] { s.GetDir(); });
    }
    QTemporaryDir tmp;
    QString out = tmp.path() + "/out";
    RecordingHost host;
    FTPSessionClass s;
    void SetUp() override { QDir().mkpath(out); }
};

// Records, when "TYPE I" goes out after a listing, what the walk knew of
// the directory's files at that moment.
class FilesAtType : public FTPStatusClass {
public:
    using FTPStatusClass::FTPStatusClass;
    void Response_FTP(const QString& text) override
    {
        if (text == "TYPE I" && !FTPSessionTestPeer::DirList(*Session).isEmpty())
            seen << FTPSessionTestPeer::DirList(*Session).first().Files.join(',');
        FTPStatusClass::Response_FTP(text);
    }
    QStringList seen;
};
} // namespace

// The 226 of the listing comes well before its data and the close: the walk
// goes on only once the listing has been filed.
TEST_F(Walk, ListingIsReadOnlyAfterItHasBeenFiled)
{
    Scripted srv(logonSteps() + expect() + step("pasv") + expect() + send("250 ok\r\n") + expect()
                     + send("257 \"/t\"\r\n") + expect() + step("accept") + send("150 listing\r\n")
                     + send("226 done\r\n") + step("sleep", 0.6)
                     + step("data", fileLine("f", 2) + fileLine("F", 5)) + step("dataclose")
                     + expect() + send("200 type\r\n") + expect() + step("pasv") + expect()
                     + step("accept") + send("150 file\r\n") + step("data", "upper")
                     + step("dataclose") + send("226 done\r\n") + expect() + send("200 type\r\n")
                     + expect() + step("pasv") + expect() + step("accept") + send("150 file\r\n")
                     + step("data", "lo") + step("dataclose") + send("226 done\r\n"),
                 tmp.path());
    auto* probe = new FilesAtType(&s);
    s.SetStatus(std::unique_ptr<FTPStatusClass>(probe));
    EXPECT_TRUE(walk(srv, "/t")) << qPrintable(host.errorText);
    EXPECT_EQ(probe->seen.value(0), "f,F");
    // Both names, though they differ only in letter case.
    EXPECT_EQ(srv.commands().filter("RETR"), (QStringList{"RETR /t/F", "RETR /t/f"}));
    EXPECT_EQ(fileBytes(out + "/t/F"), "upper");
    EXPECT_EQ(fileBytes(out + "/t/f"), "lo");
}

// The walk works only where it meant to be: a PWD that names another
// directory after a CWD into a subdirectory, or after the CDUP back to the
// parent, stops it there, before any further command.
TEST_F(Walk, ServerElsewhereStopsTheWalk)
{
    const QJsonArray top = logonSteps() + expect() + step("pasv") + expect() + send("250 ok\r\n")
                           + expect() + send("257 \"/t\"\r\n") + expect() + step("accept")
                           + send("150 listing\r\n") + step("data", dirLine("d"))
                           + step("dataclose") + send("226 done\r\n");
    const struct {
        QJsonArray steps;
        QString error, lastCommand;
    } cases[] = {
        {top + enter("/t/e", ""),
         "Error: The server reports the directory /t/e where /t/d was expected.", "PWD"},
        {top + enter("/t/d", "") + expect() + send("250 up\r\n") + expect() + send("257 \"/\"\r\n"),
         "Error: The server reports the directory / where /t was expected.", "PWD"},
    };
    for (const auto& c : cases) {
        Scripted srv(c.steps, tmp.path());
        {
            FTPSessionClass session;
            ASSERT_GT(srv.port, 0);
            ASSERT_TRUE(logon(session, host, srv.port, 5));
            session.SetServerDirectoryPathName("/t");
            session.SetLocalDirectoryPathName(out);
            EXPECT_FALSE(run(host, [&] { session.GetDir(); }));
            EXPECT_EQ(host.errorText, c.error);
        }
        // The session gone (it stays logged on after a failed walk): once
        // the server has ended, all the session sent is in the log.
        EXPECT_TRUE(TestEnv::waitUntil([&] { return srv.finished(0); }, 30000));
        EXPECT_EQ(srv.commands().last(), c.lastCommand) << qPrintable(srv.commands().join(' '));
    }
}

// A file the server refuses deep in the tree stops the walk, and the text
// says which file it was, not only the server's words (which often name
// none); its empty partial file goes.
TEST_F(Walk, AFileTheServerRefusesIsNamed)
{
    Scripted srv(logonSteps() + enter("/t", dirLine("d")) + enter("/t/d", fileLine("f", 3)) + expect()
                     + send("200 type\r\n") + expect() + step("pasv") + expect()
                     + send("550 Failed to open file.\r\n"),
                 tmp.path());
    EXPECT_FALSE(walk(srv, "/t"));
    EXPECT_EQ(host.errorText,
              "Error: 550 Failed to open file.\nThe download of /t/d/f stopped there, and \"f\" was left as it was.");
    EXPECT_EQ(QDir(out + "/t/d").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Every directory holds another: the walk stops at the depth bound.
TEST_F(Walk, DepthIsBounded)
{
    QJsonArray steps = logonSteps();
    QString path = "/t";
    steps = steps + enter(path, dirLine("d"));
    for (int level = 1; level <= FTPSessionClass::kMaxWalkDepth; ++level) {
        path += "/d";
        steps = steps + enter(path, dirLine("d"));
    }
    Scripted srv(steps, tmp.path());
    EXPECT_FALSE(walk(srv, "/t"));
    EXPECT_EQ(host.errorText, "Error: The directory tree is deeper than 64 levels.");
    EXPECT_EQ(srv.commands().filter("CWD").size(), 1 + FTPSessionClass::kMaxWalkDepth);
}

// Names in a listing that could leave the local folder are neither fetched
// nor entered, each gets a line of its own, and the download, the rest of
// it done, ends as failed (through the console driver: exit status 1).
TEST_F(Walk, HostileListingNamesStayOut)
{
    const QString listing = fileLine("../evil", 1) + fileLine("/abs", 1) + fileLine("a/b", 1)
                            + fileLine(QString("nul") + QChar(0) + "name", 1)
                            + fileLine(QString("be") + QChar(7) + "ll", 1) + dirLine("..") + dirLine(".")
                            + dirLine("../up") + fileLine("ok", 2)
                            // A link named like the password: a name, shown whole.
                            + "lrwxrwxrwx 1 a b 3 Jan 01 12:00 guest@example.org -> ok\r\n";
    Scripted srv(logonSteps() + expect() + send("200 type A\r\n") + enter("/t", listing) + expect()
                     + send("200 type\r\n") + expect() + step("pasv") + expect() + step("accept")
                     + send("150 file\r\n") + step("data", "ok") + step("dataclose") + send("226 done\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "getdir", "/t", out},
                               "guest@example.org");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(srv.commands().filter("RETR"), QStringList{"RETR /t/ok"});
    EXPECT_EQ(srv.commands().filter("CWD"), QStringList{"CWD /t"});
    EXPECT_EQ(QDir(out + "/t").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ok"});
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter("evil"),
              QStringList());
    for (const char* name : {"../evil", "/abs", "a/b", "nul?name", "be?ll", "../up"})
        EXPECT_TRUE(r.err.contains(QString("Left out a name that is no single file or folder name, in /t: \"")
                                   + name + "\"\n"))
            << name << '\n' << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Left out a link: /t/guest@example.org\n")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("PASS guest@example.org"));
    EXPECT_TRUE(r.err.contains("Error: 7 entries were left out of the download, each named above.\n"))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
}
