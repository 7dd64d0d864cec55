// The firmware folder's image choice, the folder scan on the Firmware page,
// the comparison of installed and available revisions, and the radio
// revision check outside the opening against the simulated radio.
#include "LifecycleFixture.h"

#include "firmware/core/FirmwareFolderScan.h"
#include "sim/Simulator.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The expected revision is the text between prefix and suffix exactly as the chosen name spells
// it, while the choice between names goes by its numeric value. "fmcu 2.5x.hex" therefore wins
// over "fmcu2.hex" with 2.5 against 2 and returns " 2.5x", space and letter included;
// "fdsp0200.hex" in the same row is passed over for its prefix, although 200 is larger.
TEST(FolderScan, NewestImageOfAKind)
{
    struct Row {
        QStringList names;
        const char* revision;
        int index;
    };
    const Row rows[] = {
        {{"fmcu0150.hex", "fmcu0160.hex"}, "0160", 1},
        {{"fmcu0150.hex", "fmcu150.hex"}, "0150", 0},      // equal values: the earlier
        {{"FMCU0152.HEX"}, "0152", 0},                      // prefix and suffix ignore case
        {{"fmcu.hex", "fmcuX.hex", "fmcu0000.hex"}, "", -1}, // nothing above 0
        {{"fmcu0150.hex.bak", "xfmcu0150.hex", "fmcu-3.hex"}, "", -1},
        {{"fdsp0200.hex", "fmcu2.hex", "fmcu 2.5x.hex"}, " 2.5x", 2}, // value 2.5
        {{}, "", -1},
    };
    for (const Row& r : rows) {
        // A row that expects -1 cannot tell an index left alone from one set to -1; the check with
        // 7 after the loop settles that.
        int index = -1;
        EXPECT_EQ(FirmwareFolderScan::GetNewestRevision("fmcu", r.names, index), r.revision)
            << r.names.join(',').toStdString();
        EXPECT_EQ(index, r.index) << r.names.join(',').toStdString();
    }
    // Starts from a value that is neither -1 nor a position in the one-name list, so finding 7
    // again proves that the index is written only when an image of the kind is found.
    int untouched = 7;
    FirmwareFolderScan::GetNewestRevision("fdsp", {"fmcu0100.hex"}, untouched);
    EXPECT_EQ(untouched, 7);
}

// The value is the leading number of the text: spaces before it and letters after it are ignored,
// and a text without a number counts as 0. The display is a hundredth of that value with two
// decimals, padded to two digits before the point, so "12345" gives 123.45. A text already in
// display form must not be passed through again: "01.52" reads as 1.52 and comes out as 00.02.
TEST(FolderScan, RevisionValuesAndDisplay)
{
    const struct { const char* text; double value; const char* shown; } rows[] = {
        {"0150", 150, "01.50"}, {"152", 152, "01.52"},  {"12345", 12345, "123.45"},
        {"01.52", 1.52, "00.02"}, {"--", 0, "00.00"},   {"missing", 0, "00.00"},
        {"??.??", 0, "00.00"},  {"  7", 7, "00.07"},    {"2x", 2, "00.02"},
    };
    for (const auto& r : rows) {
        EXPECT_DOUBLE_EQ(FirmwareFolderScan::RevisionValue(r.text), r.value) << r.text;
        EXPECT_EQ(FirmwareFolderScan::RevisionDisplay(r.text), r.shown) << r.text;
    }
}

// The window finishes its opening on the default folder before the path is moved to a new, empty
// one, so each test decides which images exist and runs the scan itself. The messages are cleared
// because the opening may already have reported something, such as a system without serial ports.
struct Scan : Lifecycle {
    QString folder;
    void SetUp() override
    {
        Lifecycle::SetUp();
        open();
        prompter.messages.clear();
        folder = tmp.path() + "/images/";
        QDir().mkpath(folder);
        // Only the global path changes here; the window shows the new folder once
        // Checklocalfiles() has run. The path keeps its trailing slash because touch() joins the
        // file name straight onto it.
        Globals::m_FolderPath = folder;
    }
    // Every file gets the same content, so the different revisions the tests expect can come only
    // from the file names.
    void touch(const QString& name) { writeFile(folder + name, ":00000001FF\n"); }
};

