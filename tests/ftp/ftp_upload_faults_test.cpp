// The faults uploads and tree deletes are prone to, each shown the way it
// would go wrong: data sent before the server's preliminary reply, a
// resumed upload whose data runs ahead of REST and STOR, an active-mode
// server that connects at once, links that loop in the local tree, and a
// tree delete pointed at the root or led out of its directory.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FtpTestKit;

namespace {
// The record an upload cut off leaves on its local file, as it is written
// when nothing of the server's copy is known (a kill at the cut, or an
// earlier version of this program): the file as it is now, and the server
// file it went to.
bool recordCutOffUpload(const QString& path, const QString& target)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const QByteArray value = "zn7put 1\nsize " + QByteArray::number(qint64(st.st_size)) + "\nmodified "
                             + QByteArray::number(qint64(st.st_mtim.tv_sec)) + '.'
                             + QByteArray::number(qint64(st.st_mtim.tv_nsec)).rightJustified(9, '0') + "\nfile "
                             + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino))
                             + "\nto " + target.toUtf8();
    return ::setxattr(QFile::encodeName(path).constData(), "user.zn7ftp.upload", value.constData(),
                      size_t(value.size()), 0)
           == 0;
}

class Faults : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    RecordingHost host;
    QString received() const { return tmp.path() + "/received.bin"; }
    // The STOR exchange of a server that looks at its data connection
    // before it answers 150, and reads the file to its end after.
    QJsonArray storExchange() const
    {
        return expect() + step("sleep", 0.3) + step("datacheck") + send("150 go ahead\r\n")
               + step("recvall", received()) + send("226 stored\r\n");
    }
};
} // namespace

// Nothing may travel on the data connection before the 150 reply to STOR,
// in passive mode (the connection is up long before) and in active mode
// (the server connects when it gets PORT, before it even answers it: the
// listener must be up before PORT goes out). Empty files included.
TEST_F(Faults, UploadDataWaitsForThePreliminaryReply)
{
    for (const bool passive : {true, false}) {
        for (const int size : {300 * 1024 + 7, 0}) {
            const QByteArray blob = randomBytes(size);
            ASSERT_TRUE(makeFile(tmp.path() + "/up/f.bin", blob));
            const QJsonArray dataSetup = passive
                                             ? expect() + step("pasv") + step("accept")
                                             : expect() + step("connect", "127.0.0.1")
                                                   + send("200 port ok\r\n");
            Scripted srv(logonSteps() + whereSteps() + expect() + send("200 type ok\r\n") + dataSetup + storExchange(),
                         tmp.path());
            ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
            FTPSessionClass s;
            ASSERT_TRUE(logon(s, host, srv.port, 5));
            setOptions(s, [&](FTPSessionClass::Options& o) { o.PassiveMode = passive; });
            s.SetLocalDirectoryPathName(tmp.path() + "/up/");
            s.AddFileName("f.bin");
            EXPECT_TRUE(run(host, [&] { s.PutSingleFile(); })) << qPrintable(host.errorText);
            const QStringList log = srv.commands();
            EXPECT_TRUE(log.contains("STOR /f.bin")) << qPrintable(log.join('|'));
            EXPECT_TRUE(log.contains("DATA-WAITING 0")) << qPrintable(log.join('|'));
            EXPECT_EQ(fileBytes(received()) == blob, true) << passive << ' ' << size;
        }
    }
}

// The upload is done once the file has gone out whole (our side closed)
// and the server has confirmed it, also when the server keeps its side of
// the data connection open.
TEST_F(Faults, UploadEndsAtTheConfirmationThoughTheServerKeepsTheDataConnection)
{
    const QByteArray blob = randomBytes(100000);
    ASSERT_TRUE(makeFile(tmp.path() + "/up/f.bin", blob));
    Scripted srv(logonSteps() + whereSteps() + expect() + send("200 type ok\r\n") + expect() + step("pasv")
                     + step("accept") + expect() + send("150 go ahead\r\n")
                     + step("recvall", received(), "keep") + send("226 stored\r\n")
                     + step("sleep", 10.0),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 2));
    s.SetLocalDirectoryPathName(tmp.path() + "/up/");
    s.AddFileName("f.bin");
    EXPECT_TRUE(run(host, [&] { s.PutSingleFile(); })) << qPrintable(host.errorText);
    EXPECT_TRUE(fileBytes(received()) == blob);
}

