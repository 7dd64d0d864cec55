// Names as the server holds them. A tree of names in Japanese, Cyrillic and
// accented Latin, with runs of blanks, leading blanks and leading "-",
// empty files and folders goes up, comes back and is removed again through
// zn7ftp against real servers, also where the log-on folder is not "/" and
// the walks are given relative folders. Against scripted servers: the
// encoding the log-on settles (and --encoding), a name the encoding cannot
// carry refused before anything is sent, the machine listing preferred and
// checked, and "\" in names on a server that may read it as a separator.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <unistd.h>

using namespace FtpTestKit;

namespace {
const QString kPassword = "op-Secret-7";

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// What a scripted server (which logs what it receives as Latin-1) shows
// of a text sent in UTF-8.
QString asUtf8OnTheWire(const QString& text) { return QString::fromLatin1(text.toUtf8()); }

// The names a client gets wrong first.
void makeNamedTree(const QString& root)
{
    ASSERT_TRUE(makeFile(root + u("/日本語のファイル.txt"), randomBytes(5000)));
    ASSERT_TRUE(makeFile(root + u("/Привет мир/файл.bin"), randomBytes(3000)));
    ASSERT_TRUE(makeFile(root + u("/café crème.txt"), "crème\n"));
    ASSERT_TRUE(makeFile(root + "/two  blanks.txt", "two\n"));
    ASSERT_TRUE(makeFile(root + "/  two leading blanks.txt", "lead\n"));
    ASSERT_TRUE(makeFile(root + "/-leading-dash", "dash\n"));
    ASSERT_TRUE(makeFile(root + "/--help", "help\n"));
    ASSERT_TRUE(makeFile(root + "/-dashdir/ inner  file", randomBytes(70000)));
    ASSERT_TRUE(makeFile(root + u("/Ünïcödé/ñandú/ß.bin"), randomBytes(1)));
    ASSERT_TRUE(makeFile(root + "/empty.txt", {}));
    ASSERT_TRUE(makeFile(root + "/-dashdir/empty", {}));
    QDir().mkpath(root + "/emptydir");
    QDir().mkpath(root + u("/Ünïcödé/пусто"));
}

QStringList entriesBelow(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    return names;
}

enum class Home { PyRoot, PyHome, VsAnonymous, VsHome };

struct Site {
    QTemporaryDir tmp;
    std::unique_ptr<Peer> server;
    QStringList base;
    QString password = kPassword;
    QString remote;      // the folder the walks are given
    QString remoteOnDisk; // where the server keeps it
    QString parentOnDisk;

    explicit Site(Home h)
    {
        const QString root = tmp.path() + "/root";
        QDir().mkpath(root);
        switch (h) {
        case Home::PyRoot:
            server = std::make_unique<PyFtpd>(root, tmp.path(), QString(), QString(), QStringList(), "op",
                                              kPassword);
            base = QStringList{"--user", "op"};
            remote = "/up";
            parentOnDisk = root;
            break;
        case Home::PyHome:
            QDir().mkpath(root + "/home/op");
            server = std::make_unique<PyFtpd>(root, tmp.path(), QString(), QString(), QStringList(), "op",
                                              kPassword, QStringList{"--start-dir", "/home/op"});
            base = QStringList{"--user", "op"};
            remote = "up";
            parentOnDisk = root + "/home/op";
            break;
        case Home::VsAnonymous:
            server = std::make_unique<Vsftpd>(root, tmp.path(), QString(), QString(), true);
            password = "guest@example.org";
            remote = "/pub/up";
            parentOnDisk = root + "/pub";
            break;
        case Home::VsHome: {
            auto local = std::make_unique<VsftpdLocal>(tmp.path());
            parentOnDisk = local->home;
            server = std::move(local);
            base = QStringList{"--user", VsftpdLocal::kLocalUser};
            remote = "up";
            break;
        }
        }
        remoteOnDisk = parentOnDisk + "/up";
        base << "--port" << QString::number(server->port) << "--timeout" << "20";
    }
    DriverRun run(const QStringList& args) const
    {
        return zn7ftp(base + QStringList{"127.0.0.1"} + args, password);
    }
};

class RoundTrip : public ::testing::TestWithParam<Home> {};

std::string homeName(const ::testing::TestParamInfo<Home>& info)
{
    static const char* const names[] = {"pyftpdlib", "pyftpdlibHomeFolder", "vsftpd", "vsftpdHomeFolder"};
    return names[int(info.param)];
}
} // namespace

