// A boot loader whose name did not reach the program is taken for the main
// firmware until its answers show otherwise: none of them may count as the
// main firmware answering, or the windows would show a main firmware (its
// serial number unread) where the boot loader runs.
#include "support/SimLink.h"
#include "link/RadioState.h"

#include <gtest/gtest.h>

TEST(RadioStateBoot, BootLoaderWhoseNameWentAstrayIsNotAMainFirmwareThatAnswered)
{
    struct Case {
        const char* name;
        zn7sim::FaultRule::Kind kind;
        QByteArray data;
        int delayMs;
    };
    const Case cases[] = {
        {"name later than the wait", zn7sim::FaultRule::Delay, {}, 500},
        {"name lost", zn7sim::FaultRule::Drop, {}, 0},
        // "I" lost on the way: the ";" alone is answered ";".
        {"only the \";\" heard", zn7sim::FaultRule::Replace, ";", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimLink f;
        f.sim.setMode(zn7sim::Mode::Boot);
        zn7sim::FaultRule r;
        r.kind = c.kind;
        r.match = "^I;$";
        r.times = 1;
        r.data = c.data;
        r.delayMs = c.delayMs;
        f.sim.addFault(r);
        ASSERT_TRUE(f.connect(Route::Tcp));
        EXPECT_FALSE(RadioState::Refresh(1));
        EXPECT_FALSE(RadioState::mainAnswered())
            << "option modules' answer: " << RadioState::m_strOptionModules.toStdString();
        EXPECT_EQ(f.sim.mode(), zn7sim::Mode::Boot);
    }
}
