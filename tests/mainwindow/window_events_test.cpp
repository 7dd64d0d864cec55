// The main window's Port tab and menus as a person works them, with real
// clicks, keys and focus changes, so that a control whose connection to its
// handler breaks fails here: a device path pasted into the device field and
// opened when the focus leaves it (only a serial device), a device this user
// may not open (how to get access), the address and port checks on leaving
// their fields, the View modes, and the Help menu's release notes and
// browser help with and without a viewer on the desktop.
#include "LifecycleFixture.h"
#include "StandInOpener.h"

#include "app/MyMsgBoxWin.h"
#include "calibration/WizardWindow1.h"
#include "clock/SetTime.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"
#include "link/LinkState.h"
#include "support/CaptionFits.h"
#include "support/TestEnv.h"
#include "support/WithoutFileOverride.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <functional>

#include <sys/stat.h>

namespace {

struct WindowEvents : Lifecycle {
    void SetUp() override
    {
        Lifecycle::SetUp();
        open();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        prompter.messages.clear();
        w->StatusField->clear();
    }
    void TearDown() override
    {
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        Lifecycle::TearDown();
    }

    // Chooses a menu item with the mouse: the menu's title in the bar, then
    // the item in the menu that opens.
    void chooseMenuItem(const QString& menu, const QString& item)
    {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        QMenuBar* bar = w->menuBar();
        QAction* title = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == menu)
                title = a;
        ASSERT_NE(title, nullptr) << menu.toStdString();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        QMenu* popup = title->menu();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return popup->isVisible(); }, 3000));
        QAction* chosen = nullptr;
        for (QAction* a : popup->actions())
            if (a->text() == item)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << item.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << item.toStdString();
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(chosen).center());
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !popup->isVisible(); }, 3000));
    }
};

TEST_F(WindowEvents, ADevicePathPastedIntoTheFieldOpensWhenTheFocusLeaves)
{
    ASSERT_TRUE(sim.startPty(tmp.path() + "/ttyZN7"));
    typeDevice(sim.ptyLink());
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_TRUE(Globals::m_PortCheck);
    EXPECT_EQ(w->DataIO1->SerialPort, sim.ptyLink());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    pressTestCommunications();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_TRUE(w->windowTitle().endsWith(" on " + sim.ptyLink() + " at 38400 bps"))
        << w->windowTitle().toStdString();
}

// Only a serial device is opened from a typed path: a file, a folder or
// another device is refused before anything opens it, and said why.
TEST_F(WindowEvents, ATypedPathThatIsNoSerialDeviceIsRefused)
{
    const QString file = tmp.path() + "/notes.txt";
    writeFile(file, "not a radio");
    for (const QString& path : {file, tmp.path(), QString("/dev/null")}) {
        SCOPED_TRACE(path.toStdString());
        prompter.messages.clear();
        w->StatusField->clear();
        typeDevice(path);
        EXPECT_FALSE(w->Serial1->isOpen());
        const QString why = path + " is not a serial device: only a serial adapter (such as "
                                   "/dev/ttyUSB0) or a pseudo-terminal can reach the ZN7.";
        EXPECT_EQ(prompter.messages, QStringList{"Unable to open serial port " + path + "\n" + why});
        EXPECT_TRUE(logLines().contains("Unable to open serial port " + path + ": " + why))
            << log().toStdString();
    }
    EXPECT_EQ(readFile(file), "not a radio");
}

