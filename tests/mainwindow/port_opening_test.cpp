// Whatever asks the radio opens the port chosen on the Port tab when it is
// not open, or says why it cannot be: a radio that was never asked is never
// called silent. Each action is started as the person starts it, over a
// link that is not open: the adapter not plugged in when the program
// started (then plugged in), or the port closed by an edit of the device
// field while the radio was known (then the device there, or pulled out).
#include "NewerImages.h"

#include "calibration/WizardWindow1.h"
#include "clock/SetTime.h"
#include "config/BannerWindow.h"
#include "editors/CommandMacroWin1.h"
#include "editors/CWMemoryEdit.h"
#include "editors/EditorField.h"
#include "link/RadioBusy.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <functional>

namespace {

struct PortOpening;

// One action that asks the radio, as the person starts it.
struct Action {
    const char* name;
    // Needs a radio found (its button is live only then).
    bool needsRadio;
    // Presses what starts it and waits until its radio work has begun (or
    // the person has been told why it cannot).
    std::function<void(PortOpening&)> press;
    // What the radio hears of it (a command, as a regular expression); the
    // wizard's opening asks nothing, it only offers its run.
    const char* heard;
};

// One button of a window that stays open beside the main window.
struct WindowAction {
    const char* name;
    // Opens the window as the person does, and waits until it is ready.
    std::function<void(PortOpening&)> open;
    QWidget* (*window)(PortOpening&);
    // Presses the window's button and waits until its radio work is done.
    std::function<void(PortOpening&)> press;
    const char* heard;
    // What the radio hears of the button's own work (not of a sensing that
    // comes before it).
    const char* acts;
    // What the window says on its own status line.
    QString (*status)(PortOpening&);
};

struct PortOpening : ProgramFixture {
    QPointer<CWMemoryEdit> cw;
    QPointer<WizardWindow1> wizard;
    QPointer<SetTime> clockWindow;
    QPointer<CommandMacroWin1> macros;

    QString device() const { return tmp.path() + "/ttyZN7"; }

    void TearDown() override
    {
        for (QWidget* window : std::initializer_list<QWidget*>{cw, wizard, clockWindow, macros})
            delete window;
        ProgramFixture::TearDown();
    }

    // The commands the radio heard that match pattern.
    QList<QByteArray> heard(const char* pattern) const
    {
        const QRegularExpression re(QString::fromLatin1(pattern));
        QList<QByteArray> out;
        for (const QByteArray& c : sim.commands())
            if (re.match(QString::fromLatin1(c)).hasMatch())
                out << c;
        return out;
    }
    bool waitHeard(const char* pattern)
    {
        return TestEnv::waitUntil([&] { return !heard(pattern).isEmpty(); }, 20000);
    }

    // Nothing the person reads calls a radio that was never asked silent,
    // nor calls a port that was never lost lost.
    void expectNoSilentRadio() const
    {
        for (const QString& t : prompter.messages + QStringList{log(), shownMessage()}) {
            EXPECT_FALSE(t.contains("not responding")) << t.toStdString();
            EXPECT_FALSE(t.contains("did not respond")) << t.toStdString();
            EXPECT_FALSE(t.contains(" lost")) << t.toStdString();
        }
    }

