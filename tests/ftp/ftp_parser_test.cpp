// Pure parts of the FTP client: the listing-line parser, the path helpers,
// the directory nodes, the session's lists and PASV/PORT arithmetic, and the
// status bridge's wording.
#include "FtpTestKit.h"

#include "ftp/FTPDataSocket.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace FtpTestKit;

TEST(ListingParser, LineForms)
{
    const struct {
        const char* line;
        const char* name;
        bool dir, file;
        qint64 size;
        const char* date;
        const char* time;
        bool link; // a Unix symbolic link: its own name, without arrow and target
    } cases[] = {
        {"total 12", "", false, false, 0, "", ""},
        {"", "", false, false, 0, "", ""},
        {"drwxr-xr-x   2 owner    group        4096 Jan 01 12:00 some name", "some name", true, false, 4096, "Jan 01", "12:00"},
        {"-rw-r--r--   1 owner    group     1234567 Mar  5  2019 notes.txt", "notes.txt", false, true, 1234567, "Mar 5", "2019"},
        {"lrwxrwxrwx   1 owner    group           7 Feb 10 09:30 link -> target", "link", true, true, 7, "Feb 10", "09:30", true},
        {"lrwxrwxrwx 1 o g 14 Feb 10 09:30 my  link -> some/target", "my link", true, true, 14, "Feb 10", "09:30", true},
        {"LRWXRWXRWX 1 o g 3 Feb 10 2019 a -> b -> c", "a", true, true, 3, "Feb 10", "2019", true},
        {"lrwxrwxrwx 1 o g 6 Feb 10 09:30 no-arrow", "no-arrow", true, true, 6, "Feb 10", "09:30", true},
        {"lrwxrwxrwx 1 o g 1 Feb 10 09:30 -> -> x", "->", true, true, 1, "Feb 10", "09:30", true},
        {"-rw-r--r-- 1 o g 3 Feb 10 09:30 file -> arrow", "file -> arrow", false, true, 3, "Feb 10", "09:30"},
        {"crw-rw-rw- 1 owner group 5, 1 Jan 01 12:00 console", "console", false, false, 1, "Jan 01", "12:00"},
        {"drwxr-xr-x 2 owner group 4096 Jan 01 12:00", "", true, false, 4096, "Jan 01", "12:00"},
        {"-rw-r--r-- 1 o g 1 Jan 01 12:00 x ", "x ", false, true, 1, "Jan 01", "12:00"},
        {"-rw-r--r-- 1 o g 9 Jan 01 12:00 \"quoted\" name", "\"quoted\" name", false, true, 9, "Jan 01", "12:00"},
        {"drwxr-xr-x 2 Jan group 4096 Feb 01 12:00 x", "Feb 01 12:00 x", true, false, 0, "Jan group", "4096"},
        {"Jan 01 12:00 a b", "b", false, true, 0, "Jan", "12:00"},
        {"01/01/2020  10:00 AM    <DIR>          dirname", "dirname", true, false, 0, "01/01/2020", "AM"},
        {"01/01/2020  10:00 AM           1,234 file.txt", "file.txt", false, true, 1, "01/01/2020", "AM"},
        {"01-01-20  10:00AM       <DIR>          dirname", "", false, false, 0, "", ""},
        {"01-01-20  10:00AM       <DIR>          my dir", "dir", false, true, 0, "01-01-20", "<DIR>"},
        {"01-01-20 10:00AM 1234 x ", "01-01-20 10:00AM 1234 x ", false, true, 0, "01-01-20", "1234"},
        {"01-01-20  10:00AM   12 name with  blanks", "with blanks", false, true, 0, "01-01-20", "12"},
        {"a b c d Jan", "", false, false, 0, "", ""},
    };
    for (const auto& c : cases) {
        const FTPParsedDirListLineClass r = FTPSessionClass::ParseDirListLine(QString::fromLatin1(c.line));
        EXPECT_EQ(r.Name, QString::fromLatin1(c.name)) << c.line;
        EXPECT_EQ(r.IsDir, c.dir) << c.line;
        EXPECT_EQ(r.IsFile, c.file) << c.line;
        EXPECT_EQ(r.Size, c.size) << c.line;
        EXPECT_EQ(r.ModDate, QString::fromLatin1(c.date)) << c.line;
        EXPECT_EQ(r.ModTime, QString::fromLatin1(c.time)) << c.line;
        EXPECT_EQ(r.IsLink, c.link) << c.line;
    }
    EXPECT_EQ(FTPSessionClass::ParseDirListLine("drwxr-xr-x 2 o g 4096 Jan 01 12:00 d").Permissions, "rwxr-xr-x");
    EXPECT_EQ(FTPSessionClass::Squeeze("a  b   c", " "), "a b c");
    EXPECT_EQ(FTPSessionClass::Squeeze("xAAay", "a"), "xay");
    EXPECT_EQ(FTPSessionClass::Squeeze("a--b  c", " -"), "a-b c");
    EXPECT_EQ(FTPSessionClass::Squeeze("a", " "), "a");
}

