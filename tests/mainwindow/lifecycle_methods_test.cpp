// The main window's small methods and menu commands: the advanced firmware
// controls, the model questions against the simulated radio, the View
// modes, the window placement, the log areas' shortcuts, help and notes.
#include "LifecycleFixture.h"
#include "StandInOpener.h"

#include "app/AboutWindow.h"
#include "app/MyMsgBoxWin.h"
#include "link/EepromCommands.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>

namespace {

// In normal mode the firmware status decides the send button: "Main" and "BootLoader" enable it,
// and ticked boxes don't make up for "Unknown". In advanced mode a known status isn't enough,
// since at least one box must be ticked too: "Main" with both boxes clear leaves the button
// disabled.
TEST_F(Lifecycle, AdvancedControlsByModeBoxesAndStatus)
{
    open();
    struct Row {
        bool on, mcu, dsp;
        const char* status;
        const char* caption;
        bool enabled;
    };
    const Row rows[] = {
        {false, false, false, "Main", "Send All Firmware to ZN7", true},
        {false, false, false, "BootLoader", "Send All Firmware to ZN7", true},
        {false, true, true, "Unknown", "Send All Firmware to ZN7", false},
        {false, false, false, "unknown", "Send All Firmware to ZN7", false},
        {true, false, false, "Main", "Send Checked Items to ZN7", false},
        {true, true, false, "Main", "Send Checked Items to ZN7", true},
        {true, false, true, "BootLoader", "Send Checked Items to ZN7", true},
        {true, true, true, "Unknown", "Send Checked Items to ZN7", false},
        {true, false, false, "BootLoader", "Send Checked Items to ZN7", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.on << r.mcu << r.dsp << r.status);
        w->MCUcheck->setChecked(r.mcu);
        w->DSP1check->setChecked(r.dsp);
        Globals::m_FirmwareStatus = r.status;
        // The button starts in the opposite of the expected state, so a row passes only if
        // SetAdvancedControls sets the state itself.
        w->SendZN7Button->setEnabled(!r.enabled);
        w->SetAdvancedControls(r.on);
        EXPECT_EQ(w->SendZN7Button->text(), r.caption);
        EXPECT_EQ(w->SendZN7Button->isEnabled(), r.enabled);
        // isHidden tells the control's own state, while isVisible would also be false whenever a
        // parent, such as a tab page at the back, isn't shown.
        for (QWidget* c : std::initializer_list<QWidget*>{w->LoadMCUText, w->LoadDSP1Text,
                                                          w->MCUcheck, w->DSP1check})
            EXPECT_EQ(!c->isHidden(), r.on) << c->objectName().toStdString();
        // The boxes and the other send button are not its business.
        EXPECT_EQ(w->MCUcheck->isChecked(), r.mcu);
    }
}

TEST_F(Lifecycle, ViewModesToggleByTheirCheckMarks)
{
    open();
    MenuBar1& m = MenuBar1::instance();
    w->_ViewTrace_Action();
    EXPECT_TRUE(m.ViewTrace->isChecked());
    EXPECT_TRUE(Globals::m_TraceMode);
    w->_ViewTrace_Action();
    EXPECT_FALSE(m.ViewTrace->isChecked());
    EXPECT_FALSE(Globals::m_TraceMode);

    // The check mark decides, not the flag.
    m.ViewVerboseLogging->setChecked(true);
    // Mark and flag now disagree. Flipping the mark gives off for both, whereas flipping the flag
    // would turn verbose logging on and fail the check below.
    Globals::m_Verbose = false;
    w->_ViewVerboseLogging_Action();
    EXPECT_FALSE(m.ViewVerboseLogging->isChecked());
    EXPECT_FALSE(Globals::m_Verbose);

    Globals::m_FirmwareStatus = "Main";
    // This action reaches further than the other two: besides its mark and flag it switches the
    // firmware controls, so caption and boxes are checked in both directions.
    w->_ViewAdvancedMode_Action();
    EXPECT_TRUE(Globals::m_AdvancedMode);
    EXPECT_EQ(w->SendZN7Button->text(), "Send Checked Items to ZN7");
    EXPECT_FALSE(w->MCUcheck->isHidden());
    w->_ViewAdvancedMode_Action();
    EXPECT_FALSE(Globals::m_AdvancedMode);
    EXPECT_EQ(w->SendZN7Button->text(), "Send All Firmware to ZN7");
    EXPECT_TRUE(w->MCUcheck->isHidden());

    // Chosen from the menu bar while the main window is in front.
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w.get());
    // Some platforms don't activate a window on request, so the menu bar part runs only where the
    // main window really came to the front.
    if (QApplication::activeWindow() == w.get()) {
        // Unlike the direct calls above, trigger() flips a checkable action's mark itself before
        // the handler runs. Trace was off, so it must end on, without a second flip by the handler
        // undoing the first.
        m.ViewTrace->trigger();
        EXPECT_TRUE(Globals::m_TraceMode);
        EXPECT_TRUE(m.ViewTrace->isChecked());
    }
}

