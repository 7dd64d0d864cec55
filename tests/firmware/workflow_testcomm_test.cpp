// Test Communications against the simulated radio, over a pty and over TCP:
// what the user is told, what the log says, the title, the revision labels
// and the radio-dependent buttons; and that nothing else talks to the radio
// while the test runs.
#include "WorkflowFixture.h"

#include "app/AppHooks.h"
#include "link/RadioBusy.h"

#include <QTimer>

namespace {

QString version() { return App::ShortVersion(); }

struct TestComm : Workflow {
    void SetUp() override
    {
        Workflow::SetUp();
        open();
    }
    // The six buttons that need a radio, then the two send buttons.
    QList<QPushButton*> radioButtons() const
    {
        return {w->SaveConfigButton,  w->RestoreConfigButton,  w->CalibrateButton,
                w->EditBannerButton,  w->EditCWMemoriesButton, w->SetZN7TimeButton};
    }
    void expectRadioButtons(bool enabled)
    {
        for (QPushButton* b : radioButtons())
            EXPECT_EQ(b->isEnabled(), enabled) << b->objectName().toStdString();
    }
};

TEST_F(TestComm, MainFirmwareOverPtyAt19200)
{
    sim.setSpeed(19200);
    sim.setSerialNumber(123);
    sim.setMcuRevision(151);
    usePty();
    w->TestCommunicationsButton->click();

    EXPECT_EQ(shownMessage(), "ZN7 MCU revision 01.51. \nRS-232 speed 19200 bps.");
    EXPECT_EQ(logLines(), QStringList{"ZN7 MCU revision 01.51. RS-232 speed 19200 bps."});
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility v" + version() + " - S/N 00123 on "
                                    + sim.ptyPath() + " at 19200 bps");
    EXPECT_EQ(w->MCUinstalledText->text(), "01.51");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    expectRadioButtons(true); // the simulated radio has the clock module
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_FALSE(w->mStartup);

    // Without the clock module the clock button stays off.
    sim.setClockModule(false);
    w->TestCommunicationsButton->click();
    EXPECT_FALSE(w->SetZN7TimeButton->isEnabled());
    EXPECT_TRUE(w->SaveConfigButton->isEnabled());
}

TEST_F(TestComm, MainFirmwareOverTcpReconnectsFirst)
{
    useTcp();
    const QString address = "127.0.0.1:" + QString::number(sim.tcpPort());
    for (int round = 0; round < 2; ++round) { // the second finds the socket connected
        w->StatusField->clear();
        w->TestCommunicationsButton->click();
        EXPECT_EQ(shownMessage(), "ZN7 MCU revision 03.83. \nRS-232 via " + address + ".");
        EXPECT_EQ(logLines(), QStringList{"ZN7 MCU revision 03.83. RS-232 via " + address + "."});
        EXPECT_EQ(w->windowTitle(),
                  "Dorventa ZN7 Utility v" + version() + " - S/N 04660 on " + address);
        EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// A radio whose serial number cannot be read (every reply to that read
// damaged) is there all the same: the person is told the number is not
// known, and the radio's buttons stay usable.
TEST_F(TestComm, SerialNumberThatCannotBeReadIsSaidAndTheRadioStaysUsable)
{
    zn7sim::FaultRule bad;
    bad.kind = zn7sim::FaultRule::CorruptChecksum;
    bad.match = "^ER83FA";
    sim.addFault(bad);
    useTcp();
    const QString address = "127.0.0.1:" + QString::number(sim.tcpPort());
    w->TestCommunicationsButton->click();
    EXPECT_EQ(shownMessage(), "ZN7 MCU revision 03.83. \nRS-232 via " + address
                                  + ".\nThe ZN7's serial number could not be read.");
    EXPECT_EQ(logLines(), QStringList{"ZN7 MCU revision 03.83. RS-232 via " + address
                                      + ". The ZN7's serial number could not be read."});
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    expectRadioButtons(true);
}

// A window that showed a radio must not go on showing it once the adapter
// cannot be reached: the link's box, the same words in the log, no radio.
TEST_F(TestComm, AdapterThatCannotBeReachedShowsNoRadio)
{
    useTcp();
    w->TestCommunicationsButton->click();
    ASSERT_EQ(w->MCUinstalledText->text(), "03.83");
    ASSERT_TRUE(w->SendZN7Button->isEnabled());
    prompter.messages.clear();
    w->StatusField->clear();

    w->PortNumField->setText("1"); // nothing listens there
    w->TestCommunicationsButton->click();
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString box = prompter.messages.first();
    EXPECT_TRUE(box.startsWith("RS232 Server not found on 127.0.0.1:1\nSocket Error: "));
    EXPECT_EQ(logLines(), QStringList{QString(box).replace('\n', ' ')});
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + version());
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->DSP1installedText->text(), "--");
    expectRadioButtons(false);
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
}