// REST and STOR go out before any data, and the data starts at the
// position the SIZE reply gave: the local file was last changed before the
// server's copy (MDTM), or, from a server that does not tell when its copy
// was written, with a line that says only the sizes were compared; the
// help says so too.
TEST_F(Faults, ResumedUploadSendsRestAndStorBeforeAnyData)
{
    const QByteArray blob = randomBytes(50000);
    ASSERT_TRUE(makeFile(tmp.path() + "/up/f.bin", blob));
    ASSERT_TRUE(setModified(tmp.path() + "/up/f.bin", "20230101000000"));
    const QString notKnown = "What the server held of /in/f.bin when the upload that began it was cut off is not "
                             "known (that upload was stopped before the server could be asked): whether the server's "
                             "copy was replaced since cannot be told.";
    for (const QString& mdtm : {QString("213 20240101120000"), QString("502 Command not implemented")}) {
        SCOPED_TRACE(mdtm.toStdString());
        host.lines.clear();
        const QJsonArray wait = step("sleep", 0.2) + step("datacheck");
        Scripted srv(logonSteps() + whereSteps("/in") + expect() + send("200 type ok\r\n") + expect()
                         + step("pasv") + step("accept") + expect() + wait + send("213 1000.9\r\n") + expect()
                         + send(mdtm + "\r\n") + expect() + wait + send("350 restarting\r\n") + storExchange(),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv.port, 5));
        ASSERT_TRUE(recordCutOffUpload(tmp.path() + "/up/f.bin",
                                       QStringLiteral("ftp://anonymous@127.0.0.1:%1/in/f.bin").arg(srv.port)));
        s.SetLocalDirectoryPathName(tmp.path() + "/up/");
        s.AddFileName("f.bin");
        EXPECT_TRUE(run(host, [&] { s.RestartPutSingleFile(); })) << qPrintable(host.errorText);
        EXPECT_EQ(srv.commands().mid(kLogonCommands),
                  (QStringList{"PWD", "TYPE I", "PASV", "SIZE /in/f.bin", "DATA-WAITING 0", "MDTM /in/f.bin",
                               "REST 1000", "DATA-WAITING 0", "STOR /in/f.bin", "DATA-WAITING 0", "DATA 49000"}));
        EXPECT_TRUE(fileBytes(received()) == blob.mid(1000));
        EXPECT_TRUE(host.lines.contains(notKnown)) << qPrintable(host.lines.join('\n'));
    }
}