// The place is worked out first and then limited. For 600 x 540 on 1920 x 1080, x is (1920 - 600)
// / 2 = 660 and y is 540 / 3 = 180, counted from the screen's top. The foot limit comes before the
// top limit, so the top edge wins when a window is too tall for both.
TEST_F(Lifecycle, DefaultPositionRule)
{
    struct Row {
        QRect available;
        int screenTop;
        QSize size;
        // The frame counts only in the limits: 600 x 900 with a lower frame of 4 goes to 1080 - 4
        // - 900 = 176, and a window too tall to fit starts at 30, just below its title bar.
        QMargins frame;
        QPoint place;
    };
    const QRect hd(0, 0, 1920, 1080);
    // Centring uses the available width without its left offset. Beside the dock that gives (1856
    // - 1850) / 2 = 3, which the left limit then raises to 64. Likewise a width of 2001 gives a
    // negative x, raised to 0.
    const Row rows[] = {
        // Centred in the available width, a third of its own height down.
        {hd, 0, {600, 540}, {}, {660, 180}},
        {QRect(0, 0, 1921, 1080), 0, {600, 540}, {}, {660, 180}}, // 660.5 truncated
        {hd, 0, {600, 541}, {}, {660, 180}},                      // 180.33 truncated
        {QRect(0, 25, 1920, 1055), 25, {600, 540}, {}, {660, 205}},
        {QRect(0, 0, 1280, 1024), 0, {601, 700}, {}, {339, 233}},
        // Kept inside the available area, frame included.
        {hd, 0, {600, 900}, {}, {660, 180}},                      // not 300: its foot would go
        {hd, 0, {600, 900}, {4, 30, 4, 4}, {660, 176}},
        {QRect(0, 32, 1920, 1048), 0, {600, 1040}, {}, {660, 40}}, // below a top panel
        {hd, 0, {2001, 540}, {}, {0, 180}},                        // wider: its left edge shows
        {hd, 0, {600, 1300}, {4, 30, 4, 4}, {660, 30}},            // taller: its title bar shows
        {QRect(64, 0, 1856, 1080), 0, {1850, 540}, {}, {64, 180}}, // beside a dock
    };
    for (const Row& r : rows)
        EXPECT_EQ(Window1::DefaultPosition(r.available, r.screenTop, r.size, r.frame), r.place)
            << r.size.width() << "x" << r.size.height() << " in " << r.available.width() << "x"
            << r.available.height();

    // An enlarged window stays inside the screen's available area: on the
    // test's 800 x 800 screen, 600 x 780 in a frame of 2 all round, centred
    // across, and moved up from a third of its height (260) until its
    // frame's foot is on the screen (800 - 2 - 780).
    open();
    // The numbers expected below hold only for this screen size, so any other one ends the test
    // here. Across, they come from (800 - 600) / 2 = 100.
    ASSERT_EQ(QGuiApplication::screens().first()->availableGeometry(), QRect(0, 0, 800, 800));
    w->resize(600, 780);
    w->_WindowSettodefaultposition_Action();
    QCoreApplication::processEvents();
    ASSERT_EQ(w->frameGeometry(), w->geometry().marginsAdded(QMargins(2, 2, 2, 2)));
    EXPECT_EQ(w->geometry(), QRect(100, 18, 600, 780));
}

TEST_F(Lifecycle, SecondZoomGivesThePreviousSizeBack)
{
    open();
    const QRect before = w->geometry();
    w->_WindowZoom_Action();
    EXPECT_TRUE(w->isMaximized());
    w->_WindowZoom_Action();
    EXPECT_FALSE(w->isMaximized());
    // The window system may restore the old geometry some time after the call, so the test polls
    // for it instead of comparing at once.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return w->geometry() == before; }, 2000))
        << w->geometry().width() << "x" << w->geometry().height();
}

