// The calibration wizard as the user works it in the whole program: where
// it opens and what it gives back when it closes, the page flow and its
// keys, a run from its Calibrate button, Cancel, closing the window and
// quitting the program in the middle of a run (each ends with the radio in
// receive and its settings back, sent once), the link lost in a run, Help,
// the OS version line, and one whole run in real time over the paced link.
#include "WizardFixture.h"

#include "app/MenuBar1.h"
#include "base/App.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPageView.h"
#include "link/LinkState.h"
#include "link/PortList.h"
#include "link/RadioBusy.h"
#include "support/CaptionFits.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>

namespace {
// How a cancelled run that gave every setting back ends, in the log and
// the summary alike.
const QStringList kCancelledBack{
    "Calibration cancelled",
    "The ZN7 is in receive with its settings as they were before the calibration"};
} // namespace

TEST_F(WizardTest, OpensBesideTheMainWindowAndGivesItBackOnClosing)
{
    openWizard(false);
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    // Beside the main window as far as the screen allows (the window stack
    // tests place it on a screen with room), and whole on the screen.
    EXPECT_TRUE(w->screen()->availableGeometry().contains(wizard->frameGeometry()));
    EXPECT_EQ(wizard->size(), QSize(519, 380));
    EXPECT_EQ(wizard->windowTitle(), "Transmitter Gain Calibration");
    EXPECT_EQ(wizard->findChild<QMenuBar*>(), nullptr);
    for (QPushButton* b : wizard->findChildren<QPushButton*>())
        EXPECT_EQ(b->height(), 30) << b->objectName().toStdString();
    EXPECT_EQ(wizard->StaticText2->font().pixelSize(), 10);
    EXPECT_EQ(Globals::TimeIntervalBandChange, 600);
    EXPECT_TRUE(Globals::m_bTxCalActive);
    EXPECT_FALSE(wizard->BackButton->isEnabled());
    EXPECT_TRUE(wizard->debugtext->isHidden());

    // A second press shows the same window; nothing went to the radio.
    click(w->CalibrateButton);
    EXPECT_EQ(WizardWindow1::existing(), wizard.data());
    EXPECT_TRUE(sim.commands().isEmpty());

    w->TabPanel1->setEnabled(false);
    wizard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(wizard);
    EXPECT_FALSE(Globals::m_bTxCalActive);
    EXPECT_FALSE(Globals::m_TxCalActive);
    EXPECT_TRUE(w->TabPanel1->isEnabled());
}