    static const std::vector<Action>& actions();
    static const std::vector<WindowAction>& windowActions();
};

const std::vector<Action>& PortOpening::actions()
{
    static const std::vector<Action> table = {
        {"CheckRevisionsNow", false,
         [](PortOpening& t) {
             t.showPage(Window1::FirmwarePage);
             t.click(t.w->GetRevButton);
             ASSERT_TRUE(TestEnv::waitUntil([&] { return t.w->GetRevButton->isEnabled(); }, 20000));
         },
         "^RVM;$"},
        {"TesterCommand", false,
         [](PortOpening& t) {
             t.showPage(Window1::CommandTesterPage);
             // Typed over what a refusal gave back to the field.
             t.w->TesterField->selectAll();
             QTest::keyClicks(t.w->TesterField, "RVD;");
             // Its reply shown, or the command refused (back in its field).
             ASSERT_TRUE(TestEnv::waitUntil(
                 [&] {
                     return t.w->TesterTermField->toPlainText().contains("RVD02.84;")
                            || !t.w->TesterField->text().isEmpty();
                 },
                 20000));
         },
         "^RVD;$"},
        {"TerminalPage", true,
         [](PortOpening& t) { t.showPage(Window1::TerminalPage); }, "^AI0;$"},
        {"SaveConfiguration", true,
         [](PortOpening& t) {
             t.prompter.paths.push_back(t.tmp.path() + "/saved");
             t.showPage(Window1::ConfigurationPage);
             t.click(t.w->SaveConfigButton);
         },
         "^ER"},
        {"RestoreConfiguration", true,
         [](PortOpening& t) {
             // The modes are noted before the file is asked for; no file is
             // chosen.
             t.showPage(Window1::ConfigurationPage);
             t.click(t.w->RestoreConfigButton);
         },
         "^AI;$"},
        {"EditBanner", true,
         [](PortOpening& t) {
             t.prompter.onDialog = [](QDialog*) { return int(QDialog::Rejected); };
             t.showPage(Window1::ConfigurationPage);
             t.click(t.w->EditBannerButton);
         },
         "^ER"},
        {"EditCWMemories", true,
         [](PortOpening& t) {
             t.showPage(Window1::ConfigurationPage);
             t.click(t.w->EditCWMemoriesButton);
             t.cw = CWMemoryEdit::existing();
         },
         "^ER"},
        {"SetZN7Time", true,
         [](PortOpening& t) {
             t.showPage(Window1::ConfigurationPage);
             t.click(t.w->SetZN7TimeButton);
             t.clockWindow = SetTime::existing();
         },
         "^DS;$"},
        {"Calibrate", true,
         [](PortOpening& t) {
             t.showPage(Window1::CalibrationPage);
             t.click(t.w->CalibrateButton);
             t.wizard = WizardWindow1::existing();
         },
         nullptr},
        {"SendAllFirmware", true,
         [](PortOpening& t) {
             t.showPage(Window1::FirmwarePage);
             t.click(t.w->SendZN7Button);
             ASSERT_TRUE(TestEnv::waitUntil(
                 [&] { return t.logLines().contains("Ready") || !t.prompter.messages.isEmpty(); },
                 60000))
                 << t.log().toStdString();
         },
         "^[\\s\\S]{132}$"}, // a block of the MCU image
    };
    return table;
}

std::string actionName(const ::testing::TestParamInfo<int>& info)
{
    return PortOpening::actions()[info.param].name;
}

// ---------------------------------------------------------------------------
// The adapter not there when the program starts, then plugged in: the
// start says why the port did not open and asks nothing, and the next
// action opens it and reaches the radio.

struct NotThereAtStart {
    const char* name;
    bool typed; // the device typed by its path, else chosen in the list
    int action;
};
void PrintTo(const NotThereAtStart& c, std::ostream* os) { *os << c.name; }

struct PluggedInAfterTheStart : PortOpening, ::testing::WithParamInterface<NotThereAtStart> {};

TEST_P(PluggedInAfterTheStart, TheNextActionOpensThePortAndTheRadioHearsIt)
{
    const NotThereAtStart& c = GetParam();
    const Action& action = actions()[c.action];
    PortList::replaceSystemPorts({device()});
    writeFile(home + "/.config/.ZN7UtilPrefs",
              c.typed ? "PortCheck\ntrue\nPortField\n" + device().toUtf8() + "\n"
                      : "PortName\n" + device().toUtf8() + "\n");
    open();
    // The start said why and asked nothing.
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains("\nThere is no " + device()))
        << prompter.messages[0].toStdString();
    expectNoSilentRadio();
    EXPECT_EQ(w->MCUinstalledText->text(), "--");

