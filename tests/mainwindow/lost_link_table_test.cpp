// Every radio operation of every window with the link lost in its middle,
// on a paced pty (the adapter pulled out) and over TCP (the adapter drops
// its connection), started as the person starts it: the page and the
// button of the main window, then the presses inside the window it opens.
// Each row says how the operation starts, at which command the link goes
// and how its own window shows the loss; the same checks hold for all:
// what the person is told names the lost link and what to do, no text
// blames a file, the firmware, an address or the radio's state, nothing
// reads as done, every window shows the loss (the main window's radio
// controls greyed and its log saying so, the operation's own window), each
// box is over the window the person works in, every text naming the link
// fits where it is shown, and Test Communications brings the radio back.
#include "NewerImages.h"

#include "app/MyMsgBoxWin.h"
#include "app/ProgressWin.h"
#include "calibration/WizardWindow1.h"
#include "clock/SetTime.h"
#include "config/BannerWindow.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"
#include "editors/EditorField.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/CaptionFits.h"
#include "support/LinkLoss.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"
#include "terminal/core/Terminal.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <tuple>

namespace {

// Texts that would send the person after the wrong cause: the file, the
// firmware, an EEPROM address, the radio's state or its answers.
const char* const kBlames[] = {
    "Verify file source",        "programming failed",    "verification failed",
    "Unable to read EEPROM",     "Unable to write",       "not running its main firmware",
    "did not acknowledge",       "did not respond",       "is not responding",
    "failed to enter",           "responded incorrectly", "Block write failed",
    "does not hold",             "could not be confirmed", "does not match",
    "could not be read from the ZN7", "did not confirm its new time", "No time from the ZN7",
    "Power did not settle",      "Cannot read",           "not a valid",
    "Error reading",             "Error saving",          "Error writing",
};
// Texts that say an operation did its work.
const char* const kDone[] = {
    "load is complete", "Loaded MCU", "Loaded DSP",
    "sent to the ZN7",  "written to the ZN7",     "was saved", "was restored",
    "Banner sent",      "Calibration succeeded",
};

struct EveryOperation;

// One operation as the person meets it.
struct Row {
    const char* name;
    // Brings the person to the operation's start: its window open, its
    // radio work ready to be pressed (the link still whole).
    std::function<void(EveryOperation&)> prepare;
    // The command whose hearing loses the link, and which of them.
    const char* lostAt;
    int nth;
    // Presses what starts the operation and waits for its end; calls
    // looked() once it has ended, while its window is still up.
    std::function<void(EveryOperation&, const std::function<void()>& looked)> run;
    // The window the operation's failure box comes up over (its object
    // name); empty for an operation that says it in its window, not in a
    // box.
    const char* boxesOver;
    // Empty when the operation's own window shows the loss; else what it
    // shows instead.
    std::function<QString(EveryOperation&)> windowShowsTheLoss;
    // The loss leaves the radio with part of a new MCU image.
    bool cutsTheMcuImage = false;
};

struct EveryOperation : ProgramFixture, ::testing::WithParamInterface<std::tuple<int, Route>> {
    QPointer<CWMemoryEdit> cw;
    QPointer<CommandMacroWin1> macros;
    QPointer<BannerWindow> banner;
    QPointer<WizardWindow1> wizard;
    QPointer<SetTime> clockWindow;
    std::unique_ptr<LinkLoss> loss;
    int progressFrom = 0;
    QString typedAfter; // what the person typed into the terminal after the loss

    Route route() const { return std::get<1>(GetParam()); }
    // The table (its rows reach the fixture's own helpers).
    static const std::vector<Row>& rows();
    static Row clockRow(const char* name, QPushButton* SetTime::*button);
    const Row& row() const { return rows()[std::get<0>(GetParam())]; }

    // The window opened on a firmware folder with images newer than the
    // radio's, the radio chosen on the route and found with Test
    // Communications: every radio button is live. Fixed waits shortened.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        sim.setTerminalPaused(true);
        sim.setClockManual(true);
        const QString firmware = tmp.path() + "/firmware/";
        ASSERT_TRUE(writeNewerImages(sim, firmware));
        writeFile(home + "/.config/.ZN7UtilPrefs", "FolderPath\n" + firmware.toUtf8() + "\n");
        open();
        chooseRadio(route());
        pressTestCommunications();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        for (QPushButton* b : radioButtons())
            ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        closeMessageWindow();
    }
    void TearDown() override
    {
        for (QWidget* window :
             std::initializer_list<QWidget*>{cw, macros, banner, wizard, clockWindow})
            delete window;
        delete MyMsgBoxWin::existing();
        loss.reset();
        ProgramFixture::TearDown();
    }

