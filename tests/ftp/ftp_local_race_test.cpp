// Another program acting in the download folder at the worst moment: a
// folder of a tree download renamed and replaced (by a link, or by another
// folder) just after it was made or while the walk fills it, a name swapped
// while the finished file goes in place, a file system without the renames
// that refuse to replace, and the program killed while it puts its file in
// place. The moments are exact: a step of the session (its status object
// sees each command go out), or a library loaded into zn7ftp that acts
// between two of its calls (interposer/fs_race.cpp); never a clock.
#include "FtpTestKit.h"

#include "ftp/FTPPartialFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace FtpTestKit;

namespace {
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

// zn7ftp with the library that plays the other program, told what to do.
DriverRun racedZn7ftp(const QStringList& args, const QStringList& settings)
{
    return zn7ftp(args, QString(), QStringList{QStringLiteral("LD_PRELOAD=") + QStringLiteral(ZN7_FS_RACE_LIBRARY)} + settings);
}

// Runs the action once, when the given command goes out to the server.
class AtCommand : public FTPStatusClass {
public:
    AtCommand(FTPSessionClass* s, QString command, std::function<void()> act)
        : FTPStatusClass(s), command(std::move(command)), act(std::move(act))
    {
    }
    void Response_FTP(const QString& text) override
    {
        if (text == command && act)
            std::exchange(act, nullptr)();
        FTPStatusClass::Response_FTP(text);
    }
    QString command;
    std::function<void()> act;
};

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool carriesMark(const QString& path)
{
    return ::lgetxattr(QFile::encodeName(path).constData(), "user.zn7ftp.partial", nullptr, 0) >= 0;
}

class Race : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        root = tmp.path() + "/root";
        out = tmp.path() + "/out";
        victim = tmp.path() + "/victim";
        QDir().mkpath(out);
        // The tree: a file at the top and one in a subfolder, each named
        // like the file of another folder of the person's.
        ASSERT_TRUE(makeFile(root + "/gt/victim.txt", "FROM THE SERVER, TOP"));
        ASSERT_TRUE(makeFile(root + "/gt/sub/victim.txt", "FROM THE SERVER, SUB"));
        ASSERT_TRUE(makeFile(victim + "/victim.txt", "VICTIM ORIGINAL"));
        srv = startPeer(GetParam(), root, tmp.path());
        ASSERT_GT(srv->port, 0) << qPrintable(srv->error);
        base = {"--port", QString::number(srv->port), "127.0.0.1"};
    }
    void victimUntouched(const QString& where)
    {
        EXPECT_EQ(fileBytes(where + "/victim.txt"), "VICTIM ORIGINAL");
        EXPECT_EQ(entriesOf(where), QStringList{"victim.txt"});
    }
    QTemporaryDir tmp;
    QString root, out, victim;
    std::unique_ptr<Peer> srv;
    QStringList base;
};
} // namespace

