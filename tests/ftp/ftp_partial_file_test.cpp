// The partial file as the download's own: a download holds it for its
// whole life, so a second download of the same file refuses instead of
// taking it over; it goes in place only while its name still names the
// very file written; on a disk that cannot mark it, what the texts say
// about it is what became of it; a full disk, a name the disk cannot hold
// and a link in the way each fail saying why.
#include "FtpTestKit.h"

#include "ftp/FTPPartialFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FtpTestKit;

namespace {
QString partial(const QString& path) { return FTPPartialFile::PartialPath(path); }

QString held(const QString& name)
{
    return "Error: \"" + name + ".zn7part\" is being written by another download of \"" + name
           + "\" that is still running; it was left as it is, and \"" + name + "\" was not downloaded.";
}

// What a refusal of a partial file the download leaves alone tells the
// person to do.
QString clearTheWay(const QString& name)
{
    return " Delete or rename \"" + name + ".zn7part\", then download \"" + name + "\" again.";
}

QString swapped(const QString& name)
{
    return "Error: \"" + name + ".zn7part\" was removed or replaced while the download ran, so what stands there "
           "is not what this download wrote; it was left as it is, and \"" + name + "\" was not downloaded."
           + clearTheWay(name);
}

QString changed(const QString& name, int holds, int wrote)
{
    return QStringLiteral("Error: \"%1.zn7part\" was changed by another program while the download ran (it holds %2 "
                          "bytes where this download wrote %3), so it is no longer taken for a partial download of "
                          "this program; it was left as it is, and \"%1\" was not downloaded.")
               .arg(name)
               .arg(holds)
               .arg(wrote)
           + clearTheWay(name);
}

QString notOurs(const QString& name)
{
    return "Error: \"" + name + ".zn7part\" is not a partial download of this program; it was left as it is, and \""
           + name + "\" was not downloaded." + clearTheWay(name);
}

QString cannotTell(const QString& name)
{
    return "Error: \"" + name + ".zn7part\" may be left by a download of this program that was stopped, but this "
           "disk cannot mark partial downloads, so it cannot be told from a file of yours: delete \"" + name
           + ".zn7part\" if it is such a leftover, or rename it if it is yours, then download \"" + name
           + "\" again; it was left as it is, and \"" + name + "\" was not downloaded.";
}

// A file system of its own kind mounted on a folder for one test (root
// only; the test skips when mounting is not allowed here).
class ScratchMount {
public:
    ScratchMount(const QString& dir, const char* type, const char* options)
        : m_Dir(dir)
    {
        QDir().mkpath(dir);
        m_Mounted = ::mount(type, QFile::encodeName(dir).constData(), type, 0, options) == 0;
    }
    ~ScratchMount()
    {
        if (m_Mounted)
            ::umount2(QFile::encodeName(m_Dir).constData(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    bool mounted() const { return m_Mounted; }

private:
    QString m_Dir;
    bool m_Mounted = false;
};

// Runs what the test gives once, when the first bytes of a download have
// reached its partial file: the moment another program acts in the middle
// of the transfer, without a clock.
class Midway : public FTPStatusClass {
public:
    Midway(FTPSessionClass* s, std::function<void()> act) : FTPStatusClass(s), act(std::move(act)) {}
    void Progress_FTP(qint64 count) override
    {
        FTPStatusClass::Progress_FTP(count);
        if (count > 0 && act)
            std::exchange(act, nullptr)();
    }
    std::function<void()> act;
};

enum class Kind { Py, Vs };

std::unique_ptr<Peer> startPeer(Kind kind, const QString& root, const QString& work)
{
    if (kind == Kind::Py)
        return std::make_unique<PyFtpd>(root, work);
    return std::make_unique<Vsftpd>(root, work);
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Py ? "pyftpdlib" : "vsftpd";
}
} // namespace

// Two downloads of one file into one folder: while the first holds its
// partial file, a second (get or reget) refuses and leaves it alone, and
// the first puts its whole file in place.
TEST(PartHeld, ASecondDownloadNeverTakesOverAPartInUse)
{
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/f.bin";
    FTPPartialFile first, second;
    ASSERT_TRUE(first.Create(target));
    ASSERT_TRUE(first.Write("first half"));
    EXPECT_FALSE(second.Create(target));
    EXPECT_EQ(second.Refusal(), held("f.bin"));
    EXPECT_FALSE(second.Resume(target));
    EXPECT_EQ(second.Refusal(), held("f.bin"));
    EXPECT_EQ(fileBytes(partial(target)), "first half");
    ASSERT_TRUE(first.Write(", second half"));
    EXPECT_TRUE(first.Commit()) << qPrintable(first.Refusal());
    EXPECT_EQ(fileBytes(target), "first half, second half");
    EXPECT_FALSE(QFileInfo::exists(partial(target)));

    // Once the first has let go (a broken transfer), its part is for a
    // restart to go on from.
    ASSERT_TRUE(first.Create(target));
    ASSERT_TRUE(first.Write("again"));
    first.Abandon();
    ASSERT_TRUE(second.Resume(target)) << qPrintable(second.Refusal());
    EXPECT_EQ(second.Size(), 5);
}

// What happens to the partial name or the final name while the download
// runs: the commit fails in words, puts nothing in place, and leaves what
// stands under either name as it stands.
TEST(PartSwapped, NothingButTheFileWrittenIsPutInPlace)
{
    const struct {
        const char* what;
        std::function<void(const QString& part, const QString& outside)> meddle;
        QString said;
        QByteArray partAfter; // what the partial name holds after ("<link>", or null for nothing)
    } rows[] = {
        {"replaced by the person's own file",
         [](const QString& part, const QString&) {
             QFile::remove(part);
             makeFile(part, "the person's own file");
         },
         swapped("f.bin"), "the person's own file"},
        {"replaced by a link",
         [](const QString& part, const QString& outside) {
             QFile::remove(part);
             QFile::link(outside, part);
         },
         swapped("f.bin"), "<link>"},
        {"removed", [](const QString& part, const QString&) { QFile::remove(part); }, swapped("f.bin"),
         QByteArray()},
        {"renamed away",
         [](const QString& part, const QString& outside) { QFile::rename(part, outside + ".moved"); },
         swapped("f.bin"), QByteArray()},
        {"grown by another program",
         [](const QString& part, const QString&) {
             QFile f(part);
             f.open(QIODevice::Append);
             f.write("12345");
         },
         changed("f.bin", 15, 10),
         "downloaded12345"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmp;
        const QString target = tmp.path() + "/f.bin", outside = tmp.path() + "/outside";
        ASSERT_TRUE(makeFile(target, "old"));
        ASSERT_TRUE(makeFile(outside, "keep"));
        FTPPartialFile f;
        ASSERT_TRUE(f.Create(target));
        ASSERT_TRUE(f.Write("downloaded"));
        row.meddle(partial(target), outside);
        EXPECT_FALSE(f.Commit());
        EXPECT_EQ(f.Refusal(), row.said);
        EXPECT_EQ(fileBytes(target), "old");
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(fileBytes(outside), "keep");
        if (row.partAfter == "<link>")
            EXPECT_TRUE(QFileInfo(partial(target)).isSymLink());
        else if (row.partAfter.isNull())
            EXPECT_FALSE(QFileInfo::exists(partial(target)) || QFileInfo(partial(target)).isSymLink());
        else
            EXPECT_EQ(fileBytes(partial(target)), row.partAfter);
    }

    // The final name turned into a link meanwhile: the link stays, and
    // what arrived stays in the partial file for a restart.
    QTemporaryDir tmp;
    const QString target = tmp.path() + "/f.bin", outside = tmp.path() + "/outside";
    ASSERT_TRUE(makeFile(outside, "keep"));
    FTPPartialFile f;
    ASSERT_TRUE(f.Create(target));
    ASSERT_TRUE(f.Write("downloaded"));
    ASSERT_TRUE(QFile::link(outside, target));
    EXPECT_FALSE(f.Commit());
    EXPECT_EQ(f.Refusal(), FTPPartialFile::LinkRefusal("f.bin"));
    EXPECT_TRUE(QFileInfo(target).isSymLink());
    EXPECT_EQ(fileBytes(outside), "keep");
    EXPECT_EQ(fileBytes(partial(target)), "downloaded");
}

// Another program changes the partial file in place while the download
// runs (shortens it, as "> file.bin.zn7part" does, or adds to it): the
// next write or the commit finds the size is not the count written, the
// download fails saying so, the file is left as that program left it, and
// it loses its mark, so neither a restart nor a new download takes it for a
// partial download again.
TEST(PartChanged, AnotherProgramsChangeIsNeverPutInPlaceNorGoneOnFrom)
{
    const auto cutTo = [](qint64 size) {
        return [size](const QString& part) { ASSERT_TRUE(QFile::resize(part, size)); };
    };
    const auto grow = [](const QString& part) {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("12345");
    };
    const struct {
        const char* what;
        std::function<void(const QString&)> meddle;
        bool foundAtCommit; // else at the next write
        int holds;
        QByteArray left;
    } rows[] = {
        {"emptied, then more arrives", cutTo(0), false, 0, ""},
        {"cut to half, then more arrives", cutTo(5), false, 5, "downl"},
        {"grown, then more arrives", grow, false, 15, "downloaded12345"},
        {"emptied, then the download ends", cutTo(0), true, 0, ""},
        {"grown, then the download ends", grow, true, 15, "downloaded12345"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QTemporaryDir tmp;
        const QString target = tmp.path() + "/f.bin";
        ASSERT_TRUE(makeFile(target, "old"));
        {
            FTPPartialFile f;
            ASSERT_TRUE(f.Create(target));
            ASSERT_TRUE(f.Write("downloaded"));
            row.meddle(partial(target));
            if (row.foundAtCommit) {
                EXPECT_FALSE(f.Commit());
                EXPECT_EQ(f.Refusal(), changed("f.bin", row.holds, 10));
            } else {
                EXPECT_FALSE(f.Write(" and more"));
                EXPECT_EQ(f.WriteFailure(), changed("f.bin", row.holds, 10));
            }
        }
        EXPECT_EQ(fileBytes(target), "old");
        EXPECT_EQ(fileBytes(partial(target)), row.left);
        FTPPartialFile again;
        EXPECT_FALSE(again.Resume(target));
        EXPECT_EQ(again.Refusal(), notOurs("f.bin"));
        EXPECT_FALSE(again.Create(target));
        EXPECT_EQ(again.Refusal(), notOurs("f.bin"));
        EXPECT_EQ(fileBytes(partial(target)), row.left);
    }
}

// Another name given to the partial file while the download runs (a
// backup tool linking the folder into a snapshot): the download writes no
// more to it nor puts it in place, the other name keeps what it held, and
// no later download writes through it either; once that name is gone, the
// part is the download's own again and a restart goes on from it.
TEST(PartLinked, AnotherNameGivenMeanwhileIsNeverWrittenThrough)
{
    const QString linkedMeanwhile = "Error: \"f.bin.zn7part\" was given another name while the download ran (a link "
                                    "to the same file, as some backup tools make), so writing to it would change "
                                    "that file too; it was left as it is, and \"f.bin\" was not downloaded. Delete "
                                    "or rename \"f.bin.zn7part\", then download \"f.bin\" again.";
    const QString linked = QString(linkedMeanwhile).replace("was given another name while the download ran",
                                                            "has another name as well");
    for (const bool atCommit : {false, true}) {
        SCOPED_TRACE(atCommit ? "found at the commit" : "found at the next write");
        QTemporaryDir tmp;
        const QString target = tmp.path() + "/f.bin", snapshot = tmp.path() + "/snapshot.zn7part";
        ASSERT_TRUE(makeFile(target, "old"));
        {
            FTPPartialFile f;
            ASSERT_TRUE(f.Create(target));
            ASSERT_TRUE(f.Write("downloaded"));
            ASSERT_EQ(::link(QFile::encodeName(partial(target)).constData(), QFile::encodeName(snapshot).constData()),
                      0);
            if (atCommit) {
                EXPECT_FALSE(f.Commit());
                EXPECT_EQ(f.Refusal(), linkedMeanwhile);
            } else {
                EXPECT_FALSE(f.Write(" and more"));
                EXPECT_EQ(f.WriteFailure(), linkedMeanwhile);
                EXPECT_EQ(f.Fate(), "");
            }
        }
        EXPECT_EQ(fileBytes(target), "old");
        EXPECT_EQ(fileBytes(partial(target)), "downloaded");
        EXPECT_EQ(fileBytes(snapshot), "downloaded");
        FTPPartialFile again;
        EXPECT_FALSE(again.Resume(target));
        EXPECT_EQ(again.Refusal(), linked);
        EXPECT_FALSE(again.Create(target));
        EXPECT_EQ(again.Refusal(), linked);
        EXPECT_EQ(fileBytes(snapshot), "downloaded");
        ASSERT_TRUE(QFile::remove(snapshot));
        ASSERT_TRUE(again.Resume(target));
        EXPECT_EQ(again.Size(), 10);
    }
}

// What stands in the local folder that a download cannot make its file
// under, or that the disk cannot name: each refused in words, each left
// as it is.
TEST(LocalRefusals, EachSaysWhy)
{
    QTemporaryDir tmp;
    const QString outside = tmp.path() + "/outside";
    ASSERT_TRUE(makeFile(outside, "keep"));
    ASSERT_TRUE(QFile::link(outside, tmp.path() + "/link.bin"));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/folder.bin"));
    const QString tooLongForItsPart(250, 'p'), tooLong(300, 'l');
    const struct {
        QString name;
        QString said;
    } rows[] = {
        {"link.bin", "Error: \"link.bin\" in the local folder is a link; a download never writes through or "
                     "replaces a link, so it was left as it is and \"link.bin\" was not downloaded."},
        {"folder.bin", "Error: \"folder.bin\" in the local folder is not a file; it was left as it is, and "
                       "\"folder.bin\" was not downloaded."},
        {tooLong, "Error: The name \"" + tooLong
                      + "\" is longer than the local disk allows (300 bytes, at most 255); it was not downloaded."},
        {tooLongForItsPart, "Error: \"" + tooLongForItsPart + "\" cannot be downloaded here: its partial file \""
                                + tooLongForItsPart
                                + ".zn7part\" would have a name of 258 bytes, longer than the 255 the local disk "
                                  "allows."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name.left(20).toStdString());
        FTPPartialFile f;
        EXPECT_FALSE(f.Create(tmp.path() + "/" + row.name));
        EXPECT_EQ(f.Refusal(), row.said);
        EXPECT_FALSE(f.Resume(tmp.path() + "/" + row.name));
        EXPECT_EQ(f.Refusal(), row.said);
    }
    EXPECT_EQ(fileBytes(outside), "keep");
    EXPECT_TRUE(QFileInfo(tmp.path() + "/folder.bin").isDir());
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
              (QStringList{"folder.bin", "link.bin", "outside"}));
}

class AgainstPeers : public ::testing::TestWithParam<Kind> {};

// Against a real server: a second download of the same file into the
// same folder, started while the first is under way, refuses in words,
// and the first puts the whole file in place.
TEST_P(AgainstPeers, TwoDownloadsOfOneFileAtOnce)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    const QByteArray served = randomBytes(3 * 1024 * 1024 + 5);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    QDir().mkpath(out);
    const std::unique_ptr<Peer> srv = startPeer(GetParam(), root, tmp.path());
    ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
    const QStringList base{"--port", QString::number(srv->port), "127.0.0.1"};

    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
    DriverRun get, reget;
    s.SetStatus(std::make_unique<Midway>(&s, [&] {
        get = zn7ftp(base + QStringList{"get", "file.bin", out});
        reget = zn7ftp(base + QStringList{"reget", "file.bin", out});
    }));
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("file.bin");
    EXPECT_TRUE(run(host, [&] { s.GetSingleFile(); })) << qPrintable(host.errorText);
    for (const DriverRun& second : {get, reget}) {
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_TRUE(second.err.contains(held("file.bin") + "\n")) << qPrintable(second.err);
    }
    EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
    EXPECT_FALSE(QFileInfo::exists(partial(out + "/file.bin")));
}

// A second get still running when the first ends: the first puts its own
// whole file in place, never the second's unfinished part (the second's
// server sends half the file and then nothing).
TEST(DriverPartHeld, TheFirstDownloadNeverPutsTheSecondsPartInPlace)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    const QByteArray served = randomBytes(2 * 1024 * 1024);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    QDir().mkpath(out);
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const int half = 100000;
    Scripted slow(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                      + send("213 2097152\r\n") + mdtmSteps() + expect() + step("accept") + send("150 here it comes\r\n")
                      + step("data", QString::fromLatin1(served.left(half))) + step("sleep", 60),
                  tmp.path());
    ASSERT_GT(slow.port, 0) << qPrintable(slow.error);

    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv.port, 20)) << qPrintable(host.errorText);
    QProcess second;
    s.SetStatus(std::make_unique<Midway>(&s, [&] {
        second.start(TestEnv::buildDir() + "/tools/zn7ftp/zn7ftp",
                     {"--port", QString::number(slow.port), "127.0.0.1", "get", "file.bin", out});
        // Until the second has refused, or has its own half (another file
        // than the first's) under the partial name; the first's transfer
        // waits meanwhile.
        const QByteArray part = QFile::encodeName(partial(out + "/file.bin"));
        struct stat first {};
        ::stat(part.constData(), &first);
        const auto secondsHalfThere = [&] {
            struct stat now {};
            return ::stat(part.constData(), &now) == 0 && now.st_ino != first.st_ino && now.st_size >= half;
        };
        const QDeadlineTimer bound(60000);
        while (!second.waitForFinished(20) && second.state() != QProcess::NotRunning && !secondsHalfThere()
               && !bound.hasExpired()) {
        }
    }));
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("file.bin");
    EXPECT_TRUE(run(host, [&] { s.GetSingleFile(); })) << qPrintable(host.errorText);
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(10000);
    }
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(said.contains(held("file.bin") + "\n")) << qPrintable(said);
    EXPECT_EQ(fileBytes(out + "/file.bin").size(), served.size());
    EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
}

