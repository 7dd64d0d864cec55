// Pure parts of the FTP client: the listing-line parser, the path helpers,
// the directory nodes, the session's lists and PASV/PORT arithmetic, and the
// status bridge's wording.
#include "FtpTestKit.h"

#include "ftp/FTPDataSocket.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace FtpTestKit;

// Names are taken by their place in the line: every blank of a name is
// kept (runs, leading, trailing), a leading "-" too; a line whose parts are
// not where its form puts them is unreadable, never guessed at.
TEST(ListingParser, LineForms)
{
    // Rows leave out the last two flags unless they need them, so a plain row means "no link,
    // readable". The column order matters, because the rows are filled by position.
    const struct {
        const char* line;
        const char* name;
        bool dir, file;
        qint64 size;
        const char* date;
        const char* time;
        bool link = false; // a Unix symbolic link: its own name, without arrow and target
        // Sets a line that had to name an entry and failed apart from lines such as "total 12" or
        // an empty one, which also give an empty name but are no error.
        bool unreadable = false;
    } cases[] = {
        {"total 12", "", false, false, 0, "", ""},
        {"", "", false, false, 0, "", ""},
        {"drwxr-xr-x   2 owner    group        4096 Jan 01 12:00 some name", "some name", true, false, 4096, "Jan 01", "12:00"},
        {"-rw-r--r--   1 owner    group     1234567 Mar  5  2019 notes.txt", "notes.txt", false, true, 1234567, "Mar 5", "2019"},
        {"-rw-r--r-- 1 o g 5 Jan 01 12:00 two  blanks", "two  blanks", false, true, 5, "Jan 01", "12:00"},
        {"-rw-r--r-- 1 o g 5 Jan 01 12:00   leading", "  leading", false, true, 5, "Jan 01", "12:00"},
        {"-rw-r--r-- 1 o g 5 Jan 01 12:00 x ", "x ", false, true, 5, "Jan 01", "12:00"},
        {"-rw-r--r-- 1 o g 5 Jan 01 12:00 --help", "--help", false, true, 5, "Jan 01", "12:00"},
        {"drwxr-xr-x 2 o g 5 Jan  1  2019 -dashdir", "-dashdir", true, false, 5, "Jan 1", "2019"},
        {"-rw-r--r-- 1 o g 9 Jan 01 12:00 \"quoted\" name", "\"quoted\" name", false, true, 9, "Jan 01", "12:00"},
        {"lrwxrwxrwx   1 owner    group           7 Feb 10 09:30 link -> target", "link", true, true, 7, "Feb 10", "09:30", true},
        {"lrwxrwxrwx 1 o g 14 Feb 10 09:30 my  link -> some/target", "my  link", true, true, 14, "Feb 10", "09:30", true},
        {"LRWXRWXRWX 1 o g 3 Feb 10 2019 a -> b -> c", "a", true, true, 3, "Feb 10", "2019", true},
        {"lrwxrwxrwx 1 o g 6 Feb 10 09:30 no-arrow", "no-arrow", true, true, 6, "Feb 10", "09:30", true},
        {"lrwxrwxrwx 1 o g 1 Feb 10 09:30 -> -> x", "->", true, true, 1, "Feb 10", "09:30", true},
        {"-rw-r--r-- 1 o g 3 Feb 10 09:30 file -> arrow", "file -> arrow", false, true, 3, "Feb 10", "09:30"},
        {"crw-rw-rw- 1 owner group 5, 1 Jan 01 12:00 console", "console", false, false, 1, "Jan 01", "12:00"},
        // The owner "Jan" is no date: no day and time follow it.
        {"drwxr-xr-x 2 Jan group 4096 Feb 01 12:00 x", "x", true, false, 4096, "Feb 01", "12:00"},
        {"-rw-r--r-- 1 o g 3 Mar 01 2019 Jan 01 12:00 x", "Jan 01 12:00 x", false, true, 3, "Mar 01", "2019"},
        {"01/01/2020  10:00 AM    <DIR>          dirname", "dirname", true, false, 0, "01/01/2020", "10:00 AM"},
        {"01/01/2020  10:00 AM           1,234 file.txt", "file.txt", false, true, 1234, "01/01/2020", "10:00 AM"},
        {"01-01-20  10:00AM       <DIR>          dirname", "dirname", true, false, 0, "01-01-20", "10:00AM"},
        {"01-01-20  10:00AM       <DIR>          my dir", "my dir", true, false, 0, "01-01-20", "10:00AM"},
        {"01-01-20 10:00AM 1234 x ", "x ", false, true, 1234, "01-01-20", "10:00AM"},
        {"01-01-20  10:00AM   12 name with  blanks", "name with  blanks", false, true, 12, "01-01-20", "10:00AM"},
        // No name where the form puts it: reported, not guessed.
        {"drwxr-xr-x 2 owner group 4096 Jan 01 12:00", "", false, false, 0, "", "", false, true},
        {"drwxr-xr-x 2 owner group 4096 Jan 01 12:00 ", "", false, false, 0, "", "", false, true},
        {"lrwxrwxrwx 1 o g 3 Jan 01 12:00  -> x", "", false, false, 0, "", "", false, true},
        {"Jan 01 12:00 a b", "", false, false, 0, "", "", false, true},
        {"a b c d Jan", "", false, false, 0, "", "", false, true},
        {"01-01-20  10:00AM       <DIR>", "", false, false, 0, "", "", false, true},
        {"-rw-r--r-- 1 o g 5 Jan 41 12:00 x", "", false, false, 0, "", "", false, true},
    };
    // A symbolic link counts as both directory and file, because the listing does not say which
    // its target is; a device such as "console" counts as neither. Code that branches on IsDir or
    // IsFile alone therefore has to ask IsLink first.
    for (const auto& c : cases) {
        const FTPParsedDirListLineClass r = FTPSessionClass::ParseDirListLine(QString::fromLatin1(c.line));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(r.IsDir, c.dir) << c.line;
        EXPECT_EQ(r.IsFile, c.file) << c.line;
        EXPECT_EQ(r.IsLink, c.link) << c.line;
        EXPECT_EQ(r.Unreadable, c.unreadable) << c.line;
        // For an unreadable line only the empty name and the flags are promised; size, date and
        // time in those rows are filler and are not compared.
        if (c.unreadable)
            continue;
        // The size is the number just before the date. For the device line "5, 1 Jan 01" that
        // gives 1, and in the DOS form the thousands comma is dropped, so "1,234" becomes 1234.
        EXPECT_EQ(r.Size, c.size) << c.line;
        // Blanks are kept in names but not in dates: "Mar  5" comes back as "Mar 5", with the year
        // "2019" in the place of the time.
        EXPECT_EQ(r.ModDate, QString::fromLatin1(c.date)) << c.line;
        EXPECT_EQ(r.ModTime, QString::fromLatin1(c.time)) << c.line;
    }
    // This name lies outside Latin-1, so it can't go through the table, whose rows are all read
    // with fromLatin1.
    const FTPParsedDirListLineClass named =
        FTPSessionClass::ParseDirListLine(QString::fromUtf8("-rw-r--r-- 1 o g 4096 Jan 01 12:00 日本 語.txt"));
    EXPECT_EQ(named.Name, QString::fromUtf8("日本 語.txt"));
    EXPECT_TRUE(named.HasSize);
    // The leading type letter is not part of the permissions: ten characters go in and nine come
    // out.
    EXPECT_EQ(FTPSessionClass::ParseDirListLine("drwxr-xr-x 2 o g 4096 Jan 01 12:00 d").Permissions, "rwxr-xr-x");
    // "4k" is no number, yet the line stays parseable. HasSize is what tells a missing size from a
    // real size of 0.
    EXPECT_FALSE(FTPSessionClass::ParseDirListLine("-rw-r--r-- 1 o g 4k Jan 01 12:00 d").HasSize);
    // Each run of a listed character shrinks to one. Letter case is ignored and the character is
    // written as it was passed in: "AAa" with "a" becomes a single "a". With several characters
    // listed, each is squeezed on its own, so "--" gives "-" and two blanks give one.
    EXPECT_EQ(FTPSessionClass::Squeeze("a  b   c", " "), "a b c");
    EXPECT_EQ(FTPSessionClass::Squeeze("xAAay", "a"), "xay");
    EXPECT_EQ(FTPSessionClass::Squeeze("a--b  c", " -"), "a-b c");
    EXPECT_EQ(FTPSessionClass::Squeeze("a", " "), "a");
}

