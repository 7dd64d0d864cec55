// The six CW memories against the simulated radio: the opening's modes, the
// reads in page and offset order and what they decode to, the chunk retries,
// the differential write with its exact commands, the read-back that catches
// a radio that did not keep a byte, and every valid character through the
// radio and back. Each radio case runs instantly over TCP and paced at the
// wire rate on a 9600 bit/s pty.
#include "editors/core/CWMemories.h"

#include "editors/core/Morse.h"
#include "SimHelpers.h"
#include "link/EepromCommands.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using CWMemories::Memory;
using namespace editortest;
// The radio's side of a memory: codes from offset 250 downwards.
const auto codes = editortest::bytes;

struct CWRadio : ::testing::TestWithParam<Link>, SimLink {
    void SetUp() override
    {
        Morse::InitTables();
        ASSERT_TRUE(linkUp(*this, GetParam()));
        // Old texts everywhere, so a stray write would show.
        for (int i = 0; i < CWMemories::kCount; ++i)
            put(i, codes({0x03, 0x02, 0x08, 0x03, 0xCC})); // TEST
        sim.clearLog();
        sim.clearEepromWriteCounts();
    }

    void put(int memory, const QByteArray& fromTop) { putMemory(sim, memory, fromTop); }
    QString readText(int memory)
    {
        const CWMemories::MemoryRead r = CWMemories::ReadMemory(memory);
        EXPECT_EQ(r.end, CWMemories::ReadEnd::Read);
        return Morse::MorseToCString(r.positions, 250);
    }
    Memory asRead(int memory)
    {
        const CWMemories::MemoryRead r = CWMemories::ReadMemory(memory);
        Memory m;
        m.positions = r.positions;
        m.original = Morse::MorseToCString(r.positions, 250);
        m.text = m.original;
        return m;
    }
    std::array<Memory, 6> allAsRead()
    {
        std::array<Memory, 6> all;
        for (int i = 0; i < 6; ++i)
            all[i] = asRead(i);
        sim.clearLog();
        sim.clearEepromWriteCounts();
        return all;
    }
    QList<QByteArray> commandsStarting(const char* prefix) const
    {
        return editortest::commandsStarting(sim, prefix);
    }
    // Addresses of the memory pages written since the counts were cleared.
    QList<int> writtenOffsets(int page) const
    {
        QList<int> out;
        for (int o = 0; o < 256; ++o)
            if (sim.eepromWriteCount(page, o) > 0)
                out << o;
        return out;
    }
};

// The read command of a chunk, its checksum worked out here.
QByteArray er(int page, int offset, int count)
{
    const int sum = (0x100 - ((page + offset + count) & 0xFF)) & 0xFF;
    return QStringLiteral("ER%1%2%3%4;")
        .arg(page, 2, 16, QLatin1Char('0'))
        .arg(offset, 2, 16, QLatin1Char('0'))
        .arg(count, 2, 16, QLatin1Char('0'))
        .arg(sum, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

} // namespace

TEST_P(CWRadio, OpeningModesThenReadsInPageAndOffsetOrder)
{
    CWMemories::EnterEepromMode();
    for (int i = 0; i < CWMemories::kCount; ++i)
        EXPECT_EQ(readText(i), "TEST");

    QList<QByteArray> expected{"TT0;", "AI0;", "Q9H;", "RVM;"};
    for (int page = 4; page <= 9; ++page)
        for (int offset : {0x00, 0x40, 0x80, 0xC0})
            expected << er(page, offset, offset == 0xC0 ? 0x3B : 0x40);
    EXPECT_EQ(sim.commands(), expected);
    EXPECT_EQ(expected.mid(4, 4),
              (QList<QByteArray>{"ER040040BC;", "ER0440407C;", "ER0480403C;", "ER04C03B01;"}));
    EXPECT_EQ(sim.commandSet(), 'H');
    EXPECT_EQ(sim.autoInfo(), '0');
    EXPECT_EQ(sim.textToTerminal(), '0');

    sim.clearLog();
    CWMemories::LeaveEepromMode();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return sim.commands().size() == 2; }, 3000));
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{"q9h;", "RVM;"}));
    EXPECT_EQ(sim.commandSet(), '0');
}