// Against a real server: the partial file replaced in the middle of the
// download by the person's own file or by a link is never put in place;
// the download fails in words and both names keep what they held.
TEST_P(AgainstPeers, APartSwappedDuringTheDownloadIsNeverPutInPlace)
{
    for (const bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "a link" : "the person's own file");
        QTemporaryDir tmp;
        const QString root = tmp.path() + "/root", out = tmp.path() + "/out", outside = tmp.path() + "/outside";
        ASSERT_TRUE(makeFile(root + "/file.bin", randomBytes(2 * 1024 * 1024)));
        ASSERT_TRUE(makeFile(out + "/file.bin", "the copy from last year"));
        ASSERT_TRUE(makeFile(outside, "keep"));
        const std::unique_ptr<Peer> srv = startPeer(GetParam(), root, tmp.path());
        ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
        const QString part = partial(out + "/file.bin");

        RecordingHost host;
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
        s.SetStatus(std::make_unique<Midway>(&s, [&] {
            QFile::remove(part);
            if (byLink)
                QFile::link(outside, part);
            else
                makeFile(part, "29 bytes the person wrote now");
        }));
        s.SetLocalDirectoryPathName(out);
        s.AddFileName("file.bin");
        EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
        EXPECT_EQ(host.errorText, swapped("file.bin"));
        EXPECT_EQ(fileBytes(out + "/file.bin"), "the copy from last year");
        EXPECT_FALSE(QFileInfo(out + "/file.bin").isSymLink());
        EXPECT_EQ(fileBytes(outside), "keep");
        if (byLink)
            EXPECT_TRUE(QFileInfo(part).isSymLink());
        else
            EXPECT_EQ(fileBytes(part), "29 bytes the person wrote now");
    }
}