// MLSD: the facts, one blank, then the name exactly; the directory's own
// entries name nothing; a line without that shape is unreadable.
TEST(ListingParser, MachineListingLines)
{
    const struct {
        const char* line;
        const char* name;
        bool dir, file, link;
        qint64 size; // -1: none given
        bool unreadable = false;
    } cases[] = {
        {"type=file;size=12;modify=20240101120000; name with  blanks", "name with  blanks", false, true, false, 12},
        {"Type=DIR;unique=801g2;  leading", " leading", true, false, false, -1},
        {"type=file;size=0; -", "-", false, true, false, 0},
        {"type=file;size=3;; a;b c", "a;b c", false, true, false, 3},
        {"type=OS.unix=slink:/etc;size=4; out", "out", true, true, true, 4},
        {"type=OS.unix=symlink; l", "l", true, true, true, -1},
        {"type=OS.unix=chr-1/3; null", "null", false, false, false, -1},
        {"type=cdir;modify=20240101120000; .", "", false, false, false, -1},
        {"type=pdir; ..", "", false, false, false, -1},
        {"", "", false, false, false, -1},
        {"size=3; untyped", "", false, false, false, -1, true},
        {"no facts here", "", false, false, false, -1, true},
        {"type=file;size=1;", "", false, false, false, -1, true},
        {"type=file;size=1; ", "", false, false, false, -1, true},
    };
    // The first blank ends the facts, and whatever follows is the name, semicolons included:
    // "size=3;; a;b c" names "a;b c", and a second blank belongs to the name, as in " leading".
    // Fact names and values match in any letter case, as "Type=DIR" shows. A missing type makes
    // the line unreadable, while a missing size does not.
    for (const auto& c : cases) {
        const FTPParsedDirListLineClass r = FTPSessionClass::ParseMachineListLine(QString::fromLatin1(c.line));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(r.IsDir, c.dir) << c.line;
        EXPECT_EQ(r.IsFile, c.file) << c.line;
        EXPECT_EQ(r.IsLink, c.link) << c.line;
        // The -1 in the table stands for "no size fact", so a row with size=0 still demands
        // HasSize to be true.
        EXPECT_EQ(r.HasSize, c.size >= 0) << c.line;
        if (c.size >= 0)
            EXPECT_EQ(r.Size, c.size) << c.line;
        // The "cdir" and "pdir" rows have an empty name but are readable: they are skipped on
        // purpose and must not be reported as lines that could not be understood.
        EXPECT_EQ(r.Unreadable, c.unreadable) << c.line;
    }
}