TEST_P(CWRadio, MemoryBytesReadAsText)
{
    const struct {
        QByteArray fromTop;
        QString text;
    } cases[] = {
        {codes({0x15, 0x1B, 0xCC}), "CQ"},
        {codes({0xFF, 0x15}), ""},
        {codes({0xCC, 0x15}), ""},
        {codes({0x15, 0x1B, 0xFF, 0x09}), "CQ"},
        // Half space, IM, word space, another spacing code, a code without a
        // character: the last three all read as blanks.
        {codes({0x85, 0x1C, 0x80, 0x81, 0x00, 0x7F, 0xCC}), "~|    "},
        {QByteArray(250, char(0x02)) + char(0xCC), QString(250, 'E')},
        {QByteArray(251, char(0x03)), QString(251, 'T')}, // no end mark at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        put(1, c.fromTop);
        EXPECT_EQ(readText(1), c.text);
    }
}

TEST_P(CWRadio, ChunkRetriesGiveUpAfterElevenSendsOrAtTheStopFlag)
{
    // Two lost replies: a later send brings the chunk (the third, or one
    // after it where a reply was slower than the wait for it).
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER0540", 2));
    EXPECT_EQ(readText(1), "TEST");
    EXPECT_GE(commandsStarting("ER0540").size(), 3);
    EXPECT_LE(commandsStarting("ER0540").size(), CWMemories::kReadTries);
    EXPECT_EQ(sim.faults().last().times, 0); // both replies were lost

    // A chunk that never gets a good reply: eleven sends, then the memory is
    // unreadable and nothing of it is kept.
    sim.clearLog();
    sim.addFault(rule(zn7sim::FaultRule::CorruptChecksum, "^ER0680"));
    const CWMemories::MemoryRead r = CWMemories::ReadMemory(2);
    EXPECT_EQ(r.end, CWMemories::ReadEnd::Unreadable);
    EXPECT_TRUE(r.positions.isEmpty());
    EXPECT_EQ(commandsStarting("ER0680").size(), 11);
    EXPECT_TRUE(commandsStarting("ER06C0").isEmpty()); // the rest of the memory is not asked

    // The stop flag is looked at after each refused reply.
    sim.clearLog();
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER0700"));
    int asked = 0;
    const CWMemories::MemoryRead s = CWMemories::ReadMemory(3, [&] { return ++asked >= 2; });
    EXPECT_EQ(s.end, CWMemories::ReadEnd::Stopped);
    EXPECT_EQ(commandsStarting("ER0700").size(), 2);
}

TEST(CWMemoryText, ComparisonsAndCommands)
{
    Morse::InitTables();
    EXPECT_EQ(CWMemories::WriteCommand(0, 2, 0x09), "EW04F80109FA;");
    EXPECT_EQ(CWMemories::WriteCommand(0, 3, 0xCC), "EW04F701CC38;");
    EXPECT_EQ(CWMemories::WriteCommand(0, 2, 0x1C), "EW04F8011CE7;");
    EXPECT_EQ(CWMemories::WriteCommand(5, 0, 0xCC), "EW09FA01CC30;");

    const struct {
        QString original, text;
        bool changed;
        QVector<int> positions;
    } cases[] = {
        {"CQ", "cq", false, {}},         // case does not count
        {"CQ", "CQD", true, {2}},
        {"CQDE", "CQ", true, {}},        // only the end mark moves
        {"CQDE", "CQ|E", true, {2}},
        {"", "AB", true, {0, 1}},
        {"ABC", "XbC", true, {0}},
        {"", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.original + " -> " + c.text).toStdString());
        EXPECT_EQ(CWMemories::Changed(c.original, c.text), c.changed);
        EXPECT_EQ(CWMemories::ChangedPositions(c.original, c.text), c.positions);
    }

    // Unchanged characters keep the byte that was read, even one that reads
    // as a blank; changed ones get their code; the end mark closes.
    Memory m;
    m.positions = codes({0x15, 0x81, 0x09, 0x02, 0xCC});
    m.original = "C DE";
    m.text = "C |Et";
    EXPECT_EQ(CWMemories::Expected(m), codes({0x15, 0x81, 0x1C, 0x02, 0x03, 0xCC}));
}

