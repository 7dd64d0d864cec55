// The radio-busy guard: nested steps of one operation pass, handlers that a
// wait lets run are turned away, and deferred work runs once it is idle.
#include "app/core/App.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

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

// A hold spans turns of the event loop (a command on one timer turn, its
// reply on a later one): meanwhile every guard is turned away, from the main
// loop as well as from inside a wait, and a hold is had only when idle.
TEST(RadioBusy, AHoldAcrossTurnsRefusesEveryGuardUntilItEnds)
{
    QStringList changes;
    const auto c = QObject::connect(&LinkState::instance(), &LinkState::busyChanged,
                                    [&](bool busy, const QString& holder) {
                                        changes << QString::number(busy) + holder;
                                    });
    int idleRuns = 0;
    {
        RadioBusy::Guard running("load");
        RadioBusy::Hold refused("request");
        EXPECT_FALSE(refused.acquired());
    }
    auto hold = std::make_unique<RadioBusy::Hold>("request");
    ASSERT_TRUE(hold->acquired());
    EXPECT_EQ(RadioBusy::holder(), "request");
    {
        RadioBusy::Guard sameLoop("poll");
        EXPECT_FALSE(sameLoop.acquired());
        App::PumpScope inAWait;
        RadioBusy::Guard nested("handler");
        EXPECT_FALSE(nested.acquired());
    }
    RadioBusy::Hold second("another request");
    EXPECT_FALSE(second.acquired());
    RadioBusy::whenIdle([&] { ++idleRuns; });
    EXPECT_EQ(idleRuns, 0);
    hold.reset();
    EXPECT_EQ(idleRuns, 1);
    EXPECT_FALSE(RadioBusy::isBusy());
    RadioBusy::Guard after("poll");
    EXPECT_TRUE(after.acquired());
    QObject::disconnect(c);
    EXPECT_EQ(changes, (QStringList{"1load", "0", "1request", "0", "1poll"}));
}