TEST(Paths, HelpersCutAtTheRightSeparator)
{
    FTPSessionClass s;
    // The local paths below are all written with "/", so their expected results hold only while
    // this is the session's delimiter.
    EXPECT_EQ(FTPSessionTestPeer::FileDelimiter(s), "/");
    // The directory part keeps its closing "/", so a file name can be appended directly. A path
    // with no "/" gives an empty string, not ".".
    EXPECT_EQ(s.GetDirFromPath("/home/op/fw/fmcu0150.hex"), "/home/op/fw/");
    EXPECT_EQ(s.GetDirFromPath("fmcu0150.hex"), "");
    EXPECT_EQ(s.GetDirFromPath("/"), "/");
    // One closing "/" is ignored before the last part is cut off, so "/home/op/fw/" and
    // "/home/op/fw" both lead to "/home/op/". When nothing is left above, as for "/" or "fw/", the
    // result is empty, and callers have to expect that.
    EXPECT_EQ(s.UpOneLocalDirectory("/home/op/fw/"), "/home/op/");
    EXPECT_EQ(s.UpOneLocalDirectory("/home/"), "/");
    EXPECT_EQ(s.UpOneLocalDirectory("/"), "");
    EXPECT_EQ(s.UpOneLocalDirectory("fw/"), "");
    EXPECT_EQ(s.UpOneLocalDirectory("/home/op/fw"), "/home/op/");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("/pub/fw/ffwnotes.rtf"), "ffwnotes.rtf");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("/pub/fw/"), "");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("notes"), "notes");
    // A name is refused when it is empty, is "." or "..", or holds a "/" or a control character,
    // because it would then not be one plain entry of the folder it is put in.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "/abs", "a\nb", "a\rb", "tab\tname"})
        EXPECT_FALSE(FTPSessionClass::IsSafeLocalName(QString::fromLatin1(bad))) << bad;
    // The null character is appended as a QChar because fromLatin1 on a C string stops at the
    // first zero byte and would test just "a".
    EXPECT_FALSE(FTPSessionClass::IsSafeLocalName(QString("a") + QChar(0)));
    // Two dots inside a name, a leading "-" or blank, and a backslash are all accepted: none of
    // them makes the name leave its folder where "/" is the separator.
    for (const char* good : {"fmcu0150.hex", "with space.txt", "a..b", "x-", "-x", "--help", " lead", "a\\b"})
        EXPECT_TRUE(FTPSessionClass::IsSafeLocalName(QString::fromLatin1(good))) << good;

    // The file "keep" lies one level above the session's local folder "in", so "../keep" joined to
    // that folder would reach it. That the file still exists after the call shows that the name
    // was refused.
    QTemporaryDir tmp;
    QFile outside(tmp.path() + "/keep");
    outside.open(QIODevice::WriteOnly);
    outside.close();
    QDir().mkpath(tmp.path() + "/in");
    s.SetLocalDirectoryPathName(tmp.path() + "/in/");
    s.DeleteLocalFile(QStringLiteral("../keep"));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/keep"));
    // Choosing a file sets two things at once: the local directory becomes the file's folder, with
    // its closing "/", and the file list becomes that one name.
    s.SetLocalFolderItem(QFileInfo(tmp.path() + "/keep"));
    EXPECT_EQ(FTPSessionTestPeer::LocalDirectory(s), tmp.path() + "/");
    EXPECT_EQ(s.FileNames(), QStringList{"keep"});
}