// Up with putdir, back with getdir, away with rmtree: byte for byte and
// name for name, and nothing left behind on either side.
TEST_P(RoundTrip, EveryNameGoesUpComesBackAndIsRemoved)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error); // a server that cannot start fails
    const QString tree = s.tmp.path() + "/tree", back = s.tmp.path() + "/back";
    makeNamedTree(tree);
    QDir().mkpath(back);
    const QStringList before = entriesBelow(s.parentOnDisk);

    DriverRun r = s.run({"putdir", tree, s.remote});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(tree, s.remoteOnDisk), "");

    r = s.run({"getdir", s.remote, back});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Left out")) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(tree, back + "/up"), "");
    EXPECT_EQ(QDir(back).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"up"});

    r = s.run({"rmtree", s.remote});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("The directory has been deleted.")) << qPrintable(r.err);
    EXPECT_EQ(entriesBelow(s.parentOnDisk), before);
}

INSTANTIATE_TEST_SUITE_P(Peers, RoundTrip,
                         ::testing::Values(Home::PyRoot, Home::PyHome, Home::VsAnonymous, Home::VsHome),
                         homeName);

// A folder upload stays inside its target wherever the server would take a
// name for something else: a folder named "~" (the log-on folder to some
// servers) is made and filled inside the target, and the file of the same
// name in the log-on folder keeps its bytes; on a logged-on session too.
TEST_P(RoundTrip, AFolderNamedTildeStaysInsideTheTarget)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    const QString tree = s.tmp.path() + "/tree";
    ASSERT_TRUE(makeFile(tree + "/~/t.txt", "from the tree\n"));
    ASSERT_TRUE(makeFile(tree + "/t.txt", "top of the tree\n"));
    const bool homeWritable = GetParam() == Home::PyHome || GetParam() == Home::VsHome;
    if (homeWritable) {
        ASSERT_TRUE(makeFile(s.parentOnDisk + "/t.txt", "kept\n"));
        if (GetParam() == Home::VsHome)
            (void)!chown(QFile::encodeName(s.parentOnDisk + "/t.txt").constData(), VsftpdLocal::kLocalUid,
                         VsftpdLocal::kLocalUid);
    }

    const DriverRun r = s.run({"putdir", tree, s.remote});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(treeDifference(tree, s.remoteOnDisk), "");
    if (homeWritable)
        EXPECT_EQ(fileBytes(s.parentOnDisk + "/t.txt"), "kept\n");
}

// "~" is a folder name like any other to every command: with a folder so
// named in the log-on folder (which some servers also call "~"), each
// command changes what lies inside that folder, and the log-on folder's
// entries of the same names keep their bytes.
class Tilde : public ::testing::TestWithParam<Home> {};

