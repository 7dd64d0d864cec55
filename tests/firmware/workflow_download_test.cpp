// "Copy New Files from Dorventa" against a real FTP server on loopback and
// the real curl: what arrives in the firmware folder, what the log says,
// what the labels show; a server that is down, a broken image, and names in
// the listing that try to leave the folder or reach a shell.
#include "WorkflowFixture.h"

#include "base/MOSSEasyPrefs.h"
#include "firmware/core/FirmwareDownload.h"
#include "firmware/core/FirmwareImage.h"

#include <QDirIterator>

namespace {

struct Download : DownloadWorkflow {
    void SetUp() override
    {
        DownloadWorkflow::SetUp();
        FirmwareDownload::m_ConnectTimeout = 5;
        FirmwareDownload::m_ListingTimeout = 20;
        FirmwareDownload::m_TransferTimeout = 20;

        // A radio on the adapter route, so the query after the download
        // answers at once.
        useTcp();
        w->TestCommunicationsButton->click();
        ASSERT_EQ(w->MCUinstalledText->text(), "03.83");
        w->StatusField->clear();
    }

    // A shell script in curl's place, for what a real curl cannot be made
    // to do here.
    void fakeCurl(const QString& name, const QByteArray& script)
    {
        const QString fake = tmp.path() + "/" + name;
        writeFile(fake, "#!/bin/sh\n" + script);
        QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FirmwareDownload::m_CurlProgram = fake;
    }
};

TEST_F(Download, NewerImageAndNotesArriveAndNothingElse)
{
    local("fmcu0244.hex");
    local("fdsp0120.hex");
    serve("fmcu0243.hex");
    serve("fmcu0245.hex", imageFor("fmcu0245.hex") + "\r\n");
    serve("fdsp0120.hex");
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer());
    Globals::m_Verbose = true; // curl's own lines go to the log too

    w->CopyNewFilesButton->click();

    EXPECT_EQ(folderEntries(),
              (QStringList{"fdsp0120.hex", "ffwnotes.rtf", "fmcu0244.hex", "fmcu0245.hex"}));
    EXPECT_EQ(readFile(folder + "fmcu0245.hex"), imageFor("fmcu0245.hex") + "\r\n");
    EXPECT_EQ(readFile(folder + "ffwnotes.rtf"), "{\\rtf1 notes}");

    const QStringList lines = logLines();
    const QString url = FirmwareDownload::m_ServerAddress;
    EXPECT_EQ(lines.first(),
              "Connecting to " + url + ". Please be patient, this takes a few seconds.");
    EXPECT_EQ(lines.count("Connected to Dorventa server."), 1);
    EXPECT_TRUE(lines.contains("Copying files to \"" + folder + "\""));
    EXPECT_TRUE(lines.contains("Copied \"fmcu0245.hex\" from Dorventa"));
    EXPECT_TRUE(lines.contains("Copied \"ffwnotes.rtf\" from Dorventa"));
    EXPECT_TRUE(lines.contains("Copied 2 files from Dorventa."));
    EXPECT_EQ(lines.last(), "Ready") << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QRegularExpression("^< 2\\d\\d ")).size() > 0) << "no curl lines";
    EXPECT_TRUE(lines.filter("#").isEmpty()) << lines.filter("#").join('\n').toStdString();

    EXPECT_EQ(w->MCUavailableText->text(), "02.45");
    EXPECT_EQ(w->DSP1availableText->text(), "01.20");
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83"); // asked again after the download
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
}

TEST_F(Download, FolderAsNewAsTheServerFetchesNothing)
{
    local("fmcu0245.hex");
    local("fdsp0120.hex");
    serve("fmcu0245.hex");
    serve("fdsp0120.hex");
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer());

    w->CopyNewFilesButton->click();

    EXPECT_EQ(folderEntries(), (QStringList{"fdsp0120.hex", "fmcu0245.hex"}));
    EXPECT_TRUE(logLines().contains(
        "Your folder has the most recent ZN7 firmware files from Dorventa."));
    EXPECT_TRUE(logLines().filter("Copied").isEmpty());
}