TEST_F(WizardTest, PagesFollowNextAndBack)
{
    openWizard(false);
    QStackedWidget* panel = wizard->Wizardpanel;
    // Every page the user sees shows its texts whole.
    CaptionFits::expectAllFit(wizard);
    // Return presses Next, the window's default button.
    press(Qt::Key_Return);
    EXPECT_EQ(panel->currentIndex(), 3);
    EXPECT_TRUE(wizard->BackButton->isEnabled());
    CaptionFits::expectAllFit(wizard);
    click(wizard->NextButton);
    EXPECT_EQ(panel->currentIndex(), 4);
    EXPECT_TRUE(wizard->StaticText40->text().isEmpty());
    CaptionFits::expectAllFit(wizard);
    click(wizard->NextButton);
    EXPECT_EQ(panel->currentIndex(), 8);
    CaptionFits::expectAllFit(wizard);
    EXPECT_EQ(wizard->NextButton->text(), "Finish");
    EXPECT_EQ(summaryLines(), QStringList{"No calibration was attempted."});
    click(wizard->BackButton);
    EXPECT_EQ(panel->currentIndex(), 4);
    EXPECT_EQ(wizard->NextButton->text(), "Next >");
    click(wizard->NextButton);
    EXPECT_EQ(summaryLines(), QStringList{"No calibration was attempted."}); // not twice
    click(wizard->BackButton);
    click(wizard->BackButton);
    EXPECT_EQ(panel->currentIndex(), 3);
    EXPECT_EQ(wizard->ConnectText->text(), "Connect a 10-watt (or greater) Dummy Load to ANT 1");
    click(wizard->BackButton);
    EXPECT_EQ(panel->currentIndex(), 0);
    EXPECT_FALSE(wizard->BackButton->isEnabled());
    EXPECT_EQ(wizard->ConnectText->text(), "Connect a 10-watt (or greater) dummy load to ANT 1");

    // Finish closes the wizard and gives the main window's button back.
    w->CalibrateButton->setEnabled(false);
    for (int i = 0; i < 3; ++i)
        click(wizard->NextButton);
    click(wizard->NextButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(wizard);
    EXPECT_TRUE(w->CalibrateButton->isEnabled());
    EXPECT_TRUE(sim.commands().isEmpty());
}

TEST_F(WizardTest, EscapeCancelsAndControlDShowsDebugMode)
{
    openWizard(false);
    press(Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(wizard->debugtext->isVisibleTo(wizard));
    press(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(wizard->debugtext->isVisibleTo(wizard));
    press(Qt::Key_D);
    EXPECT_FALSE(wizard->debugtext->isVisibleTo(wizard));

    // Cancel before any run closes at once and sends nothing.
    w->CalibrateButton->setEnabled(false);
    press(Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(wizard);
    EXPECT_TRUE(w->CalibrateButton->isEnabled());
    EXPECT_TRUE(sim.commands().isEmpty());
}

TEST_F(WizardTest, ARunFromTheCalibrateButton)
{
    virtualTime();
    openWizard();
    bool buttonsDuring = true, busyDuring = false;
    clock->onWait = [&](const QByteArray& last) {
        if (last != "SWH16;")
            return;
        buttonsDuring = wizard->NextButton->isEnabled() || wizard->BackButton->isEnabled()
                        || wizard->HelpButton->isEnabled() || wizard->CalibrateButton->isEnabled();
        busyDuring = RadioBusy::isBusy() && wizard->CancelButton->isEnabled();
    };
    click(wizard->CalibrateButton);
    EXPECT_FALSE(buttonsDuring);
    EXPECT_TRUE(busyDuring);
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 15) << log.join('\n').toStdString();
    EXPECT_EQ(log[0], "Dorventa ZN7 Utility for Linux Revision " + App::ShortVersion());
    EXPECT_EQ(log[1], "ZN7 MCU revision 03.83.  RS-232 via 127.0.0.1:" + QString::number(sim.tcpPort()) + ".");
    EXPECT_EQ(log[2], "Calibrating at 1.900 MHz");
    EXPECT_EQ(log[12], "Calibrating at 52.000 MHz");
    EXPECT_TRUE(log[13].startsWith("Elapsed time: "));
    EXPECT_EQ(log[14], "Calibration succeeded");
    EXPECT_EQ(summaryLines(), QStringList{"Calibration succeeded"});
    EXPECT_EQ(wizard->StaticText40->text(), "Click Next to continue");
    for (QPushButton* b : {wizard->NextButton, wizard->BackButton, wizard->HelpButton,
                           wizard->CalibrateButton})
        EXPECT_TRUE(b->isEnabled());
    expectHandedBack();
    EXPECT_FALSE(RadioBusy::isBusy());

    // The OS version line goes to the wizard's log while it is open.
    w->GetOSVersion();
    EXPECT_EQ(logLines().last(), "macOS Version 0.0.0");

    // Cancel after the run: the settings went back already, nothing is sent.
    const int sent = clock->sent.size();
    w->CalibrateButton->setEnabled(false);
    click(wizard->CancelButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(wizard);
    EXPECT_EQ(clock->sent.size(), sent);
    EXPECT_TRUE(w->CalibrateButton->isEnabled());
    w->GetOSVersion();
    EXPECT_TRUE(log.size() > 0 && w->StatusField->toPlainText().contains("macOS Version 0.0.0"));
}

// The three ways to stop a run: each acts as Cancel, ends with the radio in
// receive (confirmed before any setting goes back), the settings sent back
// once, "RX;" once more, and the window gone a second later.
struct Stop {
    const char* name;
    void (*stop)(WizardTest& t, WizardWindow1& wizard);
};

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StoppingARun : public WizardTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppingARun, ActsAsCancelAndHandsTheRadioBack)
{
    virtualTime();
    openWizard();
    bool fired = false;
    bool restoredWhileKeyed = false;
    clock->onWait = [&](const QByteArray& last) {
        if (!fired && last == "DB;" && wizard->run().m_ixBandNumber == 2 && sim.keyed()) {
            fired = true;
            GetParam().stop(*this, *wizard);
        }
        if (wizard && wizard->run().m_bRestoreSent && sim.keyed())
            restoredWhileKeyed = true;
    };
    click(wizard->CalibrateButton);
    ASSERT_TRUE(fired);
    EXPECT_FALSE(restoredWhileKeyed);

    ASSERT_TRUE(wizard); // still there: it closes a second after the run
    EXPECT_TRUE(logLines().contains("Cancelling..."));
    EXPECT_EQ(logLines().mid(logLines().indexOf("Calibration cancelled")), QStringList{kCancelledBack});
    EXPECT_EQ(summaryLines(), QStringList{kCancelledBack});
    EXPECT_FALSE(wizard->CalibrateButton->isEnabled());
    EXPECT_EQ(writes("FB00014060000;FB;"), 1);
    const QList<QByteArray> cmds = sim.commands();
    EXPECT_EQ(cmds.last(), "RX;");
    EXPECT_FALSE(cmds.contains("BN03;"));
    expectHandedBack();

    EXPECT_TRUE(TestEnv::waitUntil([&] { return !wizard; }, 5000));
    EXPECT_FALSE(Globals::m_bTxCalActive);
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    EXPECT_FALSE(RadioBusy::isBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoppingARun,
    ::testing::Values(
        Stop{"CancelButton", [](WizardTest& t, WizardWindow1& wz) { t.click(wz.CancelButton); }},
        Stop{"EscapeKey", [](WizardTest& t, WizardWindow1&) { t.press(Qt::Key_Escape); }},
        Stop{"CloseBox",
             [](WizardTest&, WizardWindow1& wz) {
                 EXPECT_FALSE(wz.close()); // refused while the run goes on
                 EXPECT_TRUE(wz.isVisible());
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// On either route, as a person works it: the log's heading names the route
// (the speed of the serial port, the RS232 Server's address), and Cancel in
// the middle of the 4 W phase ends with the run said to be cancelled and
// the radio said to be back, before the wizard goes.
void PrintTo(Route r, std::ostream* os) { *os << routeName(r); }

class CancellingOnEachRoute : public WizardTest, public ::testing::WithParamInterface<Route> {};

TEST_P(CancellingOnEachRoute, SaysCancelledAndThatTheRadioIsBack)
{
    QString route = "RS-232 via 127.0.0.1:" + QString::number(sim.tcpPort()) + ".";
    if (GetParam() == Route::Pty) {
        click(w->NetworkCB);
        sim.setSpeed(19200);
        usePty();
        QTest::qWait(500); // the radio check that choosing the port starts
        Presses::testCommunications(*w);
        route = "RS232 speed 19200 bit/s.";
    }
    virtualTime();
    openWizard();
    clock->onWait = [&](const QByteArray& last) {
        if (last == "DB;" && wizard->run().m_ixBandNumber == 1 && !wizard->run().m_fCancelRequested)
            click(wizard->CancelButton);
    };
    click(wizard->CalibrateButton);
    ASSERT_TRUE(wizard);
    const QStringList log = logLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[1], "ZN7 MCU revision 03.83.  " + route);
    EXPECT_FALSE(log.join('\n').contains("Calibration failed")) << log.join('\n').toStdString();
    EXPECT_EQ(log.mid(log.indexOf("Calibration cancelled")), kCancelledBack);
    EXPECT_EQ(summaryLines(), kCancelledBack);
    expectHandedBack();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !wizard; }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Routes, CancellingOnEachRoute, ::testing::Values(Route::Tcp, Route::Pty),
                         [](const auto& info) { return std::string(routeName(info.param)); });

// A cancel after which the radio does not confirm a setting it was given
// back: the wizard stays open with the setting named, for the person to
// check, instead of closing a second later.
TEST_F(WizardTest, ACancelThatLeavesASettingUnconfirmedKeepsTheWizardOpen)
{
    zn7sim::TransceiverSettings s = sim.transceiverSettings();
    s.menuValues[58] = 5;
    sim.setTransceiverSettings(s);
    virtualTime();
    openWizard();
    clock->onWait = [&](const QByteArray& last) {
        if (last == "DB;" && !wizard->run().m_fCancelRequested) {
            zn7sim::FaultRule lost;
            lost.kind = zn7sim::FaultRule::Ignore;
            lost.match = "^MP005;$";
            sim.addFault(lost);
            click(wizard->CancelButton);
        }
    };
    click(wizard->CalibrateButton);
    const QStringList summary = summaryLines();
    EXPECT_EQ(summary, (QStringList{"Calibration cancelled",
                                    "The ZN7's tune power may still be 0 W: check menu 58"}));
    QTest::qWait(1500);
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->CalibrateButton->isEnabled());
}

// File > Quit in the middle of a run: the run is cancelled and the radio
// handed back before the windows go.
TEST_F(WizardTest, QuittingDuringARunCancelsItFirst)
{
    virtualTime();
    openWizard();
    bool fired = false;
    clock->onWait = [&](const QByteArray& last) {
        if (!fired && last == "DB;" && wizard->run().m_ixBandNumber == 1) {
            fired = true;
            QTimer::singleShot(0, [] { MenuBar1::instance().FileQuit->trigger(); });
        }
    };
    click(wizard->CalibrateButton);
    ASSERT_TRUE(fired);
    EXPECT_EQ(writes("FB00014060000;FB;"), 1);
    EXPECT_FALSE(sim.commands().contains("BN02;"));
    expectHandedBack();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !wizard && !w->isVisible(); }, 5000));
}

// Closing the main window in the middle of a run cancels the run too; the
// main window goes once the radio is free, the wizard a second later.
TEST_F(WizardTest, ClosingTheMainWindowDuringARunCancelsIt)
{
    virtualTime();
    openWizard();
    bool fired = false;
    clock->onWait = [&](const QByteArray& last) {
        if (!fired && last == "DB;" && wizard->run().m_ixBandNumber == 0) {
            fired = true;
            EXPECT_FALSE(w->close()); // it waits for the radio
        }
    };
    click(wizard->CalibrateButton);
    ASSERT_TRUE(fired);
    EXPECT_TRUE(logLines().contains("Cancelling..."));
    EXPECT_FALSE(sim.commands().contains("BN01;"));
    expectHandedBack();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !wizard && !w->isVisible(); }, 5000));
}

