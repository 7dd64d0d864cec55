// One radio, many windows, as the main window shows it, driven by clicks and
// keys over a paced pty and over TCP: a radio button pressed while another
// window holds the radio says so instead of doing nothing; a link lost under
// a running operation greys the radio controls at once, is said in the
// operation's progress window, and the operation's boxes come up over that
// window; Test Communications and "Check Revisions Now" name a link lost
// under them; Test Communications brings everything back.
#include "app/MyMsgBoxWin.h"
#include "base/App.h"
#include "app/ProgressWin.h"
#include "calibration/WizardWindow1.h"
#include "clock/SetTime.h"
#include "config/BannerWindow.h"
#include "editors/CWMemoryEdit.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/LinkLoss.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <memory>

namespace {

struct OneRadio : ProgramFixture, ::testing::WithParamInterface<Route> {
    QString firmware;

    // The window opened on a firmware folder with images newer than the
    // radio's, the radio chosen and found with Test Communications: every
    // radio button is live.
    void SetUp() override
    {
        ProgramFixture::SetUp();
        firmware = tmp.path() + "/firmware/";
        writeFile(firmware + "fmcu0390.hex", ":00000001FF\r\n");
        writeFile(firmware + "fdsp0290.hex", ":00000001FF\r\n");
        writeFile(home + "/.config/.ZN7UtilPrefs", "FolderPath\n" + firmware.toUtf8() + "\n");
        open();
        chooseRadio(GetParam());
        pressTestCommunications();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        for (QPushButton* b : radioButtons())
            ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        closeMessageWindow();
        prompter.messages.clear();
        prompter.shownOver.clear();
        w->StatusField->clear();
        sim.clearLog();
    }