// Where the disk keeps no records (no extended attributes), a resume can
// compare only times and sizes, and every such resume says so; with no
// modification time from the server either, only the sizes. The help says
// what each cannot see.
TEST_F(Faults, AResumeWithoutRecordsSaysWhatItCouldCompare)
{
    const DriverRun help = zn7ftp({"--help"});
    for (const char* said :
         {"On a disk that keeps no extended attributes (or a file this program may not give one), reput can compare "
          "only times and sizes, and says so each time: the local file must have been last changed before the "
          "server's copy (MDTM, the server's clock against this computer's). That cannot tell a file changed while "
          "the cut-off upload ran, before the server last wrote its copy, nor any change when the server's clock "
          "runs ahead; and a server that answers SIZE but not MDTM leaves only the size to compare.",
          "Where the upload was stopped at the cut (killed, or the connection lost), what the server then held is not "
          "known: reput says that it cannot tell whether the server's copy was replaced since, and goes on from it as "
          "it stands; where the server gives no modification time, a copy replaced at the same size cannot be told."})
        EXPECT_TRUE(help.out.simplified().contains(QString(said))) << qPrintable(help.out);
    const QByteArray blob = randomBytes(50000);
    ASSERT_TRUE(makeFile(tmp.path() + "/up/f.bin", blob));
    ASSERT_TRUE(setModified(tmp.path() + "/up/f.bin", "20230101000000"));
    const struct {
        QString mdtm, said;
    } rows[] = {
        {"213 20240101120000",
         "\"f.bin\" cannot carry a record of the upload that began the server's copy (this disk keeps no extended "
         "attributes): only times and sizes could be compared, which cannot tell a change made while that upload "
         "ran, before the server last wrote its copy."},
        {"502 Command not implemented",
         "The server gave no modification time for /in/f.bin and \"f.bin\" cannot carry a record of the upload "
         "that began it (this disk keeps no extended attributes): only the sizes could be compared."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mdtm.toStdString());
        Scripted srv(logonSteps() + expect() + send("250 here\r\n") + whereSteps("/in") + expect()
                         + send("200 type ok\r\n") + expect() + step("pasv") + step("accept") + expect()
                         + send("213 1000\r\n") + expect() + send(row.mdtm + "\r\n")
                         + expect() + send("350 restarting\r\n") + storExchange() + expect() + send("221 bye\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "--timeout", "10", "127.0.0.1", "reput",
                                    tmp.path() + "/up/f.bin", "/in"},
                                   QString(),
                                   {QStringLiteral("LD_PRELOAD=") + QStringLiteral(ZN7_FS_RACE_LIBRARY),
                                    "ZN7_RACE_NO_XATTR=1"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(row.said + "\n")) << qPrintable(r.err);
        EXPECT_TRUE(fileBytes(received()) == blob.mid(1000));
    }
}

// A SIZE reply that gives no usable position ends the resumed upload with
// a message; neither REST nor STOR reaches the server.
TEST_F(Faults, ResumedUploadWithoutAUsablePositionStopsBeforeRest)
{
    ASSERT_TRUE(makeFile(tmp.path() + "/up/f.bin", randomBytes(5000)));
    const struct {
        QString reply, error;
    } cases[] = {
        {"550 No such file",
         "Error: The server gave no size for /f.bin (550 No such file), so there is nothing known to go on from; "
         "nothing was sent. Where the server holds none of it yet, put sends the whole file."},
        {"213  1000", "Error: 213  1000"},
        {"213 99999", "Error: The server holds 99999 bytes of f.bin, more than the local file."},
    };
    for (const auto& c : cases) {
        Scripted srv(logonSteps() + whereSteps() + expect() + send("200 type ok\r\n") + expect() + step("pasv")
                         + step("accept") + expect() + send(c.reply + "\r\n") + step("sleep", 1.0),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv.port, 5));
        s.SetLocalDirectoryPathName(tmp.path() + "/up/");
        s.AddFileName("f.bin");
        EXPECT_FALSE(run(host, [&] { s.RestartPutSingleFile(); }));
        EXPECT_TRUE(host.errorText.startsWith(c.error)) << qPrintable(host.errorText);
        EXPECT_EQ(srv.commands().mid(kLogonCommands), (QStringList{"PWD", "TYPE I", "PASV", "SIZE /f.bin"}));
    }
}

// The walk's path list: folder entry, contents, climb entry, depth first,
// empty files included, hidden ones too.
TEST_F(Faults, FolderWalkListsTheTreeInOrder)
{
    const QString site = tmp.path() + "/site";
    ASSERT_TRUE(makeFile(site + "/index.html", QByteArray(1200, 'i')));
    ASSERT_TRUE(makeFile(site + "/img/a.png", QByteArray(300, 'p')));
    ASSERT_TRUE(makeFile(site + "/img/blank.txt", {}));
    ASSERT_TRUE(makeFile(site + "/notes.txt", QByteArray(50, 'n')));
    ASSERT_TRUE(makeFile(site + "/.hidden", "h"));
    FTPSessionClass s;
    ASSERT_TRUE(s.GetFiles("ignored/prefix/", site));
    EXPECT_EQ(s.FileNames(), (QStringList{"*site", ".hidden", "*img", "a.png", "blank.txt", "*UP",
                                    "index.html", "notes.txt", "*UP"}));
    EXPECT_EQ(s.PathList(), (QStringList{"Ignore", site + "/.hidden", "Ignore", site + "/img/a.png",
                                    site + "/img/blank.txt", "Ignore", site + "/index.html",
                                    site + "/notes.txt", "Ignore"}));

    FTPSessionTestPeer::Files(s).clear();
    FTPSessionTestPeer::Paths(s).clear();
    QDir().mkpath(tmp.path() + "/empty");
    ASSERT_TRUE(s.GetFiles({}, tmp.path() + "/empty"));
    EXPECT_EQ(s.FileNames(), (QStringList{"*empty", "*UP"}));

    EXPECT_FALSE(s.GetFiles({}, tmp.path() + "/nothere"));
    EXPECT_EQ(host.errorText, "Cannot find this path: " + tmp.path() + "/nothere");

    const QFileInfo first(site + "/index.html");
    s.AddFile(first);
    EXPECT_EQ(s.GetNextFolderItem().absoluteFilePath(), first.absoluteFilePath());
    EXPECT_TRUE(s.GetNextFolderItem().filePath().isEmpty());
}