TEST(Paths, HelpersCutAtTheRightSeparator)
{
    FTPSessionClass s;
    EXPECT_EQ(s.FileDelimiter, "/");
    EXPECT_EQ(s.GetDirFromPath("/home/op/fw/fmcu0150.hex"), "/home/op/fw/");
    EXPECT_EQ(s.GetDirFromPath("fmcu0150.hex"), "");
    EXPECT_EQ(s.GetDirFromPath("/"), "/");
    EXPECT_EQ(s.UpOneLocalDirectory("/home/op/fw/"), "/home/op/");
    EXPECT_EQ(s.UpOneLocalDirectory("/home/"), "/");
    EXPECT_EQ(s.UpOneLocalDirectory("/"), "");
    EXPECT_EQ(s.UpOneLocalDirectory("fw/"), "");
    EXPECT_EQ(s.UpOneLocalDirectory("/home/op/fw"), "/home/op/");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("/pub/fw/ffwnotes.rtf"), "ffwnotes.rtf");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("/pub/fw/"), "");
    EXPECT_EQ(FTPSessionClass::GetFileFromPath("notes"), "notes");
    for (const char* bad : {"", ".", "..", "../x", "a/b", "-x", "a\nb", "a\rb", "tab\tname"})
        EXPECT_FALSE(FTPSessionClass::IsSafeLocalName(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(FTPSessionClass::IsSafeLocalName(QString("a") + QChar(0)));
    for (const char* good : {"fmcu0150.hex", "with space.txt", "a..b", "x-"})
        EXPECT_TRUE(FTPSessionClass::IsSafeLocalName(QString::fromLatin1(good))) << good;

    QTemporaryDir tmp;
    QFile outside(tmp.path() + "/keep");
    outside.open(QIODevice::WriteOnly);
    outside.close();
    QDir().mkpath(tmp.path() + "/in");
    s.SetLocalDirectoryPathName(tmp.path() + "/in/");
    s.DeleteLocalFile(QStringLiteral("../keep"));
    EXPECT_TRUE(QFile::exists(tmp.path() + "/keep"));
    s.SetLocalFolderItem(QFileInfo(tmp.path() + "/keep"));
    EXPECT_EQ(s.LocalDirectory, tmp.path() + "/");
    EXPECT_EQ(s.Files, QStringList{"keep"});
}

TEST(Session, FileListPortsAndPassiveReplies)
{
    FTPSessionClass s;
    for (const char* n : {"a", "b", "c"})
        s.AddFileName(n);
    EXPECT_EQ(s.GetFileCount(), 2);
    EXPECT_EQ(s.GetNextFileName(), "c");
    s.AddFileName("A");
    s.DeleteFileName("a");
    EXPECT_EQ(s.Files, QStringList{"b"});
    EXPECT_EQ(s.GetNextFileName(), "b");
    EXPECT_EQ(s.GetNextFileName(), "");
    EXPECT_EQ(s.GetFileCount(), -1);

    EXPECT_GE(s.DataPort, 30003);
    EXPECT_LT(s.DataPort, 30100);
    s.DataPort = 30100;
    s.NextDataPort();
    EXPECT_EQ(s.DataPort, 30003);
    s.SetDataPortRange(40000, 40000);
    EXPECT_EQ(s.DataPort, 40000);

    EXPECT_EQ(FTPSessionClass::CalculatePassivePort("227 Entering Passive Mode (192,168,1,20,117,51)"), 30003);
    EXPECT_EQ(FTPSessionClass::CalculatePassiveAddress("227 Entering Passive Mode (192,168,1,20,117,51)"),
              "192.168.1.20.117.51");
    EXPECT_EQ(FTPSessionClass::CalculatePassivePort("227 (10,0,0,5,117,x)"), 117 * 256);
    EXPECT_EQ(FTPSessionClass::CalculatePassivePort("227 no numbers"), 0);

    EXPECT_TRUE(FTPSessionClass::SuccessfulMessage("file transfer complete."));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage("File Transfer Complete"));
    EXPECT_FALSE(FTPSessionClass::SuccessfulMessage(""));
    EXPECT_TRUE(s.VerifyNoLogin());
    s.SetLoginInfo("", "", "x");
    EXPECT_FALSE(s.VerifyNoLogin());
    EXPECT_GT(s.CalcSessionTime(), 0.0);
}