    bool logSays(const QString& line, int ms = 5000)
    {
        return TestEnv::waitUntil([&] { return logLines().contains(line); }, ms);
    }
    QString linkName() const
    {
        return GetParam() == Route::Tcp ? "the RS232 Server on 127.0.0.1:" + QString::number(sim.tcpPort())
                                        : "the serial port " + tmp.path() + "/ttyZN7";
    }
};

std::string routeParamName(const ::testing::TestParamInfo<Route>& info)
{
    return info.param == Route::Tcp ? "Tcp" : "PacedPty";
}

// While another window's operation holds the radio (the presses come in
// while it waits, as they do on a live window), every radio button of the
// main window, pressed, says that the radio is busy and with what, in the
// message window and the activity log, and starts nothing: no command, no
// picker, no window. An exchange in flight alone (a reader's query waiting
// for its reply) refuses nothing: the press has it finish and goes on. Once
// the radio is free the same presses work.
TEST_P(OneRadio, APressWhileAnotherWindowHoldsTheRadioSaysSo)
{
    // Two ports listed, so the menu can be changed with a key.
    if (GetParam() == Route::Pty) {
        PortList::replaceSystemPorts({sim.ptyLink(), "/dev/zn7-other"});
        click(w->RefreshPortButton);
        QTest::keyClick(w->SerialPortMenu, Qt::Key_Down);
        ASSERT_EQ(w->SerialPortMenu->currentIndex(), 0);
        sim.clearLog();
    }
    struct AnotherWindowsOperation {
        RadioBusy::Guard guard{"Save CW Memories"};
        App::PumpScope itsWait;
    };
    auto other = std::make_unique<AnotherWindowsOperation>();
    ASSERT_TRUE(other->guard.acquired());
    const QString busy = "The ZN7 is busy with Save CW Memories.";
    ASSERT_EQ(LinkState::busyText(), busy);

    struct Press {
        const char* name;
        int page;
        std::function<void()> press;
    };
    auto clickOf = [this](QPushButton* Window1::*b) { return [this, b] { click(w.get()->*b); }; };
    std::vector<Press> presses = {
        {"Test Communications", Window1::PortPage, clickOf(&Window1::TestCommunicationsButton)},
        {"Check Revisions Now", Window1::FirmwarePage, clickOf(&Window1::GetRevButton)},
        {"Send All Firmware", Window1::FirmwarePage, clickOf(&Window1::SendZN7Button)},
        {"Send All New Firmware", Window1::FirmwarePage, clickOf(&Window1::SendZN7AllButton)},
        {"Save", Window1::ConfigurationPage, clickOf(&Window1::SaveConfigButton)},
        {"Restore", Window1::ConfigurationPage, clickOf(&Window1::RestoreConfigButton)},
        {"CW memories", Window1::ConfigurationPage, clickOf(&Window1::EditCWMemoriesButton)},
        {"Banner", Window1::ConfigurationPage, clickOf(&Window1::EditBannerButton)},
        {"Set ZN7 Time", Window1::ConfigurationPage, clickOf(&Window1::SetZN7TimeButton)},
        {"Calibrate", Window1::CalibrationPage, clickOf(&Window1::CalibrateButton)},
    };
    if (GetParam() == Route::Pty) {
        presses.push_back({"another port", Window1::PortPage,
                           [this] { QTest::keyClick(w->SerialPortMenu, Qt::Key_Down); }});
        presses.push_back({"Refresh Port List", Window1::PortPage, clickOf(&Window1::RefreshPortButton)});
    }
    int said = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(p.name);
        showPage(p.page);
        p.press();
        ++said;
        EXPECT_TRUE(TestEnv::waitUntil([&] { return logLines().count(busy) == said; }, 5000))
            << log().toStdString();
        EXPECT_EQ(shownMessage(), busy);
        closeMessageWindow();
    }
    QTest::qWait(300); // a refused press started no timer that acts later
    EXPECT_EQ(logLines().count(busy), said);
    EXPECT_TRUE(sim.commands().isEmpty()) << "nothing reached the radio";
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.dialogs.isEmpty());
    EXPECT_TRUE(prompter.suggested.isEmpty());
    EXPECT_EQ(CWMemoryEdit::existing(), nullptr);
    EXPECT_EQ(BannerWindow::existing(), nullptr);
    EXPECT_EQ(SetTime::existing(), nullptr);
    EXPECT_EQ(WizardWindow1::existing(), nullptr);
    for (QPushButton* b : radioButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w->GetRevButton->isEnabled());
    if (GetParam() == Route::Pty) {
        EXPECT_EQ(w->SerialPortMenu->currentIndex(), 0);
        EXPECT_EQ(w->SerialPortMenu->count(), 2);
        EXPECT_TRUE(w->Serial1->isOpen());
    }

    other.reset();
    w->StatusField->clear();
    RadioBusy::Hold reader;
    bool finished = false;
    ASSERT_TRUE(reader.take("Set ZN7 Time", [&] { finished = true; }));
    pressTestCommunications();
    EXPECT_TRUE(finished) << "the exchange in flight was finished first";
    EXPECT_FALSE(sim.commands().isEmpty());
    EXPECT_FALSE(logLines().join('|').contains("busy"));
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    closeMessageWindow();
    showPage(Window1::CalibrationPage);
    click(w->CalibrateButton);
    EXPECT_NE(WizardWindow1::existing(), nullptr);
    EXPECT_FALSE(logLines().join('|').contains("busy"));
}