TEST_P(CWRadio, DifferentialWriteSendsOnlyTheChangedPositions)
{
    put(0, codes({0x15, 0x1B, 0x09, 0x02, 0xCC})); // CQDE
    put(1, codes({0x15, 0x1B, 0xCC}));             // CQ
    put(2, codes({0x15, 0x1B, 0x09, 0x02, 0xCC}));
    std::array<Memory, 6> all = allAsRead();

    // Nothing changed (case alone is no change): nothing is sent.
    all[3].text = "test";
    StringReport quiet;
    CWMemories::SaveResult none = CWMemories::SaveMemories(all, {}, quiet);
    EXPECT_TRUE(none.written.isEmpty());
    EXPECT_TRUE(sim.commands().isEmpty());

    all[0].text = "CQ|E"; // IM in the middle: what follows it is kept
    all[1].text = "CQD";
    all[2].text = "CQ";   // shortened: only the end mark moves
    const CWMemories::SaveResult r = CWMemories::SaveMemories(all, {}, report);
    EXPECT_EQ(r.written, (QList<int>{0, 1, 2}));
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_EQ(commandsStarting("EW"),
              (QList<QByteArray>{"EW04F8011CE7;", "EW04F601CC39;", "EW05F80109F9;",
                                 "EW05F701CC37;", "EW06F801CC35;"}));
    EXPECT_EQ(writtenOffsets(4), (QList<int>{246, 248}));
    EXPECT_EQ(writtenOffsets(5), (QList<int>{247, 248}));
    EXPECT_EQ(writtenOffsets(6), QList<int>{248});
    for (int page = 7; page <= 9; ++page)
        EXPECT_TRUE(writtenOffsets(page).isEmpty()) << page;
    EXPECT_TRUE(report.failures.isEmpty());
    EXPECT_EQ(report.maximum, 2); // the changed characters
    EXPECT_EQ(report.value, report.maximum);

    EXPECT_EQ(sim.eepromRange(5, 247, 4), codes({0xCC, 0x09, 0x1B, 0x15}));
    EXPECT_EQ(readText(0), "CQ|E");
    EXPECT_EQ(readText(1), "CQD");
    EXPECT_EQ(readText(2), "CQ");
    EXPECT_EQ(readText(3), "TEST");
}

TEST_P(CWRadio, EveryValidCharacterRoundTrips)
{
    const QString all = " ~|ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!%(*+,-./=?@_";
    std::array<Memory, 6> memories = allAsRead();
    memories[0].text = all;
    memories[1].text = all.toLower();
    memories[2].text = QString(250, 'Z');
    const CWMemories::SaveResult r = CWMemories::SaveMemories(memories, {}, report);
    EXPECT_EQ(r.written, (QList<int>{0, 1, 2}));
    EXPECT_EQ(readText(0), all);
    EXPECT_EQ(readText(1), all);
    EXPECT_EQ(readText(2), QString(250, 'Z'));
    EXPECT_EQ(sim.eepromRange(6, 0, 1), codes({0xCC})); // a full memory ends at offset 0
}

TEST_P(CWRadio, ReadBackCatchesWhatTheRadioDidNotKeep)
{
    put(0, codes({0x15, 0x1B, 0xCC}));
    std::array<Memory, 6> all = allAsRead();
    all[0].text = "CQD";

    // A write lost on the way once: the read-back finds it and it goes again.
    sim.addFault(rule(zn7sim::FaultRule::Ignore, "^EW04F801", 1));
    CWMemories::SaveResult r = CWMemories::SaveMemories(all, {}, report);
    EXPECT_EQ(r.written, QList<int>{0});
    EXPECT_EQ(commandsStarting("EW04F80109FA;").size(), 1); // the lost one is not heard
    EXPECT_EQ(sim.eepromWriteCount(4, 248), 1u);
    EXPECT_EQ(readText(0), "CQD");
    EXPECT_TRUE(report.failures.isEmpty());

    // A radio that keeps nothing: tried three times, then reported.
    all = allAsRead();
    all[0].text = "CQDX";
    sim.setIgnoreEepromWrites(true);
    r = CWMemories::SaveMemories(all, {}, report);
    EXPECT_TRUE(r.written.isEmpty());
    EXPECT_EQ(r.failed, QList<int>{0});
    EXPECT_EQ(commandsStarting("EW04F70119").size(), 3);
    EXPECT_EQ(report.failures,
              QStringList{"CW Memory write failed: the radio does not hold the new text of M1."});
}