    // What the person has been told so far starts here.
    void forgetWhatWasShown()
    {
        prompter.messages.clear();
        prompter.questions.clear();
        prompter.parents.clear();
        prompter.shownOver.clear();
        w->StatusField->clear();
        progressFrom = int(ProgressWin::linesShown().size());
        sim.clearLog();
    }

    // Every text the person can see now: the boxes, every label of every
    // window shown, the lines of the activity log, the progress window and
    // the wizard's areas.
    struct Shown {
        QStringList boxes, labels, lines;
        QStringList all() const { return boxes + labels + lines; }
    };
    Shown shown() const
    {
        Shown s;
        s.boxes = prompter.messages + prompter.questions;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            for (QLabel* l : top->findChildren<QLabel*>())
                if (l->window() == top && l->isVisible() && !l->text().trimmed().isEmpty())
                    s.labels << l->text();
            for (QLineEdit* e : top->findChildren<QLineEdit*>())
                if (e->window() == top && e->isVisible() && e->text().isEmpty()
                    && !e->placeholderText().isEmpty())
                    s.labels << e->placeholderText();
        }
        s.lines = logLines() + ProgressWin::linesShown().mid(progressFrom);
        if (wizard)
            s.lines << wizard->CalibrateText->toPlainText()
                    << wizard->CalibrateSummaryText->toPlainText();
        return s;
    }

    // The checks every row meets once its operation has ended.
    void expectTheLossShownEverywhere()
    {
        ASSERT_TRUE(loss->happened()) << "the operation ended before the link went";
        // (The calibration run opens an adapter's link again, once, to hand
        // the radio back; a serial device that has gone cannot be.)
        ASSERT_TRUE(LinkState::isDown() || route() == Route::Tcp);
        const QString name = LinkState::linkName();
        const Shown s = shown();
        const std::string all = s.all().join("\n  ").toStdString();

        // Told: naming the link and what to do, in every box and somewhere
        // the person looks.
        bool told = false;
        for (const QString& t : s.all())
            told = told || (t.contains(name) && t.contains("Test Communications"));
        EXPECT_TRUE(told) << "nothing names " << name.toStdString() << ":\n  " << all;
        for (const QString& box : s.boxes)
            EXPECT_TRUE(box.contains(name) && box.contains("Test Communications"))
                << box.toStdString();

        // Nothing else blamed, nothing done.
        for (const QString& t : s.all()) {
            for (const char* blame : kBlames)
                EXPECT_FALSE(t.contains(blame)) << "blames: " << t.toStdString();
            for (const char* done : kDone)
                EXPECT_FALSE(t.contains(done)) << "reads as done: " << t.toStdString();
        }
        // "Ready" ends every load in the log; as a status or a box it is an outcome.
        EXPECT_FALSE((s.boxes + s.labels).contains("Ready")) << all;

        // The main window: its log saying so (the link tells the windows
        // from the event loop, so it may come just after the operation's
        // end) and its radio controls greyed (their own state: an operation
        // may still have the tabs off).
        EXPECT_TRUE(TestEnv::waitUntil(
            [&] { return !logLines().filter(QRegularExpression("^Lost ")).filter(name).isEmpty(); },
            5000))
            << log().toStdString();
        for (QPushButton* b : radioButtons())
            EXPECT_FALSE(b->isEnabledTo(w->TabPanel1)) << b->objectName().toStdString();

        // The operation's own window.
        EXPECT_EQ(row().windowShowsTheLoss(*this), QString());

        // The failure's box (where the operation shows one), and each box
        // over the window the person works in.
        if (*row().boxesOver)
            EXPECT_FALSE(s.boxes.isEmpty()) << "no box said it:\n  " << all;
        EXPECT_EQ(prompter.shownOver, QStringList(prompter.shownOver.size(), row().boxesOver));

        // Each text that names the link is shown whole.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (QLabel* l : top->findChildren<QLabel*>())
                    if (l->window() == top && l->isVisible() && l->text().contains(name))
                        EXPECT_TRUE(CaptionFits::fits(l))
                            << "in " << top->objectName().toStdString();
    }

    // -- The windows and pages, opened as the person opens them.
    bool cwReady() const
    {
        return cw && !cw->transferRunning() && !cw->m_fReading && cw->HelpButton->isEnabled();
    }
    void openCW()
    {
        showPage(Window1::ConfigurationPage);
        click(w->EditCWMemoriesButton);
        cw = CWMemoryEdit::existing();
        ASSERT_TRUE(cw);
    }
    void openMacros()
    {
        showPage(Window1::CommandTesterPage);
        click(w->EditMacrosButton);
        macros = CommandMacroWin1::existing();
        ASSERT_TRUE(macros);
    }
    void openWizard()
    {
        showPage(Window1::CalibrationPage);
        click(w->CalibrateButton);
        wizard = WizardWindow1::existing();
        ASSERT_TRUE(wizard);
        click(wizard->NextButton);
        click(wizard->NextButton);
        ASSERT_EQ(wizard->Wizardpanel->currentIndex(), WizardWindow1::CalibrationPage);
    }
    void openClock()
    {
        // Far from the PC's time: a setting of many taps.
        const QTime now = QDateTime::currentDateTimeUtc().time();
        sim.setClockTime(
            QTime((now.hour() + 12) % 24, (now.minute() + 30) % 60, (now.second() + 30) % 60));
        showPage(Window1::ConfigurationPage);
        click(w->SetZN7TimeButton);
        clockWindow = SetTime::existing();
        ASSERT_TRUE(clockWindow);
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] {
                return clockWindow->ApplyButton->isEnabled()
                       && !clockWindow->Q9Time->text().isEmpty();
            },
            5000));
    }
    void saveConfiguration(const QString& path)
    {
        prompter.paths.push_back(path);
        showPage(Window1::ConfigurationPage);
        click(w->SaveConfigButton);
    }
    // Presses a firmware send button and waits for the load's end.
    void sendFirmware(QPushButton* send)
    {
        showPage(Window1::FirmwarePage);
        click(send);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 60000))
            << log().toStdString();
    }
};