// While the walk runs, another program renames a folder the walk made
// (the top one, or a subfolder) and puts a link to the person's other
// folder, or a real folder of its own, in its place: the walk writes
// nothing through the link nor into the new folder, and stops saying which
// folder was taken from under it. Taken while a file of it was arriving,
// the folder keeps what arrived, and the text says where that now is.
TEST_P(Race, AFolderReplacedWhileTheWalkFillsItGetsNothingMore)
{
    const struct {
        const char* folder;
        QString when; // the command that goes out once the folder is made
        bool byLink;
        QString file; // the file under way at that moment, if any
    } rows[] = {
        {"gt", "LIST -a", true, {}},
        {"gt/sub", "CWD /gt/sub", true, {}},
        {"gt", "LIST -a", false, {}},
        {"gt/sub", "CWD /gt/sub", false, {}},
        {"gt", "RETR /gt/victim.txt", false, "/gt/victim.txt"},
        {"gt/sub", "RETR /gt/sub/victim.txt", false, "/gt/sub/victim.txt"},
        {"gt/sub", "RETR /gt/sub/victim.txt", true, "/gt/sub/victim.txt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.folder) + (row.byLink ? ", a link" : ", a real folder") + " at "
                     + row.when.toStdString());
        const QString made = out + "/" + row.folder;
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        RecordingHost host;
        FTPSessionClass s;
        ASSERT_TRUE(logon(s, host, srv->port, 20)) << qPrintable(host.errorText);
        s.SetStatus(std::make_unique<AtCommand>(&s, row.when, [&] {
            ASSERT_TRUE(QDir().rename(made, made + ".moved"));
            if (row.byLink)
                ASSERT_TRUE(QFile::link(victim, made));
            else
                ASSERT_TRUE(QDir().mkdir(made));
        }));
        s.SetServerDirectoryPathName("/gt");
        s.SetLocalDirectoryPathName(out + "/");
        EXPECT_FALSE(run(host, [&] { s.GetDir(); }));
        QString said = "Error: The local folder \"" + made
                       + "\" was renamed or replaced by another program while the download ran; the download "
                         "stopped.";
        if (!row.file.isEmpty())
            said += "\nThe download of " + row.file + " stopped there; what arrived is kept in \"" + made
                    + ".moved/victim.txt.zn7part\", and \"victim.txt\" was left as it was.";
        EXPECT_EQ(host.errorText, said);
        if (row.byLink)
            victimUntouched(victim);
        else
            EXPECT_EQ(entriesOf(made), QStringList());
        if (!row.file.isEmpty()) {
            EXPECT_EQ(fileBytes(made + ".moved/victim.txt.zn7part"),
                      QString(row.folder) == "gt" ? "FROM THE SERVER, TOP" : "FROM THE SERVER, SUB");
            EXPECT_TRUE(carriesMark(made + ".moved/victim.txt.zn7part"));
        }
    }
}

// The same at the very moment the folder is made: a link put under its
// name, the person's other folder moved there, or an empty folder of
// another program's. The walk takes none of them for the folder it made
// and writes nothing in them; nor does it leave anything of its own
// beside them. On a disk without renames that refuse to replace, the
// folder it made takes the place of an empty one (which held nothing) and
// is filled; a link or a folder holding anything stops it as before.
TEST_P(Race, AFolderReplacedTheMomentItIsMadeIsNeverEntered)
{
    enum class Theirs { Link, PersonsFolder, EmptyFolder };
    for (const bool noFlags : {false, true}) {
        for (const char* folder : {"gt", "sub"}) {
            for (const Theirs kind : {Theirs::Link, Theirs::PersonsFolder, Theirs::EmptyFolder}) {
                const char* kindName[] = {"a link", "the person's folder", "an empty folder"};
                SCOPED_TRACE(std::string(folder) + ", " + kindName[int(kind)]
                             + (noFlags ? ", no flagged renames" : ""));
                QDir(out).removeRecursively();
                QDir().mkpath(out);
                const QString theirs = kind == Theirs::Link ? victim : tmp.path() + "/other";
                if (kind != Theirs::Link)
                    QDir(theirs).removeRecursively();
                if (kind == Theirs::PersonsFolder)
                    ASSERT_TRUE(makeFile(theirs + "/victim.txt", "VICTIM ORIGINAL"));
                if (kind == Theirs::EmptyFolder)
                    ASSERT_TRUE(QDir().mkpath(theirs));
                const ino_t theirInode = inodeOf(theirs);
                const QString parent = QString(folder) == "gt" ? out : out + "/gt";
                const QString made = parent + "/" + folder;
                QStringList settings{QString("ZN7_RACE_MKDIR=") + folder,
                                     QString("ZN7_RACE_MKDIR_DO=") + (kind == Theirs::Link ? "link:" : "move:")
                                         + theirs};
                if (noFlags)
                    settings << "ZN7_RACE_NO_RENAME_FLAGS=1";
                const DriverRun r = racedZn7ftp(base + QStringList{"getdir", "/gt", out}, settings);
                if (noFlags && kind == Theirs::EmptyFolder) {
                    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
                    EXPECT_EQ(treeDifference(root + "/gt", out + "/gt"), "");
                    EXPECT_NE(inodeOf(made), theirInode);
                    continue;
                }
                EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
                EXPECT_TRUE(r.err.contains("Error: Another program put something under the name of the local folder "
                                           "\"" + made + "\" just as this download made it; the download stopped, "
                                                         "and nothing was written there.\n"))
                    << qPrintable(r.err);
                EXPECT_FALSE(r.err.contains("Directory Transfer Complete.")) << qPrintable(r.err);
                if (kind == Theirs::Link)
                    victimUntouched(victim);
                else if (kind == Theirs::PersonsFolder)
                    victimUntouched(made);
                else
                    EXPECT_EQ(entriesOf(made), QStringList());
                const QStringList left = QString(folder) == "gt" ? QStringList{"gt"} : QStringList{"sub", "victim.txt"};
                EXPECT_EQ(entriesOf(parent), left);
            }
        }
    }
}

