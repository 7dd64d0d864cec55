// Uploads and file management against real servers on loopback: pyftpdlib
// and vsftpd, each plain and with explicit TLS (data connections protected),
// through the console driver zn7ftp (the whole-session operations and the
// one-command ones) and in-process on one logged-on session.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FtpTestKit;

namespace {
const QString kPassword = "op-Secret-7";

// Equal bytes, told by size and digest when they differ (never dumped).
::testing::AssertionResult sameBytes(const QByteArray& got, const QByteArray& want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    const auto md5 = [](const QByteArray& b) {
        return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex().toStdString();
    };
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes (" << md5(got)
                                         << "), want " << want.size() << " (" << md5(want) << ")";
}

// A tree as one comparable text: each path with its size and digest.
QString summary(const QMap<QString, QByteArray>& tree)
{
    QString out;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        out += it.key() + ' ' + QString::number(it.value().size()) + ' '
               + QCryptographicHash::hash(it.value(), QCryptographicHash::Md5).toHex() + '\n';
    return out;
}

// A folder tree as relative path -> content ("<dir>" for a folder).
QMap<QString, QByteArray> treeOf(const QString& root)
{
    QMap<QString, QByteArray> t;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(root).relativeFilePath(p);
        t[rel] = it.fileInfo().isDir() ? QByteArray("<dir>") : fileBytes(p);
    }
    return t;
}

// Three levels, with what an upload gets wrong first: empty files, a hidden
// file, an empty folder, blanks, a file named like a folder mark and a
// folder named like the climb mark.
void makeTree(const QString& root)
{
    ASSERT_TRUE(makeFile(root + "/top.bin", randomBytes(70001)));
    ASSERT_TRUE(makeFile(root + "/empty.txt", {}));
    ASSERT_TRUE(makeFile(root + "/.hidden", "dot\n"));
    ASSERT_TRUE(makeFile(root + "/*star", "star\n"));
    ASSERT_TRUE(makeFile(root + "/name with blank.txt", "blank\n"));
    ASSERT_TRUE(makeFile(root + "/UP/inside.txt", "not a climb\n"));
    ASSERT_TRUE(makeFile(root + "/level1/l1.bin", randomBytes(3000)));
    ASSERT_TRUE(makeFile(root + "/level1/level2/l2.bin", randomBytes(5000)));
    ASSERT_TRUE(makeFile(root + "/level1/level2/level3/deep.txt", "deep\n"));
    ASSERT_TRUE(makeFile(root + "/level1/level2/level3/zero", {}));
    QDir().mkpath(root + "/level1/emptydir");
}

enum class Kind { Py, PyTls, Vs, VsTls };

struct Site {
    QTemporaryDir tmp;
    QString root, pub, local;
    std::unique_ptr<TestCA> ca;
    std::unique_ptr<Peer> server;
    QStringList base;
    QString password;
    Kind kind;

    explicit Site(Kind k) : kind(k)
    {
        root = tmp.path() + "/root";
        pub = root + "/pub";
        local = tmp.path() + "/local";
        QDir().mkpath(pub);
        QDir().mkpath(local);
        const bool tls = k == Kind::PyTls || k == Kind::VsTls;
        if (tls)
            ca = std::make_unique<TestCA>(tmp.path());
        const QString cert = tls ? ca->serverCert : QString();
        const QString key = tls ? ca->serverKey : QString();
        if (k == Kind::Py || k == Kind::PyTls) {
            server = std::make_unique<PyFtpd>(root, tmp.path(), cert, key, QStringList{}, "op", kPassword);
            base = QStringList{"--user", "op"};
            password = kPassword;
        } else {
            server = std::make_unique<Vsftpd>(root, tmp.path(), cert, key, true);
            password = "guest@example.org";
        }
        base << "--port" << QString::number(server->port) << "--timeout" << "20";
        if (tls)
            base << "--tls" << "--ca" << ca->caFile;
    }
    bool vsftpd() const { return kind == Kind::Vs || kind == Kind::VsTls; }
    DriverRun run(const QStringList& args) const
    {
        return zn7ftp(base + QStringList{"127.0.0.1"} + args, password);
    }
    // The same with the library that plays another program on the local
    // side (interposer/fs_race.cpp), told what to do.
    DriverRun runRaced(const QStringList& args, const QStringList& settings) const
    {
        return zn7ftp(base + QStringList{"127.0.0.1"} + args, password,
                      QStringList{QStringLiteral("LD_PRELOAD=") + QStringLiteral(ZN7_FS_RACE_LIBRARY)} + settings);
    }
    // A session of the test's own, logged on and in /pub.
    bool logonInPub(FTPSessionClass& f, RecordingHost& host) const
    {
        f.SetLoginInfo("127.0.0.1", vsftpd() ? "anonymous" : "op", password);
        setOptions(f, [&](FTPSessionClass::Options& o) { o.CommandPort = server->port; });
        f.SetTimeoutSeconds(20);
        f.SetServerDirectoryPathName("/pub");
        return FtpTestKit::run(host, [&] { f.Logon(); }) && FtpTestKit::run(host, [&] { f.ChangeDir(); });
    }
    // Files the test puts on the server side must be the anonymous user's
    // for vsftpd to change them.
    void plant(const QString& rel, const QByteArray& bytes) const
    {
        ASSERT_TRUE(makeFile(pub + "/" + rel, bytes));
        Vsftpd::giveToAnonymous(pub + "/" + rel.section('/', 0, 0));
    }
};

class UploadServers : public ::testing::TestWithParam<Kind> {};

// No process holds the file open any more: a server has written the last
// of an upload whose client was killed (it goes on with what it had
// received), so what it holds is settled.
bool noneHoldsOpen(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    return TestEnv::waitUntil(
        [&] {
            QDirIterator processes("/proc", {"[0-9]*"}, QDir::Dirs);
            while (processes.hasNext()) {
                QDirIterator fds(processes.next() + "/fd", QDir::Files | QDir::System);
                while (fds.hasNext())
                    if (QFile::symLinkTarget(fds.next()) == target)
                        return false;
            }
            return true;
        },
        30000);
}

std::string peerName(const ::testing::TestParamInfo<Kind>& info)
{
    static const char* const names[] = {"pyftpdlib", "pyftpdlibTls", "vsftpd", "vsftpdTls"};
    return names[int(info.param)];
}
} // namespace

