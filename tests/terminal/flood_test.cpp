// An adapter or device gone wrong that answers the first poll or command
// with whole replies without end: the Terminal page and the Command Tester
// take no more than their polls and commands can bring, their areas keep a
// bounded scrollback, and the program's memory stays flat however long the
// flood goes on, over the network and over a serial line (a pty).
#include "TerminalFixture.h"

#include "terminal/CommandTesterPage.h"
#include "terminal/TextAreas.h"

#include "support/FloodingPeer.h"

#include <QElapsedTimer>
#include <QLineEdit>

using namespace Terminal;

namespace {

struct FloodCase {
    Route route;
    bool tester; // the Command Tester page, else the Terminal page
};

std::string floodCaseName(const ::testing::TestParamInfo<FloodCase>& info)
{
    return std::string(info.param.tester ? "tester_" : "terminal_") + routeName(info.param.route);
}

class Flood : public TerminalFixture, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(Flood, MemoryStaysFlatWhateverThePeerSends)
{
    const FloodCase c = GetParam();
    // The peer: whole replies, each a valid answer, without end.
    const QByteArray reply = c.tester ? QByteArray("FA00014060000;")
                                      : "TB099" + QByteArray("FLOOD TEXT ").repeated(9) + ";";
    FloodingPeer peer(c.route, c.tester ? "FA;" : "TB;", reply);
    open();
    if (c.route == Route::Tcp) {
        ASSERT_NE(peer.port(), 0);
        Globals::m_Networked = true;
        Globals::m_IP = QStringLiteral("127.0.0.1");
        Globals::m_PortNum = peer.port();
    } else {
        ASSERT_FALSE(peer.path().isEmpty());
        Globals::m_Networked = false;
        w->DataIO1->SerialPort = peer.path();
        w->DataIO1->Baud = DataIO::codeFor(38400);
    }
    ASSERT_TRUE(w->DataIO1->Open(report));
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    const qint64 start = residentBytes();
    QElapsedTimer shown;
    shown.start();
    if (c.tester) {
        showPage(4);
        QTest::keyClicks(w->TesterField, "FA;");
    } else {
        showTerminal();
    }
    ASSERT_TRUE(waitFor([&] { return peer.flooding(); }));
    QPlainTextEdit* area = c.tester ? w->TesterTermField : w->OutputText;
    // Until the areas hold what they keep (the Command Tester's fills at
    // once, and its trims keep it above half its scrollback; the Terminal
    // page's takes a line a poll, far from full in any run) and 2 s more;
    // then while the flood goes on: at least 20 s, and until the program
    // has taken in more than the bound below, at whatever pace a busy
    // machine lets it read.
    ASSERT_TRUE(waitFor(
        [&] {
            return c.tester ? area->document()->characterCount() > TextAreas::kScrollbackChars / 2
                            : !output().isEmpty();
        },
        60000));
    QTest::qWait(2000);
    const qint64 before = residentBytes();
    const qint64 sentBefore = peer.sent();
    // The Terminal page reads the link at each of its exchanges (four polls
    // a second) and leaves it alone between them, when the peer waits on
    // the link's flow control; the Command Tester shows all that comes.
    const qint64 takenIn = (c.tester ? 5 : 1) * 1000 * 1000;
    QElapsedTimer t;
    t.start();
    while ((t.elapsed() < 20000 || peer.sent() - sentBefore <= takenIn) && t.elapsed() < 180000)
        QTest::qWait(100);
    const qint64 after = residentBytes();
    const qint64 flooded = peer.sent() - sentBefore;

    std::printf("flood %s: %.1f MB in %.0f s; resident %.1f MB at the start, %.1f MB once the "
                "areas were full, %.1f MB at the end\n",
                floodCaseName({c, 0}).c_str(), flooded / 1e6, t.elapsed() / 1e3, start / 1e6,
                before / 1e6, after / 1e6);
    EXPECT_GT(flooded, takenIn) << "the peer's flood was taken in";
    // Flat once the scrollback is full, and the scrollback itself small.
    EXPECT_LT(after - before, 3 * 1024 * 1024) << "grew by " << (after - before) << " bytes";
    EXPECT_LT(after - start, 8 * 1024 * 1024) << "grew by " << (after - start) << " bytes";
    EXPECT_LE(area->document()->characterCount(), TextAreas::kScrollbackChars);
    if (!c.tester) {
        // One reply a poll, at most four polls a second: the rest of the
        // stream is dropped unread.
        const int polls = int(shown.elapsed() / 250) + TerminalPage::kMaxPollsDue + 2;
        EXPECT_LE(output().size(), polls * 100);
    }
}

TEST_F(TerminalFixture, TheOutputAreaKeepsItsNewestTextWhateverTheRadioReceives)
{
    // The radio holds more received text than the output area keeps, and
    // is polled as fast as it answers (a poll a period after each reply;
    // here a period of nothing): the area keeps the newest text, whole
    // lines in order, and no more than its scrollback.
    openOn(Route::Tcp);
    w->TerminalTBtimer->setInterval(0);
    QByteArray text;
    for (int i = 0; text.size() < TextAreas::kScrollbackChars * 5 / 4; ++i)
        text += "RECEIVED LINE " + QByteArray::number(i) + '\r';
    ASSERT_EQ(sim.injectReceived(text), text.size());
    showTerminal();
    const QString lines = QString::fromLatin1(text).replace('\r', '\n');
    // Everything taken from the radio, and the area ends with its newest.
    ASSERT_TRUE(waitFor(
        [&] {
            const QString shown = output();
            return sim.receivedPending().isEmpty() && lines.endsWith(shown);
        },
        240000));
    EXPECT_LE(w->OutputText->document()->characterCount(), TextAreas::kScrollbackChars);
    EXPECT_GT(w->OutputText->document()->characterCount(), TextAreas::kScrollbackChars / 2);
    EXPECT_TRUE(output().startsWith("RECEIVED LINE ")); // whole lines
}

INSTANTIATE_TEST_SUITE_P(Peers, Flood,
                         ::testing::Values(FloodCase{Route::Tcp, false}, FloodCase{Route::Pty, false},
                                           FloodCase{Route::Tcp, true}, FloodCase{Route::Pty, true}),
                         floodCaseName);

} // namespace