// Against a real server: another program empties the partial file in the
// middle of the download. No byte goes after the old offset (no hole of
// zeros at the front), the download fails in words, the old file stays,
// and a reget does not go on from the emptied file.
TEST_P(AgainstPeers, APartEmptiedDuringTheDownloadIsNeverPutInPlace)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out";
    ASSERT_TRUE(makeFile(root + "/file.bin", randomBytes(2 * 1024 * 1024)));
    ASSERT_TRUE(makeFile(out + "/file.bin", "the copy from last year"));
    const std::unique_ptr<Peer> srv = startPeer(GetParam(), root, tmp.path());
    ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
    const QString part = partial(out + "/file.bin");

    RecordingHost host;
    FTPSessionClass s;
    ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
    qint64 written = 0;
    s.SetStatus(std::make_unique<Midway>(&s, [&] {
        written = QFileInfo(part).size();
        ASSERT_TRUE(QFile::resize(part, 0));
    }));
    s.SetLocalDirectoryPathName(out);
    s.AddFileName("file.bin");
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
    EXPECT_EQ(host.errorText, changed("file.bin", 0, int(written)));
    EXPECT_EQ(fileBytes(out + "/file.bin"), "the copy from last year");
    EXPECT_EQ(QFileInfo(part).size(), 0);

    const DriverRun r = zn7ftp({"--port", QString::number(srv->port), "127.0.0.1", "reget", "file.bin", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(notOurs("file.bin") + "\n")) << qPrintable(r.err);
    EXPECT_EQ(fileBytes(out + "/file.bin"), "the copy from last year");
}