TEST_F(TestComm, SilentRadio)
{
    sim.setMode(zn7sim::Mode::Silent);
    usePty();
    w->TestCommunicationsButton->click();

    EXPECT_EQ(shownMessage(), "ZN7 is not responding.");
    EXPECT_EQ(logLines(), QStringList{"ZN7 is not responding."});
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->DSP1installedText->text(), "--");
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + version());
    expectRadioButtons(false);
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
}

TEST_F(TestComm, BootLoaderGetsTheConnectedDisplay)
{
    sim.setMode(zn7sim::Mode::Boot);
    usePty();
    w->TestCommunicationsButton->click();

    const QString text = "ZN7 boot loader is ready for MCU firmware load. RS-232 38400 bps.";
    EXPECT_EQ(shownMessage(), text);
    EXPECT_EQ(logLines(), QStringList{text});
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->DSP1installedText->text(), "--");
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility v" + version() + " - S/N 00000 on "
                                    + sim.ptyPath() + " at 38400 bps");
    for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->CalibrateButton,
                           w->EditBannerButton, w->EditCWMemoriesButton})
        EXPECT_TRUE(b->isEnabled());
    // The new-revision check offers the load to the boot loader.
    EXPECT_TRUE(w->newMCUavailable);
    EXPECT_TRUE(w->SendZN7Button->isEnabled());
}

TEST_F(TestComm, AnotherModelGetsOneModalBoxAndNothingElse)
{
    sim.setModel('3');
    usePty();
    w->SendZN7AllButton->setEnabled(true);
    w->TestCommunicationsButton->click();

    EXPECT_EQ(prompter.messages,
              QStringList{"Connected device does not appear\n to be an Dorventa ZN7"});
    EXPECT_TRUE(shownMessage().isEmpty());
    EXPECT_EQ(logLines(), QStringList{"Connected device does not appear to be an Dorventa ZN7"});
    EXPECT_EQ(w->MCUinstalledText->text(), "N/A");
    EXPECT_EQ(w->DSP1installedText->text(), "N/A");
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + version());
    expectRadioButtons(false);
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

// A second click, "Check Revisions Now" and both revision timers arrive while
// the test waits for the radio: none of them may put a command into its
// exchange, and none may report on the radio in its place.
TEST_F(TestComm, NothingElseTalksToTheRadioWhileItRuns)
{
    sim.setSpeed(19200);
    usePty();
    zn7sim::FaultRule slow;
    slow.kind = zn7sim::FaultRule::Delay;
    slow.match = "^(OM;|ER)"; // the exchanges that let events run while they wait
    slow.delayMs = 150;
    sim.addFault(slow);
    sim.clearLog();

    int interruptions = 0;
    QTimer meddler;
    meddler.setInterval(20);
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        if (!RadioBusy::isBusy() || interruptions++ > 0)
            return;
        w->TestCommunicationsButton->click();
        w->GetRevButton->click();
        w->ZN7RevisionsTimer->start();
        w->NewRevisionsTimer->start();
    });
    meddler.start();
    w->TestCommunicationsButton->click();
    meddler.stop();
    ASSERT_GE(interruptions, 1) << "nothing ran inside the exchange";

    // The timers fired inside the exchange (250 ms against three slow replies).
    EXPECT_FALSE(w->ZN7RevisionsTimer->isActive());
    EXPECT_FALSE(w->NewRevisionsTimer->isActive());
    QCoreApplication::processEvents();

    const QList<QByteArray> expected{";", ";", "RVM;", "RVD;", "OM;", "ER83FA0281;", "OM;"};
    EXPECT_EQ(sim.commands(), expected) << [&] {
        QByteArray all;
        for (const QByteArray& c : sim.commands())
            all += c + ' ';
        return all.toStdString();
    }();
    // The press and the check it started were each refused, and said so.
    EXPECT_EQ(logLines(), (QStringList{"The ZN7 is busy with Test Communications.",
                                       "The ZN7 is busy with Test Communications.",
                                       "ZN7 MCU revision 03.83. RS-232 speed 19200 bps."}));
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(w->GetRevButton->isEnabled());
}

} // namespace