// put (every size, empty included, in both modes), reput after a cut and
// putdir of a three-level tree: the server's copy equals the local one byte
// for byte.
TEST_P(UploadServers, UploadsArriveByteForByte)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error); // a server that cannot start fails
    const QByteArray blob = randomBytes(300 * 1024 + 7);
    ASSERT_TRUE(makeFile(s.local + "/fw image.bin", blob));
    ASSERT_TRUE(makeFile(s.local + "/empty.bin", {}));

    for (const QStringList& mode : {QStringList{}, QStringList{"--active"}}) {
        for (const QString& name : {QString("fw image.bin"), QString("empty.bin")}) {
            QFile::remove(s.pub + "/" + name);
            const DriverRun r = s.run(mode + QStringList{"put", s.local + "/" + name, "/pub"});
            EXPECT_EQ(r.exitCode, 0) << qPrintable(mode.join(' ') + name + "\n" + r.err);
            EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/" + name), fileBytes(s.local + "/" + name)))
                << qPrintable(mode.join(' ') + " " + name);
        }
    }
    // A local file that is not there stops before STOR reaches the server.
    DriverRun r = s.run({"put", s.local + "/missing.bin", "/pub"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Cannot Find File: missing.bin")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("STOR")) << qPrintable(r.err);

    // A put killed halfway left the first part on the server and its record
    // on the file; reput sends the rest.
    for (const QStringList& mode : {QStringList{}, QStringList{"--active"}}) {
        QFile::remove(s.pub + "/fw image.bin");
        r = s.runRaced(mode + QStringList{"put", s.local + "/fw image.bin", "/pub"}, {"ZN7_RACE_DATA=100000:kill"});
        ASSERT_EQ(r.exitCode, -1) << qPrintable(r.err);
        ASSERT_TRUE(noneHoldsOpen(s.pub + "/fw image.bin"));
        const qint64 held = QFileInfo(s.pub + "/fw image.bin").size();
        ASSERT_GT(held, 0);
        ASSERT_LT(held, blob.size());
        r = s.run(mode + QStringList{"reput", s.local + "/fw image.bin", "/pub"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("REST " + QString::number(held))) << qPrintable(r.err);
        EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/fw image.bin"), blob)) << qPrintable(mode.join(' '));
    }

    makeTree(s.local + "/tree");
    for (const QStringList& mode : {QStringList{}, QStringList{"--active"}}) {
        const QString target = mode.isEmpty() ? "passive" : "active";
        r = s.run(mode + QStringList{"putdir", s.local + "/tree", "/pub/" + target});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
        EXPECT_EQ(summary(treeOf(s.pub + "/" + target)), summary(treeOf(s.local + "/tree"))) << qPrintable(target);
    }
    // Into a directory that already holds the tree: the same tree again.
    r = s.run({"putdir", s.local + "/tree", "/pub/passive"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(summary(treeOf(s.pub + "/passive")), summary(treeOf(s.local + "/tree")));
}

// Each file-management command once with success and once refused, with
// the text it reports.
TEST_P(UploadServers, FileManagementSuccessAndFailureTexts)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    s.plant("doc.txt", "doc\n");
    s.plant("tree/a/b/c.txt", "c\n");
    s.plant("tree/top.txt", "top\n");
    // Names that differ only in letter case, files and folders alike.
    s.plant("tree/a/Case.txt", "C\n");
    s.plant("tree/a/case.txt", "c\n");
    s.plant("tree/D/in.txt", "D\n");
    s.plant("tree/d/in.txt", "d\n");
    s.plant("keep/k.txt", "keep\n");
    const struct {
        QStringList args;
        int exitCode;
        QString text;
    } cases[] = {
        {{"mkdir", "/pub/newd"}, 0, "Directory Created."},
        {{"mkdir", "/pub/newd"}, 1, "Error: 550"},
        {{"rmdir", "/pub/keep"}, 1, "Error: 550"},
        {{"rmdir", "/pub/newd"}, 0, "Empty Directory Removed."},
        {{"mv", "/pub/doc.txt", "/pub/renamed.txt"}, 0, "File Rename Complete."},
        {{"mv", "/pub/doc.txt", "/pub/again.txt"}, 1, "Error: 550"},
        {{"--active", "mv", "/pub/renamed.txt", "/pub/doc.txt"}, 0, "File Rename Complete."},
        {{"chmod", "600", "/pub/missing.txt"}, 1, "Error: 5"},
        {{"rm", "/pub/doc.txt"}, 0, "File has been deleted."},
        {{"rm", "/pub/doc.txt"}, 1, "Error: 550"},
        {{"rmtree", "/pub/tree/"}, 0, "The directory has been deleted."},
        {{"rmtree", "/pub/tree"}, 1, "Error: 550"},
    };
    // A link in the tree is removed itself, never followed out of the tree.
    ASSERT_TRUE(QFile::link("../../keep", s.pub + "/tree/a/tokeep"));
    ASSERT_TRUE(QFile::link("../top.txt", s.pub + "/tree/a/totop"));
    Vsftpd::giveToAnonymous(s.pub + "/tree");
    for (const auto& c : cases) {
        const DriverRun r = s.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(c.args.join(' ') + "\n" + r.err);
        EXPECT_TRUE(r.err.contains(c.text)) << qPrintable(c.args.join(' ') + "\n" + r.err);
    }
    EXPECT_FALSE(QFile::exists(s.pub + "/doc.txt"));
    EXPECT_FALSE(QFile::exists(s.pub + "/tree"));
    EXPECT_EQ(fileBytes(s.pub + "/keep/k.txt"), "keep\n");

    // vsftpd grants no mode change to the anonymous user; pyftpdlib does.
    s.plant("mode.txt", "m\n");
    const DriverRun r = s.run({"chmod", "600", "/pub/mode.txt"});
    if (s.vsftpd()) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error: 5")) << qPrintable(r.err);
    } else {
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("Chmod Command Complete.")) << qPrintable(r.err);
        EXPECT_EQ(QFile::permissions(s.pub + "/mode.txt"),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, UploadServers,
                         ::testing::Values(Kind::Py, Kind::PyTls, Kind::Vs, Kind::VsTls), peerName);

// The logged-on kinds, one after another on one session in both modes: the
// session stays usable after each success and each refusal.
TEST(LoggedOnSession, UploadRenameDeleteAndTreeDelete)
{
    for (const bool passive : {true, false}) {
        Site s(Kind::Py);
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        RecordingHost host;
        FTPSessionClass f;
        f.SetLoginInfo("127.0.0.1", "op", kPassword);
        setOptions(f, [&](FTPSessionClass::Options& o) { o.CommandPort = s.server->port; });
        f.SetTimeoutSeconds(10);
        setOptions(f, [&](FTPSessionClass::Options& o) { o.PassiveMode = passive; });
        ASSERT_TRUE(run(host, [&] { f.Logon(); })) << qPrintable(host.errorText);
        f.SetServerDirectoryPathName("/pub");
        ASSERT_TRUE(run(host, [&] { f.ChangeDir(); })) << qPrintable(host.errorText);

        // Three names: one logged-on upload sends the last and keeps the rest.
        const QByteArray blob = randomBytes(20000);
        ASSERT_TRUE(makeFile(s.local + "/c.bin", blob));
        f.SetLocalDirectoryPathName(s.local + "/");
        f.AddFileName("a.bin");
        f.AddFileName("b.bin");
        f.AddFileName("c.bin");
        EXPECT_TRUE(run(host, [&] { f.PutSingleFile(); })) << qPrintable(host.errorText);
        EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/c.bin"), blob));
        EXPECT_EQ(f.FileNames(), (QStringList{"a.bin", "b.bin"}));
        FTPSessionTestPeer::Files(f).clear();

        makeTree(s.local + "/tree");
        QDir().mkpath(s.pub + "/into");
        f.SetServerDirectoryPathName("/pub/into");
        ASSERT_TRUE(run(host, [&] { f.ChangeDir(); }));
        f.SetLocalDirectoryPathName(s.local + "/tree");
        EXPECT_TRUE(run(host, [&] { f.PutDir(); })) << qPrintable(host.errorText);
        EXPECT_EQ(summary(treeOf(s.pub + "/into")), summary(treeOf(s.local + "/tree")));
        // The tree's own climb entry leaves the session one level up.
        EXPECT_TRUE(run(host, [&] { f.GetWorkingDir(); }));
        EXPECT_TRUE(host.anyLineContains("257 \"/pub\""));

        f.AddFileName("renamed.bin");
        f.AddFileName("c.bin");
        EXPECT_TRUE(run(host, [&] { f.RenameSingleFile(); })) << qPrintable(host.errorText);
        EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/renamed.bin"), blob));
        f.AddFileName("renamed.bin");
        EXPECT_TRUE(run(host, [&] { f.DeleteSingleFile(); })) << qPrintable(host.errorText);
        EXPECT_FALSE(QFile::exists(s.pub + "/renamed.bin"));
        f.AddFileName("renamed.bin");
        EXPECT_FALSE(run(host, [&] { f.DeleteSingleFile(); }));
        EXPECT_TRUE(host.errorText.startsWith("Error: 550")) << qPrintable(host.errorText);

        // The tree delete works on the directory the session is in; a
        // directory with double quotes in its name, which the server doubles
        // in its PWD reply, is entered, emptied and removed like any other.
        ASSERT_TRUE(makeFile(s.pub + "/into/my \"old\" fw/sub/g.txt", "g"));
        ASSERT_TRUE(makeFile(s.pub + "/into/my \"old\" fw/f.txt", "f"));
        f.SetServerDirectoryPathName("/pub/into");
        ASSERT_TRUE(run(host, [&] { f.ChangeDir(); }));
        EXPECT_TRUE(run(host, [&] { f.DeleteDir(); })) << qPrintable(host.errorText);
        EXPECT_FALSE(QFile::exists(s.pub + "/into"));
        EXPECT_TRUE(QFile::exists(s.pub));
    }
}

namespace {
// Runs the action once, when the first bytes of an upload (or from bytes
// on) have gone out.
class Underway : public FTPStatusClass {
public:
    Underway(FTPSessionClass* s, std::function<void()> act, qint64 from = 1)
        : FTPStatusClass(s), act(std::move(act)), from(from)
    {
    }
    void Progress_FTP(qint64 count) override
    {
        FTPStatusClass::Progress_FTP(count);
        if (count >= from && act)
            std::exchange(act, nullptr)();
    }
    std::function<void()> act;
    qint64 from;
};

// Every file below root, by its path relative to root, with its bytes.
QMap<QString, QByteArray> filesOf(const QString& root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = fileBytes(path);
    }
    return files;
}

bool carriesUploadRecord(const QString& path)
{
    return ::getxattr(QFile::encodeName(path).constData(), "user.zn7ftp.upload", nullptr, 0) >= 0;
}

class LocalSide : public ::testing::TestWithParam<Kind> {};
} // namespace

// Another program writes to the local file while it is being sent: the
// same number of bytes over its start, or more at its end. The upload
// fails saying so, and never reports as sent a file the server got half
// of one version and half of the other.
TEST_P(LocalSide, AFileChangedWhileItIsSentFailsSayingSo)
{
    const struct {
        const char* what;
        std::function<void(QFile&)> change;
    } rows[] = {
        {"rewritten in place", [](QFile& f) { f.write(QByteArray(1000, 'X')); }},
        {"added to", [](QFile& f) { f.seek(f.size()), f.write("more at the end"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        const QString local = s.local + "/big.bin";
        ASSERT_TRUE(makeFile(local, randomBytes(4 * 1024 * 1024)));
        // An old time, which any write changes however coarse the clock.
        ASSERT_TRUE(setModified(local, "20230506070809"));
        RecordingHost host;
        FTPSessionClass f;
        ASSERT_TRUE(s.logonInPub(f, host)) << qPrintable(host.errorText);
        f.SetStatus(std::make_unique<Underway>(&f, [&] {
            QFile file(local);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            row.change(file);
        }));
        f.SetLocalDirectoryPathName(s.local + "/");
        f.AddFileName("big.bin");
        EXPECT_FALSE(run(host, [&] { f.PutSingleFile(); }));
        EXPECT_EQ(host.errorText, "Error: \"big.bin\" changed while it was being sent (its size or modification time "
                                  "is no longer what it was when the upload began); the upload was stopped, so what "
                                  "the server received of it is not a copy of the file.");
        EXPECT_FALSE(host.anyLineContains("File Transfer Complete.")) << qPrintable(host.lines.join('\n'));
    }
}

// A folder upload follows the links in the folder, as it always has; a link
// that leads out of the folder is named on a line of its own, so that
// nothing from outside goes to the server without a word. Links that stay
// inside are not named.
TEST_P(LocalSide, AFolderUploadNamesEachLinkThatLeadsOutOfTheFolder)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    const QString tree = s.local + "/tree", outside = s.tmp.path() + "/outside";
    ASSERT_TRUE(makeFile(tree + "/a.txt", "a\n"));
    ASSERT_TRUE(makeFile(outside + "/secret.txt", "secret\n"));
    ASSERT_TRUE(makeFile(outside + "/docs/d.txt", "d\n"));
    ASSERT_TRUE(QFile::link("a.txt", tree + "/in"));
    ASSERT_TRUE(QFile::link("../../outside/secret.txt", tree + "/secret"));
    ASSERT_TRUE(QFile::link(outside + "/docs", tree + "/docs"));
    const DriverRun r = s.run({"putdir", tree, "/pub/tree"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    const QString said = "Sending what a link leads to, outside the folder being sent: ";
    EXPECT_TRUE(r.err.contains(said + tree + "/docs -> " + outside + "/docs\n")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(said + tree + "/secret -> " + outside + "/secret.txt\n")) << qPrintable(r.err);
    EXPECT_EQ(r.err.count(said), 2) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(s.pub + "/tree/secret"), "secret\n");
    EXPECT_EQ(fileBytes(s.pub + "/tree/docs/d.txt"), "d\n");
    EXPECT_EQ(fileBytes(s.pub + "/tree/in"), "a\n");
}

// Another program acts in the folder being sent once the walk has read it,
// at the moment the upload sends a command: it puts a link to a file or
// folder outside in place of one of the tree, another file in place of
// one, or turns a link of the tree that led inside to one that leads out.
// Nothing from outside reaches the server, and the upload never ends as a
// success: a file that is no longer the one listed is named and left out,
// a folder stops the upload, which says what the server now holds.
TEST_P(LocalSide, AFolderUploadSendsOnlyWhatItsWalkListed)
{
    const struct {
        const char* what;
        QString when;        // the command the other program acts at
        QString action;      // what it does ({tree} and {out}: the two folders)
        QString said;        // whole lines of what zn7ftp says
        QStringList arrived; // the files the server holds afterwards
    } rows[] = {
        // The link "in" to the file led to it by name: it now leads
        // elsewhere too.
        {"a file replaced by a link to a file outside", "TYPE", "link:{tree}/top.txt={out}/secret.txt",
         "Left out a link that leads elsewhere than when its folder was read: {tree}/in\n"
         "Left out a file replaced by a link after its folder was read: {tree}/top.txt\n"
         "Error: 2 entries were left out of the upload, each named above.",
         {"a/first.txt", "sub/a.txt", "sub/b.txt"}},
        {"a file replaced by another file", "TYPE", "file:{tree}/top.txt=SECRET, NEW",
         "Left out a link that leads elsewhere than when its folder was read: {tree}/in\n"
         "Left out a file replaced after its folder was read: {tree}/top.txt\n"
         "Error: 2 entries were left out of the upload, each named above.",
         {"a/first.txt", "sub/a.txt", "sub/b.txt"}},
        {"a link in the tree turned to a file outside", "TYPE", "link:{tree}/in={out}/secret.txt",
         "Left out a link that leads elsewhere than when its folder was read: {tree}/in\n"
         "Error: 1 entry was left out of the upload, each named above.",
         {"a/first.txt", "sub/a.txt", "sub/b.txt", "top.txt"}},
        {"a folder replaced by a link to a folder outside with the same names", "TYPE", "link:{tree}/sub={out}/sub",
         "Error: The local folder \"{tree}/sub\" was renamed or replaced by another program while the upload ran; "
         "the upload stopped there. The server now holds 2 of the tree's 5 files, sent before that, under "
         "/pub/up; the other 3 were not sent.",
         {"a/first.txt", "in"}},
        {"the same once the folder's first file is on its way", "STOR /pub/up/sub/a.txt", "link:{tree}/sub={out}/sub",
         "Error: The local folder \"{tree}/sub\" was renamed or replaced by another program while the upload ran; "
         "the upload stopped there. The server now holds 3 of the tree's 5 files, sent before that, under "
         "/pub/up; the other 2 were not sent.",
         {"a/first.txt", "in", "sub/a.txt"}},
        {"a folder replaced before any file went", "TYPE", "link:{tree}/a={out}/sub",
         "Error: The local folder \"{tree}/a\" was renamed or replaced by another program while the upload ran; "
         "the upload stopped there, before any of the tree's 5 files was sent: the server holds only the folders "
         "made for them under /pub/up.",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        const QString tree = s.local + "/tree", out = s.tmp.path() + "/outside";
        ASSERT_TRUE(makeFile(tree + "/top.txt", "top\n"));
        ASSERT_TRUE(makeFile(tree + "/sub/a.txt", "a\n"));
        ASSERT_TRUE(makeFile(tree + "/sub/b.txt", "b\n"));
        ASSERT_TRUE(QFile::link("top.txt", tree + "/in"));
        ASSERT_TRUE(makeFile(tree + "/a/first.txt", "first\n"));
        ASSERT_TRUE(makeFile(out + "/secret.txt", "SECRET\n"));
        ASSERT_TRUE(makeFile(out + "/sub/a.txt", "SECRET A\n"));
        ASSERT_TRUE(makeFile(out + "/sub/b.txt", "SECRET B\n"));
        ASSERT_TRUE(makeFile(out + "/sub/first.txt", "SECRET FIRST\n"));
        const QMap<QString, QByteArray> before = filesOf(tree);
        const auto place = [&](QString text) { return text.replace("{tree}", tree).replace("{out}", out); };

        const DriverRun r = s.runRaced({"putdir", tree, "/pub/up"},
                                       {"ZN7_RACE_SENT=" + row.when, "ZN7_RACE_SENT_DO=" + place(row.action)});
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        for (const QString& line : place(row.said).split('\n'))
            EXPECT_TRUE(r.err.contains(line + "\n")) << qPrintable(line + "\n" + r.err);
        EXPECT_FALSE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
        QMap<QString, QByteArray> expected;
        for (const QString& name : row.arrived)
            expected[name] = before.value(name);
        EXPECT_EQ(filesOf(s.pub + "/up"), expected);
    }
}

// On a disk that keeps no extended attributes no record can vouch for the
// file: a resumed upload joins the server's copy to the rest of the local
// file only when the local file was last changed before that copy was
// written (MDTM), and says each time that only times and sizes could be
// compared; one changed since is sent again whole, saying why.
TEST_P(LocalSide, AResumedUploadGoesOnOnlyFromTheSameVersionOfTheFile)
{
    const QString onlyTimes = "\"fw.bin\" cannot carry a record of the upload that began the server's copy (this "
                              "disk keeps no extended attributes): only times and sizes could be compared, which "
                              "cannot tell a change made while that upload ran, before the server last wrote its "
                              "copy.\n";
    const struct {
        const char* what;
        QString localTime, serverTime;
        bool sameVersion; // the server's copy is the start of the local file as it is now
        QString said;
    } rows[] = {
        {"changed since the server's copy was written", "20240601120000", "20240101120000", false,
         "\"fw.bin\" was last changed at 2024-06-01 12:00:00 UTC, not before the server's copy (2024-01-01 "
         "12:00:00 UTC), so it may have changed since that copy was begun; the upload starts again from the first "
         "byte."},
        {"changed in the second the server's copy was written", "20240101120000", "20240101120000", false,
         "\"fw.bin\" was last changed at 2024-01-01 12:00:00 UTC, not before the server's copy (2024-01-01 "
         "12:00:00 UTC), so it may have changed since that copy was begun; the upload starts again from the first "
         "byte."},
        {"last changed before the server's copy", "20231231120000", "20240101120000", true, "REST 100000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        const QByteArray now = randomBytes(300000), earlier = randomBytes(300000);
        ASSERT_TRUE(makeFile(s.local + "/fw.bin", now));
        ASSERT_TRUE(setModified(s.local + "/fw.bin", row.localTime));
        s.plant("fw.bin", (row.sameVersion ? now : earlier).left(100000));
        ASSERT_TRUE(setModified(s.pub + "/fw.bin", row.serverTime));
        const DriverRun r = s.runRaced({"reput", s.local + "/fw.bin", "/pub"}, {"ZN7_RACE_NO_XATTR=1"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(onlyTimes)) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(row.said + "\n")) << qPrintable(r.err);
        EXPECT_EQ(r.err.contains("\nREST "), row.sameVersion) << qPrintable(r.err);
        EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/fw.bin"), now));
    }
}

// An upload cut off leaves a record on the local file of what the file was
// when the server's copy was begun. The file rewritten since at the same
// size, its modification time set back to before the server's copy (as a
// restore from a backup does): MDTM alone would take it for unchanged; the
// record tells, and the resume sends the file again whole. The record goes
// once the server has the whole file.
TEST_P(LocalSide, AResumeComparesTheFileWithTheRecordItsCutOffUploadLeft)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    const QString local = s.local + "/big.bin";
    const QByteArray first = randomBytes(4 * 1024 * 1024), second = randomBytes(first.size());
    ASSERT_TRUE(makeFile(local, first));
    {
        // Cut off once a megabyte has gone out: another program empties the
        // file, and the upload stops.
        RecordingHost host;
        FTPSessionClass f;
        ASSERT_TRUE(s.logonInPub(f, host)) << qPrintable(host.errorText);
        f.SetStatus(std::make_unique<Underway>(&f, [&] { ASSERT_TRUE(QFile::resize(local, 0)); }, 1024 * 1024));
        f.SetLocalDirectoryPathName(s.local + "/");
        f.AddFileName("big.bin");
        ASSERT_FALSE(run(host, [&] { f.PutSingleFile(); }));
        // The server's final reply to STOR: its copy is settled.
        ASSERT_TRUE(TestEnv::waitUntil([&] { return FTPSessionTestPeer::PendingReplies(f) == 0; }, 60000));
    }
    const qint64 held = QFileInfo(s.pub + "/big.bin").size();
    ASSERT_GT(held, 0);
    ASSERT_LT(held, first.size());
    ASSERT_TRUE(sameBytes(fileBytes(s.pub + "/big.bin"), first.left(held)));
    EXPECT_TRUE(carriesUploadRecord(local));

    ASSERT_TRUE(makeFile(local, second));
    ASSERT_TRUE(setModified(local, "20230101000000"));
    const DriverRun r = s.run({"reput", local, "/pub"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("\"big.bin\" has changed since the upload that began the server's copy (its "
                               "modification time was "))
        << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(" then and is 2023-01-01 00:00:00 UTC now); the upload starts again from the first "
                               "byte.\n"))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("\nREST ")) << qPrintable(r.err);
    EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/big.bin"), second));
    EXPECT_FALSE(carriesUploadRecord(local));
}


namespace {
// Every entry opened for reading or writing in the folders watched since
// the watch began, by any process and through any call (inotify).
class OpenWatch {
public:
    explicit OpenWatch(const QStringList& folders) : m_Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const QString& folder : folders)
            m_Folders[::inotify_add_watch(m_Fd, QFile::encodeName(folder).constData(), IN_OPEN)] = folder;
    }
    ~OpenWatch() { ::close(m_Fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool ok() const { return m_Fd >= 0 && !m_Folders.contains(-1); }
    QStringList opened()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(m_Fd, buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(at);
                if (event->len > 0)
                    m_Opened << m_Folders.value(event->wd) + '/' + QFile::decodeName(event->name);
                at += sizeof(struct inotify_event) + event->len;
            }
        }
        return m_Opened;
    }

private:
    int m_Fd;
    QMap<int, QString> m_Folders;
    QStringList m_Opened;
};

// The settings of the library that plays the other program, with the
// places of a row filled in.
QStringList placed(QStringList settings, const QMap<QString, QString>& places)
{
    for (QString& setting : settings)
        for (auto it = places.begin(); it != places.end(); ++it)
            setting.replace(it.key(), it.value());
    return settings;
}

struct timespec modifiedOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

bool setModifiedTo(const QString& path, const struct timespec& when)
{
    const struct timespec both[2] = {when, when};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), both, 0) == 0;
}

// Rewrites a file in place (same inode) with bytes.
bool rewriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// A link is judged (inside the folder being sent or outside it) and sent by
// one resolution. Another program turns the link between a target inside
// and one outside at the worst moments: as the walk looks at the link, as
// it opens what the link leads to, before the file is sent. Whatever of it
// reaches the server from outside is named by the line for links that lead
// out, what comes from inside never is, and a link turned meanwhile is left
// out and named.
TEST_P(LocalSide, AFollowedLinkIsNamedAsWhatWasSent)
{
    const struct {
        const char* what;
        bool folder;        // the link leads to a folder (else to a file)
        bool startsOutside; // where it leads when the upload starts
        QStringList acts;   // {link}, {in}, {out}: the link, its targets inside and outside
    } rows[] = {
        {"a file outside, turned inward as the walk looks, back before it is sent", false, true,
         {"ZN7_RACE_STAT=lnk", "ZN7_RACE_STAT_AT=2", "ZN7_RACE_STAT_DO=link:{link}={in}", "ZN7_RACE_SENT=TYPE",
          "ZN7_RACE_SENT_DO=link:{link}={out}"}},
        {"a file inside, turned outward as the walk looks, back before it is sent", false, false,
         {"ZN7_RACE_STAT=lnk", "ZN7_RACE_STAT_AT=2", "ZN7_RACE_STAT_DO=link:{link}={out}", "ZN7_RACE_SENT=TYPE",
          "ZN7_RACE_SENT_DO=link:{link}={in}"}},
        {"a folder outside, turned inward as the walk looks, back as it is opened", true, true,
         {"ZN7_RACE_STAT=lnk", "ZN7_RACE_STAT_AT=2", "ZN7_RACE_STAT_DO=link:{link}={in}", "ZN7_RACE_OPEN=lnk",
          "ZN7_RACE_OPEN_AT=1", "ZN7_RACE_OPEN_DO=link:{link}={out}"}},
        {"a folder inside, turned outward as the walk looks, back as it is opened", true, false,
         {"ZN7_RACE_STAT=lnk", "ZN7_RACE_STAT_AT=2", "ZN7_RACE_STAT_DO=link:{link}={out}", "ZN7_RACE_OPEN=lnk",
          "ZN7_RACE_OPEN_AT=1", "ZN7_RACE_OPEN_DO=link:{link}={in}"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        const QString tree = s.local + "/tree", out = s.tmp.path() + "/outside";
        ASSERT_TRUE(makeFile(tree + "/top.txt", "top\n"));
        ASSERT_TRUE(makeFile(tree + "/sub/a.txt", "inside a\n"));
        ASSERT_TRUE(makeFile(out + "/secret.txt", "SECRET\n"));
        ASSERT_TRUE(makeFile(out + "/docs/a.txt", "SECRET A\n"));
        const QString in = row.folder ? tree + "/sub" : tree + "/top.txt";
        const QString outside = row.folder ? out + "/docs" : out + "/secret.txt";
        ASSERT_TRUE(QFile::link(row.startsOutside ? outside : in, tree + "/lnk"));

        const DriverRun r = s.runRaced({"putdir", tree, "/pub/up"},
                                       placed(row.acts, {{"{link}", tree + "/lnk"}, {"{in}", in}, {"{out}", outside}}));
        const QByteArray got = fileBytes(s.pub + "/up/lnk" + (row.folder ? "/a.txt" : ""));
        const QString saidOutside = "Sending what a link leads to, outside the folder being sent: " + tree + "/lnk -> ";
        if (got == (row.folder ? "SECRET A\n" : "SECRET\n")) {
            EXPECT_TRUE(r.err.contains(saidOutside + outside + "\n")) << qPrintable(r.err);
        } else {
            EXPECT_FALSE(r.err.contains(saidOutside)) << qPrintable(r.err);
            if (got == "<missing>") {
                EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
                EXPECT_TRUE(r.err.contains(tree + "/lnk\n") || r.err.contains("\"" + tree + "/lnk\""))
                    << qPrintable(r.err);
            } else {
                EXPECT_EQ(got, row.folder ? "inside a\n" : "top\n");
            }
        }
        EXPECT_FALSE(r.err.contains("Sending what a link leads to") && !r.err.contains(saidOutside + outside))
            << qPrintable(r.err);
    }
}

// A folder of the tree that another program replaces by a link just as the
// walk looks at it is left out, and the line says it was replaced.
TEST_P(LocalSide, AFolderReplacedAsTheWalkReadsItIsLeftOutSayingSo)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    const QString tree = s.local + "/tree", out = s.tmp.path() + "/outside";
    ASSERT_TRUE(makeFile(tree + "/top.txt", "top\n"));
    ASSERT_TRUE(makeFile(tree + "/sub/a.txt", "a\n"));
    ASSERT_TRUE(makeFile(out + "/docs/a.txt", "SECRET A\n"));
    const DriverRun r = s.runRaced({"putdir", tree, "/pub/up"},
                                   {"ZN7_RACE_STAT=sub", "ZN7_RACE_STAT_DO=link:" + tree + "/sub=" + out + "/docs"});
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Left out a folder that another program replaced while the walk read it: " + tree
                               + "/sub\n"))
        << qPrintable(r.err);
    EXPECT_EQ(filesOf(s.pub + "/up"), (QMap<QString, QByteArray>{{"top.txt", "top\n"}}));
}

// The replay opens a file of the tree only when it is the very file the
// walk listed, looked at and then opened without following a link. Another
// program acts at the moment between the look and the open, or before the
// look: each time the file is left out and named, and nothing else (a pipe
// the person keeps, whose opening acts on it) is ever opened.
TEST_P(LocalSide, AFolderUploadOpensOnlyTheFileItsWalkListed)
{
    const struct {
        const char* what;
        QStringList acts; // {file}: the listed file; {pipe}: a pipe outside the tree
        QString said;
    } rows[] = {
        {"another file put in its place between the look and the open",
         {"ZN7_RACE_STAT=f.txt", "ZN7_RACE_STAT_AT=2", "ZN7_RACE_STAT_DO=file:{file}=SECRET"},
         "Left out a file replaced after its folder was read: {file}"},
        {"a link to a pipe put in its place between the look and the open",
         {"ZN7_RACE_STAT=f.txt", "ZN7_RACE_STAT_AT=2", "ZN7_RACE_STAT_DO=link:{file}={pipe}"},
         "Left out a file replaced by a link after its folder was read: {file}"},
        {"a pipe put in its place before the look", {"ZN7_RACE_SENT=TYPE", "ZN7_RACE_SENT_DO=fifo:{file}"},
         "Left out a file replaced after its folder was read: {file}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        const QString tree = s.local + "/tree", out = s.tmp.path() + "/outside";
        ASSERT_TRUE(makeFile(tree + "/f.txt", "listed\n"));
        ASSERT_TRUE(makeFile(tree + "/g.txt", "g\n"));
        QDir().mkpath(out);
        ASSERT_EQ(::mkfifo(QFile::encodeName(out + "/pipe").constData(), 0644), 0);
        const QMap<QString, QString> places{{"{file}", tree + "/f.txt"}, {"{pipe}", out + "/pipe"}};
        OpenWatch watch({tree, out});
        ASSERT_TRUE(watch.ok());
        const DriverRun r = s.runRaced({"putdir", tree, "/pub/up"}, placed(row.acts, places));
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(placed({row.said}, places).first() + "\n")) << qPrintable(r.err);
        EXPECT_EQ(filesOf(s.pub + "/up"), (QMap<QString, QByteArray>{{"g.txt", "g\n"}}));
        const QStringList opened = watch.opened();
        EXPECT_FALSE(opened.contains(out + "/pipe")) << qPrintable(opened.join('\n'));
        if (QString(row.what).contains("pipe put in its place"))
            EXPECT_FALSE(opened.contains(tree + "/f.txt")) << qPrintable(opened.join('\n'));
    }
}

// A put cut off once a megabyte has gone out: by a kill (the server's copy
// is then not known), or by the data connection breaking while the server
// still answers (what the server kept goes into the record).
namespace {
const QString kCutAt = QStringLiteral("1048576");

DriverRun cutPut(const Site& s, const QString& local, const QString& dir, bool kill)
{
    return s.runRaced({"put", local, dir}, {"ZN7_RACE_DATA=" + kCutAt + (kill ? ":kill" : ":cut")});
}
} // namespace

// A resume goes on from the server's copy only while that copy is still
// what the cut-off upload left there, where the record keeps that (the
// server answered after the cut): a copy replaced meanwhile, at the same
// size or another, is sent again whole, saying why. After a kill the record
// cannot know it, and the resume says so. Nothing on the server at all is
// said plainly.
TEST_P(LocalSide, AResumeGoesOnOnlyFromTheServersCopyTheCutLeft)
{
    const struct {
        const char* what;
        bool kill;
        int replaced; // the server's copy replaced meanwhile: 0 no, 1 at the same size, 2 at another
        QString said; // a line (its start) of the resume
    } rows[] = {
        {"cut, the server's copy as the cut left it", false, 0, "REST "},
        {"cut, the server's copy replaced at the same size", false, 1,
         "The server's copy of /pub/big.bin is no longer what the cut-off upload left there (it was last changed "
         "at "},
        {"cut, the server's copy replaced at another size", false, 2,
         "The server's copy of /pub/big.bin is no longer what the cut-off upload left there (its size was "},
        {"killed, the server's copy as the kill left it", true, 0,
         "What the server held of /pub/big.bin when the upload that began it was cut off is not known (that upload "
         "was stopped before the server could be asked): whether the server's copy was replaced since cannot be "
         "told.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        const QString local = s.local + "/big.bin";
        const QByteArray bytes = randomBytes(4 * 1024 * 1024);
        ASSERT_TRUE(makeFile(local, bytes));
        DriverRun r = s.run({"reput", local, "/pub"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error: The server gave no size for /pub/big.bin ("))
            << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("), so there is nothing known to go on from; nothing was sent. Where the server "
                                   "holds none of it yet, put sends the whole file.\n"))
            << qPrintable(r.err);

        r = cutPut(s, local, "/pub", row.kill);
        ASSERT_EQ(r.exitCode, row.kill ? -1 : 1) << qPrintable(r.err);
        ASSERT_TRUE(noneHoldsOpen(s.pub + "/big.bin"));
        const qint64 held = QFileInfo(s.pub + "/big.bin").size();
        ASSERT_GT(held, 0);
        ASSERT_LT(held, bytes.size());
        ASSERT_TRUE(sameBytes(fileBytes(s.pub + "/big.bin"), bytes.left(int(held))));
        if (row.replaced > 0) {
            s.plant("big.bin", randomBytes(int(held) + (row.replaced == 2 ? 1000 : 0)));
            ASSERT_TRUE(setModified(s.pub + "/big.bin", "20200101000000"));
        }
        r = s.run({"reput", local, "/pub"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(row.said)) << qPrintable(r.err);
        EXPECT_EQ(r.err.contains("\nREST "), row.replaced == 0) << qPrintable(r.err);
        if (row.replaced > 0)
            EXPECT_TRUE(r.err.contains("; the upload starts again from the first byte.\n")) << qPrintable(r.err);
        EXPECT_TRUE(sameBytes(fileBytes(s.pub + "/big.bin"), bytes));
        EXPECT_FALSE(carriesUploadRecord(local));
    }
}

// On a disk that keeps records, only the record the cut-off upload left on
// the file vouches for it. The file put back from an older copy (a new
// file under the name, dated before the server's copy, as a restore or an
// archive leaves it) carries none, so the resume sends it whole, saying
// why; so does a file the record does not vouch for in any one way: its
// size changed (its time set back), a copy carrying the record (edited at
// the same size, its time set back), or a record of an upload to another
// server file.
TEST_P(LocalSide, AResumeJoinsNothingItsRecordDoesNotVouchFor)
{
    const struct {
        const char* what;
        QString putTo, reputTo;
        std::function<void(const QString& local)> meanwhile;
        QString said;
    } rows[] = {
        {"put back from an older copy", "/pub", "/pub",
         [](const QString& local) {
             const QString older = local + ".older";
             ASSERT_TRUE(makeFile(older, randomBytes(4 * 1024 * 1024)));
             ASSERT_TRUE(setModified(older, "20200101000000"));
             ASSERT_TRUE(QFile::remove(local));
             ASSERT_TRUE(QFile::rename(older, local));
         },
         "\"big.bin\" carries no record of an upload to /pub/big.bin (the upload that began the server's copy "
         "left one on the file it read; a file put back from a copy or an archive has none), so it cannot be told "
         "to be that file; the upload starts again from the first byte.\n"},
        {"rewritten at another size, its time set back", "/pub", "/pub",
         [](const QString& local) {
             const struct timespec then = modifiedOf(local);
             ASSERT_TRUE(rewriteInPlace(local, randomBytes(3 * 1024 * 1024)));
             ASSERT_TRUE(setModifiedTo(local, then));
         },
         "\"big.bin\" has changed since the upload that began the server's copy (its size was 4194304 bytes then "
         "and is 3145728 bytes now); the upload starts again from the first byte.\n"},
        {"replaced by an edited copy that carries the record", "/pub", "/pub",
         [](const QString& local) {
             const QString copy = local + ".copy";
             ASSERT_EQ(QProcess::execute("cp", {"-a", local, copy}), 0);
             ASSERT_TRUE(carriesUploadRecord(copy));
             QFile f(copy);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(1000, 'X'));
             f.close();
             ASSERT_TRUE(setModifiedTo(copy, modifiedOf(local)));
             ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(local).constData()), 0);
         },
         "\"big.bin\" has changed since the upload that began the server's copy (another file stands under its name "
         "now); the upload starts again from the first byte.\n"},
        {"its record is of an upload to another server file", "/pub/a", "/pub/b", [](const QString&) {},
         "\"big.bin\" carries the record of an upload to another place, none of one to /pub/b/big.bin, so it cannot "
         "be told to be the file the server's copy was begun from; the upload starts again from the first byte.\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Site s(GetParam());
        ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
        QDir().mkpath(s.pub + "/a");
        QDir().mkpath(s.pub + "/b");
        Vsftpd::giveToAnonymous(s.pub + "/a");
        Vsftpd::giveToAnonymous(s.pub + "/b");
        const QString local = s.local + "/big.bin";
        ASSERT_TRUE(makeFile(local, randomBytes(4 * 1024 * 1024)));
        ASSERT_TRUE(setModified(local, "20230101000000"));
        ASSERT_EQ(cutPut(s, local, row.putTo, true).exitCode, -1);
        ASSERT_TRUE(carriesUploadRecord(local));
        ASSERT_TRUE(noneHoldsOpen(s.pub + row.putTo.mid(4) + "/big.bin"));
        const qint64 held = QFileInfo(s.pub + row.putTo.mid(4) + "/big.bin").size();
        ASSERT_GT(held, 0);
        if (row.putTo != row.reputTo) {
            // What another upload left there, of another file.
            s.plant("b/big.bin", randomBytes(int(held)));
        }
        row.meanwhile(local);
        const DriverRun r = s.run({"reput", local, row.reputTo});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(row.said)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("\nREST ")) << qPrintable(r.err);
        EXPECT_TRUE(sameBytes(fileBytes(s.pub + row.reputTo.mid(4) + "/big.bin"), fileBytes(local)));
    }
}

// A folder upload stopped by a file that changed while it was sent says
// where the broken copy stands on the server and what of the tree was not
// sent.
TEST_P(LocalSide, AFolderUploadStoppedByAChangedFileSaysWhatTheServerHolds)
{
    Site s(GetParam());
    ASSERT_GT(s.server->port, 0) << qPrintable(s.server->error);
    const QString tree = s.local + "/tree";
    ASSERT_TRUE(makeFile(tree + "/a.txt", "a\n"));
    ASSERT_TRUE(makeFile(tree + "/sub/big.bin", randomBytes(4 * 1024 * 1024)));
    ASSERT_TRUE(makeFile(tree + "/sub/c.txt", "c\n"));
    ASSERT_TRUE(makeFile(tree + "/z.txt", "z\n"));
    ASSERT_TRUE(setModified(tree + "/sub/big.bin", "20230506070809"));
    RecordingHost host;
    FTPSessionClass f;
    ASSERT_TRUE(s.logonInPub(f, host)) << qPrintable(host.errorText);
    f.SetStatus(std::make_unique<Underway>(&f, [&] {
        QFile file(tree + "/sub/big.bin");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(file.size());
        file.write("more at the end");
    }, 1024 * 1024));
    f.SetLocalDirectoryPathName(tree);
    EXPECT_FALSE(run(host, [&] { f.PutDir(); }));
    EXPECT_EQ(host.errorText,
              "Error: \"big.bin\" changed while it was being sent (its size or modification time is no longer what it "
              "was when the upload began); the upload was stopped, so what the server received of it is not a copy "
              "of the file. What the server received of it is left there as /pub/sub/big.bin, not a whole copy. The "
              "server now holds 1 of the tree's 4 files, sent before that, under /pub; the other 2 were not sent.");
}

INSTANTIATE_TEST_SUITE_P(Peers, LocalSide, ::testing::Values(Kind::Py, Kind::Vs), peerName);