TEST_F(Download, ServerDownChangesNothing)
{
    local("fmcu0244.hex");
    local("fdsp0120.hex");
    w->Checklocalfiles();
    FirmwareDownload::m_ServerAddress = "ftp://127.0.0.1:1"; // nothing listens there
    sim.clearLog();

    w->CopyNewFilesButton->click();

    EXPECT_EQ(logLines(), (QStringList{
                              "Connecting to ftp://127.0.0.1:1. Please be patient, this takes a "
                              "few seconds.",
                              "Unable to connect to Dorventa server. Error: 7 (no connection to the "
                              "server could be made)"}));
    EXPECT_EQ(w->MCUavailableText->text(), "02.44");
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(sim.commands().isEmpty()); // no radio query after a failed listing
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
    EXPECT_EQ(folderEntries(), (QStringList{"fdsp0120.hex", "fmcu0244.hex"}));
}

// A download killed midway leaves its staging folder with what had
// arrived. The next one, even one that finds nothing new, removes every
// staging folder that a download of a process now gone left, and leaves the
// one of a download that may still run, and one named as earlier versions
// named them, which it cannot tell and says so.
TEST_F(Download, StagingFoldersOfDownloadsThatAreGoneAreSettled)
{
    local("fmcu0245.hex");
    local("fdsp0120.hex");
    serve("fmcu0245.hex");
    serve("fdsp0120.hex");
    // 99999999: an id no process can have; 1: the system's first process.
    const QString gone = ".zn7-download-99999999-a1b2c3", live = ".zn7-download-1-d4e5f6",
                  earlier = ".zn7-download-Zq9x2W";
    for (const QString& staging : {gone, live, earlier}) {
        QDir().mkpath(folder + staging);
        writeFile(folder + staging + "/fmcu0246.hex", "a part of an image");
    }
    ASSERT_TRUE(startServer());

    w->CopyNewFilesButton->click();

    EXPECT_EQ(folderEntries(), (QStringList{live, earlier, "fdsp0120.hex", "fmcu0245.hex"}));
    EXPECT_TRUE(logLines().contains("The firmware folder holds \"" + earlier
                                    + "\", which an earlier version of this program leaves when a download is "
                                      "stopped; it cannot be told whether a download still uses it, so it was left "
                                      "as it is: delete it if no download is running."))
        << logLines().join('\n').toStdString();
}

TEST_F(Download, BrokenImageIsNotLeftInTheFolder)
{
    local("fmcu0244.hex");
    local("fdsp0120.hex");
    serve("fmcu0245.hex", ":0400000001020304F2\r\n:04000400"); // cut off mid-record
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer());

    w->CopyNewFilesButton->click();

    EXPECT_EQ(folderEntries(), (QStringList{"fdsp0120.hex", "ffwnotes.rtf", "fmcu0244.hex"}));
    const QStringList lines = logLines();
    EXPECT_FALSE(lines.contains("Copied \"fmcu0245.hex\" from Dorventa"));
    EXPECT_EQ(lines.filter("fmcu0245.hex").size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Copied 1 files from Dorventa."));
    EXPECT_EQ(w->MCUavailableText->text(), "02.44"); // never "the newest image"
}