// What the progress window showed names the loss.
static QString progressSaysSo(EveryOperation& t)
{
    return ProgressWin::linesShown().mid(t.progressFrom).contains(LinkState::lostStatus())
               ? QString()
               : "progress window: " + ProgressWin::linesShown().mid(t.progressFrom).join('|');
}
// A window's status line says the link is lost and its radio button is off.
static QString statusSaysSo(QLabel* status, QPushButton* radioButton,
                            const QString& lost = LinkState::lostStatus())
{
    if (status->text() != lost)
        return "status: " + status->text();
    if (radioButton->isEnabled())
        return radioButton->objectName() + " still live";
    return QString();
}

// The macro editor says the link is lost, both its radio buttons off.
static QString macrosSaySo(EveryOperation& t)
{
    return statusSaysSo(t.macros->DisplayStatus, t.macros->LoadMacrosButton)
           + statusSaysSo(t.macros->DisplayStatus, t.macros->StoreMacrosButton);
}

// The clock window says the time was not set for the lost link, and offers
// nothing to set from.
static QString clockSaysSo(EveryOperation& t)
{
    if (!t.clockWindow)
        return "the window closed";
    if (!t.clockWindow->Label1->text().contains(LinkState::linkName()))
        return "status: " + t.clockWindow->Label1->text();
    if (t.clockWindow->ApplyButton->isEnabled() || t.clockWindow->OKButton->isEnabled())
        return "Apply or OK still live";
    return QString();
}

// The clock window opened, the clock far from the PC's time, and the
// setting started with button.
Row EveryOperation::clockRow(const char* name, QPushButton* SetTime::*button)
{
    return {name, [](EveryOperation& t) { t.openClock(); }, "^(UP|DN);$", 10,
            [button](EveryOperation& t, auto looked) {
                t.click(t.clockWindow.data()->*button);
                looked();
            },
            "", clockSaysSo};
}

