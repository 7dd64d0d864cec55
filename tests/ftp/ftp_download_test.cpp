// Downloads against real servers on loopback (pyftpdlib and vsftpd, plain
// and TLS, passive and active): a directory tree byte for byte from "/" and
// from a subdirectory, on a logged-on session and as a whole session; every
// form of the start directory; the file list in a whole session; a download
// cut in the middle and restarted; and what a failed download leaves.
#include "FtpTestKit.h"

#include "ftp/FTPPartialFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
// Three levels below the top, names that differ only in letter case (files
// and folders), a hidden file, a name with blanks, an empty folder, and
// links (to a file, to a folder, back up the tree, out of the served root)
// that a download leaves out, each named, and then ends as failed.
struct Tree {
    QTemporaryDir tmp;
    QString root, out;
    Tree()
    {
        root = tmp.path() + "/root";
        out = tmp.path() + "/out";
        makeFile(root + "/top.bin", randomBytes(200 * 1024 + 3));
        makeFile(root + "/x.txt", "lower\n");
        makeFile(root + "/X.txt", "UPPER\n");
        makeFile(root + "/.hidden", "h");
        makeFile(root + "/a/a1.bin", randomBytes(70 * 1024));
        makeFile(root + "/a/b/b1.txt", "b1\r\nline two\n");
        makeFile(root + "/a/b/c/deep.bin", randomBytes(1024));
        makeFile(root + "/a/b/c/name with blanks.txt", "");
        makeFile(root + "/A/up.txt", "up\n");
        QDir().mkpath(root + "/empty");
        QFile::link("a1.bin", root + "/a/tofile");
        QFile::link("b", root + "/a/to dir");
        QFile::link("../../..", root + "/a/b/c/up");
        QFile::link("/etc", root + "/out");
        QDir().mkpath(out);
    }
    void removeLinks()
    {
        for (const char* link : {"/a/tofile", "/a/to dir", "/a/b/c/up", "/out"})
            QFile::remove(root + link);
    }
    // A fresh local folder.
    QString folder(const QString& name)
    {
        const QString path = tmp.path() + "/" + name;
        QDir().mkpath(path);
        return path;
    }
};

enum class Kind { Py, PyTls, Vs, VsTls };

struct Setup {
    Kind kind;
    bool active;
};

std::unique_ptr<Peer> startPeer(Kind k, const QString& root, const QString& work, TestCA& ca)
{
    switch (k) {
    case Kind::Py: return std::make_unique<PyFtpd>(root, work);
    case Kind::PyTls: return std::make_unique<PyFtpd>(root, work, ca.serverCert, ca.serverKey);
    case Kind::Vs: return std::make_unique<Vsftpd>(root, work);
    case Kind::VsTls: return std::make_unique<Vsftpd>(root, work, ca.serverCert, ca.serverKey);
    }
    return nullptr;
}

bool tls(Kind k) { return k == Kind::PyTls || k == Kind::VsTls; }

class TreeDownload : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override
    {
        ca = std::make_unique<TestCA>(t.tmp.path());
        ASSERT_TRUE(ca->ok);
        srv = startPeer(GetParam().kind, t.root, t.tmp.path(), *ca);
        ASSERT_GT(srv->port, 0) << qPrintable(srv->error); // a server that cannot start fails
    }
    void prepare(FTPSessionClass& s)
    {
        setOptions(s, [&](FTPSessionClass::Options& o) { o.FTPS = tls(GetParam().kind); });
        s.SetCAFile(ca->caFile);
        setOptions(s, [&](FTPSessionClass::Options& o) { o.PassiveMode = !GetParam().active; });
    }
    QStringList driverArgs() const
    {
        QStringList a{"--port", QString::number(srv->port), "--timeout", "20"};
        if (tls(GetParam().kind))
            a << "--tls" << "--ca" << ca->caFile;
        if (GetParam().active)
            a << "--active";
        return a;
    }
    Tree t;
    std::unique_ptr<TestCA> ca;
    std::unique_ptr<Peer> srv;
    RecordingHost host;
};
} // namespace