// The link lost in the middle of a configuration save: the main window's
// radio controls are greyed as soon as the loss is heard, while the save
// still runs; the save's progress window says that the link is lost; every
// box the save shows comes up over its progress window; afterwards the
// window shows no radio until Test Communications finds it again.
TEST_P(OneRadio, ALinkLostUnderAnOperationIsShownAtOnceAndTheBoxesComeUpOverItsWindow)
{
    bool heardWhileRunning = false;
    bool greyedWhenHeard = false;
    QObject::connect(&LinkState::instance(), &LinkState::lost, w.get(), [&] {
        heardWhileRunning = RadioBusy::isBusy();
        greyedWhenHeard = true;
        // (The save has the tabs off: each button's own state counts.)
        for (QPushButton* b : radioButtons())
            greyedWhenHeard = greyedWhenHeard && !b->isEnabledTo(w->TabPanel1);
    });
    LinkLoss loss(sim, GetParam());
    loss.armAt("^ER", 3);
    prompter.paths.push_back(tmp.path() + "/backup");
    showPage(Window1::ConfigurationPage);
    click(w->SaveConfigButton);

    ASSERT_TRUE(loss.happened());
    EXPECT_TRUE(heardWhileRunning) << "the loss was heard only after the save had ended";
    EXPECT_TRUE(greyedWhenHeard);
    EXPECT_TRUE(ProgressWin::linesShown().contains(LinkState::lostStatus()))
        << ProgressWin::linesShown().join('\n').toStdString();
    EXPECT_TRUE(LinkState::lostStatus().contains(linkName())) << LinkState::lostStatus().toStdString();
    ASSERT_FALSE(prompter.messages.isEmpty()) << "the save said nothing of its failure";
    EXPECT_EQ(prompter.shownOver, QStringList(prompter.shownOver.size(), "ProgressWin"))
        << prompter.messages.join('|').toStdString();

    EXPECT_TRUE(logSays(GetParam() == Route::Tcp
                            ? "Lost the connection to the RS232 Server on 127.0.0.1:"
                                  + QString::number(sim.tcpPort())
                            : "Lost the serial port " + tmp.path() + "/ttyZN7"));
    for (QPushButton* b : radioButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "--");

    ASSERT_TRUE(loss.restore());
    pressTestCommunications();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    for (QPushButton* b : radioButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// A link that goes while Test Communications or the revision check runs is
// named as the cause (the device or the adapter, and what to do), not
// reported as a radio that does not answer.
TEST_P(OneRadio, TestCommunicationsAndTheRevisionCheckNameALinkLostUnderThem)
{
    LinkLoss loss(sim, GetParam());
    loss.armAt("^RVM;$");
    pressTestCommunications();
    ASSERT_TRUE(loss.happened());
    const QString told = LinkState::lostText("Test Communications");
    EXPECT_TRUE(told.contains(linkName())) << told.toStdString();
    EXPECT_EQ(shownMessage(), told);
    EXPECT_TRUE(logLines().contains(QString(told).replace('\n', ' '))) << log().toStdString();
    EXPECT_FALSE(logLines().contains("ZN7 is not responding."));
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    closeMessageWindow();

    ASSERT_TRUE(loss.restore());
    pressTestCommunications();
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    closeMessageWindow();

    w->StatusField->clear();
    loss.armAt("^RVM;$");
    showPage(Window1::FirmwarePage);
    click(w->GetRevButton);
    EXPECT_TRUE(logSays(LinkState::lostText("Revision check").replace('\n', ' ')))
        << log().toStdString();
    EXPECT_FALSE(logLines().contains("ZN7 is not responding."));
    EXPECT_TRUE(TestEnv::waitUntil([&] { return w->GetRevButton->isEnabled(); }, 5000));
}

// The cable pulled out and Test Communications pressed before it is back:
// that try fails, and the next press, once the cable is in, finds the radio
// (a failed try leaves the link lost, to be opened again).
TEST_P(OneRadio, TestCommunicationsReconnectsAfterATryWhileTheCableWasOut)
{
    if (GetParam() == Route::Tcp)
        GTEST_SKIP() << "the adapter's listener stays: every try reconnects";
    LinkLoss loss(sim, GetParam());
    loss.loseNow();
    ASSERT_TRUE(TestEnv::waitUntil([] { return LinkState::isDown(); }, 5000));
    pressTestCommunications();
    EXPECT_NE(Globals::m_FirmwareStatus, "Main");
    closeMessageWindow();

    ASSERT_TRUE(loss.restore());
    pressTestCommunications();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main") << log().toStdString();
    for (QPushButton* b : radioButtons())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, OneRadio, ::testing::Values(Route::Pty, Route::Tcp),
                         routeParamName);

} // namespace