const std::vector<Row>& EveryOperation::rows()
{
    static const std::vector<Row> table = {
    // "Send All Firmware to ZN7": the MCU image, then the DSP image.
    {"McuLoad", nullptr, "^[\\s\\S]{132}$", 2,
     [](EveryOperation& t, auto looked) {
         t.sendFirmware(t.w->SendZN7Button);
         looked();
     },
     "ProgressWin", progressSaysSo, true},
    // "Send All New Firmware to ZN7" with the MCU up to date: the DSP image.
    {"DspLoad",
     [](EveryOperation& t) {
         t.sim.setMcuRevision(390);
         t.pressTestCommunications();
     },
     "^LDF220", 2,
     [](EveryOperation& t, auto looked) {
         t.sendFirmware(t.w->SendZN7AllButton);
         looked();
     },
     "ProgressWin", progressSaysSo},
    {"ConfigurationSave", nullptr, "^ER", 3,
     [](EveryOperation& t, auto looked) {
         t.saveConfiguration(t.tmp.path() + "/lost");
         looked();
     },
     "ProgressWin",
     [](EveryOperation& t) {
         if (QFile::exists(t.tmp.path() + "/lost.ZN7Config"))
             return QString("a backup file was left");
         return progressSaysSo(t);
     }},
    {"ConfigurationRestore",
     [](EveryOperation& t) {
         t.saveConfiguration(t.tmp.path() + "/whole");
         ASSERT_TRUE(QFile::exists(t.tmp.path() + "/whole.ZN7Config"));
         t.sim.writeEeprom(0x68, 0, QByteArray(256, 'x')); // something to restore
     },
     "^EW", 3,
     [](EveryOperation& t, auto looked) {
         t.prompter.paths.push_back(t.tmp.path() + "/whole.ZN7Config");
         t.showPage(Window1::ConfigurationPage);
         t.click(t.w->RestoreConfigButton);
         looked();
     },
     "ProgressWin", progressSaysSo},
    {"BannerSend", nullptr, "^EW", 1,
     [](EveryOperation& t, auto looked) {
         t.prompter.onDialog = [&t, looked](QDialog* d) {
             t.banner = qobject_cast<BannerWindow*>(d);
             if (!t.banner)
                 return int(QDialog::Rejected);
             d->show();
             d->activateWindow();
             QTest::keyClicks(t.banner->EditField1, "NEW");
             t.click(t.banner->SaveButton);
             looked();
             return int(QDialog::Rejected);
         };
         t.showPage(Window1::ConfigurationPage);
         t.click(t.w->EditBannerButton);
         EXPECT_EQ(t.prompter.dialogs, QStringList{"BannerWindow"});
     },
     "BannerWindow",
     // The banner editor is modal: its text sends the person out of it first.
     [](EveryOperation& t) {
         return statusSaysSo(t.banner->DisplayStatus, t.banner->SaveButton, BannerWindow::lostStatus());
     }},
    {"CWMemoriesRead", nullptr, "^ER", 6,
     [](EveryOperation& t, auto looked) {
         t.openCW();
         ASSERT_TRUE(TestEnv::waitUntil([&] { return t.cwReady(); }, 30000));
         looked();
     },
     "",
     [](EveryOperation& t) { return statusSaysSo(t.cw->DisplayStatus, t.cw->SaveButton); }},
    {"CWMemoriesSave",
     [](EveryOperation& t) {
         t.openCW();
         ASSERT_TRUE(TestEnv::waitUntil([&] { return t.cwReady(); }, 30000));
         EditorField* f = t.cw->CWmemfield[0];
         f->setFocus();
         f->end(false);
         QTest::keyClicks(f, " QRL");
     },
     "^EW", 1,
     [](EveryOperation& t, auto looked) {
         t.click(t.cw->SaveButton);
         ASSERT_TRUE(TestEnv::waitUntil([&] { return t.cwReady(); }, 30000));
         looked();
     },
     "CWMemoryEdit",
     [](EveryOperation& t) {
         if (!t.cw->CWmemfield[0]->text().endsWith(" QRL"))
             return QString("the edit was lost");
         return statusSaysSo(t.cw->DisplayStatus, t.cw->SaveButton);
     }},
    {"MacrosRead", [](EveryOperation& t) { t.openMacros(); }, "^ER", 3,
     [](EveryOperation& t, auto looked) {
         t.click(t.macros->LoadMacrosButton);
         looked();
     },
     "CommandMacroWin1", macrosSaySo},
    {"MacrosSend", [](EveryOperation& t) { t.openMacros(); }, "^EW", 1,
     [](EveryOperation& t, auto looked) {
         t.click(t.macros->StoreMacrosButton);
         looked();
     },
     "CommandMacroWin1", macrosSaySo},
    {"TerminalSending",
     [](EveryOperation& t) {
         t.showPage(Window1::TerminalPage);
         t.click(t.w->RTTYButton);
         QTest::keyClicks(t.w->InputText, "HELLO WORLD");
     },
     "^KY ", 1,
     [](EveryOperation& t, auto looked) {
         t.click(t.w->TransmitButton);
         ASSERT_TRUE(TestEnv::waitUntil(
             [&] { return t.loss->happened() && t.w->TransmitButton->text() == "Transmit"; },
             10000));
         // What is typed now is held, not taken as sent.
         t.typedAfter = "73";
         QTest::keyClicks(t.w->InputText, t.typedAfter);
         QTest::qWait(300);
         looked();
     },
     "",
     [](EveryOperation& t) {
         if (Terminal::m_fTransmitAllowed)
             return QString("transmit still on");
         const QString input = t.w->InputText->toPlainText();
         if (!input.startsWith("HELLO WORLD")
             || !input.mid(int(Terminal::m_cpInputUnsent)).endsWith(t.typedAfter))
             return "typed text not held: " + input;
         if (t.w->OutputText->toPlainText().contains("HELLO"))
             return QString("shown as sent");
         if (t.w->TransmitButton->text() != "Transmit")
             return "transmit button: " + t.w->TransmitButton->text();
         return t.w->DisplayStatus->text() == LinkState::lostStatus()
                    ? QString()
                    : "status: " + t.w->DisplayStatus->text();
     }},
    {"TesterCommand", [](EveryOperation& t) { t.showPage(Window1::CommandTesterPage); },
     "^RVM;$", 1,
     [](EveryOperation& t, auto looked) {
         // The reply would come after the loss.
         zn7sim::FaultRule late;
         late.kind = zn7sim::FaultRule::Delay;
         late.match = "^RVM;$";
         late.delayMs = 2000;
         t.sim.addFault(late);
         QTest::keyClicks(t.w->TesterField, "RVM");
         QTest::keyClick(t.w->TesterField, Qt::Key_Return);
         ASSERT_TRUE(TestEnv::waitUntil(
             [&] { return t.w->DisplayStatus->isVisible()
                          && t.w->DisplayStatus->text() == LinkState::lostStatus(); },
             10000));
         looked();
     },
     "",
     [](EveryOperation& t) {
         if (t.w->TesterTermField->toPlainText().contains("RVM0"))
             return QString("a reply shown");
         return t.w->DisplayStatus->text() == LinkState::lostStatus()
                    ? QString()
                    : "status: " + t.w->DisplayStatus->text();
     }},
    {"CalibrationRun", [](EveryOperation& t) { t.openWizard(); }, "^DB;$", 2,
     [](EveryOperation& t, auto looked) {
         t.click(t.wizard->CalibrateButton);
         looked();
     },
     "",
     [](EveryOperation& t) {
         if (t.wizard->CalibrateButton->isEnabled() && LinkState::isDown())
             return QString("Calibrate still live");
         const QString summary = t.wizard->CalibrateSummaryText->toPlainText();
         return summary.contains(LinkState::linkName()) ? QString() : "summary: " + summary;
     }},
    // "Set ZN7 Time...", then Apply or OK: the window stays, saying why.
    clockRow("ClockSettingApply", &SetTime::ApplyButton),
    clockRow("ClockSettingOk", &SetTime::OKButton),
    // The Port page's Test Communications: its message window says it.
    {"TestCommunications", nullptr, "^RVM;$", 1,
     [](EveryOperation& t, auto looked) {
         t.pressTestCommunications();
         looked();
     },
     "",
     [](EveryOperation& t) {
         MyMsgBoxWin* box = MyMsgBoxWin::existing();
         if (!box || box->parentWidget() != t.w.get())
             return QString("no message over the main window");
         return t.shownMessage() == LinkState::lostText("Test Communications")
                    ? QString()
                    : "message: " + t.shownMessage();
     }},
    // The Firmware page's "Check Revisions Now": the window shows no radio.
    {"RevisionCheck", nullptr, "^RVM;$", 1,
     [](EveryOperation& t, auto looked) {
         t.showPage(Window1::FirmwarePage);
         t.click(t.w->GetRevButton);
         ASSERT_TRUE(TestEnv::waitUntil(
             [&] { return t.loss->happened() && t.w->MCUinstalledText->text() == "--"; }, 10000));
         looked();
     },
     "",
     [](EveryOperation& t) {
         return t.w->GetRevButton->isEnabled() ? QString() : QString("Check Revisions Now off");
     }},
    };
    return table;
}