// The name swapped between the last check and the move that puts the file
// in place: whatever was swapped in never stays under the final name, and
// the file that was there stays. If the undo itself fails, the text says
// so, and says what to check.
TEST_P(Race, WhatIsSwappedInWhileTheFileGoesInPlaceNeverTakesItsPlace)
{
    const QByteArray served = randomBytes(200000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    const QString outside = tmp.path() + "/outside";
    ASSERT_TRUE(makeFile(outside, "keep"));
    const QString bothLeft = "Error: \"file.bin.zn7part\" or \"file.bin\" was replaced while the download was put "
                             "in place; both were left as they are, and \"file.bin\" was not downloaded.\n";
    const QString undoFailed = "Error: \"file.bin.zn7part\" or \"file.bin\" was replaced while the download was put "
                               "in place, and putting the two names back as they were failed (Input/output error), "
                               "so \"file.bin\" and \"file.bin.zn7part\" may not hold what they held before: check "
                               "both before you use them; \"file.bin\" was not downloaded.\n";
    const struct {
        const char* what;
        QByteArray before; // file.bin before the get (null: none)
        QString race;
        bool failUndo;
        QString said;
        QByteArray finalAfter; // null: no file.bin
        QByteArray partAfter;  // "<link>", or the bytes
    } rows[] = {
        {"a file put under the partial name, nothing under the final one", {}, "swap-part-file:SWAPPED IN", false,
         bothLeft, {}, "SWAPPED IN"},
        {"a link put under the partial name, nothing under the final one", {}, "swap-part-link:" + outside, false,
         bothLeft, {}, "<link>"},
        {"a file put under the partial name, the old file under the final one", "OLD", "swap-part-file:SWAPPED IN",
         false, bothLeft, "OLD", "SWAPPED IN"},
        {"another file put under the final name", "OLD", "swap-final-file:SOMEONE ELSE'S", false, bothLeft,
         "SOMEONE ELSE'S", served},
        {"swapped, and the undo fails, nothing under the final name", {}, "swap-part-file:SWAPPED IN", true,
         undoFailed, "SWAPPED IN", {}},
        {"swapped, and the undo fails, the old file under the final name", "OLD", "swap-part-file:SWAPPED IN", true,
         undoFailed, "SWAPPED IN", "OLD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        if (!row.before.isNull())
            ASSERT_TRUE(makeFile(out + "/file.bin", row.before));
        QStringList settings{"ZN7_RACE_FINAL=file.bin", "ZN7_RACE_DO=" + row.race};
        if (row.failUndo)
            settings << "ZN7_RACE_FAIL_UNDO=1";
        const DriverRun r = racedZn7ftp(base + QStringList{"get", "file.bin", out}, settings);
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(row.said)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("Copied")) << qPrintable(r.err);
        if (row.finalAfter.isNull())
            EXPECT_FALSE(QFileInfo::exists(out + "/file.bin") || QFileInfo(out + "/file.bin").isSymLink());
        else
            EXPECT_EQ(fileBytes(out + "/file.bin"), row.finalAfter);
        if (row.partAfter == "<link>")
            EXPECT_TRUE(QFileInfo(out + "/file.bin.zn7part").isSymLink());
        else if (!row.partAfter.isNull())
            EXPECT_TRUE(fileBytes(out + "/file.bin.zn7part") == row.partAfter);
        EXPECT_EQ(fileBytes(outside), "keep");
    }
}

// A file system without renames that refuse to replace or swap two names:
// the file goes in by linking the open file itself, so a file swapped in
// under the partial name at that moment never takes the final name; a file
// already under the final name is not replaced at all, and the part stays
// for a reget once the person has moved it away.
TEST_P(Race, WithoutExchangingRenamesNothingIsRenamedIntoPlaceByName)
{
    const QByteArray served = randomBytes(200000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    const QStringList noFlags{"ZN7_RACE_NO_RENAME_FLAGS=1"};

    const DriverRun free = racedZn7ftp(base + QStringList{"get", "file.bin", out},
                                       noFlags + QStringList{"ZN7_RACE_FINAL=file.bin",
                                                             "ZN7_RACE_DO=swap-part-file:SWAPPED IN"});
    EXPECT_EQ(free.exitCode, 0) << qPrintable(free.err);
    EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
    EXPECT_EQ(fileBytes(out + "/file.bin.zn7part"), "SWAPPED IN");
    EXPECT_FALSE(carriesMark(out + "/file.bin"));

    QDir(out).removeRecursively();
    ASSERT_TRUE(makeFile(out + "/file.bin", "OLD"));
    DriverRun r = racedZn7ftp(base + QStringList{"get", "file.bin", out}, noFlags);
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Error: This disk cannot replace \"file.bin\" safely (it has no renames that swap two "
                               "files), so \"file.bin\" was left as it was; what arrived is kept in "
                               "\"file.bin.zn7part\": move \"file.bin\" away, then go on with reget.\n"))
        << qPrintable(r.err);
    EXPECT_EQ(fileBytes(out + "/file.bin"), "OLD");
    ASSERT_TRUE(QFile::remove(out + "/file.bin"));
    r = racedZn7ftp(base + QStringList{"reget", "file.bin", out}, noFlags);
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
    EXPECT_EQ(entriesOf(out), QStringList{"file.bin"});
}