// Links that lead back into a folder being walked are left out with a
// message and the walk ends; a link to a sibling folder is walked as a
// folder; what cannot be sent (a dangling link, a FIFO) is left out with a
// message; a name that cannot go into a command stops the walk.
TEST_F(Faults, FolderWalkEndsOnLinkLoopsAndLeavesOutWhatCannotBeSent)
{
    const QString tree = tmp.path() + "/tree";
    ASSERT_TRUE(makeFile(tree + "/a/f.txt", "f"));
    ASSERT_TRUE(QFile::link("..", tree + "/a/up"));
    ASSERT_TRUE(QFile::link(".", tree + "/a/self"));
    ASSERT_TRUE(QFile::link("a", tree + "/b"));
    ASSERT_TRUE(QFile::link("nowhere", tree + "/dangling"));
    ASSERT_EQ(mkfifo(QFile::encodeName(tree + "/pipe").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", tree + "/zero"));
    FTPSessionClass s;
    ASSERT_TRUE(s.GetFiles({}, tree));
    EXPECT_EQ(s.FileNames(), (QStringList{"*tree", "*a", "f.txt", "*UP", "*b", "f.txt", "*UP", "*UP"}));
    EXPECT_EQ(s.PathList().value(5), tree + "/b/f.txt");
    EXPECT_EQ(host.lines.filter("Left out a link back into a folder being sent: ").size(), 4);
    EXPECT_TRUE(host.lines.contains("Cannot find this path: " + tree + "/dangling"));
    EXPECT_TRUE(host.lines.contains("Left out what is not a regular file: " + tree + "/pipe"));
    // A link to what cannot be sent earns one line, which names both.
    EXPECT_EQ(host.lines.filter(tree + "/zero").size(), 1) << qPrintable(host.lines.join('\n'));
    EXPECT_TRUE(host.lines.contains("Left out what is not a regular file: " + tree + "/zero -> /dev/zero"));

    ASSERT_TRUE(makeFile(tree + "/a/bad\nname", "x"));
    FTPSessionTestPeer::Files(s).clear();
    FTPSessionTestPeer::Paths(s).clear();
    EXPECT_FALSE(s.GetFiles({}, tree));
    EXPECT_EQ(host.errorText, "Error: A name holding a line break cannot be sent: " + tree + "/a/bad?name");
}

// A tree with a link loop goes up whole, the loop left out, with a message,
// and the upload then ends as failed. A missing local folder or a file in
// its place ends the upload before anything is connected.
TEST_F(Faults, DirectoryUploadWithALinkLoopEndsWithAMessageAndTheTree)
{
    const QString root = tmp.path() + "/root";
    QDir().mkpath(root);
    PyFtpd srv(root, tmp.path(), {}, {}, {}, "op", "op-Secret-7");
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QString tree = tmp.path() + "/tree";
    ASSERT_TRUE(makeFile(tree + "/a/f.txt", "f\n"));
    ASSERT_TRUE(makeFile(tree + "/a/b/g.txt", "g\n"));
    ASSERT_TRUE(QFile::link("../..", tree + "/a/b/loop"));
    const DriverRun r = zn7ftp({"--user", "op", "--port", QString::number(srv.port), "127.0.0.1",
                                "putdir", tree, "/copy"},
                               "op-Secret-7");
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Left out a link back into a folder being sent: " + tree + "/a/b/loop"))
        << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Error: 1 entry was left out of the upload, each named above."))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(root + "/copy/a/f.txt"), "f\n");
    EXPECT_EQ(fileBytes(root + "/copy/a/b/g.txt"), "g\n");
    EXPECT_EQ(QDir(root + "/copy/a/b").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"g.txt"});

    FTPSessionClass s;
    s.SetLoginInfo("127.0.0.1", "op", "op-Secret-7");
    setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
    for (const QString& local : {tmp.path() + "/nothere", tree + "/a/f.txt"}) {
        s.SetLocalDirectoryPathName(local);
        EXPECT_FALSE(run(host, [&] { s.StartPutDir(); }));
        EXPECT_TRUE(host.errorText == "Cannot find this path: " + local
                    || host.errorText == "Error: This is not a folder: " + local)
            << qPrintable(host.errorText);
        EXPECT_TRUE(s.ConnectionsDropped());
    }
}

// Names that are not valid UTF-8 (which Qt's folder listing never shows)
// are found all the same: each is named, its bytes escaped, a folder with
// its contents left out, and the upload of the rest ends as failed.
TEST_F(Faults, NamesThatAreNotUtf8AreNamedAndFailTheUpload)
{
    const QString root = tmp.path() + "/root";
    QDir().mkpath(root);
    PyFtpd srv(root, tmp.path(), {}, {}, {}, "op", "op-Secret-7");
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QString tree = tmp.path() + "/tree";
    ASSERT_TRUE(makeFile(tree + "/ok.txt", "ok\n"));
    const QByteArray raw = QFile::encodeName(tree);
    const int fd = ::open((raw + "/caf\xe9 \xc3\xa9.txt").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::mkdir((raw + "/d\xff").constData(), 0755), 0);
    const int inner = ::open((raw + "/d\xff/inner.txt").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(inner, 0);
    ::close(inner);

    const DriverRun r = zn7ftp({"--user", "op", "--port", QString::number(srv.port), "127.0.0.1", "putdir",
                                tree, "/copy"},
                               "op-Secret-7");
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    for (const QString& name : {QString::fromUtf8("caf\\xe9 \xc3\xa9.txt"), QString("d\\xff")})
        EXPECT_TRUE(r.err.contains("Left out a name that is not valid in the file name encoding: " + tree + "/" + name
                                   + "\n"))
            << qPrintable(name) << '\n' << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Error: 2 entries were left out of the upload, each named above."))
        << qPrintable(r.err);
    EXPECT_EQ(fileBytes(root + "/copy/ok.txt"), "ok\n");
    EXPECT_EQ(QDir(root + "/copy").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"ok.txt"});
}

// The root, an empty name and names that climb are refused before any
// command, on a logged-on session and as a whole session (which then opens
// no connection at all).
TEST_F(Faults, TreeDeleteRefusesTheRootAndClimbingNames)
{
    for (const QString& dir : {QString(""), QString("/"), QString("//"), QString("/pub/.."),
                               QString("."), QString("/./"), QString("pub/../..")}) {
        Scripted srv(logonSteps() + step("sleep", 1.0), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv.port, 5));
        s.SetServerDirectoryPathName(dir);
        EXPECT_FALSE(run(host, [&] { s.DeleteDir(); }));
        EXPECT_TRUE(host.errorText.startsWith("Error: Refused to delete \"")) << qPrintable(host.errorText);
        EXPECT_EQ(srv.commands().size(), kLogonCommands) << qPrintable(srv.commands().join('|'));

        FTPSessionClass whole;
        whole.SetLoginInfo("127.0.0.1", "anonymous", "guest@example.org");
        setOptions(whole, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
        whole.SetServerDirectoryPathName(dir);
        EXPECT_FALSE(run(host, [&] { whole.StartDeleteDir(); }));
        EXPECT_TRUE(host.errorText.startsWith("Error: Refused to delete \"")) << qPrintable(dir);
        EXPECT_TRUE(whole.ConnectionsDropped());
    }
}

// Names in a listing that would lead out of the tree are left out and
// named, a name with a leading "-" is deleted like any other, a link is
// deleted as the link it is, and a server that reports a working directory
// outside the tree after a CWD stops the delete at once.
TEST_F(Faults, TreeDeleteNeverLeavesItsDirectory)
{
    const QString listing =
        "drwxr-xr-x 2 a b 4096 Jan 01 12:00 .\r\n"
        "drwxr-xr-x 2 a b 4096 Jan 01 12:00 ..\r\n"
        "-rw-r--r-- 1 a b 3 Jan 01 12:00 f1\r\n"
        "lrwxrwxrwx 1 a b 4 Jan 01 12:00 out -> /etc\r\n"
        "drwxr-xr-x 2 a b 4096 Jan 01 12:00 ../../etc\r\n"
        "-rw-r--r-- 1 a b 3 Jan 01 12:00 -rf\r\n"
        "drwxr-xr-x 2 a b 4096 Jan 01 12:00 sub\r\n";
    Scripted srv(logonSteps() + expect() + send("215 UNIX Type: L8\r\n") + expect() + step("pasv")
                     + step("accept") + expect() + send("257 \"/t\" is the current directory\r\n") + expect()
                     + send("150 here\r\n") + step("data", listing) + step("dataclose")
                     + send("226 done\r\n") + expect() + send("250 gone\r\n") + expect()
                     + send("250 gone\r\n") + expect() + send("250 gone\r\n") + expect() + step("pasv")
                     + step("accept") + expect()
                     + send("250 ok\r\n") + expect() + send("257 \"/etc\" is the current directory\r\n")
                     + step("sleep", 1.0),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 5));
    s.SetServerDirectoryPathName("/t");
    EXPECT_FALSE(run(host, [&] { s.DeleteDir(); }));
    EXPECT_EQ(host.errorText,
              "Error: The server reports the directory /etc where /t/sub was expected; the delete stopped there.");
    EXPECT_EQ(srv.commands().mid(kLogonCommands),
              (QStringList{"SYST", "PASV", "PWD", "LIST -a", "DELE /t/-rf", "DELE /t/out", "DELE /t/f1", "PASV",
                           "CWD /t/sub", "PWD"}));
    EXPECT_TRUE(host.lines.contains("Left out a name that is no single file or folder name, in /t: \"../../etc\""))
        << qPrintable(host.lines.join('\n'));
}