// The log's context menu opened while TUNE is on and left open: the menu
// runs its own event loop inside the run's wait, so the run cannot go on.
// The transmitter goes back to receive while the menu is still open; once
// it is closed the run fails and hands the radio back, and the wizard stays
// open with the reason.
TEST_F(WizardTest, AMenuLeftOpenWhileKeyedDoesNotKeepTheTransmitterOn)
{
    virtualTime();
    openWizard();
    bool opened = false, unkeyedWhileOpen = false;
    clock->onWait = [&](const QByteArray& last) {
        if (opened || last != "DB;" || wizard->run().m_ixBandNumber != 1 || !sim.keyed())
            return;
        opened = true;
        QElapsedTimer held;
        held.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* menu = QApplication::activePopupWidget();
            if (!sim.keyed() || held.elapsed() > 20000) {
                unkeyedWhileOpen = !sim.keyed();
                if (menu)
                    menu->close();
            }
        });
        watch.start(50);
        contextClick(wizard->CalibrateText); // returns when the menu closes
    };
    click(wizard->CalibrateButton);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(unkeyedWhileOpen);
    const QString held =
        "The calibration was held up while the ZN7 was transmitting: the ZN7 was put back in receive";
    EXPECT_TRUE(logLines().contains(held)) << logLines().join('\n').toStdString();
    EXPECT_EQ(logLines().last(), "Calibration failed");
    EXPECT_EQ(summaryLines(), (QStringList{held, "Calibration failed"}));
    EXPECT_FALSE(sim.commands().contains("BN02;"));
    expectHandedBack();
    // Not a cancel: the wizard stays, ready for another run.
    QTest::qWait(1500);
    ASSERT_TRUE(wizard);
    EXPECT_TRUE(wizard->CalibrateButton->isEnabled());
}

