// The radio-busy guard: nested steps of one operation pass, handlers that a
// wait lets run are turned away, and deferred work runs once it is idle;
// an exchange that spans timer ticks holds the radio and gives way.
#include "base/App.h"
#include "link/LinkState.h"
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

// An exchange whose query and reply lie on different timer ticks holds the
// radio without a scope: the radio is busy and named the whole time, no
// other exchange starts across it, and an operation that takes the guard
// meanwhile first has it finish, keeping what waits for an idle radio
// waiting for that operation too. Its comings and goings are not announced.
TEST(RadioBusy, AHoldSpansTicksAndGivesWayToAnOperation)
{
    int announced = 0;
    const QMetaObject::Connection c = QObject::connect(
        &LinkState::instance(), &LinkState::busyChanged, [&](bool busy, const QString& holder) {
            ++announced;
            EXPECT_TRUE(!busy || holder == "Save ZN7 Configuration") << holder.toStdString();
        });
    RadioBusy::Hold poll;
    int finished = 0;
    ASSERT_TRUE(poll.take("Set ZN7 Time", [&] {
        ++finished;
        poll.release();
    }));
    EXPECT_TRUE(poll.held());
    EXPECT_TRUE(RadioBusy::isBusy());
    EXPECT_EQ(RadioBusy::holder(), "Set ZN7 Time");
    RadioBusy::Hold other;
    EXPECT_FALSE(other.take("Command Tester"));
    int idleRuns = 0;
    RadioBusy::whenIdle([&] { ++idleRuns; });
    App::DoEvents(20); // ticks come and go: still held
    EXPECT_TRUE(poll.held());
    EXPECT_EQ(idleRuns, 0);
    {
        RadioBusy::Guard op("Save ZN7 Configuration");
        EXPECT_TRUE(op);
        EXPECT_EQ(finished, 1);
        EXPECT_FALSE(poll.held());
        EXPECT_EQ(RadioBusy::holder(), "Save ZN7 Configuration");
        EXPECT_EQ(idleRuns, 0);
        EXPECT_FALSE(poll.take("Set ZN7 Time"));
    }
    EXPECT_EQ(idleRuns, 1);
    EXPECT_EQ(announced, 2);

    // Given back by its release or its end; a finish that does not give it
    // back does not keep an operation out.
    ASSERT_TRUE(other.take("Command Tester"));
    RadioBusy::whenIdle([&] { ++idleRuns; });
    other.release();
    EXPECT_EQ(idleRuns, 2);
    {
        RadioBusy::Hold scoped;
        ASSERT_TRUE(scoped.take("Set ZN7 Time"));
    }
    EXPECT_FALSE(RadioBusy::isBusy());
    ASSERT_TRUE(poll.take("Set ZN7 Time", [] {}));
    {
        RadioBusy::Guard op("Save ZN7 Configuration");
        EXPECT_TRUE(op);
        EXPECT_FALSE(poll.held());
    }
    EXPECT_FALSE(RadioBusy::isBusy());
    QObject::disconnect(c);
}