// A device this user may not open: the message names the group that owns
// it and how to join it where that group may read and write it, and
// otherwise says that this user may not use it.
TEST_F(WindowEvents, ADeviceThisUserMayNotOpenSaysHowToGetAccess)
{
    ASSERT_TRUE(sim.startPty(tmp.path() + "/ttyZN7"));
    const QString device = sim.ptyPath();
    const QString link = sim.ptyLink();
    const QString noGroup = "This user may not use " + link
                            + ": only its owner \"nobody\" may read and write it. An "
                              "administrator can let a group read and write the device (for "
                              "example with a udev rule giving it GROUP=\"dialout\", "
                              "MODE=\"0660\") and add this user to that group; then log out "
                              "and log in again.";
    auto joinGroup = [&](const QString& g) {
        return "This user may not use " + link + ", which belongs to the group \"" + g
               + "\". Add yourself to that group (for example: sudo usermod -aG " + g
               + " $USER), then log out and log in again.";
    };
    const struct {
        const char* owner;
        mode_t mode;
        QString advice;
    } cases[] = {
        {"nobody:dialout", 0660, joinGroup("dialout")},
        {"nobody:tty", 0660, joinGroup("tty")},
        {"nobody:tty", 0620, noGroup},   // the group may only write
        {"nobody:root", 0600, noGroup},
        {"nobody:dialout", 0, noGroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + " " + std::to_string(c.mode));
        ASSERT_EQ(QProcess::execute("chown", {c.owner, device}), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), c.mode), 0);
        prompter.messages.clear();
        {
            WithoutFileOverride notRoot;
            ASSERT_TRUE(notRoot.ok());
            typeDevice(link);
        }
        EXPECT_FALSE(w->Serial1->isOpen());
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0], "Unable to open serial port " + link + "\n" + c.advice);
        EXPECT_TRUE(log().contains("Permission denied")) << log().toStdString();
    }
    ASSERT_EQ(QProcess::execute("chown", {"root:tty", device}), 0);
    ::chmod(QFile::encodeName(device).constData(), 0620);
    typeDevice(link);
    EXPECT_TRUE(w->Serial1->isOpen());
}

// The address and port checks run when the focus really leaves their
// fields (network mode, whose controls the opening keeps hidden).
TEST_F(WindowEvents, AddressAndPortAreCheckedWhenTheFocusLeaves)
{
    showPage(Window1::PortPage);
    for (QWidget* c : std::initializer_list<QWidget*>{w->NetworkCB, w->IPField, w->PortNumField})
        c->show();
    click(w->NetworkCB);
    ASSERT_TRUE(Globals::m_Networked);
    click(w->IPField);
    QTest::keyClick(w->IPField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->IPField, "10.0.0");
    QTest::keyClick(w->IPField, Qt::Key_Tab);
    EXPECT_TRUE(w->InvalidIPLabel->isVisibleTo(w.get()));
    click(w->IPField);
    QTest::keyClicks(w->IPField, ".7");
    click(w->PortNumField); // the focus leaves the address field for the port's
    EXPECT_FALSE(w->InvalidIPLabel->isVisibleTo(w.get()));
    EXPECT_EQ(Globals::m_IP, "10.0.0.7");
    QTest::keyClick(w->PortNumField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->PortNumField, "70000");
    click(w->IPField);
    EXPECT_TRUE(w->InvalidPortLabel->isVisibleTo(w.get()));
    EXPECT_EQ(Globals::m_PortNum, 70000);
}