    // Pressed while it is still not there: the action says why, once.
    prompter.messages.clear();
    action.press(*this);
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith("Unable to open serial port " + device()
                                                + "\nThere is no " + device()))
        << prompter.messages[0].toStdString();
    expectNoSilentRadio();
    closeMessageWindow();
    prompter.messages.clear();

    // Plugged in: the same action opens the port and the radio hears it.
    ASSERT_TRUE(sim.startPty(device()));
    action.press(*this);
    EXPECT_TRUE(waitHeard(action.heard)) << sim.commands().size();
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    expectNoSilentRadio();
    if (c.action == 0) {
        EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
        EXPECT_TRUE(logLines().last().startsWith("ZN7 MCU revision 03.83. RS-232 speed "))
            << log().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Port, PluggedInAfterTheStart,
    ::testing::Values(NotThereAtStart{"TypedThenCheckRevisionsNow", true, 0},
                      NotThereAtStart{"ListedThenCheckRevisionsNow", false, 0},
                      NotThereAtStart{"TypedThenTesterCommand", true, 1},
                      NotThereAtStart{"ListedThenTesterCommand", false, 1}),
    [](const ::testing::TestParamInfo<NotThereAtStart>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------
// The radio found, then the port closed by an edit of the device field
// (its box unticked): every radio button is still live, and each opens the
// port chosen in the list again before it asks the radio; with the device
// pulled out meanwhile, each says why and asks nothing.

struct ByAChoice : PortOpening {
    // The radio found over the port chosen in the list.
    void findTheRadio()
    {
        sim.setClockManual(true);
        const QString firmware = tmp.path() + "/firmware/";
        ASSERT_TRUE(writeNewerImages(sim, firmware));
        writeFile(home + "/.config/.ZN7UtilPrefs", "FolderPath\n" + firmware.toUtf8() + "\n");
        open();
        chooseRadio(Route::Pty, false);
        pressTestCommunications();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        closeMessageWindow();
    }

    void closeThePortByAChoice()
    {
        // The device field edited with its box unticked, and left: the port
        // is closed; the window still shows the radio.
        // Back in the main window, a window beside it or not.
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
        showPage(Window1::PortPage);
        click(w->PortField);
        QTest::keyClick(w->PortField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->PortField, Qt::Key_Delete);
        // Left while no window beside the main one holds the radio (the
        // clock's read): a read cut short by the closing would reach the
        // radio after its log is cleared below. An edit refused meanwhile
        // waits, said, for the next departure.
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] {
                if (w->Serial1->isOpen() && !RadioBusy::isBusy()) {
                    closeMessageWindow();
                    click(w->PortField);
                    QTest::keyClick(w->PortField, Qt::Key_Tab);
                }
                return !w->Serial1->isOpen();
            },
            20000));
        for (QPushButton* b : radioButtons())
            ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        prompter.messages.clear();
        prompter.parents.clear();
        w->StatusField->clear();
        sim.clearLog();
    }

    // The radio found, a window beside the main window opened, then the
    // port closed by a choice.
    void openThenCloseThePort(const WindowAction& window)
    {
        findTheRadio();
        if (HasFatalFailure())
            return;
        window.open(*this);
        if (HasFatalFailure())
            return;
        closeThePortByAChoice();
    }
};

struct ClosedByAChoice : ByAChoice, ::testing::WithParamInterface<int> {
    const Action& action() const { return actions()[GetParam()]; }

    void SetUp() override
    {
        PortOpening::SetUp();
        findTheRadio();
        if (!HasFatalFailure())
            closeThePortByAChoice();
    }
};

TEST_P(ClosedByAChoice, TheActionOpensThePortAgainAndTheRadioHearsIt)
{
    action().press(*this);
    if (action().heard)
        EXPECT_TRUE(waitHeard(action().heard)) << sim.commands().size();
    else
        EXPECT_TRUE(wizard && wizard->isVisible());
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    expectNoSilentRadio();
}

