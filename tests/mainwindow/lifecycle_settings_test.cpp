// The preferences across runs: a first run writes every key in a fixed order
// with its default; every kind of setting changed in the window comes back
// on the next start; keys the program does not know survive; a close while
// the radio is busy waits; a window that never finished opening stores
// nothing.
#include "LifecycleFixture.h"

#include "link/RadioBusy.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>

namespace {

// Gives sixteen key and value pairs as a flat list, the form in which the preference lines are
// compared. Button captions default to "Macro n" whatever the word, commands to an empty text:
// family("CW", "Button") starts with "CW1Button", "Macro 1", and family("CW", "Command") with
// "CW1Command" and "".
QStringList family(const QString& word, const QString& kind)
{
    QStringList out;
    for (int n = 1; n <= 16; ++n)
        out << word + QString::number(n) + kind
            << (kind == "Button" ? QString("Macro %1").arg(n) : QString());
    return out;
}

TEST_F(Lifecycle, FirstRunWritesEveryKeyInOrderWithItsDefault)
{
    open();
    // Taken before the close because the expected window keys depend on where the platform really
    // placed the window.
    const QRect g = w->geometry();
    quit();

    QStringList expected{"PortCheck", "false", "PortField", "/dev/ttyUSB0",
                         "winLEFT", QString::number(g.x()), "winWIDTH", QString::number(g.width()),
                         "winTOP", QString::number(g.y()), "winHEIGHT", QString::number(g.height()),
                         "Verbose", "false", "Tab", "0",
                         "FolderPath", home + "/Dorventa/ZN7_Firmware/",
                         "ConfigFolderPath", home + "/Dorventa/ZN7_Configuration/",
                         "Port", "-1", "PortName", "", "AdvancedMode", "false", "TraceMode", "false"};
    // For each word all sixteen captions come before all sixteen commands; the pairs are not
    // interleaved.
    for (const QString& word : {"Macro", "CW", "RTTY", "PSK"})
        expected << family(word, "Button") << family(word, "Command");
    expected << "DataMode" << "0" << "IdleTimeout" << "3000" << "TermStyle" << "Regular"
             << "TermFont" << "System" << "TermSize" << "13"
             << "Network" << "false" << "NetworkIP" << "192.168.1.100" << "NetworkPort" << "8899"
             << "MCUChecked" << "false" << "DSP1Checked" << "false";
    // Comparing the whole list also catches an extra key, a repeated one or a changed order, so a
    // new setting has to be added to the list above at its place.
    EXPECT_EQ(prefsLines(), expected);
}

TEST_F(Lifecycle, EverySettingComesBackAndUnknownKeysSurvive)
{
    // The lower-case "verbose" stands for the program's own "Verbose". It must be updated in place
    // under the seeded spelling, without a second key, while the unknown key keeps its place ahead
    // of it.
    seedPrefs({{"SomethingNew", "kept as it was"}, {"verbose", "false"}});
    PortList::replaceSystemPorts({"/dev/ttyA", "/dev/ttyB"});
    open();

    // Change every kind of setting the window keeps.
    const QString fw = tmp.path() + "/my firmware/";
    const QString cfg = tmp.path() + "/my configs/";
    QDir().mkpath(fw);
    QDir().mkpath(cfg);
    // Both images must be there at the restart: a scan that misses the MCU image clears and
    // disables its check box, and the stored tick would not be seen again.
    writeFile(fw + "fmcu0150.hex", ":00000001FF\n");
    writeFile(fw + "fdsp0200.hex", ":00000001FF\n");
    // The values go straight into the globals and members, not through the widgets, so what the
    // close stores is taken from there.
    Globals::m_FolderPath = fw;
    Globals::m_ConfigFolderPath = cfg;
    Globals::m_PortField = "/dev/ttyB";
    Globals::m_PortCheck = true;
    Globals::m_IP = "10.0.0.7";
    Globals::m_PortNum = 2101;
    w->m_PortName = "/dev/ttyB";
    // Each of these actions toggles its setting; all three start as false here, so one call turns
    // each on.
    w->_ViewVerboseLogging_Action();
    w->_ViewTrace_Action();
    w->_ViewAdvancedMode_Action();
    w->MCUcheck->setEnabled(true);
    w->MCUcheck->setChecked(true);
    w->mCommandMacroButtonText[0] = "Freq";
    w->mCommandMacroCommandText[15] = "FA;";
    w->mCWmemoriesButtonText[3] = "CQ";
    w->mCWmemoriesCommandText[3] = "CQ CQ DE ME";
    w->mRTTYmemoriesButtonText[7] = "RYRY";
    w->mPSKmemoriesCommandText[0] = "psk text";
    w->m_DataMode = 1;
    Terminal::m_dwIdleTimeout = 4500;
    Terminal::m_termStyle = "Bold Italic";
    QFont f = w->OutputText->font();
    f.setFamily("Monospace");
    // The store keeps whole points only: 10.5 is written as "10", and the areas come back at 10.0.
    f.setPointSizeF(10.5);
    w->OutputText->setFont(f);
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed(avail.x() + 40, avail.y() + 30, 640, 600);
    w->setGeometry(placed);
    QCoreApplication::processEvents();
    // The geometry is read back after the events have run, since the platform may adjust what was
    // asked for; the restart is held to the real placement.
    const QRect before = w->geometry();
    quit();

    EXPECT_EQ(prefsLines().mid(0, 4), (QStringList{"SomethingNew", "kept as it was", "verbose", "true"}));
    EXPECT_EQ(prefsLines().count("IdleTimeout"), 1);
    EXPECT_EQ(prefValue("TermSize"), "10");

    restart();
    EXPECT_EQ(Globals::m_FolderPath, fw);
    EXPECT_EQ(Globals::m_ConfigFolderPath, cfg);
    EXPECT_EQ(Globals::m_PortField, "/dev/ttyB");
    EXPECT_TRUE(Globals::m_PortCheck);
    EXPECT_EQ(Globals::m_IP, "10.0.0.7");
    EXPECT_EQ(w->IPField->text(), "10.0.0.7");
    EXPECT_EQ(Globals::m_PortNum, 2101);
    EXPECT_EQ(w->PortNumField->text(), "2101");
    EXPECT_EQ(w->m_PortName, "/dev/ttyB");
    // The index is not taken from the store but found by name: "/dev/ttyB" is second in the port
    // list.
    EXPECT_EQ(w->m_Port, 1);
    EXPECT_TRUE(Globals::m_Verbose);
    EXPECT_TRUE(Globals::m_TraceMode);
    EXPECT_TRUE(Globals::m_AdvancedMode);
    EXPECT_TRUE(MenuBar1::instance().ViewVerboseLogging->isChecked());
    EXPECT_TRUE(MenuBar1::instance().ViewTrace->isChecked());
    EXPECT_TRUE(MenuBar1::instance().ViewAdvancedMode->isChecked());
    EXPECT_FALSE(w->MCUcheck->isHidden());
    EXPECT_EQ(w->CommandMacroButton[0]->text(), "Freq");
    EXPECT_EQ(w->mCommandMacroCommandText[15], "FA;");
    EXPECT_EQ(w->mCWmemoriesCommandText[3], "CQ CQ DE ME");
    EXPECT_EQ(w->mPSKmemoriesCommandText[0], "psk text");
    EXPECT_EQ(w->m_DataMode, 1);
    EXPECT_TRUE(w->RTTYButton->isChecked());
    EXPECT_TRUE(w->CWModeText->isHidden());
    EXPECT_EQ(w->MemButton[7]->text(), "RYRY");
    EXPECT_EQ(w->MemButton[3]->text(), "Macro 4"); // RTTY captions, not CW
    EXPECT_EQ(Terminal::m_dwIdleTimeout, 4500u);
    EXPECT_EQ(Terminal::m_termStyle, "Bold Italic");
    for (QPlainTextEdit* area : {w->OutputText, w->InputText}) {
        EXPECT_EQ(area->font().family(), "Monospace");
        EXPECT_EQ(area->font().pointSizeF(), 10.0);
        EXPECT_TRUE(area->font().bold());
        EXPECT_TRUE(area->font().italic());
    }
    EXPECT_EQ(w->geometry(), before);
    EXPECT_TRUE(w->MCUcheck->isChecked());
    EXPECT_FALSE(w->DSP1check->isChecked());
    EXPECT_EQ(prefValue("SomethingNew"), "kept as it was");
}

// The idle timeout shows the cut to 32 bits: 4294967301 is 4294967296 + 5, so 5 is left. The mode
// 7 is kept as it is, although the page shows PSK for it. The close then writes what the window
// holds: "12" under the seeded spelling "termsize", and -1 over the stored port 5, because no port
// was matched.
TEST_F(Lifecycle, StoredTypesReadBackAsTheStoreReadsThem)
{
    // Case-insensitive keys, a fractional size, an odd mode, a style only
    // in other letter case, a "Port" that the opening never reads.
    seedPrefs({{"termsize", "12.9"}, {"DATAMODE", "7"}, {"TermStyle", "bold italic"},
               {"Port", "5"}, {"IdleTimeout", "4294967301"}});
    PortList::replaceSystemPorts({"/dev/ttyA"});
    open();
    EXPECT_EQ(w->OutputText->font().pointSizeF(), 12.0);
    EXPECT_EQ(w->InputText->font().pointSizeF(), 12.0);
    EXPECT_EQ(w->m_DataMode, 7);
    EXPECT_TRUE(w->PSKButton->isChecked());
    EXPECT_TRUE(w->OutputText->font().bold() && w->OutputText->font().italic());
    EXPECT_EQ(w->m_Port, -1);
    EXPECT_EQ(Terminal::m_dwIdleTimeout, 5u); // the low 32 bits
    quit();
    EXPECT_EQ(prefValue("Port"), "-1");
    EXPECT_EQ(prefValue("termsize"), "12");
}

// The style is compared with the fonts of a first window rather than with fixed values, as the
// fonts an area is created with depend on the platform.
TEST_F(Lifecycle, UnknownStyleLeavesTheAreasAsCreated)
{
    open();
    const QFont created = w->OutputText->font();
    // The first window is gone before the preferences are seeded, so it cannot write over the
    // unknown style that the restart has to read.
    w.reset();
    seedPrefs({{"TermStyle", "Heavy"}});
    restart();
    EXPECT_EQ(w->OutputText->font().bold(), created.bold());
    EXPECT_EQ(w->OutputText->font().italic(), created.italic());
}

TEST_F(Lifecycle, CloseWhileTheRadioIsBusyWaitsForTheOperation)
{
    open();
    {
        // The radio counts as busy for as long as this guard lives; the end of the block releases
        // it and lets the pending close go on.
        RadioBusy::Guard operation("firmware load");
        ASSERT_TRUE(operation);
        w->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->isVisible());
        // The file may already exist at this point, so the test looks for a stored "Tab" rather
        // than for the file alone.
        EXPECT_FALSE(QFile::exists(prefsPath()) && prefValue("Tab") != QString())
            << "settings stored while the radio was busy";
    }
    // There is no second close(): the request made during the operation must complete by itself,
    // and it does so through the event loop, hence the wait.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !w->isVisible(); }, 2000));
    EXPECT_EQ(prefValue("TermFont"), "System");
}

TEST_F(Lifecycle, ClosingStoresEvenWhileAnotherCheckRaisesTheStartupFlag)
{
    open();
    // A window stopped by the missing help folder also has this flag up and must store nothing, so
    // the flag alone cannot decide whether a close writes the preferences.
    w->mStartup = true; // as Test Communications does around its new-revision check
    quit();
    EXPECT_EQ(prefValue("TermSize"), "13");
}

} // namespace