// Images the radio would not take are never kept, however the server offers
// them, and an older good image stays the newest: no data at all, nothing
// but blank lines and an end record, a file larger than any image (refused
// by curl before it is fetched).
TEST_F(Download, ImagesWithoutDataOrTooLargeAreNotKept)
{
    local("fmcu0244.hex");
    local("fdsp0120.hex");
    serve("fmcu0245.hex", ":00000001FF\r\n");
    serve("fdsp0130.hex", QByteArray(300000, '\n') + ":00000001FF\r\n");
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer());

    w->CopyNewFilesButton->click();

    EXPECT_EQ(folderEntries(), (QStringList{"fdsp0120.hex", "ffwnotes.rtf", "fmcu0244.hex"}));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Not kept: \"fmcu0245.hex\" from Dorventa (MCU firmware image "
                               "refused: it holds no data)."))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("Not kept: \"fdsp0130.hex\" from Dorventa (DSP firmware image "
                               "refused: it holds no data)."));
    EXPECT_TRUE(lines.contains("Copied 1 files from Dorventa."));
    EXPECT_EQ(w->MCUavailableText->text(), "02.44");
    EXPECT_EQ(w->DSP1availableText->text(), "01.20");

    // Larger than any image: curl is told the bound and stops.
    for (const QString& n : QDir(served).entryList(QDir::Files))
        QFile::remove(served + n);
    {
        QFile big(served + "fmcu0246.hex");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(FirmwareImage::kMaxFileBytes + 1));
    }
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    w->StatusField->clear();
    w->CopyNewFilesButton->click();
    EXPECT_TRUE(logLines().contains(
        "Unable to copy \"fmcu0246.hex\" from Dorventa. Error: 63 (larger than 8 MB)"))
        << log().toStdString();
    EXPECT_EQ(folderEntries(), (QStringList{"fdsp0120.hex", "ffwnotes.rtf", "fmcu0244.hex"}));
}

// A listing that does not end is cut at its bound: curl is stopped, the
// download ends with its failure line, and nothing is fetched.
TEST_F(Download, AnOverlongListingEndsTheDownload)
{
    local("fmcu0244.hex");
    // Stands in for curl: ten megabytes of names, whatever it is asked.
    fakeCurl("long-listing", "yes fmcu0999.hex | head -c 10000000\n");
    sim.clearLog();

    w->CopyNewFilesButton->click();

    EXPECT_EQ(logLines(),
              (QStringList{"Connecting to " + FirmwareDownload::kDefaultServer
                               + ". Please be patient, this takes a few seconds.",
                           "The list of files on the Dorventa server is longer than 64 KB and "
                           "was not read.",
                           "Unable to connect to Dorventa server. Error: 63 (the list was too long)"}));
    EXPECT_TRUE(Globals::m_Data.isEmpty());
    EXPECT_EQ(folderEntries(), QStringList{"fmcu0244.hex"});
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
}

// Offline, curl cannot find the server's name: the line says so in words
// beside curl's number.
TEST_F(Download, AServerNameThatCannotBeFoundIsSaidInWords)
{
    local("fmcu0244.hex");
    fakeCurl("offline-curl", "exit 6\n");

    w->CopyNewFilesButton->click();

    EXPECT_EQ(logLines().value(1),
              "Unable to connect to Dorventa server. Error: 6 (the server's name could not be found)")
        << log().toStdString();
    EXPECT_EQ(folderEntries(), QStringList{"fmcu0244.hex"});
}

// The server setting is used only as an ftp:// or ftps:// address: anything
// else (an option in disguise, another scheme, a bare host) is refused with
// a log line and curl is never started.
TEST_F(Download, AServerSettingThatIsNoFtpAddressNeverReachesCurl)
{
    const QString called = tmp.path() + "/curl-was-called";
    fakeCurl("recording-curl", "printf '%s\\n' \"$@\" >> '" + called.toUtf8() + "'\n");
    for (const QString& value : {QString("--config=/etc/passwd"), QString("-K/tmp/x://h"),
                                 QString("http://ftp.dorventa.com"),
                                 QString("ftp.dorventa.com")}) {
        SCOPED_TRACE(value.toStdString());
        MOSSEasyPrefs::SetPrefString(FirmwareDownload::kServerPreference, value);
        w->StatusField->clear();
        w->CopyNewFilesButton->click();
        EXPECT_EQ(logLines(), QStringList{"The firmware server setting \"" + value
                                          + "\" is not an ftp:// or ftps:// address; nothing is "
                                            "fetched from it."});
        EXPECT_FALSE(QFileInfo::exists(called)) << readFile(called).toStdString();
        EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
    }
}