// A server whose every directory holds another (a link it shows as a
// directory, say): the delete stops at the depth bound, as the download
// does, instead of descending for ever.
TEST_F(Faults, TreeDeleteDepthIsBounded)
{
    const auto level = [](const QString& path, bool enter) {
        QJsonArray steps = expect() + step("pasv") + step("accept");
        if (enter)
            steps = steps + expect() + send("250 ok\r\n");
        return steps + expect() + send("257 \"" + path + "\" is the current directory\r\n") + expect()
               + send("150 here\r\n") + step("data", "drwxr-xr-x 2 a b 0 Jan 01 12:00 d\r\n")
               + step("dataclose") + send("226 done\r\n");
    };
    QJsonArray steps = logonSteps() + expect() + send("215 UNIX Type: L8\r\n") + level("/t", false);
    QString path = "/t";
    for (int depth = 1; depth <= FTPSessionClass::kMaxWalkDepth + 2; ++depth) {
        path += "/d";
        steps = steps + level(path, true);
    }
    Scripted srv(steps, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 5));
    s.SetServerDirectoryPathName("/t");
    EXPECT_FALSE(run(host, [&] { s.DeleteDir(); }));
    EXPECT_EQ(host.errorText, "Error: The directory tree is deeper than 64 levels.");
    EXPECT_EQ(srv.commands().filter("CWD").size(), FTPSessionClass::kMaxWalkDepth);
    EXPECT_TRUE(srv.commands().filter("RMD").isEmpty());
}

