// The radio-busy guard: nested steps of one operation pass, handlers that a
// wait lets run are turned away, and deferred work runs once it is idle.
#include "app/core/App.h"
#include "link/RadioBusy.h"

#include <QStringList>
#include <QTimer>
#include <optional>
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

TEST(RadioBusy, AnExchangeGivesWayToAnOperationAndRefusesAnotherExchange)
{
    // A poller or the command tester holds the radio while its reply comes
    // in through the event loop. A handler the loop runs meanwhile is no
    // step of it: another exchange is refused, an operation has the
    // exchange take its reply in and let go first, then begins.
    std::optional<RadioBusy::Guard> exchange;
    QStringList order;
    const auto finishNow = [&] {
        order << "exchange ends";
        exchange.reset();
    };
    exchange.emplace("the Command Tester", finishNow);
    ASSERT_TRUE(*exchange);
    EXPECT_EQ(RadioBusy::holder(), "the Command Tester");

    bool pollGotIt = true;
    QTimer::singleShot(0, [&] {
        RadioBusy::Guard poll("the Terminal page", [] {});
        pollGotIt = poll.acquired();
    });
    App::DoEvents(30);
    EXPECT_FALSE(pollGotIt);
    EXPECT_TRUE(exchange.has_value());

    bool saveGotIt = false;
    QTimer::singleShot(0, [&] {
        RadioBusy::Guard save("Save ZN7 Configuration");
        saveGotIt = save.acquired();
        order << "operation runs";
        EXPECT_EQ(RadioBusy::holder(), "Save ZN7 Configuration");
        RadioBusy::Guard step("command"); // its own steps nest as before
        EXPECT_TRUE(step);
    });
    App::DoEvents(30);
    EXPECT_TRUE(saveGotIt);
    EXPECT_EQ(order, QStringList({"exchange ends", "operation runs"}));
    EXPECT_FALSE(RadioBusy::isBusy());

    // An exchange that cannot let go keeps the radio: the operation is refused.
    {
        RadioBusy::Guard stuck("the Terminal page", [] {});
        RadioBusy::Guard save("Save ZN7 Configuration");
        EXPECT_FALSE(save);
        EXPECT_EQ(RadioBusy::holder(), "the Terminal page");
    }
    EXPECT_FALSE(RadioBusy::isBusy());
}