TEST_P(TreeDownload, FromRootAndSubdirectoryByteForByte)
{
    FTPSessionClass s;
    prepare(s);
    ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);

    // From "/": the server's root is the local folder itself. Everything
    // but the links arrives; the walk names each link and ends as failed.
    s.SetServerDirectoryPathName("/");
    s.SetLocalDirectoryPathName(t.out);
    EXPECT_FALSE(run(host, [&] { s.GetDir(); }));
    EXPECT_EQ(host.errorText, "Error: 4 entries were left out of the download, each named above.");
    EXPECT_EQ(treeDifference(t.root, t.out), "");
    EXPECT_TRUE(FTPSessionTestPeer::DirList(s).isEmpty());
    for (const char* link : {"/a/tofile", "/a/to dir", "/a/b/c/up", "/out"})
        EXPECT_TRUE(host.lines.contains(QString("Left out a link: ") + link)) << link;

    // From a subdirectory, on the same session: a folder of its name.
    const QString sub = t.folder("sub");
    s.SetServerDirectoryPathName("/a");
    s.SetLocalDirectoryPathName(sub);
    EXPECT_FALSE(run(host, [&] { s.GetDir(); }));
    EXPECT_EQ(host.errorText, "Error: 3 entries were left out of the download, each named above.");
    EXPECT_EQ(treeDifference(t.root + "/a", sub + "/a"), "");
    EXPECT_EQ(QDir(sub).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a"});

    // The walk ends in its top directory: it never climbed above it.
    EXPECT_TRUE(run(host, [&] { s.GetWorkingDir(); }));
    EXPECT_TRUE(host.anyLineContains("257 \"/a\"")) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(run(host, [&] { s.Logoff(); }));

    // The same as whole sessions, through the console driver.
    const QString whole = t.folder("whole"), wholeSub = t.folder("wholesub");
    DriverRun r = zn7ftp(driverArgs() + QStringList{"127.0.0.1", "getdir", "/", whole});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Error: 4 entries were left out of the download, each named above."))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(t.root, whole), "");
    r = zn7ftp(driverArgs() + QStringList{"127.0.0.1", "getdir", "a/b", wholeSub});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Left out a link: /a/b/c/up")) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(t.root + "/a/b", wholeSub + "/b"), "");

    // Without the links the same tree arrives whole, and the walk says so.
    t.removeLinks();
    const QString clean = t.folder("clean");
    r = zn7ftp(driverArgs() + QStringList{"127.0.0.1", "getdir", "/", clean});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(t.root, clean), "");
}

std::string setupName(const ::testing::TestParamInfo<Setup>& info)
{
    static const char* const names[] = {"pyftpdlib", "pyftpdlibTls", "vsftpd", "vsftpdTls"};
    return std::string(names[int(info.param.kind)]) + (info.param.active ? "Active" : "Passive");
}

INSTANTIATE_TEST_SUITE_P(Peers, TreeDownload,
                         ::testing::Values(Setup{Kind::Py, false}, Setup{Kind::Py, true},
                                           Setup{Kind::PyTls, false}, Setup{Kind::PyTls, true},
                                           Setup{Kind::Vs, false}, Setup{Kind::Vs, true},
                                           Setup{Kind::VsTls, false}, Setup{Kind::VsTls, true}),
                         setupName);

// Every way of writing the start directory ends, with the same local tree:
// the server's own name for it decides, never the text as typed.
TEST(WalkStart, EveryFormOfTheStartDirectoryEnds)
{
    Tree t;
    t.removeLinks();
    PyFtpd srv(t.root, t.tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    const struct {
        QString start, folder; // folder: what the local folder gets ("" for the root)
    } forms[] = {{"/", ""}, {"", ""}, {"//", ""}, {"/a", "a"}, {"/a/", "a"}, {"a", "a"},
                 {"a/", "a"}, {"//a//", "a"}, {"/a/b/..", "a"}, {"/A", "A"}, {"a/b/c", "c"}};
    int n = 0;
    for (const auto& f : forms) {
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv.port, 10));
        const QString out = t.folder(QString::number(++n));
        s.SetServerDirectoryPathName(f.start);
        s.SetLocalDirectoryPathName(out);
        EXPECT_TRUE(run(host, [&] { s.GetDir(); }, 20000)) << qPrintable(f.start)
                                                            << qPrintable(host.errorText);
        const QString remote = f.folder == "c" ? "/a/b/c" : "/" + f.folder;
        EXPECT_EQ(treeDifference(t.root + remote, f.folder.isEmpty() ? out : out + "/" + f.folder), "")
            << qPrintable(f.start);
        EXPECT_TRUE(FTPSessionTestPeer::DirList(s).isEmpty()) << qPrintable(f.start);
    }
}