TEST_P(ClosedByAChoice, WithTheDevicePulledOutTheActionSaysWhyAndAsksNothing)
{
    sim.closePty();
    action().press(*this);
    EXPECT_TRUE(sim.commands().isEmpty()) << sim.commands().first().toStdString();
    EXPECT_FALSE(w->Serial1->isOpen());
    // One box, over the main window, naming the port and why.
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith("Unable to open serial port " + device()
                                                + "\nThere is no " + device()))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(prompter.parents, QList<QWidget*>{w.get()});
    EXPECT_TRUE(logLines().contains("Unable to open serial port " + device()
                                    + ": No such file or directory"))
        << log().toStdString();
    expectNoSilentRadio();
    // Nothing was started: no window of the action, and the window shows no
    // radio.
    EXPECT_FALSE(cw || wizard || clockWindow);
    EXPECT_TRUE(prompter.dialogs.isEmpty()) << prompter.dialogs.join('|').toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    for (QPushButton* b : radioButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Actions, ClosedByAChoice,
                         ::testing::Range(0, int(PortOpening::actions().size())), actionName);


// ---------------------------------------------------------------------------
// The windows that stay open beside the main window: each opened while the
// port is open, then the port closed by an edit of the device field, then
// the window's own button pressed. It opens the chosen port again and the
// radio hears the command; with the device pulled out it says why in one
// box over that window and asks nothing.

// The first commands of a calibration run.
constexpr char kCalibrationRun[] = "^(TT0|DB00|TQ|MN)";

const std::vector<WindowAction>& PortOpening::windowActions()
{
    const auto openCWEditor = [](PortOpening& t) {
        t.showPage(Window1::ConfigurationPage);
        t.click(t.w->EditCWMemoriesButton);
        t.cw = CWMemoryEdit::existing();
        ASSERT_TRUE(t.cw);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return t.cw->SaveButton->isEnabled(); }, 20000));
        t.click(t.cw->CWmemfield[0]);
        QTest::keyClick(t.cw->CWmemfield[0], Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(t.cw->CWmemfield[0], "CQ TEST");
    };

    const auto openMacroEditor = [](PortOpening& t) {
        t.showPage(Window1::CommandTesterPage);
        t.click(t.w->EditMacrosButton);
        t.macros = CommandMacroWin1::existing();
        ASSERT_TRUE(t.macros);
    };

    const auto openClockWindow = [](PortOpening& t) {
        t.showPage(Window1::ConfigurationPage);
        t.click(t.w->SetZN7TimeButton);
        t.clockWindow = SetTime::existing();
        ASSERT_TRUE(t.clockWindow);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return t.clockWindow->ApplyButton->isEnabled(); }, 20000));
    };

    const auto openWizard = [](PortOpening& t) {
        t.showPage(Window1::CalibrationPage);
        t.click(t.w->CalibrateButton);
        t.wizard = WizardWindow1::existing();
        ASSERT_TRUE(t.wizard);
        t.click(t.wizard->NextButton); // to the dummy load
        t.click(t.wizard->NextButton); // to the run
    };
    static const std::vector<WindowAction> table = {
        {"CWMemorySave", openCWEditor, [](PortOpening& t) -> QWidget* { return t.cw; },
         [](PortOpening& t) { PortOpening::click(t.cw->SaveButton); }, "^EW", "^EW",
         [](PortOpening& t) { return t.cw ? t.cw->DisplayStatus->text() : QString(); }},
        {"MacrosRead", openMacroEditor, [](PortOpening& t) -> QWidget* { return t.macros; },
         [](PortOpening& t) { PortOpening::click(t.macros->LoadMacrosButton); }, "^ER", "^ER",
         [](PortOpening& t) { return t.macros->DisplayStatus->text(); }},
        {"MacrosSend", openMacroEditor, [](PortOpening& t) -> QWidget* { return t.macros; },
         [](PortOpening& t) { PortOpening::click(t.macros->StoreMacrosButton); }, "^EW", "^EW",
         [](PortOpening& t) { return t.macros->DisplayStatus->text(); }},
        {"ClockApply", openClockWindow, [](PortOpening& t) -> QWidget* { return t.clockWindow; },
         [](PortOpening& t) { PortOpening::click(t.clockWindow->ApplyButton); }, "^SWT20;$",
         "^SW",
         [](PortOpening& t) { return t.clockWindow->Label1->text(); }},
        {"ClockOK", openClockWindow, [](PortOpening& t) -> QWidget* { return t.clockWindow; },
         [](PortOpening& t) { PortOpening::click(t.clockWindow->OKButton); }, "^SWT20;$",
         "^SW",
         [](PortOpening& t) { return t.clockWindow ? t.clockWindow->Label1->text() : QString(); }},
        {"Calibrate", openWizard, [](PortOpening& t) -> QWidget* { return t.wizard; },
         [](PortOpening& t) {
             // The run goes on inside the press: it is cancelled once the
             // radio has heard from it (not from a sensing before it).
             QTimer cancel;
             QObject::connect(&cancel, &QTimer::timeout, [&] {
                 if (!t.heard(kCalibrationRun).isEmpty() && t.wizard) {
                     cancel.stop();
                     t.wizard->CancelButton->click();
                 }
             });
             cancel.start(10);
             PortOpening::click(t.wizard->CalibrateButton);
         },
         ".", kCalibrationRun,
         [](PortOpening& t) { return t.wizard ? t.wizard->CalibrateText->toPlainText() : QString(); }},
    };
    return table;
}