// The radio is asked again after the download; what it answers decides the
// installed labels and the buttons.
TEST_F(Download, RadioQueryAfterwards)
{
    serve("fmcu0100.hex");
    ASSERT_TRUE(startServer());
    local("fmcu0100.hex");

    sim.setModel('3'); // another model now answers
    w->CopyNewFilesButton->click();
    EXPECT_EQ(prompter.messages,
              QStringList{"Connected device does not appear\n to be an Dorventa ZN7"});
    EXPECT_EQ(logLines().last(), "Connected device does not appear to be an Dorventa ZN7");
    EXPECT_EQ(w->MCUinstalledText->text(), "N/A");
    for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->CalibrateButton,
                           w->EditBannerButton, w->EditCWMemoriesButton, w->SetZN7TimeButton,
                           w->SendZN7AllButton, w->SendZN7Button})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());

    sim.setModel('2');
    sim.setMode(zn7sim::Mode::Silent);
    w->StatusField->clear();
    w->CopyNewFilesButton->click();
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"ZN7 is not responding.", "Ready"}));
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->DSP1installedText->text(), "--");
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
}

// The query after the download is the revision check of Check Revisions
// Now: a radio it finds, where the window showed none, is shown as that
// check shows it (its revision line in the log, the title with its serial
// number and link, the Configuration and Calibration buttons); and the
// query's lines are written as it finds them, "Ready" included, before the
// notice of new firmware waits for the person.
TEST_F(Download, TheQueryShowsTheRadioAsCheckRevisionsNowDoesAndLogsBeforeTheNotice)
{
    // The radio did not answer the last test: the window shows none.
    sim.setMode(zn7sim::Mode::Silent);
    w->TestCommunicationsButton->click();
    closeMessageWindow();
    ASSERT_EQ(w->MCUinstalledText->text(), "--");
    ASSERT_FALSE(w->windowTitle().contains("S/N"));
    ASSERT_FALSE(w->SaveConfigButton->isEnabled());

    sim.setMode(zn7sim::Mode::Main);
    serve("fmcu0400.hex"); // newer than the radio's 03.83
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer());
    QStringList atTheNotice;
    prompter.onDialog = [&](QDialog*) {
        atTheNotice = logLines();
        return int(QDialog::Rejected);
    };
    w->StatusField->clear();
    w->CopyNewFilesButton->click();

    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(w->windowTitle().contains("S/N ") && w->windowTitle().contains(" on 127.0.0.1:"))
        << w->windowTitle().toStdString();
    for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->EditCWMemoriesButton,
                           w->EditBannerButton, w->CalibrateButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    const QString found =
        "ZN7 MCU revision 03.83. RS-232 via 127.0.0.1:" + QString::number(sim.tcpPort()) + ".";
    EXPECT_TRUE(logLines().contains(found)) << log().toStdString();

    ASSERT_EQ(prompter.dialogs, QStringList{"MessageWindow"});
    ASSERT_GE(atTheNotice.size(), 3) << atTheNotice.join('\n').toStdString();
    EXPECT_EQ(atTheNotice.mid(atTheNotice.size() - 3),
              (QStringList{found, "New firmware is available for your ZN7", "Ready"}));
    EXPECT_EQ(logLines(), atTheNotice); // nothing after the notice
}

// The query after the download over a link that is not open: the adapter
// dropped its connection (and still listens) is connected again and asked;
// one that cannot be reached is said, and no radio is called silent.
TEST_F(Download, TheQueryOpensALinkThatIsNotOpenOrSaysWhy)
{
    serve("fmcu0100.hex");
    ASSERT_TRUE(startServer());
    local("fmcu0100.hex");

    sim.dropConnections();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !w->DataIO1->IsOpen(); }, 5000));
    QCoreApplication::processEvents();
    sim.clearLog();
    w->StatusField->clear();
    w->CopyNewFilesButton->click();
    EXPECT_TRUE(sim.commands().contains("RVM;")) << sim.commands().size();
    EXPECT_TRUE(w->DataIO1->IsOpen());
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(logLines().last(), "Ready");
    EXPECT_FALSE(log().contains("not responding")) << log().toStdString();

    // An adapter address where nothing listens.
    w->DataIO1->Close();
    w->PortNumField->setText("1");
    prompter.messages.clear();
    sim.clearLog();
    w->StatusField->clear();
    w->CopyNewFilesButton->click();
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith("RS232 Server not found on 127.0.0.1:1\n"))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_FALSE(log().contains("not responding")) << log().toStdString();
    EXPECT_EQ(logLines().last(), "Ready");
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_TRUE(w->CopyNewFilesButton->isEnabled());
}