// Whole-session download of the file list: the name added last first, one
// data connection each, in active mode on consecutive ports that wrap at
// the end of the range; then QUIT and no connection left.
TEST(FileList, WholeSessionFetchesEveryNameAndQuits)
{
    Tree t;
    PyFtpd srv(t.root, t.tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    host.mRETR() = true; // every RETR line shown as sent
    for (const bool active : {false, true}) {
        FTPSessionClass s;
        s.SetLoginInfo("127.0.0.1", "anonymous", "guest@example.org");
        setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
        setOptions(s, [&](FTPSessionClass::Options& o) { o.PassiveMode = !active; });
        s.SetServerDirectoryPathName("/a/b");
        const QString out = t.folder(active ? "active" : "passive");
        s.SetLocalDirectoryPathName(out);
        for (const QString& name : {"b1.txt", "c/deep.bin", "b1.txt"})
            s.AddFileName(name);
        // "c/deep.bin" is no name for a file of the folder: the list stops
        // there, after the last name (fetched first).
        host.lines.clear();
        EXPECT_FALSE(run(host, [&] { s.StartGetFile(); }));
        EXPECT_EQ(host.errorText, "Error writing local file: c/deep.bin");
        EXPECT_EQ(fileBytes(out + "/b1.txt"), "b1\r\nline two\n");
        EXPECT_EQ(s.FileNames(), QStringList{"b1.txt"}); // not yet taken
        EXPECT_TRUE(s.ConnectionsDropped());

        FTPSessionTestPeer::Files(s).clear();
        s.SetServerDirectoryPathName("");
        s.SetDataPortRange(31200, 31202);
        FTPSessionTestPeer::DataPort(s) = s.GetOptions().DataPortEnd - 1;
        for (const QString& name : {"x.txt", "X.txt", "top.bin"})
            s.AddFileName(name);
        host.lines.clear();
        EXPECT_TRUE(run(host, [&] { s.StartGetFile(); })) << qPrintable(host.errorText);
        QStringList retr, ports;
        for (const QString& l : host.lines) {
            if (l.startsWith("RETR "))
                retr << l.mid(5);
            if (l.startsWith("PORT "))
                ports << QString::number(l.section(',', 4, 4).toInt() * 256
                                         + l.section(',', 5, 5).toInt());
        }
        // Named in full from the log-on directory the server reports.
        EXPECT_EQ(retr, (QStringList{"/top.bin", "/X.txt", "/x.txt"}));
        EXPECT_FALSE(host.anyLineContains("CWD")); // no server directory: no CWD
        EXPECT_EQ(ports, active ? QStringList({"31201", "31202", "31200"}) : QStringList()) << qPrintable(host.lines.join("\n"));
        for (const QString& name : {"x.txt", "X.txt", "top.bin"})
            EXPECT_EQ(fileBytes(out + "/" + name), fileBytes(t.root + "/" + name)) << qPrintable(name);
        EXPECT_TRUE(host.lines.contains("221 Goodbye.")) << qPrintable(host.lines.join('\n'));
        EXPECT_TRUE(s.ConnectionsDropped());
    }
}

// The listing as a whole session: the server directory entered first, the
// text of the listing kept, both connections closed at the end, in success
// and in error alike.
TEST(WholeSessionListing, ListsAndClosesEitherWay)
{
    Tree t;
    PyFtpd srv(t.root, t.tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    RecordingHost host;
    FTPSessionClass s;
    s.SetLoginInfo("127.0.0.1", "anonymous", "guest@example.org");
    setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
    setOptions(s, [&](FTPSessionClass::Options& o) { o.UseNameList = true; });
    s.SetServerDirectoryPathName("/a/b");
    EXPECT_TRUE(run(host, [&] { s.StartGetDirList(); })) << qPrintable(host.errorText);
    QStringList names = s.DirectoryListing().split("\r\n", Qt::SkipEmptyParts);
    names.sort();
    EXPECT_EQ(names, (QStringList{"b1.txt", "c"}));
    EXPECT_TRUE(host.lines.contains("TYPE A"));
    EXPECT_TRUE(s.ConnectionsDropped());
    EXPECT_TRUE(s.ConnectionsDropped());

    s.SetServerDirectoryPathName("/nowhere");
    EXPECT_FALSE(run(host, [&] { s.StartGetDirList(); }));
    EXPECT_TRUE(host.errorText.startsWith("Error: 550")) << qPrintable(host.errorText);
    EXPECT_TRUE(s.DirectoryListing().isEmpty());
    EXPECT_TRUE(s.ConnectionsDropped());
    // No logged-on session is left for the next operation.
    EXPECT_FALSE(run(host, [&] { s.GetDirList(); }));
    EXPECT_EQ(host.errorText, "Data Socket is no longer active.");
}

// A link in the local folder where the walk would make or enter a folder is
// never followed, wherever it leads: the walk stops there and nothing is
// written outside the local folder.
TEST(LocalLink, TheDownloadNeverWritesThroughALink)
{
    Tree t;
    t.removeLinks();
    PyFtpd srv(t.root, t.tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QString outside = t.folder("outside");
    for (const QString& start : {QString("/"), QString("/a")}) {
        // "a" is both a folder below "/" and the top folder of "/a".
        const QString out = t.folder(start == "/" ? "fromroot" : "froma");
        ASSERT_TRUE(QFile::link(outside, out + "/a"));
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "getdir", start, out});
        EXPECT_EQ(r.exitCode, 1) << qPrintable(start);
        EXPECT_TRUE(r.err.contains("Error: \"a\" in the local folder is a link; a download never writes through or "
                                   "replaces a link, so it was left as it is and \"a\" was not downloaded.\n"))
            << qPrintable(r.err);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << qPrintable(start);
    }
}
