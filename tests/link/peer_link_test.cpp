// The link's route to a peer on a clock the link drives: its waits let the
// peer's time pass exactly as far as the real waits let real time pass
// (the condition asked at once, as bytes arrive and after each look; a
// pause to its end), the link's clock is the peer's, and opening, closing
// and the serial line's speed reach the peer.
#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/DataIO.h"
#include "link/OperationReport.h"
#include "support/StringReport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr qint64 kMs = 1'000'000;

// A peer that delivers what it was told to, when it was told to, and
// remembers what the program did.
class ScriptedPeer : public LinkPeer {
public:
    std::multimap<qint64, QByteArray> due; // delivery time -> bytes
    QList<QByteArray> written;
    QList<qint64> waits; // the deadlines as waits began (-1: one ended)
    int lineSpeed = -1;
    qint64 now = 0;

    qint64 nowNs() const override { return now; }
    void write(const QByteArray& bytes) override { written << bytes; }
    qint64 nextEventNs() const override { return due.empty() ? -1 : due.begin()->first; }
    QByteArray advanceTo(qint64 ns) override
    {
        QByteArray got;
        while (!due.empty() && due.begin()->first <= ns) {
            got += due.begin()->second;
            due.erase(due.begin());
        }
        now = qMax(now, ns);
        return got;
    }
    void waitBegins(qint64 deadlineNs) override { waits << deadlineNs; }
    void setLineSpeed(int bps) override { lineSpeed = bps; }
};

struct PeerLink : ::testing::Test {
    ScriptedPeer peer;
    DataIO io{nullptr, nullptr};
    StringReport report;
    PeerLink()
    {
        ModuleReset::runAll();
        DataIO::setInstance(&io);
        io.setPeer(&peer);
        Globals::m_Networked = true;
        EXPECT_TRUE(io.Open(report));
    }
    ~PeerLink() override
    {
        io.setPeer(nullptr);
        DataIO::setInstance(nullptr);
    }
};

} // namespace

TEST_F(PeerLink, AWaitLetsThePeersTimePassAsARealWaitWould)
{
    struct Case {
        const char* name;
        std::multimap<qint64, QByteArray> due;
        std::function<bool(DataIO&, QByteArray&)> done;
        int boundMs;
        WaitEnd end;
        qint64 endsAtNs;
        QByteArray read;
    };
    auto whole = [](DataIO& io, QByteArray& got) {
        got += io.ReadAll();
        return got.endsWith(';');
    };
    const Case cases[] = {
        // Nothing comes: the wait runs to its bound, and no further.
        {"silence", {}, whole, 2000, WaitEnd::TimedOut, 2000 * kMs, ""},
        // Asked as the bytes arrive, not at the end of a look.
        {"answer at 33 ms", {{33 * kMs + 7, "RVM03.83;"}}, whole, 2000, WaitEnd::Done, 33 * kMs + 7,
         "RVM03.83;"},
        // An answer that has begun is waited for until it is whole.
        {"answer in two pieces", {{10 * kMs, "RVM03"}, {700 * kMs, ".83;"}}, whole, 2000,
         WaitEnd::Done, 700 * kMs, "RVM03.83;"},
        // One byte past the bound is past it: judged before it is looked at.
        {"answer just late", {{2000 * kMs + 1, "A"}}, whole, 2000, WaitEnd::TimedOut, 2000 * kMs, ""},
        // A condition on the time alone is asked after each 5 ms look.
        {"time", {}, [](DataIO&, QByteArray&) { return LinkClock::nowNs() >= 12 * kMs; }, 2000,
         WaitEnd::Done, 15 * kMs, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.now = 0;
        peer.due = c.due;
        peer.waits.clear();
        QByteArray got;
        const bool done = io.Await([&] { return c.done(io, got); }, c.boundMs, Wait::LinkOnly);
        EXPECT_EQ(done, c.end == WaitEnd::Done);
        EXPECT_EQ(io.lastWaitEnd(), c.end);
        EXPECT_EQ(peer.now, c.endsAtNs);
        EXPECT_EQ(got, c.read);
        EXPECT_EQ(peer.waits, (QList<qint64>{c.boundMs * kMs, -1}));
        io.Flush();
    }
}

TEST_F(PeerLink, APauseLastsItsWholeTimeAndKeepsWhatCame)
{
    peer.due = {{30 * kMs, "?;"}};
    const LinkClock clock = [] {
        LinkClock c;
        c.start();
        return c;
    }();
    io.Pause(100, Wait::RunEvents);
    EXPECT_EQ(peer.now, 100 * kMs);
    EXPECT_EQ(clock.elapsed(), 100);
    EXPECT_EQ(io.ReadAll(), "?;");
    // A pause of nothing takes in what is due and lets no time pass.
    peer.due = {{100 * kMs, "A"}};
    io.Pause(0, Wait::LinkOnly);
    EXPECT_EQ(peer.now, 100 * kMs);
    EXPECT_EQ(io.BytesAvailable(), 1);
    EXPECT_EQ(io.LookAhead(), "A");
    EXPECT_EQ(io.Read(1), "A");
}

TEST_F(PeerLink, OpeningClosingAndTheSerialLinesSpeedReachThePeer)
{
    EXPECT_TRUE(io.IsOpen());
    EXPECT_EQ(peer.lineSpeed, 0); // a network adapter: no line of ours
    io.Write(QByteArray("RVM;"));
    EXPECT_EQ(peer.written, QList<QByteArray>{"RVM;"});

    io.Close();
    EXPECT_FALSE(io.IsOpen());
    io.Write(QByteArray("RVD;"));
    EXPECT_EQ(peer.written.size(), 1); // a closed link sends nothing
    // A wait with a condition ends at once on a closed link.
    EXPECT_FALSE(io.Await([] { return false; }, 2000, Wait::LinkOnly));
    EXPECT_EQ(io.lastWaitEnd(), WaitEnd::LinkLost);

    Globals::m_Networked = false;
    io.SerialPort = QStringLiteral("/dev/zn7sync");
    io.Baud = DataIO::codeFor(9600);
    ASSERT_TRUE(io.Open(report));
    EXPECT_EQ(peer.lineSpeed, 9600);
    EXPECT_EQ(io.OpenedDevice(), QStringLiteral("/dev/zn7sync"));
    io.Baud = DataIO::codeFor(38400);
    io.Reset();
    EXPECT_EQ(peer.lineSpeed, 38400);
}

TEST_F(PeerLink, WhatTheReadBufferCannotHoldWaitsItsTurn)
{
    const QByteArray flood(DataIO::kReadBufferBytes + 100, 'x');
    peer.due = {{0, flood}};
    EXPECT_EQ(io.BytesAvailable(), DataIO::kReadBufferBytes);
    EXPECT_EQ(io.ReadAll().size(), DataIO::kReadBufferBytes);
    EXPECT_EQ(io.ReadAll().size(), 100);
}