// Names that differ only in letter case are different entries: each file
// is deleted once and each folder entered and removed once, exactly as the
// listing spells it; a link is deleted, never entered. The top may come
// back from PWD in the server's own letter case.
TEST_F(Faults, TreeDeleteTakesNamesExactlyAsListed)
{
    const QString listing = "-rw-r--r-- 1 a b 1 Jan 01 12:00 F\r\n"
                            "-rw-r--r-- 1 a b 1 Jan 01 12:00 f\r\n"
                            "lrwxrwxrwx 1 a b 2 Jan 01 12:00 up -> ..\r\n"
                            "drwxr-xr-x 2 a b 4096 Jan 01 12:00 S\r\n"
                            "drwxr-xr-x 2 a b 4096 Jan 01 12:00 s\r\n";
    const auto ok = [](const QString& reply) { return expect() + send(reply + "\r\n"); };
    const auto pwd = [&](const QString& path) { return ok("257 \"" + path + "\" is the current directory"); };
    const auto emptyFolder = [&](const QString& path) {
        return expect() + step("pasv") + step("accept") + ok("250 ok") + pwd(path) + ok("150 here")
               + step("dataclose") + send("226 done\r\n") + ok("250 up") + ok("250 removed") + pwd("/t");
    };
    Scripted srv(logonSteps() + ok("215 UNIX Type: L8") + expect() + step("pasv") + step("accept") + pwd("/t")
                     + ok("150 here") + step("data", listing) + step("dataclose") + send("226 done\r\n")
                     + ok("250 gone") + ok("250 gone") + ok("250 gone") + emptyFolder("/t/s")
                     + emptyFolder("/t/S") + ok("250 up") + ok("250 removed"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 5));
    s.SetServerDirectoryPathName("/T");
    EXPECT_TRUE(run(host, [&] { s.DeleteDir(); })) << qPrintable(host.errorText);
    EXPECT_EQ(srv.commands().mid(kLogonCommands),
              (QStringList{"SYST", "PASV", "PWD", "LIST -a", "DELE /t/up", "DELE /t/f", "DELE /t/F",
                           "PASV", "CWD /t/s", "PWD", "LIST -a", "CDUP", "RMD /t/s", "PWD",
                           "PASV", "CWD /t/S", "PWD", "LIST -a", "CDUP", "RMD /t/S", "PWD",
                           "CDUP", "RMD /t"}));
    EXPECT_TRUE(FTPSessionTestPeer::DirList(s).isEmpty());
}