TEST_F(Download, HostileListingNamesRunNothingAndWriteNowhere)
{
    local("fmcu0100.hex");
    serve("fmcu9999.hex;touch PWNED"); // a real file on the server
    serve("fmcu0245.hex");
    serve("ffwnotes.rtf", "{\\rtf1 notes}");
    ASSERT_TRUE(startServer({"../fmcu9999.hex", "-ofmcu9999.hex", "fmcu9999.hex\x01",
                             "fdsp9999.hex/../../escaped.hex"}));
    const QString cwd = QDir::currentPath();
    {
        // The server really offers them.
        QProcess curl;
        QByteArray listing;
        ASSERT_EQ(FirmwareDownload::run(curl, "curl",
                                        FirmwareDownload::listingArguments(
                                            FirmwareDownload::m_ServerAddress),
                                        20, false, [&](const QByteArray& b) { listing += b; }),
                  0);
        EXPECT_TRUE(listing.contains("\n../fmcu9999.hex")) << listing.toStdString();
        EXPECT_TRUE(listing.contains("fmcu9999.hex;touch PWNED"));
    }

    w->CopyNewFilesButton->click();

    EXPECT_EQ(folderEntries(), (QStringList{"ffwnotes.rtf", "fmcu0100.hex", "fmcu0245.hex"}));
    EXPECT_TRUE(logLines().contains("Copied 2 files from Dorventa."));
    EXPECT_EQ(w->DSP1availableText->text(), "missing");
    for (const QString& place : {cwd, tmp.path(), home, folder})
        EXPECT_FALSE(QFileInfo::exists(place + "/PWNED")) << place.toStdString();
    // Nothing named like an image anywhere but the folder and the server.
    QDirIterator it(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(folder) || path.startsWith(tmp.path() + "/server/")
            || !path.contains("fmcu") && !path.contains("fdsp") && !path.contains("escaped"))
            continue;
        ADD_FAILURE() << "written outside the folder: " << path.toStdString();
    }
}

// curl's output as the transfer hands it on, in verbose logging: each whole
// line echoed once, the meter never, the connection announced once and
// after the line that showed it.
TEST_F(Workflow, TransferOutputLines)
{
    open();
    Globals::m_Verbose = true;
    Globals::m_FolderPath = "/fw/";
    Globals::m_Data.clear();
    w->bGettingDIR = false;
    w->bConnected = false;

    w->MyShell_DataAvailable("< 230 Login successful, connec");
    w->MyShell_DataAvailable("ted.\r\n#####   50.0%\r######  100.0%\n< 226 Connected again\n");
    w->MyShell_DataAvailable("< 150 Opening BINARY mode data connection for fmcu0245.hex");
    w->MyShell_Completed();

    EXPECT_EQ(logLines(), (QStringList{"< 230 Login successful, connected.",
                                       "Connected to Dorventa server.",
                                       "Copying files to \"/fw/\"",
                                       "< 226 Connected again"}));
    EXPECT_EQ(Globals::m_Data, "< 150 Opening BINARY mode data connection for fmcu0245.hex");
    Globals::m_Data.clear();

    // curl's own connection line carries a "#": announced, never echoed.
    w->StatusField->clear();
    w->bConnected = false;
    w->MyShell_DataAvailable("* Connected to 127.0.0.1 (127.0.0.1) port 2121 (#0)\n");
    EXPECT_EQ(logLines(), (QStringList{"Connected to Dorventa server.",
                                       "Copying files to \"/fw/\""}));
}

} // namespace