// The program killed while it puts its file in place, just before or just
// after the move: what it leaves never blocks the file. The next get (or
// reget) of it puts the whole file in place, and leaves no part, no mark
// and nothing else behind.
TEST_P(Race, AKillWhileTheFileGoesInPlaceLeavesNothingThatBlocksIt)
{
    const QByteArray served = randomBytes(200000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    const struct {
        const char* what;
        QByteArray before;
        const char* kill;
        const char* then;
    } rows[] = {
        {"nothing under the final name, killed before the move", {}, "kill-before", "reget"},
        {"nothing under the final name, killed after the move", {}, "kill-after", "get"},
        {"the old file under the final name, killed before the swap", "OLD", "kill-before", "get"},
        {"the old file under the final name, killed after the swap", "OLD", "kill-after", "get"},
        {"the old file under the final name, killed after the swap, then reget", "OLD", "kill-after", "reget"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        if (!row.before.isNull())
            ASSERT_TRUE(makeFile(out + "/file.bin", row.before));
        const DriverRun killed = racedZn7ftp(base + QStringList{"get", "file.bin", out},
                                             {"ZN7_RACE_FINAL=file.bin", QString("ZN7_RACE_DO=") + row.kill});
        ASSERT_EQ(killed.exitCode, -1) << qPrintable(killed.err);
        const DriverRun r = zn7ftp(base + QStringList{row.then, "file.bin", out});
        const bool completeAlready = QString(row.kill) == "kill-after" && QString(row.then) == "reget";
        if (completeAlready) {
            // The killed get had put the file in place: there is nothing to
            // go on from, and the reget says so.
            EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
            EXPECT_TRUE(r.err.contains("Error: There is no partial download of \"file.bin\" to go on from "
                                       "(\"file.bin.zn7part\"); \"file.bin\" was left as it is.\n"))
                << qPrintable(r.err);
        } else {
            EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        }
        EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
        EXPECT_EQ(entriesOf(out), QStringList{"file.bin"});
        EXPECT_FALSE(carriesMark(out + "/file.bin"));
    }
}

// A run killed on the paths taken where the disk has no renames that
// refuse to replace, or no nameless files, or while it moved an earlier
// part aside: what it left never blocks the next get or reget of the file,
// and the next run removes what is its own, so the folder ends holding the
// file alone.
TEST_P(Race, AKillOnTheFallbackPathsLeavesNothingThatBlocks)
{
    const QByteArray served = randomBytes(200000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    const QString noParts = "Error: There is no partial download of \"file.bin\" to go on from "
                            "(\"file.bin.zn7part\"); \"file.bin\" was left as it is.\n";
    const struct {
        const char* what;
        bool earlierPart;
        QStringList killedBy;
        const char* then;
        bool done;  // the next run ends well; otherwise it finds no part to go on from
        bool whole; // the file is in place after it
    } rows[] = {
        // The killed run had put the whole file in place already.
        {"no flagged renames, killed once the file was linked under its final name, then reget", false,
         {"ZN7_RACE_NO_RENAME_FLAGS=1", "ZN7_RACE_FINAL=file.bin", "ZN7_RACE_DO=kill-after"}, "reget", false, true},
        {"no flagged renames, killed once the file was linked under its final name, then get", false,
         {"ZN7_RACE_NO_RENAME_FLAGS=1", "ZN7_RACE_FINAL=file.bin", "ZN7_RACE_DO=kill-after"}, "get", true, true},
        {"no nameless files, killed before the new part was marked, then get", false,
         {"ZN7_RACE_NO_TMPFILE=1", "ZN7_RACE_MARK=kill-before"}, "get", true, true},
        {"no nameless files, killed before the new part was marked, then reget", false,
         {"ZN7_RACE_NO_TMPFILE=1", "ZN7_RACE_MARK=kill-before"}, "reget", false, false},
        {"neither, killed once the new part was linked under its name, then reget", false,
         {"ZN7_RACE_NO_TMPFILE=1", "ZN7_RACE_NO_RENAME_FLAGS=1", "ZN7_RACE_FINAL=file.bin.zn7part",
          "ZN7_RACE_DO=kill-after"},
         "reget", true, true},
        {"killed once an earlier part was moved aside, then get", true,
         {"ZN7_RACE_FINAL=*.gone", "ZN7_RACE_DO=kill-after"}, "get", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        if (row.earlierPart) {
            FTPPartialFile part;
            ASSERT_TRUE(part.Create(out + "/file.bin"));
            ASSERT_TRUE(part.Write(served.left(100000)));
        }
        const DriverRun killed = racedZn7ftp(base + QStringList{"get", "file.bin", out}, row.killedBy);
        if (killed.exitCode != -1 || entriesOf(out).isEmpty()) {
            ADD_FAILURE() << "the get was not killed where it should have been, or left nothing\n"
                          << qPrintable(killed.err);
            continue;
        }
        const DriverRun r = zn7ftp(base + QStringList{row.then, "file.bin", out});
        EXPECT_EQ(r.exitCode, row.done ? 0 : 1) << qPrintable(r.err);
        if (!row.done)
            EXPECT_TRUE(r.err.contains(noParts)) << qPrintable(r.err);
        if (row.whole) {
            EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
            EXPECT_EQ(entriesOf(out), QStringList{"file.bin"});
            EXPECT_FALSE(carriesMark(out + "/file.bin"));
        } else {
            EXPECT_EQ(entriesOf(out), QStringList());
        }
    }
}

// A backup tool's snapshot of the folder made of hard links ("cp -al")
// shares the partial file with the snapshot: neither a reget nor a get
// writes to it, each says why and what to do, and once the person has done
// that the file comes down whole while the snapshot keeps what it held.
TEST_P(Race, APartWithASecondNameIsNeverWrittenThrough)
{
    const QByteArray served = randomBytes(200000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    ASSERT_TRUE(setModified(root + "/file.bin", "20240101120000"));
    {
        // What a get cut off halfway leaves, the server's file as it is now.
        FTPPartialFile part;
        ASSERT_TRUE(part.Create(out + "/file.bin"));
        part.RecordServerFile({200000, "20240101120000"});
        ASSERT_TRUE(part.Write(served.left(100000)));
    }
    const QString snapshot = tmp.path() + "/snapshot";
    ASSERT_EQ(QProcess::execute("cp", {"-al", out, snapshot}), 0);
    const QString said = "Error: \"file.bin.zn7part\" has another name as well (a link to the same file, as some "
                         "backup tools make), so writing to it would change that file too; it was left as it is, and "
                         "\"file.bin\" was not downloaded. Delete or rename \"file.bin.zn7part\", then download "
                         "\"file.bin\" again.\n";
    for (const char* command : {"reget", "get"}) {
        SCOPED_TRACE(command);
        const DriverRun r = zn7ftp(base + QStringList{command, "file.bin", out});
        EXPECT_EQ(r.exitCode, 1) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains(said)) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("RETR")) << qPrintable(r.err);
        EXPECT_TRUE(fileBytes(snapshot + "/file.bin.zn7part") == served.left(100000));
        EXPECT_TRUE(carriesMark(snapshot + "/file.bin.zn7part"));
        EXPECT_EQ(entriesOf(out), QStringList{"file.bin.zn7part"});
    }
    ASSERT_TRUE(QFile::remove(out + "/file.bin.zn7part"));
    const DriverRun r = zn7ftp(base + QStringList{"get", "file.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
    EXPECT_TRUE(fileBytes(snapshot + "/file.bin.zn7part") == served.left(100000));
    EXPECT_TRUE(carriesMark(snapshot + "/file.bin.zn7part"));
}


// A file a download replaced that has a second name outside the folder (a
// backup tool's hard-linked snapshot) carries no mark while it is moved
// aside to go (the mark would change the snapshot's file too). A run killed
// while it put its file in place, then the next one killed just after it
// moved that file aside, leave it under the name of the moment: the run
// after removes that name, and the snapshot keeps the file.
TEST_P(Race, AMovedAsideFileWithASecondNameIsSettled)
{
    const QByteArray served = randomBytes(200000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    ASSERT_TRUE(makeFile(out + "/file.bin", "OLD"));
    const QString snapshot = tmp.path() + "/snapshot";
    ASSERT_EQ(QProcess::execute("cp", {"-al", out, snapshot}), 0);
    DriverRun r = racedZn7ftp(base + QStringList{"get", "file.bin", out},
                              {"ZN7_RACE_FINAL=file.bin", "ZN7_RACE_DO=kill-after"});
    ASSERT_EQ(r.exitCode, -1) << qPrintable(r.err);
    r = racedZn7ftp(base + QStringList{"get", "file.bin", out}, {"ZN7_RACE_FINAL=*.gone", "ZN7_RACE_DO=kill-after"});
    ASSERT_EQ(r.exitCode, -1) << qPrintable(r.err);
    ASSERT_EQ(entriesOf(out).filter(".gone").size(), 1) << qPrintable(entriesOf(out).join(' '));
    r = zn7ftp(base + QStringList{"get", "file.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_EQ(entriesOf(out), QStringList{"file.bin"});
    EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
    EXPECT_EQ(fileBytes(snapshot + "/file.bin"), "OLD");
}

// The names a run leaves only for a moment are settled by a later run only
// once the run that made them is gone: never while a process of that id
// runs, nor while a running download holds the file (its process may live
// where this one cannot see it, as in another container).
TEST_P(Race, WhatALiveRunLeftIsNeverSettled)
{
    const QByteArray served = randomBytes(2000);
    ASSERT_TRUE(makeFile(root + "/file.bin", served));
    // An id no process can have (above the largest the system gives).
    const qint64 gone = 99999999;
    const struct {
        const char* what;
        qint64 pid;
        bool held;
        bool stays;
    } rows[] = {
        {"left by a process that runs", qint64(::getpid()), false, true},
        {"left by a process gone, held by a running download", gone, true, true},
        {"left by a process gone, held by nobody", gone, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const QString name = QStringLiteral(".zn7ftp-%1-0.gone").arg(row.pid);
        ASSERT_TRUE(makeFile(out + "/" + name, "ASIDE"));
        const QByteArray mark = "zn7gone\nname file.bin";
        ASSERT_EQ(::setxattr(QFile::encodeName(out + "/" + name).constData(), "user.zn7ftp.partial",
                             mark.constData(), size_t(mark.size()), 0),
                  0);
        const int fd = ::open(QFile::encodeName(out + "/" + name).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (row.held)
            ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        const DriverRun r = zn7ftp(base + QStringList{"get", "file.bin", out});
        ::close(fd);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(fileBytes(out + "/file.bin") == served);
        EXPECT_EQ(QFile::exists(out + "/" + name), row.stays);
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, Race, ::testing::Values(Kind::Py, Kind::Vs), kindName);
