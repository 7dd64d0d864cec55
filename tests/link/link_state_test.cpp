// What every window hears of the link: a loss, an opening and a close on
// purpose, on both routes, with the link named in the texts a failure shows;
// and the radio-busy guard changing hands.
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <QTcpServer>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>

namespace {
// What a listener heard of one of LinkState's signals (the link tests link
// no Qt Test, so a plain connection records it).
struct Heard {
    QList<QList<QVariant>> calls;
    QMetaObject::Connection connection;
    ~Heard() { QObject::disconnect(connection); }
    int count() const { return int(calls.size()); }
    const QList<QVariant>& at(int i) const { return calls.at(i); }
};
void listen(Heard& h, void (LinkState::*signal)())
{
    h.connection = QObject::connect(&LinkState::instance(), signal, [&h] { h.calls.append(QList<QVariant>()); });
}
void listen(Heard& h, void (LinkState::*signal)(const QString&))
{
    h.connection = QObject::connect(&LinkState::instance(), signal,
                                    [&h](const QString& s) { h.calls.append(QList<QVariant>{s}); });
}
void listen(Heard& h, void (LinkState::*signal)(bool, const QString&))
{
    h.connection = QObject::connect(&LinkState::instance(), signal,
                                    [&h](bool b, const QString& s) { h.calls.append(QList<QVariant>{b, s}); });
}
} // namespace

TEST(LinkState, EveryWindowHearsALossAnOpeningAndAClose)
{
    for (Route route : {Route::Tcp, Route::Pty}) {
        SCOPED_TRACE(routeName(route));
        SimLink f;
        Heard opened, lost, closed;
        listen(opened, &LinkState::opened);
        listen(lost, &LinkState::lost);
        listen(closed, &LinkState::closed);
        EXPECT_TRUE(LinkState::isDown()) << "never opened";
        ASSERT_TRUE(f.connect(route));
        EXPECT_EQ(opened.count(), 1);
        EXPECT_FALSE(LinkState::isDown());
        EXPECT_EQ(LinkState::lostTextIfDown(QStringLiteral("Save")), QString());

        const QString name = route == Route::Tcp
                                 ? QStringLiteral("the RS232 Server on 127.0.0.1:%1").arg(f.sim.tcpPort())
                                 : QStringLiteral("the serial port ") + f.sim.ptyPath();
        EXPECT_EQ(LinkState::linkName(), name);

        // The cable pulled out: the wait ends, every listener hears it once,
        // from the event loop, and the texts name the link.
        std::thread unplug([&] {
            QThread::msleep(50);
            if (route == Route::Tcp)
                f.sim.dropConnections();
            else
                f.sim.closePty();
        });
        f.io.Await([] { return false; }, 10000, Wait::LinkOnly);
        unplug.join();
        EXPECT_EQ(lost.count(), 0) << "never announced inside a wait";
        ASSERT_TRUE(TestEnv::waitUntil([&] { return lost.count() == 1; }, 3000));
        EXPECT_TRUE(lost.at(0).at(0).toString().startsWith(QStringLiteral("Lost the ")));
        EXPECT_TRUE(LinkState::isDown());
        const QString text = LinkState::lostTextIfDown(QStringLiteral("MCU firmware load failed"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("MCU firmware load failed: the link to the ZN7 (") + name
                                    + QStringLiteral(") was lost.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Test Communications")));
        EXPECT_TRUE(LinkState::lostText().startsWith(QStringLiteral("The link to the ZN7 (")));
        EXPECT_TRUE(LinkState::lostStatus().contains(name));

        // Back again, then closed on purpose.
        if (route == Route::Pty)
            ASSERT_TRUE(f.sim.startPty());
        ASSERT_TRUE(f.connect(route));
        EXPECT_EQ(opened.count(), 2);
        EXPECT_FALSE(LinkState::isDown());
        f.io.Close();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(LinkState::isDown());
        f.io.Close();
        EXPECT_EQ(closed.count(), 1) << "closing a closed link says nothing";
        EXPECT_EQ(lost.count(), 1);
    }
}

TEST(LinkState, TheGuardSaysWhoHoldsTheRadio)
{
    SimLink f;
    Heard busy;
    listen(busy, &LinkState::busyChanged);
    EXPECT_EQ(LinkState::busyText(), QStringLiteral("The ZN7 is busy with another operation."));
    {
        RadioBusy::Guard outer(QStringLiteral("Read CW Memories"));
        EXPECT_EQ(LinkState::busyText(), QStringLiteral("The ZN7 is busy with Read CW Memories."));
        RadioBusy::Guard nested(QStringLiteral("command"));
        ASSERT_TRUE(nested.acquired());
        EXPECT_EQ(busy.count(), 1) << "a nested step is no change of hands";
    }
    ASSERT_EQ(busy.count(), 2);
    EXPECT_EQ(busy.at(0), (QList<QVariant>{true, QStringLiteral("Read CW Memories")}));
    EXPECT_EQ(busy.at(1).at(0).toBool(), false);
}