TEST_P(EveryOperation, TheLostLinkIsSaidEverywhereAndNothingElseIsBlamed)
{
    if (row().prepare)
        row().prepare(*this);
    ASSERT_FALSE(HasFatalFailure());
    closeMessageWindow();
    forgetWhatWasShown();
    loss = std::make_unique<LinkLoss>(sim, route());
    loss->armAt(row().lostAt, row().nth);
    bool looked = false;
    row().run(*this, [&] {
        looked = true;
        expectTheLossShownEverywhere();
    });
    ASSERT_TRUE(looked);

    // Back: the radio buttons come back with Test Communications, pressed
    // with the operation's window still open.
    closeMessageWindow();
    if (row().cutsTheMcuImage) {
        // Turned off and on, as the person is told to after a cut load: a
        // radio whose image is cut short starts in its boot loader, ready
        // for the load to be tried again.
        sim.switchOffAndOn();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.resetting(); }, 5000));
    }
    ASSERT_TRUE(loss->restore());
    pressTestCommunications();
    if (row().cutsTheMcuImage) {
        EXPECT_EQ(Globals::m_FirmwareStatus, "BootLoader") << log().toStdString();
        EXPECT_TRUE(w->SendZN7Button->isEnabled());
        return;
    }
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main") << log().toStdString();
    for (QPushButton* b : radioButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

std::string rowName(const ::testing::TestParamInfo<std::tuple<int, Route>>& info)
{
    return std::string(EveryOperation::rows()[std::get<0>(info.param)].name)
           + (std::get<1>(info.param) == Route::Tcp ? "_Tcp" : "_PacedPty");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EveryOperation,
    ::testing::Combine(::testing::Range(0, int(EveryOperation::rows().size())),
                       ::testing::Values(Route::Pty, Route::Tcp)),
    rowName);

} // namespace

