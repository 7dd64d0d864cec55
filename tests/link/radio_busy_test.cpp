// The radio-busy guard: nested steps of one operation pass, handlers that a
// wait lets run are turned away, and deferred work runs once it is idle.
#include "app/core/App.h"
#include "link/RadioBusy.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(RadioBusy, NestedStepsPassReentrantHandlersAreRefused)
{
    bool handlerGotIt = true;
    bool nestedGotIt = false;
    int idleRuns = 0;
    {
        RadioBusy::Guard outer("load");
        ASSERT_TRUE(outer);
        EXPECT_TRUE(RadioBusy::isBusy());
        EXPECT_EQ(RadioBusy::holder(), "load");
        {
            RadioBusy::Guard nested("refresh");
            nestedGotIt = nested.acquired();
        }
        EXPECT_TRUE(RadioBusy::isBusy()) << "a nested step must not end the operation";

        QTimer::singleShot(0, [&] {
            RadioBusy::Guard g("Test Communications");
            handlerGotIt = g.acquired();
        });
        App::DoEvents(30);
        RadioBusy::whenIdle([&] { ++idleRuns; });
        EXPECT_EQ(idleRuns, 0);
    }
    EXPECT_TRUE(nestedGotIt);
    EXPECT_FALSE(handlerGotIt);
    EXPECT_FALSE(RadioBusy::isBusy());
    EXPECT_EQ(idleRuns, 1);

    // Idle: a handler run from the main loop gets the guard.
    bool later = false;
    QTimer::singleShot(0, [&] {
        RadioBusy::Guard g("Test Communications");
        later = g.acquired();
    });
    App::DoEvents(30);
    EXPECT_TRUE(later);
}