TEST(Session, FileListPortsAndPassiveReplies)
{
    // One session serves the whole test, so the steps build on each other's state and their order
    // can't be changed freely.
    FTPSessionClass s;
    for (const char* n : {"a", "b", "c"})
        s.AddFileName(n);
    // The count is the index of the last entry, not the number of entries: three names give 2, and
    // an empty list gives -1.
    EXPECT_EQ(s.GetFileCount(), 2);
    // Names are taken from the end of the list and removed as they are handed out.
    EXPECT_EQ(s.GetNextFileName(), "c");
    s.AddFileName("A");
    // Deleting ignores letter case: with "a" and "b" in the list and "A" added, no spelling of "a"
    // is left and only "b" remains.
    s.DeleteFileName("a");
    EXPECT_EQ(s.FileNames(), QStringList{"b"});
    EXPECT_EQ(s.GetNextFileName(), "b");
    EXPECT_EQ(s.GetNextFileName(), "");
    EXPECT_EQ(s.GetFileCount(), -1);

    EXPECT_GE(s.ActiveDataPort(), 30003);
    EXPECT_LT(s.ActiveDataPort(), 30100);
    // The port is forced to 30100 so that a single step shows the wrap back to 30003, without
    // walking through the whole range.
    FTPSessionTestPeer::DataPort(s) = 30100;
    s.NextDataPort();
    EXPECT_EQ(s.ActiveDataPort(), 30003);
    // Setting a range moves the current port into it at once; no call to NextDataPort is needed
    // before the port is used.
    s.SetDataPortRange(40000, 40000);
    EXPECT_EQ(s.ActiveDataPort(), 40000);

    // The port is the fifth number times 256 plus the sixth: 117 * 256 + 51 = 30003.
    EXPECT_EQ(FTPSessionClass::CalculatePassivePort("227 Entering Passive Mode (192,168,1,20,117,51)"), 30003);
    // All six numbers come back joined by dots, the two port numbers included, so the result is
    // not a plain four-part address.
    EXPECT_EQ(FTPSessionClass::CalculatePassiveAddress("227 Entering Passive Mode (192,168,1,20,117,51)"),
              "192.168.1.20.117.51");
    // The six numbers wherever they stand (RFC 1123); a reply without six
    // numbers, or with one beyond a byte, gives port 0.
    const struct {
        // The reply code 227 is not counted among the six numbers, and a number after them, as in
        // "port 30003", is ignored. "0,21" gives 0 * 256 + 21 = 21, while 300 does not fit a byte
        // and turns the whole reply into port 0.
        const char* reply;
        qint64 port;
    } passive[] = {
        {"227 Entering Passive Mode 127,0,0,1,117,51", 30003},
        {"227 =127,0,0,1,117,51", 30003},
        {"227 Passive (127,0,0,1,117,51) port 30003", 30003},
        {"227 127,0,0,1,0,21.", 21},
        {"227 (10,0,0,5,117,x)", 0},
        {"227 no numbers", 0},
        {"227 (10,0,0,5,300,1)", 0},
    };
    for (const auto& p : passive)
        EXPECT_EQ(FTPSessionClass::CalculatePassivePort(p.reply), p.port) << p.reply;

    // What each encoding the session speaks can carry.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x93\xbb radio");
    // The last character of the first row is U+00FF, the highest that Latin-1 can hold. The emoji
    // takes two QChars, so left(1) and mid(1) each keep one half of the pair, which no encoding
    // can carry.
    const struct {
        QString text;
        bool latin1, utf8;
    } carried[] = {
        {QString::fromUtf8("café ÿ"), true, true},
        {QString::fromUtf8("日本"), false, true},
        {emoji, false, true},
        {emoji.left(1), false, false},  // half of a surrogate pair
        {emoji.mid(1), false, false},
    };
    for (const auto& c : carried) {
        EXPECT_EQ(FTPSessionClass::Encodable(c.text, QStringConverter::Latin1), c.latin1) << qPrintable(c.text);
        EXPECT_EQ(FTPSessionClass::Encodable(c.text, QStringConverter::Utf8), c.utf8) << qPrintable(c.text);
    }

    // Letter case does not matter, but the closing full stop does: without it the text does not
    // count as a success message.
    EXPECT_TRUE(FTPSessionClass::SuccessfulMessage("file transfer complete."));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage("File Transfer Complete"));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage(""));
    EXPECT_TRUE(s.VerifyNoLogin());
    // A password alone is enough to count as login data, even with host and user empty.
    s.SetLoginInfo("", "", "x");
    EXPECT_FALSE(s.VerifyNoLogin());
    // The time is above zero even though no transfer has run, so a rate can be worked out by
    // dividing by it.
    EXPECT_GT(s.CalcSessionTime(), 0.0);
}

