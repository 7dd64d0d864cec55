// The link's one wait: a pause lasts its whole time whatever arrives, a
// wait ends when its condition holds (asked as bytes arrive), when the link
// is lost or when it is cancelled, and its policy decides whether other
// handlers run meanwhile (and the radio-busy guard turns away those that
// would start an exchange).
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "support/SimLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const char* policyName(Wait how) { return how == Wait::LinkOnly ? "link only" : "run events"; }

} // namespace

TEST(Await, APauseLastsItsWholeTimeAndKeepsWhatArrives)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(policyName(how));
        SimLink f;
        ASSERT_TRUE(f.connect(Route::Tcp));
        f.io.Write(QByteArray("RVM;")); // answered within a few milliseconds
        QElapsedTimer t;
        t.start();
        f.io.Pause(150, how);
        EXPECT_GE(t.elapsed(), 150);
        EXPECT_EQ(f.io.ReadAll(), "RVM03.83;");

        // The shortest pause of the radio code, the 5 ms of its polls.
        for (int i = 0; i < 20; ++i) {
            t.start();
            f.io.Pause(5, how);
            EXPECT_GE(t.nsecsElapsed(), 5000000);
        }
    }
}

// A wait asks its condition as soon as bytes arrive, not only when a look
// is over: with looks longer than the whole wait, the condition still sees
// the first piece of a reply that comes in two, and the wait ends when the
// second makes it whole.
TEST(Await, AWaitAsksItsConditionAsBytesArrive)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(policyName(how));
        SimLink f;
        zn7sim::FaultRule split; // "RVM0", then "3.83;" two seconds later
        split.kind = zn7sim::FaultRule::Split;
        split.match = "^RVM;$";
        split.splitAt = {4};
        split.delayMs = 2000;
        f.sim.addFault(split);
        ASSERT_TRUE(f.connect(Route::Tcp));
        f.io.Write(QByteArray("RVM;"));
        QList<QByteArray> seen;
        const int look = 20000;
        EXPECT_TRUE(f.io.Await([&] {
            const QByteArray pending = f.io.LookAhead();
            if (seen.isEmpty() || seen.last() != pending)
                seen << pending;
            return pending.endsWith(';');
        }, look, how, look));
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::Done);
        EXPECT_TRUE(seen.contains("RVM0")) << QByteArrayList(seen).join('|').toStdString();
        EXPECT_EQ(seen.last(), "RVM03.83;");
    }
}

TEST(Await, AWaitEndsWhenItsConditionHoldsOrItsBoundRunsOut)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(policyName(how));
        SimLink f;
        ASSERT_TRUE(f.connect(Route::Tcp));
        f.io.Write(QByteArray("RVD;"));
        QByteArray reply;
        EXPECT_TRUE(f.io.Await([&] {
            reply += f.io.ReadAll();
            return reply.endsWith(';');
        }, 5000, how));
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::Done);
        EXPECT_EQ(reply, "RVD02.84;");

        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(f.io.Await([] { return false; }, 120, how));
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::TimedOut);
        EXPECT_GE(t.elapsed(), 120);
    }
}

// Inside an operation, a wait that runs events lets a timer's handler run
// but the guard turns its radio start away; a link-only wait runs nothing.
TEST(Await, OnlyAWaitThatRunsEventsLetsHandlersInAndTheGuardRefusesThem)
{
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Tcp));
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(policyName(how));
        RadioBusy::Guard operation("load");
        ASSERT_TRUE(operation);
        bool ran = false;
        bool gotRadio = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            RadioBusy::Guard other("Test Communications");
            gotRadio = other.acquired();
        });
        f.io.Pause(60, how);
        EXPECT_EQ(ran, how == Wait::RunEvents);
        EXPECT_FALSE(gotRadio);
        QCoreApplication::processEvents(); // the link-only wait's timer fires here
    }
}

TEST(Await, CancelEndsAWaitThatRunsEvents)
{
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Tcp));
    QTimer::singleShot(20, [&] { f.io.CancelWait(); });
    EXPECT_FALSE(f.io.Await([] { return false; }, 30000, Wait::RunEvents));
    EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::Cancelled);
}

// The radio end goes away in the middle of a wait: the wait ends there
// instead of running out its bound; a pause still lasts its time.
TEST(Await, AWaitOnALostLinkEndsAndAPauseStillLasts)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(policyName(how));
        SimLink f;
        QTcpServer server;
        QTcpSocket* adapter = f.connectToOwnServer(server);
        ASSERT_NE(adapter, nullptr);
        adapter->abort();
        EXPECT_FALSE(f.io.Await([] { return false; }, 30000, how));
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::LinkLost);

        QElapsedTimer t;
        t.start();
        f.io.Pause(80, how);
        EXPECT_GE(t.elapsed(), 80);
    }
}

// The thread that waits can be kept off the processor past the bound (a
// busy machine): a reply that came within the bound still ends the wait as
// done, because the time is judged before the condition looks at the link.
TEST(Await, AReplyThatCameWithinTheBoundIsSeenHoweverLateTheLook)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(policyName(how));
        SimLink f;
        zn7sim::FaultRule late; // the answer comes 50 ms after the question
        late.kind = zn7sim::FaultRule::Delay;
        late.match = "^RVM;$";
        late.delayMs = 50;
        f.sim.addFault(late);
        ASSERT_TRUE(f.connect(Route::Tcp));
        f.io.Write(QByteArray("RVM;"));
        bool first = true;
        const bool done = f.io.Await([&] {
            const bool whole = f.io.LookAhead().endsWith(';');
            if (first) {
                // Nothing yet; then the thread stalls past the bound while
                // the answer arrives.
                first = false;
                QThread::msleep(400);
            }
            return whole;
        }, 200, how);
        EXPECT_TRUE(done);
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::Done);
        EXPECT_EQ(f.io.ReadAll(), "RVM03.83;");
    }
}