struct InAWindowClosedByAChoice : ByAChoice, ::testing::WithParamInterface<int> {
    const WindowAction& action() const { return PortOpening::windowActions()[GetParam()]; }
    QWidget* window() { return action().window(*this); }

    void SetUp() override
    {
        PortOpening::SetUp();
        openThenCloseThePort(action());
    }

    void expectNoSilentRadioInTheWindow()
    {
        expectNoSilentRadio();
        const QString said = action().status(*this);
        EXPECT_FALSE(said.contains("not responding")) << said.toStdString();
        EXPECT_FALSE(said.contains("did not respond")) << said.toStdString();
        EXPECT_FALSE(said.contains(" lost")) << said.toStdString();
        EXPECT_FALSE(said.contains("failed")) << said.toStdString();
    }
};

TEST_P(InAWindowClosedByAChoice, TheButtonOpensThePortAgainAndTheRadioHearsIt)
{
    QWidget* const pressedIn = window();
    ASSERT_TRUE(pressedIn);
    // What the window says while the port is closed is no loss.
    expectNoSilentRadioInTheWindow();
    action().press(*this);
    EXPECT_TRUE(waitHeard(action().heard)) << sim.commands().size();
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    expectNoSilentRadio();
}

TEST_P(InAWindowClosedByAChoice, WithTheDevicePulledOutTheButtonSaysWhyAndAsksNothing)
{
    QWidget* const pressedIn = window();
    ASSERT_TRUE(pressedIn);
    sim.closePty();
    action().press(*this);
    EXPECT_TRUE(sim.commands().isEmpty()) << sim.commands().first().toStdString();
    EXPECT_FALSE(w->Serial1->isOpen());
    // One box, over the window pressed in, naming the port and why.
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith("Unable to open serial port " + device()
                                                + "\nThere is no " + device()))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(prompter.parents, QList<QWidget*>{pressedIn});
    EXPECT_TRUE(window()) << "the window stays open";
    expectNoSilentRadioInTheWindow();
}