namespace {

// The radio of a cut load switched off and on, and Test Communications
// pressed while it still starts up (held deaf until the test lets it come
// up in its boot loader), then again once it has: the try that did not
// reach it is in the log as well as the one that did.
// The rows whose operation cuts the MCU image: only there does the radio
// come up again in its boot loader.
class CutLoad : public EveryOperation {
public:
    static std::vector<int> cutRows()
    {
        std::vector<int> out;
        for (int i = 0; i < int(rows().size()); ++i)
            if (rows()[i].cutsTheMcuImage)
                out.push_back(i);
        return out;
    }
};

TEST_P(CutLoad, TestCommunicationsWhileTheRadioStartsUpIsLogged)
{
    if (row().prepare)
        row().prepare(*this);
    closeMessageWindow();
    forgetWhatWasShown();
    loss = std::make_unique<LinkLoss>(sim, route());
    loss->armAt(row().lostAt, row().nth);
    row().run(*this, [] {});
    closeMessageWindow();
    sim.setResetMs(24 * 3600 * 1000);
    sim.switchOffAndOn();
    ASSERT_TRUE(loss->restore());
    const int before = int(logLines().size());
    pressTestCommunications();
    ASSERT_EQ(shownMessage(), "ZN7 is not responding.");
    EXPECT_EQ(logLines().mid(before), QStringList{"ZN7 is not responding."});
    closeMessageWindow();
    sim.setMode(zn7sim::Mode::Boot); // up, in its boot loader
    pressTestCommunications();
    EXPECT_EQ(Globals::m_FirmwareStatus, "BootLoader");
    EXPECT_EQ(logLines().mid(before).size(), 2);
    EXPECT_TRUE(logLines().last().startsWith("ZN7 boot loader is ready")) << log().toStdString();
    closeMessageWindow();
}

INSTANTIATE_TEST_SUITE_P(Rows, CutLoad,
                         ::testing::Combine(::testing::ValuesIn(CutLoad::cutRows()),
                                            ::testing::Values(Route::Pty, Route::Tcp)),
                         rowName);

} // namespace