// Without a connection the engine writes nothing but still reports; the
// password shows as the bare word PASS.
TEST(Session, StartsWithoutSocketsEndWithTheirMessage)
{
    RecordingHost host;
    FTPSessionClass s;
    // The run reports failure and the host receives the reason, so a caller who starts without a
    // connection gets an answer instead of waiting.
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
    EXPECT_EQ(host.errorText, "Data Socket is no longer active.");
    EXPECT_FALSE(run(host, [&] { s.Logoff(); }));
    EXPECT_EQ(host.errorText, "Data Socket is no longer active.");
    s.SetLoginInfo("h", "user", "pa55word");
    // The command passed in holds the password in full. The host must see the word PASS alone, and
    // the second check looks through every recorded line, so the password can't slip in by way of
    // another message either.
    FTPSessionTestPeer::NextFTPStep(s, "USER", "PASS pa55word", "Send Password");
    EXPECT_TRUE(host.lines.contains("PASS"));
    EXPECT_FALSE(host.anyLineContains("pa55word"));
}

// Lines end at LF (a CR before it dropped); every entry the walk cannot
// take is named in a line of its own, never passed over in silence.
TEST(DirectoryNodes, ListingIsFiledIntoNodes)
{
    // WalkListing files entries under the current node, so the test sets up by hand what a running
    // session would hold: one root node, its index and the working directory.
    FTPSessionClass s;
    FTPSessionTestPeer::DirList(s) = {FTPDirectoryClass("/", "")};
    FTPSessionTestPeer::CurrentDirectoryIndex(s) = 0;
    FTPSessionTestPeer::CurrentWorkingDirectory(s) = "/";
    // Line ends are mixed on purpose: "x" ends in a bare LF, and the CR inside "y", CR, "z" stands
    // alone, so it stays in the name and gets that entry refused.
    FTPSessionTestPeer::WalkListing(s, "total 3\r\ndrwxr-xr-x 2 o g 1 Jan 01 12:00 .\r\n"
                         "drwxr-xr-x 2 o g 1 Jan 01 12:00 ..\r\n"
                         "drwxr-xr-x 2 o g 1 Jan 01 12:00 x\n"
                         "drwxr-xr-x 2 o g 1 Jan 01 12:00 y\rz\r\n"
                         "-rw-r--r-- 1 o g 7 Jan 01 12:00 a\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 b\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 -rf\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 ../../etc/passwd\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00\r\n"
                         "prw-r--r-- 1 o g 0 Jan 01 12:00 fifo\r\n");
    // This has to stop the test on failure, since the next lines index the second node. The
    // reference taken to the first node stays valid only as long as no node is added to the list.
    ASSERT_EQ(FTPSessionTestPeer::DirList(s).size(), 2);
    FTPDirectoryClass& top = FTPSessionTestPeer::DirList(s)[0];
    EXPECT_EQ(FTPSessionTestPeer::DirList(s)[1].GetName(), "/x"); // one "/" below the root
    EXPECT_EQ(FTPSessionTestPeer::DirList(s)[1].GetParentDirectoryName(), "/");
    EXPECT_EQ(top.Files, (QStringList{"a", "b", "-rf"}));
    EXPECT_EQ(top.FileSize("a"), 7);
    // The messages follow the order of the listing. The "total" line, "." and ".." leave no
    // message, and the stray CR is shown as "?" so that it can't break the line it is printed in.
    EXPECT_EQ(s.PendingLeftOut(),
              (QStringList{"Left out a name that is no single file or folder name, in /: \"y?z\"",
                           "Left out a name that is no single file or folder name, in /: \"../../etc/passwd\"",
                           "Left out a listing line that names no entry clearly: -rw-r--r-- 1 o g 1 Jan 01 12:00",
                           "Left out what is neither a file nor a folder: /fifo"}));
    // As with the session's own list, this is the last index, so three files give 2.
    EXPECT_EQ(top.GetFileCount(), 2);
    EXPECT_EQ(top.GetNextFileName(), "-rf");
    // The name is matched in any letter case. "-rf" has already been handed out, and deleting it
    // must not cost another name, so "b" comes next.
    top.DeleteFile("-RF");
    EXPECT_EQ(top.GetNextFileName(), "b");
    EXPECT_EQ(top.GetNextSubDirectoryName(), "/x");
    EXPECT_EQ(top.GetNextSubDirectoryName(), "");
    // The name is stored exactly as given, double slash included, and becomes the current one.
    top.AddSubDirectory("//z");
    EXPECT_EQ(top.GetCurrentSubDirectoryName(), "//z");
    // Directory lookup ignores letter case, so "/X" finds the node "/x" at index 1; an unknown
    // name gives -1, which must not be used as an index.
    EXPECT_EQ(s.GetCurrentDirectoryIndex("/X"), 1);
    EXPECT_EQ(s.GetCurrentDirectoryIndex("//none"), -1);
}