INSTANTIATE_TEST_SUITE_P(Windows, InAWindowClosedByAChoice,
                         ::testing::Range(0, int(PortOpening::windowActions().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(PortOpening::windowActions()[info.param].name);
                         });

// ---------------------------------------------------------------------------
// What the radio runs is asked before a window refuses or acts by it. After
// a failed opening (the port closed by a choice, the device pulled out and
// the window's button pressed: one box said why, and the window shows no
// radio), the device is plugged in again, in its main firmware or waiting
// in its boot loader, and the same button pressed: it senses the radio as
// Test Communications does, says in the log what answered, and goes on with
// the main firmware; with the boot loader it says so and does nothing of
// its own work.

// The activity log's line of a sensing, as Test Communications logs it.
const QRegularExpression kMainFound("^ZN7 MCU revision 03\\.83\\. RS-232 speed \\d+ bps\\.$");
const QRegularExpression kBootLoaderFound(
    "^ZN7 boot loader is ready for MCU firmware load\\. RS-232 \\d+ bps\\.$");

struct AfterAFailedOpening {
    int action;
    zn7sim::Mode mode;
};
void PrintTo(const AfterAFailedOpening& c, std::ostream* os) { *os << c.action << " " << int(c.mode); }

struct InAWindowAfterAFailedOpening : ByAChoice,
                                      ::testing::WithParamInterface<AfterAFailedOpening> {
    const WindowAction& action() const { return PortOpening::windowActions()[GetParam().action]; }

    void SetUp() override
    {
        PortOpening::SetUp();
        openThenCloseThePort(action());
        if (HasFatalFailure())
            return;
        // Pressed with the device pulled out: the box says why, and the
        // window shows no radio.
        sim.closePty();
        action().press(*this);
        ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
        ASSERT_TRUE(prompter.messages[0].startsWith("Unable to open serial port " + device()));
        ASSERT_EQ(w->MCUinstalledText->text(), "--");
        ASSERT_TRUE(action().window(*this));
        closeMessageWindow();
        prompter.messages.clear();
        w->StatusField->clear();
    }

    // Everything the person reads: boxes, the window's own status line,
    // the activity log.
    QString said() { return prompter.messages.join('|') + '|' + action().status(*this) + '|' + log(); }
};

TEST_P(InAWindowAfterAFailedOpening, TheButtonAsksWhatTheRadioRunsAndGoesOnOrSaysWhatItFound)
{
    const bool main = GetParam().mode == zn7sim::Mode::Main;
    sim.setMode(GetParam().mode);
    ASSERT_TRUE(sim.startPty(device()));
    action().press(*this);
    EXPECT_TRUE(w->Serial1->isOpen());
    if (main) {
        EXPECT_TRUE(waitHeard(action().acts)) << said().toStdString();
        // Asked as Test Communications asks, and shown alike.
        EXPECT_EQ(logLines().filter(kMainFound).size(), 1) << log().toStdString();
        EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
        EXPECT_FALSE(said().contains("main firmware")) << said().toStdString();
    } else {
        EXPECT_EQ(logLines().filter(kBootLoaderFound).size(), 1) << log().toStdString();
        // The window's own refusal, now that the radio said what it runs.
        EXPECT_TRUE(said().contains("main firmware")) << said().toStdString();
        QTest::qWait(200);
        EXPECT_TRUE(heard(action().acts).isEmpty()) << heard(action().acts).first().toStdString();
    }
    expectNoSilentRadio();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, InAWindowAfterAFailedOpening,
    ::testing::ValuesIn([] {
        std::vector<AfterAFailedOpening> cases;
        for (int a = 0; a < int(PortOpening::windowActions().size()); ++a)
            for (zn7sim::Mode mode : {zn7sim::Mode::Main, zn7sim::Mode::Boot})
                cases.push_back({a, mode});
        return cases;
    }()),
    [](const ::testing::TestParamInfo<AfterAFailedOpening>& info) {
        return std::string(PortOpening::windowActions()[info.param.action].name)
               + (info.param.mode == zn7sim::Mode::Main ? "Main" : "BootLoader");
    });

// The macro editor opens without a radio: opened with the device absent
// when the program started, the device then plugged in, Read and Send ask
// the radio what it runs and go on.
struct MacrosPluggedInAfterTheStart : PortOpening, ::testing::WithParamInterface<int> {};

TEST_P(MacrosPluggedInAfterTheStart, ReadAndSendAskWhatTheRadioRunsAndGoOn)
{
    const WindowAction& action = PortOpening::windowActions()[GetParam()];
    PortList::replaceSystemPorts({device()});
    writeFile(home + "/.config/.ZN7UtilPrefs", "PortName\n" + device().toUtf8() + "\n");
    open();
    ASSERT_EQ(prompter.messages.size(), 1); // the start said why
    ASSERT_EQ(Globals::m_FirmwareStatus, "Unknown");
    action.open(*this);
    ASSERT_TRUE(action.window(*this));
    prompter.messages.clear();
    w->StatusField->clear();

    ASSERT_TRUE(sim.startPty(device()));
    action.press(*this);
    EXPECT_TRUE(waitHeard(action.acts)) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_EQ(logLines().filter(kMainFound).size(), 1) << log().toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    expectNoSilentRadio();
}

INSTANTIATE_TEST_SUITE_P(Macros, MacrosPluggedInAfterTheStart, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(PortOpening::windowActions()[info.param].name);
                         });