// A window deleted while still on show with the focus in one of its fields,
// as the program's end deletes it: the field loses the focus as the window
// goes, and no page of the window may be reached then (they go first).
TEST_F(WindowEvents, DeletedWithAFieldInFocusReachesNoPageThatIsGone)
{
    showPage(Window1::PortPage);
    for (QWidget* c : std::initializer_list<QWidget*>{w->NetworkCB, w->IPField, w->PortNumField})
        c->show();
    click(w->NetworkCB);
    click(w->IPField);
    QTest::keyClicks(w->IPField, "1");
    ASSERT_EQ(QApplication::focusWidget(), w->IPField);
    w.reset();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

// The same once more in a child run whose allocator overwrites freed memory
// at once: a page reached after its end then fails there for certain, where
// this run would mostly read what was left in the freed memory and go on.
TEST_F(WindowEvents, DeletedWithAFieldInFocusReachesNoPageThatIsGoneWithFreedMemoryOverwritten)
{
    if (qEnvironmentVariableIsSet("MALLOC_PERTURB_"))
        GTEST_SKIP() << "already the child run";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MALLOC_PERTURB_", "165");
    env.insert("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=WindowEvents.DeletedWithAFieldInFocusReachesNoPageThatIsGone"});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// Lines that name a link or an address run longer than the log is wide:
// the log shows them whole, on more lines, never past its right edge.
TEST_F(WindowEvents, LongLogLinesAreShownWhole)
{
    showPage(Window1::FirmwarePage);
    Globals::SetStatusText("Connecting to ftp://ftp.example.org/pub/firmware/zn7/releases/ "
                           "Please be patient, this takes a few seconds.",
                           false);
    Globals::SetStatusText(LinkState::lostStatus(), false);
    EXPECT_TRUE(w->StatusField->toPlainText().contains(LinkState::lostStatus()));
    EXPECT_TRUE(CaptionFits::linesFit(w->StatusField));
}

// The View modes by the menu: each choice flips its check mark and its
// mode; Advanced Mode shows the per-image controls at once.
TEST_F(WindowEvents, TheViewModesFollowTheirMenuItems)
{
    showPage(Window1::FirmwarePage);
    MenuBar1& menus = MenuBar1::instance();
    chooseMenuItem("View", "Verbose Logging");
    EXPECT_TRUE(Globals::m_Verbose);
    EXPECT_TRUE(menus.ViewVerboseLogging->isChecked());
    chooseMenuItem("View", "Trace");
    EXPECT_TRUE(Globals::m_TraceMode);
    chooseMenuItem("View", "Advanced Mode");
    EXPECT_TRUE(Globals::m_AdvancedMode);
    EXPECT_TRUE(w->MCUcheck->isVisible());
    EXPECT_EQ(w->SendZN7Button->text(), "Send Checked Items to ZN7");
    chooseMenuItem("View", "Advanced Mode");
    EXPECT_FALSE(Globals::m_AdvancedMode);
    EXPECT_FALSE(w->MCUcheck->isVisible());
    chooseMenuItem("View", "Verbose Logging");
    EXPECT_FALSE(Globals::m_Verbose);
    EXPECT_FALSE(menus.ViewVerboseLogging->isChecked());
}

// The Window menu by the mouse: Zoom maximises the window and a second Zoom
// gives its size back; "Set To Default Position" puts it at its default
// place on the first screen.
TEST_F(WindowEvents, TheWindowMenuPlacesTheWindow)
{
    w->move(w->x() + 37, w->y() + 23);
    QCoreApplication::processEvents();
    const QRect before = w->geometry();
    chooseMenuItem("Window", "Zoom");
    EXPECT_TRUE(TestEnv::waitUntil([&] { return w->isMaximized(); }, 2000));
    chooseMenuItem("Window", "Zoom");
    EXPECT_TRUE(TestEnv::waitUntil([&] { return w->geometry() == before; }, 2000));
    chooseMenuItem("Window", "Set To Default Position");
    // On the test's 800 x 800 screen, the 600 x 561 window (its menu bar
    // included) in a frame of 2 all round: centred across ((800 - 600) / 2),
    // a third of its height down (561 / 3).
    ASSERT_EQ(QGuiApplication::screens().first()->availableGeometry(), QRect(0, 0, 800, 800));
    ASSERT_EQ(w->frameGeometry(), w->geometry().marginsAdded(QMargins(2, 2, 2, 2)));
    ASSERT_EQ(w->size(), QSize(600, 561));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(100, 187));
    EXPECT_NE(w->geometry().topLeft(), before.topLeft());
}

// "ZN7 Firmware Release Notes" and "Open Help In Browser" hand the file to
// the desktop's opener; with no opener, or one that finds no program for
// the file, the person is told, with the file named.
TEST_F(WindowEvents, ReleaseNotesAndBrowserHelpSayWhenNothingOpensThem)
{
    const QString folder = tmp.path() + "/firmware/";
    writeFile(folder + "ffwnotes.rtf", "{\\rtf1 notes}");
    Globals::m_FolderPath = folder;
    const QString notes = folder + "ffwnotes.rtf";
    const QString page = helpFolder + "/ZN7Utility.htm";
    const QString pageUrl = QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded);
    const QString notesFailed = "The firmware release notes could not be opened: this desktop has "
                                "no program that opens them.\nThe file is " + notes + ".";
    const QString helpFailed = "The help could not be opened in a browser: this desktop has no "
                               "program that opens it.\nThe page is " + page
                               + "; open it in a web browser, or choose Help > ZN7Utility Help.";
    struct Case {
        const char* name;
        bool present;
        int exitCode;
    };
    for (const Case& c : {Case{"a viewer", true, 0}, Case{"no viewer for the file", true, 3},
                          Case{"no opener", false, 0}}) {
        SCOPED_TRACE(c.name);
        const bool fails = !c.present || c.exitCode != 0;
        // Named members, not a structured binding: the lambdas below use
        // them, and C++17 lets no lambda capture a structured binding.
        struct Item {
            QString item, target, failed;
        };
        for (const Item& i : {Item{"ZN7 Firmware Release Notes", notes, notesFailed},
                              Item{"Open Help In Browser", pageUrl, helpFailed}}) {
            const QString& item = i.item;
            const QString& target = i.target;
            const QString& failed = i.failed;
            SCOPED_TRACE(item.toStdString());
            StandInOpener opener(tmp.path(), c.exitCode, c.present);
            chooseMenuItem("Help", item);
            if (c.present)
                EXPECT_TRUE(TestEnv::waitUntil(
                    [&] { return opener.given() == QStringList{"1", target}; }, 5000))
                    << opener.given().join('|').toStdString();
            if (fails) {
                EXPECT_TRUE(TestEnv::waitUntil([&] { return shownMessage() == failed; }, 5000))
                    << shownMessage().toStdString();
                if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
                    box->close();
            } else {
                QTest::qWait(200);
                EXPECT_EQ(shownMessage(), "");
            }
        }
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();

    QFile::remove(notes);
    chooseMenuItem("Help", "ZN7 Firmware Release Notes");
    EXPECT_EQ(prompter.messages, QStringList{"ERROR: File not found! (ffwnotes.rtf)"});
}

} // namespace

