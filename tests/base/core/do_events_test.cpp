// "Let pending events run for n ms" is a real wait of at least n ms, also
// for the long ones (where Qt would otherwise pick a coarse timer that may
// fire early), and the events of that stretch do run.
#include "base/App.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

TEST(DoEvents, LastsAtLeastItsTimeAndRunsTheEvents)
{
    for (int ms : {5, 50, 2000, 3300}) {
        SCOPED_TRACE(ms);
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QElapsedTimer t;
        t.start();
        App::DoEvents(ms);
        EXPECT_GE(t.nsecsElapsed(), qint64(ms) * 1000000);
        EXPECT_TRUE(ran);
    }
}