// Without a connection the engine writes nothing but still reports; the
// password shows as the bare word PASS.
TEST(Session, StartsWithoutSocketsEndWithTheirMessage)
{
    RecordingHost host;
    FTPSessionClass s;
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }));
    EXPECT_EQ(host.errorText, "Data Socket is no longer active.");
    EXPECT_FALSE(run(host, [&] { s.Logoff(); }));
    EXPECT_EQ(host.errorText, "Data Socket is no longer active.");
    s.SetLoginInfo("h", "user", "pa55word");
    s.NextFTPStep("USER", "PASS pa55word", "Send Password");
    EXPECT_TRUE(host.lines.contains("PASS"));
    EXPECT_FALSE(host.anyLineContains("pa55word"));
}

TEST(DirectoryNodes, ListingIsFiledIntoNodes)
{
    FTPSessionClass s;
    FTPDataSocket d(&s);
    s.DirList = {FTPDirectoryClass("/", "")};
    s.CurrentDirectoryIndex = 0;
    s.CurrentWorkingDirectory = "/";
    d.ParseDirectoryList("total 3\r\ndrwxr-xr-x 2 o g 1 Jan 01 12:00 .\r\n"
                         "drwxr-xr-x 2 o g 1 Jan 01 12:00 ..\r\n"
                         "drwxr-xr-x 2 o g 1 Jan 01 12:00 x\n"
                         "drwxr-xr-x 2 o g 1 Jan 01 12:00 y\r"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 a\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 b\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 -rf\r\n"
                         "-rw-r--r-- 1 o g 1 Jan 01 12:00 ../../etc/passwd\r\n");
    ASSERT_EQ(s.DirList.size(), 3);
    FTPDirectoryClass& top = s.DirList[0];
    EXPECT_EQ(s.DirList[1].GetName(), "/x"); // one "/" below the root
    EXPECT_EQ(s.DirList[1].GetParentDirectoryName(), "/");
    EXPECT_EQ(top.Files, (QStringList{"a", "b"}));
    EXPECT_EQ(top.GetFileCount(), 1);
    EXPECT_EQ(top.GetNextFileName(), "b");
    top.DeleteFile("B");
    EXPECT_EQ(top.GetNextFileName(), "a");
    EXPECT_EQ(top.GetNextSubDirectoryName(), "/y");
    EXPECT_EQ(top.GetNextSubDirectoryName(), "/x");
    EXPECT_EQ(top.GetNextSubDirectoryName(), "");
    top.AddSubDirectory("//z");
    EXPECT_EQ(top.GetCurrentSubDirectoryName(), "//z");
    EXPECT_EQ(s.GetCurrentDirectoryIndex("/X"), 1);
    EXPECT_EQ(s.GetCurrentDirectoryIndex("//none"), -1);
}