// The device box unticked while the radio was found over the typed device,
// with no port chosen in the list: the port is closed and none is chosen.
// The window no longer names the radio nor offers its controls; the clock
// window and the command tester say what happened, not that a link was lost.
struct DeviceBoxUnticked : PortOpening {};

TEST_F(DeviceBoxUnticked, TheWindowShowsNoRadioAndTheStatusLinesSayNoPortIsChosen)
{
    sim.setClockManual(true);
    ASSERT_TRUE(sim.startPty(device()));
    open();
    typeDevice(device());
    ASSERT_TRUE(w->Serial1->isOpen());
    pressTestCommunications();
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    closeMessageWindow();
    ASSERT_TRUE(w->windowTitle().contains("S/N ")) << w->windowTitle().toStdString();
    showPage(Window1::ConfigurationPage);
    click(w->SetZN7TimeButton);
    clockWindow = SetTime::existing();
    ASSERT_TRUE(clockWindow);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !clockWindow->Q9Time->text().isEmpty(); }, 20000));
    prompter.messages.clear();

    // Unticked by a click (once the clock's read is in).
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    showPage(Window1::PortPage);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !RadioBusy::isBusy(); }, 20000));
    click(w->PortCheck);
    ASSERT_FALSE(w->PortCheck->isChecked());
    EXPECT_FALSE(w->Serial1->isOpen());
    EXPECT_FALSE(w->windowTitle().contains("S/N")) << w->windowTitle().toStdString();
    EXPECT_FALSE(w->windowTitle().contains(device())) << w->windowTitle().toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    for (QPushButton* b : radioButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(clockWindow->Label1->text(),
              "The link to the ZN7 (the serial port " + device()
                  + ") was closed, and no serial port is chosen on the Port tab: choose the "
                    "ZN7's port there, then click OK or Apply");

    // A command typed in the tester: the box says no port is chosen, and
    // the status line says the command was not sent for that reason.
    sim.clearLog();
    showPage(Window1::CommandTesterPage);
    click(w->TesterField);
    QTest::keyClicks(w->TesterField, "RVD;");
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith("No serial port is chosen."))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(w->DisplayStatus->text(), "Not sent: no serial port is chosen on the Port tab");
    EXPECT_EQ(w->TesterField->text(), "RVD");
    EXPECT_TRUE(sim.commands().isEmpty()) << sim.commands().first().toStdString();
    expectNoSilentRadio();
}

// The clock window's own reads, with the port closed by a choice: a timer
// never opens what the person closed; the window says the link was closed
// and how to open it again, shows no radio time, and asks nothing.
struct ClockWindowClosedByAChoice : ByAChoice {
    void SetUp() override
    {
        PortOpening::SetUp();
        findTheRadio();
        if (HasFatalFailure())
            return;
        showPage(Window1::ConfigurationPage);
        click(w->SetZN7TimeButton);
        clockWindow = SetTime::existing();
        ASSERT_TRUE(clockWindow);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !clockWindow->Q9Time->text().isEmpty(); }, 20000));
        closeThePortByAChoice();
    }
};

TEST_F(ClockWindowClosedByAChoice, TheReadsStopAndTheWindowSaysWhy)
{
    // Ticks go on (the PC's clock moves on twice) without a read.
    for (int tick = 0; tick < 2; ++tick) {
        const QString shown = clockWindow->PCTime->text();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return clockWindow->PCTime->text() != shown; }, 20000));
    }
    EXPECT_TRUE(sim.commands().isEmpty()) << sim.commands().first().toStdString();
    EXPECT_FALSE(w->Serial1->isOpen());
    EXPECT_EQ(clockWindow->Q9Time->text(), "");
    EXPECT_EQ(clockWindow->Label1->text(), "The link to the ZN7 (the serial port " + device()
                                               + ") was closed: click OK or Apply to open it again");
    EXPECT_TRUE(clockWindow->OKButton->isEnabled());
    EXPECT_TRUE(clockWindow->ApplyButton->isEnabled());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
}

} // namespace