// A link is never walked into: a recursive download leaves it out and says
// so, a recursive delete files it as a name to delete itself. A name with
// "\" is a plain name to a download; a delete leaves it alone unless the
// server has said it is a Unix system. Names are taken from a node exactly,
// so two that differ only in letter case are both handed out.
TEST(DirectoryNodes, LinksAreNeverEnteredAndNamesAreTakenExactly)
{
    // The control character sits in the target of "bad", not in its own name, and so must not
    // affect how the link is treated. The escape \x01 ends there because "y" is no hex digit; a
    // letter from a to f in its place would be read as part of the number.
    const QString listing = "lrwxrwxrwx 1 o g 1 Jan 01 12:00 todir -> b\r\n"
                            "lrwxrwxrwx 1 o g 4 Jan 01 12:00 out -> /etc\r\n"
                            "lrwxrwxrwx 1 o g 9 Jan 01 12:00 bad -> x\x01y\r\n"
                            "drwxr-xr-x 2 o g 1 Jan 01 12:00 b\r\n"
                            "-rw-r--r-- 1 o g 1 Jan 01 12:00 a\\b\r\n"
                            "-rw-r--r-- 1 o g 1 Jan 01 12:00 Case\r\n"
                            "-rw-r--r-- 1 o g 1 Jan 01 12:00 case\r\n";
    using Type = FTPSessionClass::SessionType;
    for (const Type kind : {Type::GetDir, Type::DeleteDir}) {
        const bool deleting = kind == Type::DeleteDir;
        const char* type = deleting ? "DeleteDir" : "GetDir";
        // Each kind gets a fresh session, because nodes and left-out messages gather in it during
        // a walk.
        FTPSessionClass s;
        // The type must be set before the walk, which looks at it to decide what happens to links
        // and to names with a backslash.
        FTPSessionTestPeer::Type(s) = kind;
        FTPSessionTestPeer::DirList(s) = {FTPDirectoryClass("/t", "")};
        FTPSessionTestPeer::CurrentDirectoryIndex(s) = 0;
        FTPSessionTestPeer::CurrentWorkingDirectory(s) = "/t";
        FTPSessionTestPeer::WalkListing(s, listing);
        ASSERT_EQ(FTPSessionTestPeer::DirList(s).size(), 2) << type;
        // "todir" points to the real folder "b", yet only the line of "b" itself makes a
        // subdirectory; a link adds no node.
        EXPECT_EQ(FTPSessionTestPeer::DirList(s)[0].SubDirectories, QStringList{"/t/b"}) << type;
        const QStringList files = deleting ? QStringList{"todir", "out", "bad", "Case", "case"}
                                           : QStringList{"a\\b", "Case", "case"};
        EXPECT_EQ(FTPSessionTestPeer::DirList(s)[0].Files, files) << type;
        const QStringList leftOut =
            deleting ? QStringList{"Left out a name holding \"\\\", which this server may read as a folder "
                                   "separator: /t/a\\b"}
                     : QStringList{"Left out a link: /t/todir", "Left out a link: /t/out",
                                   "Left out a link: /t/bad"};
        EXPECT_EQ(s.PendingLeftOut(), leftOut) << type;
        // Names come from the end, so "case" is first. If taking it also removed "Case", the
        // second call would return another name and that file would be missed.
        EXPECT_EQ(FTPSessionTestPeer::DirList(s)[0].TakeNextFileName(), "case");
        EXPECT_EQ(FTPSessionTestPeer::DirList(s)[0].TakeNextFileName(), "Case");
    }
}