namespace {

// The radio's windows as a person meets them beside the main window: each
// opens where it covers neither the main window nor the controls its texts
// send the person to (the tabs and Test Communications), and once the main
// window has been clicked in front of it, the Window menu brings it back,
// minimised or not. Needs a screen with room beside the main window (the
// wide-screen run); on a smaller one there is nothing to show.
struct WindowStack : WindowEvents {
    void SetUp() override
    {
        WindowEvents::SetUp();
        findRadio(Route::Tcp, false);
    }
    QRect globalRect(QWidget* c) { return QRect(c->mapToGlobal(QPoint(0, 0)), c->size()); }
    void clickTheMainWindow()
    {
        click(w->TabPanel1->tabBar());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    }
};

TEST_F(WindowStack, RadioWindowsOpenBesideTheMainWindowAndTheWindowMenuBringsThemBack)
{
    const QRect screen = w->screen()->availableGeometry();
    if (screen.width() < w->frameGeometry().width() + 2 * 620)
        GTEST_SKIP() << "no room beside the main window on this screen";
    const struct {
        const char* title;
        int page;
        QPushButton* Window1::*button;
        std::function<QWidget*()> window;
    } windows[] = {
        {"Edit CW Memories", Window1::ConfigurationPage, &Window1::EditCWMemoriesButton,
         [] { return CWMemoryEdit::existing(); }},
        {"Edit Command Tester/ZN7 Macros", Window1::CommandTesterPage, &Window1::EditMacrosButton,
         [] { return CommandMacroWin1::existing(); }},
        {"Transmitter Gain Calibration", Window1::CalibrationPage, &Window1::CalibrateButton,
         [] { return WizardWindow1::existing(); }},
        {"Set ZN7 Time", Window1::ConfigurationPage, &Window1::SetZN7TimeButton,
         [] { return SetTime::existing(); }},
    };
    for (const auto& o : windows) {
        SCOPED_TRACE(o.title);
        showPage(o.page);
        click(w.get()->*o.button);
        QPointer<QWidget> win = o.window();
        ASSERT_TRUE(win);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win));
        EXPECT_EQ(win->windowTitle(), o.title);
        const QRect at = win->frameGeometry();
        EXPECT_TRUE(screen.contains(at));
        EXPECT_FALSE(at.intersects(w->frameGeometry()));
        EXPECT_FALSE(at.intersects(globalRect(w->TestCommunicationsButton)));
        EXPECT_FALSE(at.intersects(globalRect(w->TabPanel1->tabBar())));

        clickTheMainWindow();
        chooseMenuItem("Window", o.title);
        EXPECT_TRUE(TestEnv::waitUntil([&] { return QApplication::activeWindow() == win; }, 3000));

        win->showMinimized();
        clickTheMainWindow();
        chooseMenuItem("Window", o.title);
        EXPECT_TRUE(TestEnv::waitUntil(
            [&] { return win && !win->isMinimized() && QApplication::activeWindow() == win; }, 3000));

        // Closed, it is no longer listed.
        win->close();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !win || !win->isVisible(); }, 10000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clickTheMainWindow();
        QMenu* menu = nullptr;
        for (QAction* a : w->menuBar()->actions())
            if (a->text() == "Window")
                menu = a->menu();
        ASSERT_TRUE(menu);
        QTest::mouseClick(w->menuBar(), Qt::LeftButton, {},
                          w->menuBar()->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(TestEnv::waitUntil([&] { return menu->isVisible(); }, 3000));
        for (QAction* a : menu->actions())
            EXPECT_NE(a->text(), o.title);
        menu->close();
    }
}

} // namespace