INSTANTIATE_TEST_SUITE_P(Peers, AgainstPeers, ::testing::Values(Kind::Py, Kind::Vs), kindName);

// A local link where a get would put its file: refused, saying it is a
// link, and nothing written through it.
TEST(DriverLocalLink, AGetIntoALinkSaysItIsALink)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/out", outside = tmp.path() + "/outside";
    ASSERT_TRUE(makeFile(root + "/f.bin", "served"));
    ASSERT_TRUE(makeFile(outside, "keep"));
    QDir().mkpath(out);
    ASSERT_TRUE(QFile::link(outside, out + "/f.bin"));
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "get", "f.bin", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(FTPPartialFile::LinkRefusal("f.bin") + "\n")) << qPrintable(r.err);
    EXPECT_TRUE(QFileInfo(out + "/f.bin").isSymLink());
    EXPECT_EQ(fileBytes(outside), "keep");
    EXPECT_FALSE(QFileInfo::exists(partial(out + "/f.bin")));
}

// A name longer than the local disk allows: a get says why it was not
// downloaded; a getdir leaves that file or folder out with a line that
// says why (a file also when only its partial file's name is too long),
// fetches the rest, and ends as failed.
TEST(DriverLongNames, EachSaysWhyItCannotBeMadeHere)
{
    const QString longName(300, 'n'), partTooLong(250, 'p');
    const QJsonArray walkTo = expect() + send("200 type A\r\n") + expect() + step("pasv") + expect()
                              + send("250 ok\r\n") + expect() + send("257 \"/t\"\r\n") + expect() + step("accept")
                              + send("150 list\r\n");
    // The listing closed, then the one file that fits: "ok".
    const QJsonArray okFetched = step("data", "-rw-r--r-- 1 a b 2 Jan 01 12:00 ok\r\n") + step("dataclose")
                                 + send("226 done\r\n") + expect() + send("200 type\r\n") + expect() + step("pasv")
                                 + expect() + step("accept") + send("150 file\r\n") + step("data", "ok")
                                 + step("dataclose") + send("226 done\r\n");
    const QString oneLeftOut = "Error: 1 entry was left out of the download, each named above.\n";
    const struct {
        QStringList args;
        QJsonArray steps;
        QString said;
    } rows[] = {
        {{"get", longName},
         whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect() + send("221 bye\r\n"),
         "Error: The name \"" + longName
             + "\" is longer than the local disk allows (300 bytes, at most 255); it was not downloaded.\n"},
        {{"getdir", "/t"},
         walkTo + step("data", "-rw-r--r-- 1 a b 5 Jan 01 12:00 " + longName + "\r\n") + okFetched,
         "Left out a file whose name is longer than the local disk allows (300 bytes, at most 255): /t/" + longName
             + "\n"},
        {{"getdir", "/t"},
         walkTo + step("data", "-rw-r--r-- 1 a b 5 Jan 01 12:00 " + partTooLong + "\r\n") + okFetched,
         "Left out a file whose partial file's name would be longer than the local disk allows (258 bytes, at most "
         "255): /t/" + partTooLong + "\n"},
        {{"getdir", "/t"},
         walkTo + step("data", "drwxr-xr-x 2 a b 4096 Jan 01 12:00 " + longName + "\r\n") + okFetched,
         "Left out a folder whose name is longer than the local disk allows (300 bytes, at most 255): /t/" + longName
             + "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.said.left(60).toStdString());
        QTemporaryDir tmp;
        const QString out = tmp.path() + "/out";
        QDir().mkpath(out);
        Scripted srv(logonSteps() + row.steps, tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp(QStringList{"--port", QString::number(srv.port), "--timeout", "10", "127.0.0.1"}
                                   + row.args + QStringList{out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(row.said)) << qPrintable(r.err);
        if (row.args.first() == "getdir") {
            EXPECT_TRUE(r.err.contains(oneLeftOut)) << qPrintable(r.err);
            EXPECT_EQ(QDir(out + "/t").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"ok"});
            EXPECT_EQ(fileBytes(out + "/t/ok"), "ok");
        }
    }
}

// A disk that fills up: the reason as the system gives it, and what became
// of the partial file (kept, with what the person can do about it).
TEST(DriverFullDisk, SaysTheReasonAndWhatBecameOfThePart)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/small";
    ScratchMount small(out, "tmpfs", "size=256k");
    if (!small.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root)";
    ASSERT_TRUE(makeFile(root + "/big.bin", randomBytes(1024 * 1024)));
    ASSERT_TRUE(makeFile(out + "/big.bin", "old"));
    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "get", "big.bin", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error writing local file \"big.bin.zn7part\": No space left on device; what arrived "
                               "is kept in \"big.bin.zn7part\" (delete it to free the space, or go on with reget "
                               "once there is room), and \"big.bin\" was left as it was.\n"))
        << qPrintable(r.err);
    EXPECT_EQ(fileBytes(out + "/big.bin"), "old");
    EXPECT_GT(QFileInfo(partial(out + "/big.bin")).size(), 0);
}

