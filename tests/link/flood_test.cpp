// A peer that never stops sending (a broken adapter, a wrong port): every
// exchange with it fails within its own bound, and what the program holds
// stays flat however long the flood goes on.
#include "link/EepromCommands.h"
#include "support/FloodingPeer.h"
#include "support/SimLink.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(Flood, EveryExchangeFailsInItsBoundAndMemoryStaysFlat)
{
    // Bytes without end and no ";" among them, from the connection on.
    FloodingPeer peer(Route::Tcp, QByteArray(), QByteArray(65536, 'X'));
    ASSERT_NE(peer.port(), 0);
    SimLink f; // its link only: the peer stands where the radio would
    Globals::m_Networked = true;
    Globals::m_IP = "127.0.0.1";
    Globals::m_PortNum = peer.port();
    ASSERT_TRUE(f.io.Open(f.report));

    // Let the flood fill whatever it can before the first measure.
    f.io.Pause(200, Wait::LinkOnly);
    const qint64 before = residentBytes();
    ASSERT_GT(before, 0);

    // A flood never ends an exchange: only the exchange's own bound does.
    // The bounds below are those of the program's waits; the time taken is
    // held to three times that, room for a busy machine's delays, and far
    // short of the flood's, which is without end.
    constexpr int kRoom = 3;
    QElapsedTimer t;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The command-and-reply: its bound is the command's wire time at the
        // slowest speed, 2 s of replies still arriving, and 210 ms of silence.
        Globals::m_FirmwareStatus = "Main";
        t.start();
        EXPECT_FALSE(SaveRestoreZN7Config::GetSerialNumber());
        EXPECT_LE(t.elapsed(), kRoom * (23 + 2000 + 210));

        // A whole refresh, within the bound of all its questions: here the
        // question "I;" gets an answer that never ends, which is no
        // firmware the program knows, and nothing more is asked.
        t.start();
        EXPECT_FALSE(RadioState::Refresh(1));
        EXPECT_LE(t.elapsed(), kRoom * (333 + 100 + 2 * 2000 + 2 * (23 + 2000 + 210)));
        EXPECT_TRUE(RadioState::m_strOptionModules.isEmpty());
        EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
        EXPECT_EQ(Globals::m_strMcuRevision, "--");
    }
    const qint64 growth = residentBytes() - before;
    EXPECT_LT(growth, 4 * 1024 * 1024) << "grew by " << growth << " bytes";
}
