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
#include <QTemporaryDir>

#include <sys/xattr.h>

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

    // The cut left the first part on the server; reput sends the rest (the
    // local file was last changed long before that part was written).
    ASSERT_TRUE(setModified(s.local + "/fw image.bin", "20230506070809"));
    for (const QStringList& mode : {QStringList{}, QStringList{"--active"}}) {
        s.plant("fw image.bin", blob.left(100000));
        r = s.run(mode + QStringList{"reput", s.local + "/fw image.bin", "/pub"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("REST 100000")) << qPrintable(r.err);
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

// A resumed upload joins the server's copy to the rest of the local file
// only when the local file was last changed before that copy was written
// (MDTM); one changed since is sent again whole, saying why.
TEST_P(LocalSide, AResumedUploadGoesOnOnlyFromTheSameVersionOfTheFile)
{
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
        const DriverRun r = s.run({"reput", s.local + "/fw.bin", "/pub"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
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

INSTANTIATE_TEST_SUITE_P(Peers, LocalSide, ::testing::Values(Kind::Py, Kind::Vs), peerName);