TEST_F(Lifecycle, GeometryIsAppliedAndAnOffScreenPlaceIsReplaced)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    seedPrefs({{"winLEFT", QString::number(avail.x() + 20)}, {"winWIDTH", "640"},
               {"winTOP", QString::number(avail.y() + 10)}, {"winHEIGHT", "600"}});
    open();
    EXPECT_EQ(w->geometry(), QRect(avail.x() + 20, avail.y() + 10, 640, 600));
    w.reset();

    // Both coordinates lie far outside the screen while the size is usable. The stored size is
    // kept and only the place is worked out anew, on the first screen.
    seedPrefs({{"winLEFT", "10000"}, {"winWIDTH", "640"}, {"winTOP", "-5000"}, {"winHEIGHT", "600"}});
    restart();
    QScreen* first = QGuiApplication::screens().first();
    EXPECT_EQ(w->geometry().size(), QSize(640, 600));
    EXPECT_EQ(w->geometry().topLeft(),
              Window1::DefaultPosition(first->availableGeometry(), first->geometry().top(),
                                       QSize(640, 600)));
}

TEST_F(Lifecycle, ModelQuestionsOverSimulatorReplies)
{
    zn7sim::Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    w = std::make_unique<Window1>();
    // The link is pointed at the simulator's port on this machine before it is opened, so the
    // questions below travel over a real connection.
    Globals::m_Networked = true;
    Globals::m_IP = "127.0.0.1";
    Globals::m_PortNum = sim.tcpPort();
    ASSERT_TRUE(w->DataIO1->Open(report));

    struct Row {
        const char* what;
        char model;
        int fault; // -1 none, else a FaultRule kind
        QByteArray data;
        bool zn7;
    };
    // The rows with a fault all use model 1, so a true answer there can only mean that the reply
    // was not accepted. False needs a 16-character reply that starts with OM, in either case, and
    // carries the 1. Silence, a refusal, a wrong length or another echo leaves the answer true.
    const Row rows[] = {
        {"a ZN7", '2', -1, {}, true},
        {"another model", '1', -1, {}, false},
        {"no reply", '1', zn7sim::FaultRule::Drop, {}, true},
        {"17 characters", '1', zn7sim::FaultRule::Replace, "OM------------12;", true},
        {"lower case echo", '1', zn7sim::FaultRule::Replace, "om------------1;", false},
        {"another echo", '1', zn7sim::FaultRule::Replace, "XM------------1;", true},
        {"refused", '1', zn7sim::FaultRule::Refuse, {}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Rules stay in the simulator until cleared, so without this the previous row's fault
        // could answer this row's question.
        sim.clearFaults();
        sim.setModel(r.model);
        if (r.fault >= 0) {
            zn7sim::FaultRule f;
            f.kind = zn7sim::FaultRule::Kind(r.fault);
            f.match = "^OM;";
            f.data = r.data;
            sim.addFault(f);
        }
        EXPECT_EQ(w->isZN7(), r.zn7);
    }

    // isLMQ47 decides from the stored reply and doesn't ask the radio. It looks for B, in either
    // case, as the eleventh character; an empty or nine-character string has none and gives false.
    const struct { const char* stored; bool lmq47; } options[] = {
        {"", false},
        {"OM--------B---2;", true},
        {"OM--------b---2;", true},
        {"OM--------A---2;", false},
        {"OM-------", false},
    };
    for (const auto& o : options) {
        RadioState::m_strOptionModules = o.stored;
        EXPECT_EQ(w->isLMQ47(), o.lmq47) << o.stored;
    }
    // As the radio reads them: the clock module fitted or not.
    sim.clearFaults();
    // The last row's refusal had to be cleared first, or this OM; would be refused too. The
    // simulator starts with its clock module fitted.
    RadioState::m_strOptionModules = SaveRestoreZN7Config::SendCommandGetResponse("OM;");
    EXPECT_TRUE(w->isLMQ47());
    sim.setClockModule(false);
    // The reply must be fetched again after the change, because the stored string still describes
    // the fitted module.
    RadioState::m_strOptionModules = SaveRestoreZN7Config::SendCommandGetResponse("OM;");
    EXPECT_FALSE(w->isLMQ47());
}

// The first part calls the handler directly and sets the tab number by hand. The handler returns
// false even where it has acted, so the results are read from the text and the clipboard.
TEST_F(Lifecycle, ControlShortcutsActOnTheLogOfTheTabInFront)
{
    open();
    Globals::SetStatusText("first line");
    Globals::SetStatusText("second line");
    w->TesterTermField->setPlainText("echoed text");
    QGuiApplication::clipboard()->setText("untouched");

    Globals::m_TabPanel = 0; // Port tab: nothing happens
    // With text selected, a copy on this tab would show up by replacing "untouched" on the
    // clipboard.
    w->StatusField->selectAll();
    EXPECT_FALSE(w->Event_KeyDown("c", Qt::ControlModifier));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");

    Globals::m_TabPanel = 4;
    EXPECT_FALSE(w->Event_KeyDown("A", Qt::ControlModifier));
    EXPECT_EQ(w->TesterTermField->textCursor().selectedText(), "echoed text");
    // The Ctrl+A above left everything selected, so an x that ignored the missing modifier would
    // empty the field.
    EXPECT_FALSE(w->Event_KeyDown("x", Qt::NoModifier)); // no Control: nothing
    EXPECT_EQ(w->TesterTermField->toPlainText(), "echoed text");

    // A real Ctrl+X in the read-only activity log cuts the selection.
    w->TabPanel1->setCurrentIndex(1);
    EXPECT_EQ(Globals::m_TabPanel, 1);
    w->activateWindow();
    (void)QTest::qWaitForWindowActive(w.get());
    w->StatusField->setFocus();
    QTextCursor c = w->StatusField->document()->find("first line");
    // The search selects just the two words found. Moving to the block's start drops that
    // selection, and the next move selects the whole line, whatever else it holds.
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    w->StatusField->setTextCursor(c);
    const QString firstLine = c.selectedText();
    // A read-only text area doesn't cut by itself, so the line can vanish only through the
    // window's own key handling.
    QTest::keyClick(w->StatusField, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), firstLine);
    EXPECT_FALSE(w->StatusField->toPlainText().contains("first line"));
    EXPECT_TRUE(w->StatusField->toPlainText().contains("second line"));
}