// A read-back whose answer never comes tells nothing: the memory is not
// said to be lost when the radio may well hold it (and here does).
TEST_P(CWRadio, AReadBackThatNeverComesIsNotConfirmedNotLost)
{
    std::array<Memory, 6> all = allAsRead();
    all[0].text = "CQD"; // its read-back is lost every time
    all[1].text = "73";  // read back equal
    all[2].text = "QRL"; // the radio keeps none of its writes
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER04F"));
    sim.addFault(rule(zn7sim::FaultRule::Ignore, "^EW06"));
    const CWMemories::SaveResult r = CWMemories::SaveMemories(all, {}, report);
    EXPECT_EQ(r.written, QList<int>{1});
    EXPECT_EQ(r.unconfirmed, QList<int>{0});
    EXPECT_EQ(r.failed, QList<int>{2});
    sim.clearFaults();
    EXPECT_EQ(readText(0), "CQD");
    EXPECT_EQ(report.failures,
              QStringList{"CW Memory write failed: the radio does not hold the new text of M3. "
                          "The radio did not answer, so the new text of M1 could not be "
                          "confirmed."});

    // Only the read-back lost: the head says no more than is known.
    report.failures.clear();
    all = allAsRead();
    all[0].text = "CQDX";
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER04F"));
    EXPECT_EQ(CWMemories::SaveMemories(all, {}, report).unconfirmed, QList<int>{0});
    EXPECT_EQ(report.failures,
              QStringList{"CW Memory write not confirmed: the radio did not answer, so the new "
                          "text of M1 could not be confirmed."});
}

TEST_P(CWRadio, StopIsTakenBetweenMemoriesNeverInOne)
{
    std::array<Memory, 6> all = allAsRead();
    all[0].text = "CQ CQ DE";
    all[1].text = "73";
    int asked = 0;
    const CWMemories::SaveResult r =
        CWMemories::SaveMemories(all, [&] { return ++asked > 1; }, report);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.written, QList<int>{0});
    EXPECT_EQ(readText(0), "CQ CQ DE");
    EXPECT_TRUE(writtenOffsets(5).isEmpty());
}

// A radio that no longer answers cannot have a memory finished: a stop is
// taken at the first write that gets no answer, not after every position
// has been sent three times over (minutes for a long memory).
TEST_P(CWRadio, AStopIsTakenAtOnceWhenTheRadioHasFallenSilent)
{
    std::array<Memory, 6> all = allAsRead();
    all[0].text = "CQ CQ CQ DE ZN7 ZN7 K";
    all[1].text = "73";
    sim.setMode(zn7sim::Mode::Silent);
    int asked = 0; // the user stops at once: asked first before M1 begins
    const CWMemories::SaveResult r =
        CWMemories::SaveMemories(all, [&] { return ++asked > 1; }, report);
    EXPECT_TRUE(r.stopped);
    // Nothing came back: what the radio holds is not known.
    EXPECT_EQ(r.unconfirmed, QList<int>{0});
    EXPECT_TRUE(r.failed.isEmpty());
    EXPECT_TRUE(r.written.isEmpty());
    EXPECT_EQ(commandsStarting("EW").size(), 1);
    EXPECT_EQ(report.failures,
              QStringList{"CW Memory write not confirmed: the radio did not answer, so the new "
                          "text of M1 could not be confirmed."});
}

INSTANTIATE_TEST_SUITE_P(Links, CWRadio, ::testing::ValuesIn(kLinks), linkName);
