// The link lost in the middle of a session, while nothing runs: the serial
// device goes away, or the network adapter (here the simulator) dies. The
// window stops showing a radio, the activity log says what was lost, and
// Test Communications finds the radio again once it is back.
#include "WorkflowFixture.h"

#include "app/AppHooks.h"
#include "support/TestEnv.h"

#include <memory>

namespace {

struct LinkLost : Workflow {
    void SetUp() override
    {
        Workflow::SetUp();
        open();
    }
    void expectConnected(const QString& where)
    {
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
        EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
        EXPECT_TRUE(w->windowTitle().contains(" - S/N 04660 on " + where))
            << w->windowTitle().toStdString();
        EXPECT_TRUE(w->SaveConfigButton->isEnabled());
        EXPECT_TRUE(w->SendZN7Button->isEnabled());
    }
    void expectNoRadio()
    {
        EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
        EXPECT_EQ(w->MCUinstalledText->text(), "--");
        EXPECT_EQ(w->DSP1installedText->text(), "--");
        EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + App::ShortVersion());
        for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->CalibrateButton,
                               w->EditBannerButton, w->EditCWMemoriesButton, w->SetZN7TimeButton,
                               w->SendZN7Button, w->SendZN7AllButton})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    bool logSays(const QString& line)
    {
        return TestEnv::waitUntil([&] { return logLines().contains(line); }, 5000);
    }
};

TEST_F(LinkLost, TheSerialDeviceGoesAwayAndComesBack)
{
    const QString link = tmp.path() + "/ttyZN7"; // one name for the device, as udev gives
    ASSERT_TRUE(sim.startPty(link));
    PortList::replaceSystemPorts({link});
    w->RefreshPortButton->click();
    w->SerialPortMenu->setCurrentIndex(0);
    w->TestCommunicationsButton->click();
    expectConnected(link);

    sim.closePty();
    EXPECT_TRUE(logSays("Lost the serial port " + link)) << log().toStdString();
    EXPECT_FALSE(w->Serial1->isOpen());
    expectNoRadio();

    ASSERT_TRUE(sim.startPty(link));
    w->TestCommunicationsButton->click();
    EXPECT_TRUE(w->Serial1->isOpen());
    expectConnected(link);
}

TEST_F(LinkLost, TheNetworkAdapterDiesAndComesBack)
{
    auto adapter = std::make_unique<zn7sim::Simulator>();
    ASSERT_TRUE(adapter->startTcp());
    const quint16 port = adapter->tcpPort();
    const QString address = "127.0.0.1:" + QString::number(port);
    w->NetworkCB->setChecked(true);
    w->IPField->setText("127.0.0.1");
    w->PortNumField->setText(QString::number(port));
    w->TestCommunicationsButton->click();
    expectConnected(address);

    adapter.reset();
    EXPECT_TRUE(logSays("Lost the connection to the RS232 Server on " + address))
        << log().toStdString();
    expectNoRadio();

    adapter = std::make_unique<zn7sim::Simulator>();
    ASSERT_TRUE(adapter->startTcp(port));
    w->TestCommunicationsButton->click();
    expectConnected(address);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
}

} // namespace
