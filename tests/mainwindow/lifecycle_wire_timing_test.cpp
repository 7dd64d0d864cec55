// The opening against a radio whose bytes take their wire time (the paced
// simulator), many times over at every speed on both routes: a stray byte
// left in flight by one exchange shows up in the next one's reply only now
// and then, so one opening proves little. Each speed and route is its own
// test case, so they run side by side.
#include "LifecycleFixture.h"

#include "support/TestEnv.h"

#include <QLabel>
#include <QPushButton>

namespace {

struct Wire {
    Route route;
    int speed;
};

std::string wireName(const ::testing::TestParamInfo<Wire>& info)
{
    return std::string(routeName(info.param.route)) + std::to_string(info.param.speed);
}

class WireTimedOpening : public Lifecycle, public ::testing::WithParamInterface<Wire> {};

TEST_P(WireTimedOpening, EveryOpeningReadsTheRadioRight)
{
    const Wire wire = GetParam();
    sim.setSpeed(wire.speed);
    sim.setPacing(true);
    sim.setMcuRevision(391);
    sim.setDspRevision(290);
    sim.setSerialNumber(1234);
    sim.setClockModule(true);
    if (wire.route == Route::Tcp) {
        ASSERT_TRUE(sim.startTcp());
        seedPrefs({{"Network", "true"},
                   {"NetworkIP", "127.0.0.1"},
                   {"NetworkPort", QString::number(sim.tcpPort())}});
    } else {
        ASSERT_TRUE(sim.startPty());
        PortList::replaceSystemPorts({sim.ptyPath()});
        seedPrefs({{"PortName", sim.ptyPath()}});
    }

    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("opening " + std::to_string(run + 1));
        restart();
        EXPECT_EQ(Globals::m_FirmwareStatus.toStdString(), "Main") << log().toStdString();
        EXPECT_EQ(w->MCUinstalledText->text().toStdString(), "03.91");
        EXPECT_EQ(w->DSP1installedText->text().toStdString(), "02.90");
        EXPECT_EQ(Globals::m_SerialNumber, 1234);
        EXPECT_EQ(RadioState::m_strOptionModules.toStdString(), "OM--------B---2;");
        EXPECT_TRUE(w->SetZN7TimeButton->isEnabled()) << "the radio has the clock module";
        EXPECT_TRUE(w->windowTitle().contains("S/N 01234")) << w->windowTitle().toStdString();
        EXPECT_EQ(Globals::m_dwBaudRate, wire.route == Route::Tcp ? 0 : wire.speed);
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
        prompter.messages.clear();
        if (HasFailure())
            break; // one broken opening says it; twenty say nothing more
        // The opening's last command ("tt0;") may still be answered on the
        // wire; nobody starts the program again within milliseconds.
        ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.commands().contains("tt0;"); }, 5000));
        QTest::qWait(100);
        sim.clearLog();
    }
}

INSTANTIATE_TEST_SUITE_P(Paced, WireTimedOpening,
                         ::testing::Values(Wire{Route::Pty, 4800}, Wire{Route::Pty, 9600},
                                           Wire{Route::Pty, 19200}, Wire{Route::Pty, 38400},
                                           Wire{Route::Tcp, 4800}, Wire{Route::Tcp, 9600},
                                           Wire{Route::Tcp, 19200}, Wire{Route::Tcp, 38400}),
                         wireName);

} // namespace