// A link is never walked into: a recursive download leaves it out (noted
// for its walk to say so), a recursive delete files it as a name to delete
// itself. Names are taken from a node exactly, so two that differ only in
// letter case are both handed out.
TEST(DirectoryNodes, LinksAreNeverEnteredAndNamesAreTakenExactly)
{
    const QString listing = "lrwxrwxrwx 1 o g 1 Jan 01 12:00 todir -> b\r\n"
                            "lrwxrwxrwx 1 o g 4 Jan 01 12:00 out -> /etc\r\n"
                            "lrwxrwxrwx 1 o g 9 Jan 01 12:00 bad -> x\x01y\r\n"
                            "drwxr-xr-x 2 o g 1 Jan 01 12:00 b\r\n"
                            "-rw-r--r-- 1 o g 1 Jan 01 12:00 Case\r\n"
                            "-rw-r--r-- 1 o g 1 Jan 01 12:00 case\r\n";
    for (const char* type : {"GetDir", "DeleteDir"}) {
        const bool deleting = QLatin1String(type) == QLatin1String("DeleteDir");
        FTPSessionClass s;
        FTPDataSocket d(&s);
        s.FTPSessionType = type;
        s.DirList = {FTPDirectoryClass("/t", "")};
        s.CurrentDirectoryIndex = 0;
        s.CurrentWorkingDirectory = "/t";
        d.ParseDirectoryList(listing);
        ASSERT_EQ(s.DirList.size(), 2) << type;
        EXPECT_EQ(s.DirList[0].SubDirectories, QStringList{"/t/b"}) << type;
        const QStringList files = deleting ? QStringList{"todir", "out", "bad", "Case", "case"}
                                           : QStringList{"Case", "case"};
        EXPECT_EQ(s.DirList[0].Files, files) << type;
        const QStringList leftOut = deleting ? QStringList{} : QStringList{"/t/todir", "/t/out", "/t/bad"};
        EXPECT_EQ(d.LeftOutLinks, leftOut) << type;
        EXPECT_EQ(s.DirList[0].TakeNextFileName(), "case");
        EXPECT_EQ(s.DirList[0].TakeNextFileName(), "Case");
    }
}

TEST(StatusBridge, Wording)
{
    RecordingHost host;
    FTPStatusClass st(nullptr);
    host.m_FTPFile = "fmcu0150.hex";
    host.m_Folder = "/fw/";
    st.Successful_FTP("file transfer complete.");
    st.Successful_FTP("Logoff Complete.");
    st.Response_FTP("retr fmcu0150.hex");
    st.Response_FTP("RETR again");
    st.Response_FTP("");
    EXPECT_EQ(host.lines, (QStringList{"Copied \"fmcu0150.hex\" from Dorventa", "Ready",
                                       "Copying files to \"/fw/\"", "RETR again"}));
    EXPECT_TRUE(host.FTPDone());
    EXPECT_FALSE(host.FTPError());
    st.Error_FTP("");
    EXPECT_TRUE(host.FTPError());
    EXPECT_EQ(st.FormatBytes(1024), "1024 bytes");
    EXPECT_EQ(st.FormatBytes(1025), "1 KB");
    EXPECT_EQ(st.FormatBytes(1048576), "1024 KB");
    EXPECT_EQ(st.FormatBytes(1048577), "1.0 MB");

    // An upload ends with the same text but fetched nothing: no "Copied"
    // line names the maker for it, in any of its forms.
    for (const char* type : {"PutSingleFile", "PutFile", "RestartPutSingleFile"}) {
        host.lines.clear();
        FTPSessionClass session;
        session.FTPSessionType = type;
        FTPStatusClass upload(&session);
        upload.Successful_FTP("File Transfer Complete.");
        EXPECT_EQ(host.lines, QStringList{"File Transfer Complete."}) << type;
    }
}