// The link lost in the middle of a run, over a network adapter that keeps
// dropping the connection and on a paced serial line whose cable is
// pulled: the run ends with the lost-link text naming the link (after the
// settings it could not give back), nothing reads as done, and Calibrate
// stays greyed until the link is back.
struct LinkLoss {
    const char* name;
    Route route;
};
void PrintTo(const LinkLoss& l, std::ostream* os) { *os << l.name; }

class LosingTheLink : public WizardTest, public ::testing::WithParamInterface<LinkLoss> {};

TEST_P(LosingTheLink, TheRunEndsSayingSoAndCalibrateWaitsForTheLink)
{
    const bool pty = GetParam().route == Route::Pty;
    if (pty) {
        click(w->NetworkCB);
        usePty();
        QTest::qWait(500); // the radio check that choosing the port starts
        Presses::testCommunications(*w);
        sim.setPacing(true);
    }
    virtualTime();
    openWizard();
    const QString name = LinkState::linkName();
    bool lost = false;
    clock->onWait = [&](const QByteArray& last) {
        if (!lost && !(last == "AN;" && wizard->run().m_ixBandNumber == 1))
            return;
        lost = true;
        if (pty)
            sim.closePty();
        else if (w->DataIO1->IsOpen())
            sim.dropConnections(); // again each time the link is opened
    };
    click(wizard->CalibrateButton);
    ASSERT_TRUE(lost);
    clock->onWait = nullptr;
    TestEnv::waitUntil([] { return LinkState::isDown(); }, 3000);

    const QStringList summary = summaryLines();
    const QString said = "Calibration failed: the link to the ZN7 (" + name + ") was lost.";
    EXPECT_TRUE(summary.contains(said)) << summary.join('\n').toStdString();
    EXPECT_TRUE(logLines().contains(said));
    EXPECT_TRUE(summary.last().contains("press Test Communications to reconnect, then try again"));
    EXPECT_TRUE(summary.contains("The ZN7's tune power may still be 0 W: check menu 58"));
    EXPECT_FALSE(summary.contains("Calibration succeeded"));
    EXPECT_FALSE(wizard->CalibrateButton->isEnabled());
    EXPECT_TRUE(wizard->NextButton->isEnabled());

    // The link back: Calibrate again.
    if (pty) {
        ASSERT_TRUE(sim.startPty());
        PortList::replaceSystemPorts({sim.ptyPath()});
        click(w->RefreshPortButton);
        w->SerialPortMenu->setCurrentIndex(0);
    }
    Presses::testCommunications(*w);
    EXPECT_TRUE(TestEnv::waitUntil([&] { return wizard->CalibrateButton->isEnabled(); }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Links, LosingTheLink,
                         ::testing::Values(LinkLoss{"Tcp", Route::Tcp}, LinkLoss{"PtyPaced", Route::Pty}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardTest, HelpOpensTheWizardsPage)
{
    const QString help = TestEnv::sourceDir() + "/Help";
    DocurioEngine engine(help, QPoint(10, 10));
    DocurioGlobals::Docurio = &engine;
    openWizard(false);
    click(wizard->HelpButton);
    ASSERT_TRUE(engine.viewer());
    EXPECT_EQ(engine.viewer()->HelpView->currentFile(), help + "/TxGainCalibration.htm");
    delete engine.viewer();
    DocurioGlobals::Docurio = nullptr;
}

// A whole run in real time over the paced link: the radio's settings as
// before, and TUNE never on longer than a phase of settled power allows.
TEST_F(WizardTest, AWholeRunInRealTimeOverThePacedLink)
{
    sim.setPacing(true);
    openWizard();
    click(wizard->CalibrateButton);
    EXPECT_EQ(logLines().last(), "Calibration succeeded") << logLines().join('\n').toStdString();
    expectHandedBack();
    int keyDowns = 0;
    for (const zn7sim::KeyEvent& e : sim.keyTimeline())
        keyDowns += e.keyed;
    EXPECT_EQ(keyDowns, 22);
    // TUNE's start (100 ms and at most five 500 ms asks), up to eight 300 ms
    // samples with two exchanges of at most 500 ms each, and the 500 ms
    // after "RX;".
    EXPECT_LT(sim.longestKeyedMs(), 100 + 5 * 500 + 8 * (300 + 2 * 500) + 500);
}