TEST(StatusBridge, Wording)
{
    RecordingHost host;
    FTPStatusClass st(nullptr);
    // The bridge builds its wording from these two fields of the host, so they have to be set
    // before the messages are sent.
    host.m_FTPFile = "fmcu0150.hex";
    host.m_Folder = "/fw/";
    st.Successful_FTP("file transfer complete.");
    st.Successful_FTP("Logoff Complete.");
    st.Response_FTP("retr fmcu0150.hex");
    st.Response_FTP("RETR again");
    st.Response_FTP("");
    // Five calls leave four lines, since an empty response adds none. "RETR again" passes through
    // unchanged, while the "retr" line for the current file is replaced by the folder message.
    EXPECT_EQ(host.lines, (QStringList{"Copied \"fmcu0150.hex\" from Dorventa", "Ready",
                                       "Copying files to \"/fw/\"", "RETR again"}));
    EXPECT_TRUE(host.FTPDone());
    EXPECT_FALSE(host.FTPError());
    // Even an empty error text sets the error state, so the flag and not the text tells whether
    // something failed.
    st.Error_FTP("");
    EXPECT_TRUE(host.FTPError());
    // A larger unit starts only above its limit: 1024 is still bytes and 1048576 is still 1024 KB,
    // while one byte more moves each to the next unit. Kilobytes are shown whole, megabytes with
    // one decimal.
    EXPECT_EQ(st.FormatBytes(1024), "1024 bytes");
    EXPECT_EQ(st.FormatBytes(1025), "1 KB");
    EXPECT_EQ(st.FormatBytes(1048576), "1024 KB");
    EXPECT_EQ(st.FormatBytes(1048577), "1.0 MB");

    // An upload ends with the same text but fetched nothing: no "Copied"
    // line names the maker for it, in any of its forms.
    using Type = FTPSessionClass::SessionType;
    for (const Type type : {Type::PutSingleFile, Type::PutFile, Type::RestartPutSingleFile}) {
        // The host still holds the lines from the steps above and from the previous type, so it is
        // emptied to compare just this session's output.
        host.lines.clear();
        FTPSessionClass session;
        // The type has to be in place before the session ends, because the same closing text is
        // worded by it. The host still has a file name set, so a "Copied" line could be formed if
        // the type were ignored.
        FTPSessionTestPeer::Type(session) = type;
        session.EndFTPSession("File Transfer Complete.");
        EXPECT_EQ(host.lines, QStringList{"File Transfer Complete."}) << int(type);
    }
}