TEST_F(Lifecycle, MessageWindowFocusFlagAndAboutBox)
{
    open();
    w->MyMsgBox("one");
    // The second message reuses the open window and replaces its text. The About box below follows
    // the same rule: asking twice gives the same window.
    w->MyMsgBox("two");
    ASSERT_NE(MyMsgBoxWin::existing(), nullptr);
    EXPECT_EQ(MyMsgBoxWin::existing()->MyMsgBoxText->text(), "two");
    EXPECT_EQ(QApplication::topLevelWidgets().count(MyMsgBoxWin::existing()), 1);

    w->Event_Activate();
    EXPECT_TRUE(Globals::hasFocus);
    w->Event_Deactivate();
    EXPECT_FALSE(Globals::hasFocus);

    EXPECT_FALSE(w->_HelpAboutZN7Util_Action());
    AboutWindow* about = AboutWindow::existing();
    ASSERT_NE(about, nullptr);
    w->_HelpAboutZN7Util_Action();
    EXPECT_EQ(AboutWindow::existing(), about);
    about->close();
    MyMsgBoxWin::existing()->close();
}

TEST_F(Lifecycle, HelpInTheBrowserOpensTheHomePageAsAFileUrl)
{
    // The opener must be in place before the help action runs, as it works by changing PATH. Its
    // destructor puts the old PATH back when the test ends.
    StandInOpener opener(tmp.path());
    open();
    EXPECT_FALSE(w->_BrowserHelp_Action());
    // "ZN7Utility Help" goes to the help engine, never to the browser (and
    // before the engine exists it does nothing).
    EXPECT_FALSE(w->_HelpZN7UtilHelp_Action());
    // The opener runs as a separate process, so its record is polled until both lines are there:
    // the argument count and the argument.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return opener.given().size() >= 2; }, 5000));
    QTest::qWait(100);
    const QStringList given = opener.given();
    ASSERT_EQ(given.size(), 2);
    EXPECT_EQ(given[0], "1");
    const QUrl u(given[1]);
    EXPECT_TRUE(u.isLocalFile());
    EXPECT_EQ(u.toLocalFile(), helpFolder + "/ZN7Utility.htm");
}

TEST_F(Lifecycle, ReleaseNotesOpenWithTheOpenerAsOneArgument)
{
    StandInOpener opener(tmp.path());
    open();
    // The folder name holds a space, quotes and a command substitution. A shell reading it would
    // split it into several arguments or create a file named "pwned".
    const QString folder = tmp.path() + "/fw $(touch pwned) 'x'/";
    QDir().mkpath(folder);
    Globals::m_FolderPath = folder;
    // The notes don't exist yet, so the first call must report the missing file and return false;
    // the second, after the file is written, returns true.
    EXPECT_FALSE(w->_HelpReleaseNotes_Action());
    EXPECT_EQ(prompter.messages.last(), "ERROR: File not found! (ffwnotes.rtf)");

    writeFile(folder + "ffwnotes.rtf", "{\\rtf1 notes}");
    EXPECT_TRUE(w->_HelpReleaseNotes_Action());
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !opener.given().isEmpty(); }, 5000));
    // The first line may be readable before the second is written, so the record gets a moment to
    // be completed before it is compared whole.
    QTest::qWait(100);
    EXPECT_EQ(opener.given(), (QStringList{"1", folder + "ffwnotes.rtf"}));
    EXPECT_FALSE(QFile::exists("pwned"));
}

} // namespace