TEST_F(Scan, EmptyFolderMissesBothImages)
{
    // The buttons and the check box are switched on first, so that finding them off afterwards
    // shows that the scan did it.
    w->SendZN7Button->setEnabled(true);
    w->SendZN7AllButton->setEnabled(true);
    w->MCUcheck->setEnabled(true);
    w->MCUcheck->setChecked(true);
    w->Checklocalfiles();
    EXPECT_EQ(w->MCUavailableText->text(), "missing");
    EXPECT_EQ(w->DSP1availableText->text(), "missing");
    EXPECT_FALSE(w->MCUcheck->isChecked() || w->MCUcheck->isEnabled());
    EXPECT_EQ(RevisionedFilename::m_mstrPath, "-");
    EXPECT_EQ(RevisionedFilename::m_dstrPath, "-");
    EXPECT_TRUE(w->hmcuRevision.isEmpty());
    EXPECT_FALSE(w->SendZN7Button->isEnabled() || w->SendZN7AllButton->isEnabled());
    EXPECT_FALSE(w->HasRequiredFiles());
    EXPECT_EQ(w->FolderPath->text(), folder);
}

TEST_F(Scan, BothImagesChosenAndShown)
{
    touch("fmcu0150.hex");
    // Wins with 152 over 150, and its path is kept in the letter case of the folder, not in that
    // of the prefix searched for.
    touch("FMCU0152.HEX");
    touch("fdsp0244.hex");
    QDir().mkpath(folder + "fdsp0245.hex"); // a folder of that name is no image
    w->SendZN7Button->setEnabled(true);
    w->Checklocalfiles();
    EXPECT_EQ(w->MCUavailableText->text(), "01.52");
    EXPECT_EQ(w->DSP1availableText->text(), "02.44");
    EXPECT_EQ(RevisionedFilename::m_mstrPath, "FMCU0152.HEX");
    EXPECT_EQ(RevisionedFilename::m_dstrPath, "fdsp0244.hex");
    // The raw text from the file name is kept here, whereas the label shows it as 01.52.
    EXPECT_EQ(w->hmcuRevision, "0152");
    EXPECT_TRUE(w->MCUcheck->isEnabled() && w->DSP1check->isEnabled());
    EXPECT_TRUE(w->SendZN7Button->isEnabled()); // both found: left as it was
    EXPECT_TRUE(w->HasRequiredFiles());
    EXPECT_EQ(RevisionedFilename::m_strpath, "FMCU0152.HEX");
}

TEST_F(Scan, MissingFolderFallsBackToTheDefault)
{
    Globals::m_FolderPath = tmp.path() + "/gone/";
    // The opening in SetUp() has already created the default folder; removing it makes the scan
    // prove that it creates the folder again, not just that it switches the path.
    QDir(home + "/Dorventa").removeRecursively();
    w->Checklocalfiles();
    EXPECT_EQ(prompter.messages,
              QStringList{"The firmware folder path is invalid.  It will be set to the default."});
    EXPECT_EQ(Globals::m_FolderPath, home + "/Dorventa/ZN7_Firmware/");
    EXPECT_TRUE(QDir(Globals::m_FolderPath).exists());
    EXPECT_EQ(w->FolderPath->text(), home + "/Dorventa/ZN7_Firmware/");

    // A path that names a file passes (only existence counts).
    touch("notes");
    Globals::m_FolderPath = folder + "notes";
    prompter.messages.clear();
    w->Checklocalfiles();
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(w->MCUavailableText->text(), "missing");
}