// A disk without user attributes (ramfs) cannot hold the mark: a failed
// download says its part was removed (and it was); the part a killed run
// left there is named, with what to do, by a later get and reget alike,
// and once deleted as they say the get works; a part a running download
// holds is named as that.
TEST(UnmarkableDisk, TheTextsSayWhatBecameOfThePart)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root", out = tmp.path() + "/ram";
    ScratchMount ram(out, "ramfs", "");
    if (!ram.mounted())
        GTEST_SKIP() << "ramfs cannot be mounted here (needs root)";
    const QString target = out + "/big.bin";
    const QByteArray served = randomBytes(300000);
    ASSERT_TRUE(makeFile(root + "/big.bin", served));
    const QString half = QString::fromLatin1(served.left(150000));
    const QJsonArray upToTheData = logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                                   + send("213 300000\r\n") + mdtmSteps() + expect() + step("accept")
                                   + send("150 here it comes\r\n") + step("data", half);

    // A server that closes early and still confirms: nothing is kept.
    {
        Scripted srv(upToTheData + step("dataclose") + step("sleep", 0.2) + send("226 Transfer complete\r\n")
                         + expect() + send("221 bye\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "get", "big.bin", out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error: Only 150000 of the 300000 bytes of \"big.bin\" arrived; what arrived was "
                                   "removed, since this disk cannot mark \"big.bin.zn7part\" as a partial download "
                                   "of this program, and \"big.bin\" was left as it was.\n"))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("kept")) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(partial(target)));
    }

    // The program killed in the middle of a download leaves its part.
    {
        Scripted srv(upToTheData + step("sleep", 60), tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        QProcess p;
        p.start(TestEnv::buildDir() + "/tools/zn7ftp/zn7ftp",
                {"--port", QString::number(srv.port), "127.0.0.1", "get", "big.bin", out});
        ASSERT_TRUE(TestEnv::waitUntil([&] { return QFileInfo(partial(target)).size() >= 150000; }, 60000));
        p.kill();
        p.waitForFinished(10000);
    }
    const QByteArray left = fileBytes(partial(target));
    ASSERT_EQ(left.size(), 150000);

    PyFtpd srv(root, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QStringList base{"--port", QString::number(srv.port), "127.0.0.1"};
    for (const char* command : {"get", "reget"}) {
        const DriverRun r = zn7ftp(base + QStringList{command, "big.bin", out});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_TRUE(r.err.contains(cannotTell("big.bin") + "\n")) << qPrintable(r.err);
        EXPECT_EQ(fileBytes(partial(target)), left) << command;
        EXPECT_FALSE(QFileInfo::exists(target)) << command;
    }
    ASSERT_TRUE(QFile::remove(partial(target)));
    const DriverRun r = zn7ftp(base + QStringList{"get", "big.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(target) == served);
    EXPECT_FALSE(QFileInfo::exists(partial(target)));

    // A part that a download still running holds is named as such, never
    // as what may be a leftover to delete.
    FTPPartialFile running;
    ASSERT_TRUE(running.Create(target));
    ASSERT_TRUE(running.Write("first bytes"));
    for (const char* command : {"get", "reget"}) {
        const DriverRun second = zn7ftp(base + QStringList{command, "big.bin", out});
        EXPECT_EQ(second.exitCode, 1) << command;
        EXPECT_TRUE(second.err.contains(held("big.bin") + "\n")) << qPrintable(second.err);
        EXPECT_EQ(fileBytes(partial(target)), "first bytes") << command;
    }
}