TEST_P(Tilde, NamesTheLiteralFolderForEveryCommand)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    const QString home = s.parentOnDisk, tilde = home + "/~";
    for (const QString& dir : {home, tilde}) {
        const QByteArray mark = dir == home ? "home" : "tilde";
        for (const char* name : {"note.txt", "get.txt", "rm.txt", "old.txt", "mode.txt"})
            ASSERT_TRUE(makeFile(dir + "/" + name, mark + " " + name + "\n"));
        ASSERT_TRUE(makeFile(dir + "/part.bin", "abc"));
        ASSERT_TRUE(makeFile(dir + "/only-in-" + mark, ""));
        QDir().mkpath(dir + "/sub");
    }
    if (GetParam() == Home::VsHome) {
        QDirIterator it(home, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            (void)!chown(QFile::encodeName(it.next()).constData(), VsftpdLocal::kLocalUid, VsftpdLocal::kLocalUid);
    }
    const QString local = s.tmp.path() + "/local", out = s.tmp.path() + "/out";
    ASSERT_TRUE(makeFile(local + "/note.txt", "new\n"));
    ASSERT_TRUE(makeFile(local + "/part.bin", "abcdef"));
    QDir().mkpath(out);
    const auto mode = [](const QString& path) { return int(QFileInfo(path).permissions() & 0x0777); };
    const int homeMode = mode(home + "/mode.txt");

    const struct {
        QStringList args;
        std::function<void(const DriverRun&)> check;
    } cases[] = {
        {{"put", local + "/note.txt", "~"}, [&](const DriverRun&) {
             EXPECT_EQ(fileBytes(tilde + "/note.txt"), "new\n");
             EXPECT_EQ(fileBytes(home + "/note.txt"), "home note.txt\n");
         }},
        {{"reput", local + "/part.bin", "~"}, [&](const DriverRun&) {
             EXPECT_EQ(fileBytes(tilde + "/part.bin"), "abcdef");
             EXPECT_EQ(fileBytes(home + "/part.bin"), "abc");
         }},
        {{"get", "~/get.txt", out}, [&](const DriverRun&) {
             EXPECT_EQ(fileBytes(out + "/get.txt"), "tilde get.txt\n");
         }},
        {{"rm", "~/rm.txt"}, [&](const DriverRun&) {
             EXPECT_FALSE(QFile::exists(tilde + "/rm.txt"));
             EXPECT_EQ(fileBytes(home + "/rm.txt"), "home rm.txt\n");
         }},
        {{"mv", "~/old.txt", "~/new.txt"}, [&](const DriverRun&) {
             EXPECT_EQ(fileBytes(tilde + "/new.txt"), "tilde old.txt\n");
             EXPECT_EQ(fileBytes(home + "/old.txt"), "home old.txt\n");
             EXPECT_FALSE(QFile::exists(home + "/new.txt"));
         }},
        {{"chmod", "600", "~/mode.txt"}, [&](const DriverRun&) {
             EXPECT_EQ(mode(tilde + "/mode.txt"), 0x0600);
             EXPECT_EQ(mode(home + "/mode.txt"), homeMode);
         }},
        {{"mkdir", "~/made"}, [&](const DriverRun&) {
             EXPECT_TRUE(QFileInfo(tilde + "/made").isDir());
             EXPECT_FALSE(QFile::exists(home + "/made"));
         }},
        {{"rmdir", "~/sub"}, [&](const DriverRun&) {
             EXPECT_FALSE(QFile::exists(tilde + "/sub"));
             EXPECT_TRUE(QFileInfo(home + "/sub").isDir());
         }},
        {{"ls", "~"}, [&](const DriverRun& r) {
             EXPECT_TRUE(r.out.contains("only-in-tilde")) << qPrintable(r.out);
             EXPECT_FALSE(r.out.contains("only-in-home")) << qPrintable(r.out);
         }},
        {{"nls", "~"}, [&](const DriverRun& r) {
             EXPECT_TRUE(r.out.contains("only-in-tilde")) << qPrintable(r.out);
             EXPECT_FALSE(r.out.contains("only-in-home")) << qPrintable(r.out);
         }},
        {{"cd", "~/sub-missing"}, [&](const DriverRun& r) {
             EXPECT_TRUE(r.err.contains("/~/sub-missing")) << qPrintable(r.err);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const DriverRun r = s.run(c.args);
        EXPECT_EQ(r.exitCode, c.args.first() == "cd" ? 1 : 0) << qPrintable(r.err);
        c.check(r);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, Tilde, ::testing::Values(Home::PyHome, Home::VsHome), homeName);

// What --help says of names holds: "--" ends the options, so a local name
// that begins with "-" goes up under its own name (and without "--" it is
// refused as an option), and a relative server folder is taken in the
// log-on folder, "~" being a folder like any other.
TEST(Driver, HelpSaysHowANameIsReadAndItHolds)
{
    const DriverRun help = zn7ftp({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    const QString said = help.out.simplified();
    EXPECT_TRUE(said.contains("\"--\" ends the options: every argument after it is read as it stands, so a "
                              "name may begin with \"-\"")) << qPrintable(help.out);
    EXPECT_TRUE(said.contains("any other is taken inside the folder the log-on leaves you in")) << qPrintable(help.out);
    EXPECT_TRUE(said.contains("\"~\" is a folder name like any other: \"~/a.txt\" is a.txt in the folder "
                              "named \"~\" there, never your home folder.")) << qPrintable(help.out);

    Site s(Home::PyHome);
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    QDir().mkpath(s.parentOnDisk + "/~");
    const QString local = s.tmp.path() + "/local";
    ASSERT_TRUE(makeFile(local + "/-notes.txt", "dash\n"));
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(local));
    const DriverRun refused = s.run({"put", "-notes.txt", "~"});
    const DriverRun r = s.run({"put", "--", "-notes.txt", "~"});
    QDir::setCurrent(cwd);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(s.parentOnDisk + "/~/-notes.txt"), "dash\n");
    EXPECT_FALSE(QFile::exists(s.parentOnDisk + "/-notes.txt"));
}

// A link on the server where the tree has a folder leads elsewhere: the
// upload stops at once, naming the directory it found itself in, exits 1
// and writes nothing there nor in the link target's parent. The same on a
// logged-on session.
TEST(ServerSideLink, StopsAFolderUploadBeforeItWritesElsewhere)
{
    for (const Home h : {Home::VsHome, Home::VsAnonymous}) {
        for (const bool loggedOn : {false, true}) {
            SCOPED_TRACE(QString("%1 %2").arg(int(h)).arg(loggedOn).toStdString());
            Site s(h);
            ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
            const auto give = [&](const QString& path) {
                if (h == Home::VsHome)
                    (void)!chown(QFile::encodeName(path).constData(), VsftpdLocal::kLocalUid,
                                 VsftpdLocal::kLocalUid);
                else
                    Vsftpd::giveToAnonymous(path);
            };
            const QString elsewhere = s.parentOnDisk + "/elsewhere";
            QDir().mkpath(elsewhere + "/target");
            QDir().mkpath(s.remoteOnDisk);
            give(elsewhere);
            give(elsewhere + "/target");
            give(s.remoteOnDisk);
            ASSERT_TRUE(QFile::link("../elsewhere/target", s.remoteOnDisk + "/sub"));
            const QString tree = s.tmp.path() + "/tree";
            ASSERT_TRUE(makeFile(tree + "/sub/a.txt", "a\n"));
            ASSERT_TRUE(makeFile(tree + "/z.txt", "z\n"));

            QString err;
            if (!loggedOn) {
                const DriverRun r = s.run({"putdir", tree, s.remote});
                EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
                err = r.err;
            } else {
                RecordingHost host;
                FTPSessionClass f;
                f.SetLoginInfo("127.0.0.1", h == Home::VsHome ? VsftpdLocal::kLocalUser : "anonymous",
                               s.password);
                setOptions(f, [&](FTPSessionClass::Options& o) { o.CommandPort = s.server->port; });
                f.SetTimeoutSeconds(20);
                ASSERT_TRUE(run(host, [&] { f.Logon(); })) << qPrintable(host.errorText);
                f.SetServerDirectoryPathName(s.remote);
                ASSERT_TRUE(run(host, [&] { f.ChangeDir(); })) << qPrintable(host.errorText);
                f.SetLocalDirectoryPathName(tree);
                EXPECT_FALSE(run(host, [&] { f.PutDir(); }));
                err = host.errorText;
            }
            EXPECT_TRUE(err.contains(QRegularExpression(
                "Error: The server reports the directory \\S*/elsewhere/target where \\S*/up/sub was "
                "expected; the upload stopped before writing there.")))
                << qPrintable(err);
            EXPECT_FALSE(err.contains("Directory Transfer Complete.")) << qPrintable(err);
            EXPECT_EQ(QDir(elsewhere + "/target").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                      QStringList());
            EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                      QStringList{"target"});
        }
    }
}

// A server that takes names in Latin-1 only: a name outside it is refused
// with its name before any command of the operation, the tree's other
// names included, and the driver exits 1. A name Latin-1 holds goes as
// Latin-1.
TEST(Latin1Server, ANameOutsideItIsRefusedUnsent)
{
    QTemporaryDir tmp;
    const QString tree = tmp.path() + "/tree";
    ASSERT_TRUE(makeFile(tree + "/plain.txt", "p"));
    ASSERT_TRUE(makeFile(tree + u("/日本.txt"), "j"));
    const QString refused =
        u("Error: The name \"日本.txt\" holds characters the server's encoding (ISO-8859-1) cannot carry; "
          "nothing was sent for it.\n");
    {
        Scripted srv(logonSteps(), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "putdir", tree, "/pub"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(refused)) << qPrintable(r.err);
        ASSERT_TRUE(srv.finished()); // all the driver sent is in the log
        EXPECT_EQ(srv.commands().mid(kLogonCommands), QStringList()) << qPrintable(srv.commands().join('|'));
    }
    {
        Scripted srv(logonSteps(), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "rm", u("/pub/uni/日本.txt")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(u("Error: The name \"/pub/uni/日本.txt\" holds characters"))) << qPrintable(r.err);
        ASSERT_TRUE(srv.finished());
        EXPECT_EQ(srv.commands().mid(kLogonCommands), QStringList()) << qPrintable(srv.commands().join('|'));
    }
    // On a logged-on session: the CWD to its folder goes, the download of
    // the name does not begin.
    Scripted srv(logonSteps() + expect() + send("250 ok\r\n") + expect() + send("221 bye\r\n"), tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "get", u("/pub/日本.txt"),
                                tmp.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u("Error: The name \"日本.txt\" holds characters"))) << qPrintable(r.err);
    EXPECT_EQ(srv.commands().mid(kLogonCommands), (QStringList{"CWD /pub", "QUIT"}));
}

// After the log-on the client asks FEAT and sends "OPTS UTF8 ON"; either a
// UTF8 feature or an accepted OPTS puts names in UTF-8, neither keeps
// Latin-1, and --encoding decides alone (no OPTS then, unless it asks for
// UTF-8).
TEST(Encoding, TheLogOnSettlesItAndTheUserMayFixIt)
{
    const QString name = u("/pub/café.txt");
    const QString utf8Feat = "211-Features:\r\n SIZE\r\n UTF8\r\n211 End\r\n";
    const QString plainFeat = "211-Features:\r\n SIZE\r\n211 End\r\n";
    const struct {
        QJsonArray features;
        QStringList options;
        QString wire;
    } cases[] = {
        {featureSteps(utf8Feat, "501 Invalid argument.\r\n"), {}, asUtf8OnTheWire(name)},
        {featureSteps(plainFeat, "200 Always in UTF8 mode.\r\n"), {}, asUtf8OnTheWire(name)},
        {featureSteps("500 Unknown command.\r\n", "500 Unknown command.\r\n"), {}, name},
        {expect() + send(utf8Feat), {"--encoding", "ISO-8859-1"}, name},
        {featureSteps(plainFeat, "501 no\r\n"), {"--encoding", "UTF-8"}, asUtf8OnTheWire(name)},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        Scripted srv(send("220 ready\r\n") + expect() + send("331 pw\r\n") + expect() + send("230 in\r\n")
                         + c.features + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                         + send("250 deleted\r\n") + expect() + send("221 bye\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r =
            zn7ftp(c.options + QStringList{"--port", QString::number(srv.port), "127.0.0.1", "rm", name});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(c.options.join(' ')) << qPrintable(r.err);
        EXPECT_TRUE(srv.commands().contains("DELE " + c.wire)) << qPrintable(srv.commands().join('|'));
        EXPECT_EQ(srv.commands().contains("OPTS UTF8 ON"), c.options.value(1) != "ISO-8859-1")
            << qPrintable(srv.commands().join('|'));
    }
    EXPECT_EQ(zn7ftp({"--encoding", "KOI8-R", "127.0.0.1", "pwd"}).exitCode, 1);
}

// A server that offers MLSD: each directory is listed by LIST and by MLSD,
// names are taken exactly from the MLSD, and only what both listings agree
// on is used. A link the MLSD shows as a folder, an entry only one listing
// names and a line the encoding cannot read are each left out and named,
// and the download then ends as failed.
TEST(MachineListing, IsPreferredAndCheckedAgainstTheList)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    QDir().mkpath(out);
    const QString accented = u("só");
    const QString list = "-rw-r--r-- 1 a b 2 Jan 01 12:00  lead\r\n"
                         "lrwxrwxrwx 1 a b 1 Jan 01 12:00 ln -> x\r\n"
                         "-rw-r--r-- 1 a b 3 Jan 01 12:00 " + asUtf8OnTheWire(accented) + "\r\n"
                         "-rw-r--r-- 1 a b 1 Jan 01 12:00 onlylist\r\n";
    const QString machine = "type=cdir; .\r\ntype=file;size=2;  lead\r\ntype=dir; ln\r\n"
                            "type=file;size=3; " + asUtf8OnTheWire(accented) + "\r\n"
                            + QString::fromLatin1("type=file;size=1; bad\xff\xfe\r\n")
                            + "type=file;size=1; onlymlsd\r\n";
    const auto fetch = [](const QString& bytes) {
        return expect() + send("200 type\r\n") + expect() + step("pasv") + expect() + step("accept")
               + send("150 file\r\n") + step("data", bytes) + step("dataclose") + send("226 done\r\n");
    };
    Scripted srv(send("220 ready\r\n") + expect() + send("331 pw\r\n") + expect() + send("230 in\r\n")
                     + featureSteps("211-Features:\r\n UTF8\r\n MLST type*;size*;\r\n211 End\r\n",
                                    "200 ok\r\n")
                     + expect() + send("200 type A\r\n") + expect() + step("pasv") + expect()
                     + send("250 ok\r\n") + expect() + send("257 \"/t\"\r\n") + expect() + step("accept")
                     + send("150 list\r\n") + step("data", list) + step("dataclose") + send("226 done\r\n")
                     + expect() + step("pasv") + expect() + step("accept") + send("150 mlsd\r\n")
                     + step("data", machine) + step("dataclose") + send("226 done\r\n")
                     + fetch("abc") + fetch("ld"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "getdir", "/t", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(srv.commands().filter(QRegularExpression("^(LIST|MLSD|RETR)")),
              (QStringList{"LIST -a", "MLSD", "RETR /t/" + asUtf8OnTheWire(accented), "RETR /t/ lead"}));
    EXPECT_EQ(fileBytes(out + "/t/" + accented), "abc");
    EXPECT_EQ(fileBytes(out + "/t/ lead"), "ld");
    for (const QString& line : {QString("Left out a link: /t/ln"),
                                QString("Left out an entry missing from the server's other listing: /t/onlymlsd"),
                                QString("Left out an entry missing from the server's machine listing: /t/onlylist"),
                                u("Left out a listing line the server's encoding (UTF-8) cannot read: "
                                  "type=file;size=1; bad\\xff\\xfe"),
                                QString("Error: 4 entries were left out of the download, each named above.")})
        EXPECT_TRUE(r.err.contains(line + "\n")) << qPrintable(line) << "\n" << qPrintable(r.err);
}

// A server may report its working directory with a "/" at the end
// ("/home/u/sub/", which is legal): the tree delete takes it for the same
// directory as "/home/u/sub", at the top, below it and on the way back up.
TEST(TreeDelete, AWorkingDirectoryEndingInASlashIsTheSameDirectory)
{
    QTemporaryDir tmp;
    const auto ok = [](const QString& reply) { return expect() + send(reply + "\r\n"); };
    const auto listing = [](const QString& lines) {
        return expect() + step("accept") + send("150 list\r\n") + step("data", lines) + step("dataclose")
               + send("226 done\r\n");
    };
    Scripted srv(logonSteps() + ok("257 \"/home/u/\" is the current directory") + ok("200 type A")
                     + ok("215 UNIX Type: L8") + expect() + step("pasv") + ok("250 ok")
                     + ok("257 \"/home/u/sub/\"")
                     + listing("-rw-r--r-- 1 a b 1 Jan 01 12:00 f\r\ndrwxr-xr-x 2 a b 0 Jan 01 12:00 inner\r\n")
                     + ok("250 gone") + expect() + step("pasv") + ok("250 ok") + ok("257 \"/home/u/sub/inner//\"")
                     + listing("-rw-r--r-- 1 a b 1 Jan 01 12:00 x\r\n") + ok("250 gone") + ok("250 up")
                     + ok("250 removed") + ok("257 \"/home/u/sub/\"") + ok("250 up") + ok("250 removed")
                     + ok("221 bye"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "rmtree", "sub"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("The directory has been deleted.")) << qPrintable(r.err);
    ASSERT_TRUE(srv.finished());
    EXPECT_EQ(srv.commands().filter(QRegularExpression("^(CWD|DELE|CDUP|RMD|QUIT)")),
              (QStringList{"CWD /home/u/sub", "DELE /home/u/sub/f", "CWD /home/u/sub/inner",
                           "DELE /home/u/sub/inner/x", "CDUP", "RMD /home/u/sub/inner", "CDUP", "RMD /home/u/sub",
                           "QUIT"}));
}

// A name holding "\" is a plain name to a Unix server; any other server
// may read it as a separator, so the delete leaves it alone, says so, and
// stops before removing the folder that still holds it.
TEST(TreeDelete, BackslashNamesOnlyOnAUnixServer)
{
    const QString listing = "-rw-r--r-- 1 a b 1 Jan 01 12:00 a\\..\\b\r\n"
                            "-rw-r--r-- 1 a b 1 Jan 01 12:00 ok\r\n";
    const struct {
        QString syst;
        QStringList commands;
        QString error;
    } cases[] = {
        {"215 UNIX Type: L8", {"DELE /t/ok", "DELE /t/a\\..\\b", "CDUP", "RMD /t", "QUIT"}, ""},
        {"215 Windows_NT", {"DELE /t/ok", "CDUP"},
         "Error: 1 entry was left out of the delete, each named above."},
        {"502 SYST not implemented", {"DELE /t/ok", "CDUP"},
         "Error: 1 entry was left out of the delete, each named above."},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        const auto ok = [](const QString& reply) { return expect() + send(reply + "\r\n"); };
        Scripted srv(logonSteps() + ok("200 type A") + ok(c.syst) + expect() + step("pasv") + ok("250 ok")
                         + ok("257 \"/t\"") + step("accept") + send("150 list\r\n") + step("data", listing)
                         + step("dataclose") + send("226 done\r\n") + ok("250 gone") + ok("250 gone")
                         + ok("250 up") + ok("250 removed") + ok("221 bye"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "rmtree", "/t"});
        EXPECT_EQ(r.exitCode, c.error.isEmpty() ? 0 : 1) << qPrintable(c.syst) << qPrintable(r.err);
        ASSERT_TRUE(srv.finished());
        EXPECT_EQ(srv.commands().filter(QRegularExpression("^(DELE|CDUP|RMD|QUIT)")), c.commands)
            << qPrintable(c.syst);
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(r.err.contains("Left out a name holding \"\\\", which this server may read as a folder "
                                       "separator: /t/a\\..\\b\n"))
                << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains(c.error + "\n")) << qPrintable(r.err);
        }
    }
}

// Uploads follow the delete's rule: a local name holding "\" goes only to a
// server that is plainly Unix (SYST says UNIX, the greeting names no
// Windows server). Elsewhere each such name is left out and named, a folder
// with all it holds, nothing of it reaches the server, the rest goes up,
// and the upload fails.
TEST(Upload, BackslashNamesOnlyToAPlainlyUnixServer)
{
    const struct {
        QString greeting, syst;
        bool plainUnix;
    } servers[] = {
        {"220 Microsoft FTP Service", "215 Windows_NT", false},
        {"220 ready", "215 Windows_NT", false},
        {"220 Microsoft FTP Service", "215 UNIX Type: L8", false},
        {"220 ready", "502 SYST not implemented", false},
        {"220 ready", "215 UNIX Type: L8", true},
    };
    const auto ok = [](const QString& reply) { return expect() + send(reply + "\r\n"); };
    for (const auto& c : servers) {
        SCOPED_TRACE((c.greeting + " / " + c.syst).toStdString());
        QTemporaryDir tmp;
        const QString got = tmp.path() + "/received.bin";
        const QJsonArray logon = send(c.greeting + "\r\n") + expect() + send("331 password please\r\n") + expect()
                                 + send("230 logged in\r\n") + featureSteps();
        const QJsonArray stor = expect() + step("pasv") + expect() + step("accept") + send("150 go\r\n")
                                + step("recvall", got) + send("226 stored\r\n");

        // put: the one name holds "\".
        const QString evil = tmp.path() + "/local/..\\..\\evil.txt";
        ASSERT_TRUE(makeFile(evil, "evil\n"));
        Scripted put(logon + ok("250 ok") + ok(c.syst)
                         + (c.plainUnix ? ok("200 type") + stor + ok("221 bye") : QJsonArray()),
                     tmp.path());
        ASSERT_GT(put.port, 0) << qPrintable(put.error);
        DriverRun r = zn7ftp({"--port", QString::number(put.port), "127.0.0.1", "put", evil, "/up"});
        ASSERT_TRUE(put.finished()); // all the driver sent is in the log
        const QStringList sent = put.commands().mid(kLogonCommands);
        if (c.plainUnix) {
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
            EXPECT_TRUE(sent.contains("STOR /up/..\\..\\evil.txt")) << qPrintable(sent.join('|'));
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_EQ(sent, (QStringList{"CWD /up", "SYST"}));
        EXPECT_TRUE(r.err.contains("Left out a name holding \"\\\", which this server may read as a folder "
                                   "separator: " + evil + "\n")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("Error: 1 entry was left out of the upload, each named above.\n"))
            << qPrintable(r.err);

        // putdir: a file and a folder whose names hold "\" stay home; the
        // plain file goes up.
        const QString tree = tmp.path() + "/tree";
        ASSERT_TRUE(makeFile(tree + "/ok.txt", "ok\n"));
        ASSERT_TRUE(makeFile(tree + "/sub\\..\\..\\evil.txt", "evil\n"));
        ASSERT_TRUE(makeFile(tree + "/dir\\x/a.txt", "a\n"));
        Scripted putdir(logon + ok("250 ok") + ok(c.syst) + ok("200 type") + ok("257 \"/up\"") + stor
                            + ok("250 ok") + ok("257 \"/\""),
                        tmp.path());
        ASSERT_GT(putdir.port, 0) << qPrintable(putdir.error);
        r = zn7ftp({"--port", QString::number(putdir.port), "127.0.0.1", "putdir", tree, "/up"});
        ASSERT_TRUE(putdir.finished());
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_EQ(putdir.commands().mid(kLogonCommands).filter(QRegularExpression("^(STOR|MKD|CWD)")),
                  (QStringList{"CWD /up", "STOR /up/ok.txt", "CWD /"}));
        EXPECT_EQ(fileBytes(got), "ok\n");
        for (const QString& name : {tree + "/dir\\x", tree + "/sub\\..\\..\\evil.txt"})
            EXPECT_TRUE(r.err.contains("Left out a name holding \"\\\", which this server may read as a folder "
                                       "separator: " + name + "\n")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("Error: 2 entries were left out of the upload, each named above.\n"))
            << qPrintable(r.err);
    }
}