// The first five fields and the startup flag are put into the window, the rest is what the check
// must leave behind. In "Main" a newer image raises its flag, enables Send and is logged, but the
// notice appears only outside the startup: rows two and three differ in that. "N/A" is never
// outdone, not even by 09.99. In "BootLoader" the MCU counts as new even with its image missing,
// yet Send then stays off, and Send All comes on only in this state.
TEST_F(Scan, NewerImagesAgainstInstalledRevisions)
{
    struct Row {
        const char* status;
        const char* mcuInstalled;
        const char* mcuAvailable;
        const char* dspInstalled;
        const char* dspAvailable;
        bool startup;
        bool newMcu, newDsp, sendAll, sendEnabledAfter, logged, notice;
    };
    const Row rows[] = {
        {"Main", "02.44", "02.44", "02.84", "02.84", false, false, false, false, false, false, false},
        {"Main", "02.44", "02.45", "02.84", "02.84", true, true, false, true, false, true, false},
        {"Main", "02.44", "02.45", "02.84", "missing", false, true, false, true, false, true, true},
        {"Main", "N/A", "09.99", "N/A", "09.99", false, false, false, false, false, false, false},
        {"Unknown", "--", "01.00", "--", "missing", false, true, false, false, false, false, false},
        {"BootLoader", "--", "missing", "--", "missing", false, true, false, false, true, false, false},
        {"BootLoader", "--", "01.00", "--", "missing", false, true, false, true, true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.status << " " << r.mcuInstalled << " " << r.mcuAvailable);
        Globals::m_FirmwareStatus = r.status;
        w->MCUinstalledText->setText(r.mcuInstalled);
        w->MCUavailableText->setText(r.mcuAvailable);
        w->DSP1installedText->setText(r.dspInstalled);
        w->DSP1availableText->setText(r.dspAvailable);
        w->mStartup = r.startup;
        w->SendZN7Button->setEnabled(false);
        // Starts opposite to the expected state, so the check must set the button itself in every
        // row.
        w->SendZN7AllButton->setEnabled(!r.sendAll);
        w->GetRevButton->setEnabled(false);
        prompter.dialogs.clear();
        // The log keeps growing from row to row, so only the difference in the count belongs to
        // this row.
        const int linesBefore = w->StatusField->toPlainText().count("New firmware is available");
        w->CheckNewRevisions();
        EXPECT_EQ(w->newMCUavailable, r.newMcu);
        EXPECT_EQ(w->newDSP1available, r.newDsp);
        EXPECT_EQ(w->SendZN7AllButton->isEnabled(), r.sendAll);
        EXPECT_EQ(w->SendZN7Button->isEnabled(), r.sendEnabledAfter);
        EXPECT_EQ(w->StatusField->toPlainText().count("New firmware is available") - linesBefore,
                  r.logged ? 1 : 0);
        EXPECT_EQ(prompter.dialogs.size(), r.notice ? 1 : 0);
        EXPECT_TRUE(w->GetRevButton->isEnabled());
    }
    w->mStartup = false;
}

// One open link serves four radio states in turn, and each step relies on what the one before it
// left: 03.83 must give way to "--" in the boot loader, then to "N/A", then to "--" again.
TEST_F(Scan, RevisionCheckOutsideTheOpening)
{
    zn7sim::Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    Globals::m_Networked = true;
    Globals::m_IP = "127.0.0.1";
    Globals::m_PortNum = sim.tcpPort();
    // The fixture opened the window without a network link, so the link is opened here directly,
    // after the global address and port have been set for it.
    ASSERT_TRUE(w->DataIO1->Open(report));

    // Main firmware of a ZN7: the log line, no "tt0;" after the opening.
    sim.clearLog();
    EXPECT_TRUE(w->CheckZN7Revisions());
    EXPECT_FALSE(sim.commands().contains("tt0;"));
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(w->SaveConfigButton->isEnabled());

    // The boot loader: its own line, connected display with cleared labels.
    sim.setMode(zn7sim::Mode::Boot);
    EXPECT_TRUE(w->CheckZN7Revisions());
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        "ZN7 boot loader is waiting for MCU firmware load."));
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_TRUE(w->CalibrateButton->isEnabled());

    // Another model: one modal message, "N/A", eight buttons off.
    sim.setMode(zn7sim::Mode::Main);
    sim.setModel('1');
    prompter.messages.clear();
    EXPECT_FALSE(w->CheckZN7Revisions());
    EXPECT_EQ(prompter.messages,
              QStringList{"Connected device does not appear\n to be an Dorventa ZN7"});
    EXPECT_EQ(w->MCUinstalledText->text(), "N/A");
    for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->CalibrateButton,
                           w->EditBannerButton, w->EditCWMemoriesButton, w->SetZN7TimeButton,
                           w->SendZN7AllButton, w->SendZN7Button})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // Nothing answers: the line, the no-radio display.
    sim.setModel('2');
    sim.setMode(zn7sim::Mode::Silent);
    // The step before left this button off; it is switched on again so that the last expectation
    // shows the silent radio turning it off.
    w->SaveConfigButton->setEnabled(true);
    EXPECT_FALSE(w->CheckZN7Revisions());
    EXPECT_TRUE(w->StatusField->toPlainText().endsWith("ZN7 is not responding.\n"));
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_FALSE(w->SaveConfigButton->isEnabled());
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + QString(ZN7_VERSION));
}

} // namespace