// A server whose PWD names another directory than the one the delete
// entered (here "/", whose files a trusting walk would delete next): at the
// top, in a subdirectory and after climbing back, the delete stops at that
// reply and sends nothing more. A relative start is made absolute against
// the log-on folder first, and checked the same way.
TEST_F(Faults, TreeDeleteStopsWhereTheServerLies)
{
    const auto ok = [](const QString& reply) { return expect() + send(reply + "\r\n"); };
    const auto pwd = [&](const QString& path) { return ok("257 \"" + path + "\" is the current directory"); };
    const auto listing = [](const QString& lines) {
        return step("accept") + send("150 here\r\n") + step("data", lines) + step("dataclose")
               + send("226 done\r\n");
    };
    const QString subdir = "drwxr-xr-x 2 a b 0 Jan 01 12:00 s\r\n";
    const QString file = "-rw-r--r-- 1 a b 1 Jan 01 12:00 f\r\n";
    const QJsonArray front = logonSteps() + ok("200 type A") + ok("215 UNIX Type: L8") + expect() + step("pasv")
                             + ok("250 ok");
    const struct {
        QString start;
        QJsonArray steps;
        QStringList commands;
        QString expected; // where the walk meant to be
    } cases[] = {
        {"/t", front + pwd("/"), {"TYPE A", "SYST", "PASV", "CWD /t", "PWD"}, "/t"},
        {"t", logonSteps() + pwd("/home/op") + ok("200 type A") + ok("215 UNIX Type: L8") + expect()
                  + step("pasv") + ok("250 ok") + pwd("/"),
         {"PWD", "TYPE A", "SYST", "PASV", "CWD /home/op/t", "PWD"}, "/home/op/t"},
        {"/t", front + pwd("/t") + expect() + listing(subdir + file) + ok("250 gone") + expect() + step("pasv")
                   + ok("250 ok") + pwd("/"),
         {"TYPE A", "SYST", "PASV", "CWD /t", "PWD", "LIST -a", "DELE /t/f", "PASV", "CWD /t/s", "PWD"}, "/t/s"},
        {"/t", front + pwd("/t") + expect() + listing(subdir) + expect() + step("pasv") + ok("250 ok")
                   + pwd("/t/s") + expect() + listing("") + ok("250 up") + ok("250 removed") + pwd("/"),
         {"TYPE A", "SYST", "PASV", "CWD /t", "PWD", "LIST -a", "PASV", "CWD /t/s", "PWD", "LIST -a", "CDUP",
          "RMD /t/s", "PWD"}, "/t"},
    };
    for (const auto& c : cases) {
        Scripted srv(c.steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        FTPSessionClass s;
        s.SetLoginInfo("127.0.0.1", "anonymous", "guest@example.org");
        setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = srv.port; });
        s.SetTimeoutSeconds(5);
        s.SetServerDirectoryPathName(c.start);
        EXPECT_FALSE(run(host, [&] { s.StartDeleteDir(); }));
        EXPECT_EQ(host.errorText, "Error: The server reports the directory / where " + c.expected
                                      + " was expected; the delete stopped there.")
            << qPrintable(c.commands.join(' '));
        // The session let its connection go at the error: once the server
        // has ended, all the session sent is in the log.
        EXPECT_TRUE(TestEnv::waitUntil([&] { return srv.finished(0); }, 30000));
        EXPECT_EQ(srv.commands().mid(kLogonCommands), c.commands);
    }
}
