// Macro records 1-8: their bytes, their decoding, the editor's own exchange,
// and reading and writing them on the simulated radio (instantly over TCP
// and paced on a 9600 bit/s pty): the page and offset of each macro, the
// write commands per record, the read-back, and a chunk that never comes.
#include "editors/core/MacroRecords.h"
#include "link/EepromCommands.h"

#include "SimHelpers.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace editortest;

namespace {

constexpr auto Held = SaveRestoreZN7Config::WriteCheck::Held;
constexpr auto NotHeld = SaveRestoreZN7Config::WriteCheck::NotHeld;
constexpr auto NotConfirmed = SaveRestoreZN7Config::WriteCheck::NotConfirmed;

QByteArray record(const char* label7, const QByteArray& text)
{
    QByteArray r(label7, 7);
    r.append('\0');
    r.append(text);
    r.append('\0');
    return r;
}

} // namespace

TEST(MacroRecord, EncodesLabelAndTextAsTheRadioKeepsThem)
{
    const struct {
        QString label, text;
        QByteArray bytes;
    } cases[] = {
        {"cq", "fa;fb;", record("CQ     ", "FA;FB;")},
        {"", "", record("       ", "")},               // 9 bytes
        {"ABCDEFG", "X", record("ABCDEFG", "X")},
        {"ABCDEFGH", "", record("ABCDEFG", "")},        // cut to 7
        {" a", QString(119, 'q'), record(" A     ", QByteArray(119, 'Q'))}, // 128 bytes
        {"A", QString(120, 'q'), record("A      ", QByteArray(119, 'Q'))},
        // One byte for each character: a byte keeps its own upper case only
        // when that is a byte too.
        {QString::fromLatin1("\xe9\xff"), "", record("\xC9\xFF     ", "")},
        // A character beyond a byte goes as "?", as the link sends it: its
        // low byte would end the text (U+0100) or add a ";" (U+013B).
        {QString::fromUtf8("\u20ac"), QString::fromUtf8("FA\u0100B\u013B;"),
         record("?      ", "FA?B?;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(MacroRecords::EncodeRecord(c.label, c.text), c.bytes);
    }
    EXPECT_EQ(MacroRecords::EncodeRecord("", "").size(), 9);
    EXPECT_EQ(MacroRecords::EncodeRecord("", QString(119, 'x')).size(), 128);
}

TEST(MacroRecord, DecodesUpToTheZeroBytes)
{
    QByteArray r = record("  CQ   ", "FA;") + QByteArray(128 - 13, 'Z');
    MacroRecords::Macro m = MacroRecords::DecodeRecord(r);
    EXPECT_EQ(m.label, "CQ");
    EXPECT_EQ(m.text, "FA;");

    // No zero byte: all 8 label bytes (trimmed) and all 120 text bytes.
    r = QByteArray(" LABEL8 ", 8) + QByteArray(120, '\x80');
    m = MacroRecords::DecodeRecord(r);
    EXPECT_EQ(m.label, "LABEL8");
    EXPECT_EQ(m.text, QString(120, QChar(0x80)));

    // An erased record.
    m = MacroRecords::DecodeRecord(QByteArray(128, '\xFF'));
    EXPECT_EQ(m.label, QString(8, QChar(0xFF)));
    EXPECT_EQ(m.text.size(), 120);
}

namespace {

struct MacroRadio : ::testing::TestWithParam<Link>, SimLink {
    void SetUp() override
    {
        ASSERT_TRUE(linkUp(*this, GetParam()));
        sim.clearLog();
    }
};

} // namespace

TEST_P(MacroRadio, ExchangeWaitsAboutASecondForAWholeReply)
{
    EXPECT_EQ(MacroRecords::SendCommandGetResponse("Q9;"), "Q90;");
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^Q9;$", 1));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(MacroRecords::SendCommandGetResponse("Q9;"), "");
    EXPECT_GE(t.elapsed(), 1000);
}

// A reply that comes after its exchange gave up, or cut in two by a pause
// longer than the wait, is never taken for (or joined to) the next
// command's reply: each read gets its own.
TEST_P(MacroRadio, ALateReplyIsNeverTakenForTheNextCommands)
{
    MacroRecords::timings.replyWaitMs = 200;
    sim.writeEeprom(117, 0, QByteArray("\x11\x22", 2));
    sim.writeEeprom(118, 0, QByteArray("\x33\x44", 2));
    const QString first = SaveRestoreZN7Config::FormatERCommand(117, 0, 2);
    const QString second = SaveRestoreZN7Config::FormatERCommand(118, 0, 2);
    const QString firstReply = "ER750002112256;";
    const QString secondReply = "ER760002334411;";
    struct Case {
        const char* name;
        zn7sim::FaultRule fault;
    };
    zn7sim::FaultRule cut = rule(zn7sim::FaultRule::Split, "^ER7500", 1, 250);
    cut.splitAt = {6};
    const Case cases[] = {
        {"late", rule(zn7sim::FaultRule::Delay, "^ER7500", 1, 250)},
        {"cut by a long pause", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.addFault(c.fault);
        const QString got = MacroRecords::SendCommandGetResponse(first);
        if (!got.isEmpty()) // a machine slow enough to wait it out
            EXPECT_EQ(got, firstReply);
        EXPECT_EQ(MacroRecords::SendCommandGetResponse(second), secondReply);
        EXPECT_EQ(MacroRecords::SendCommandGetResponse(first), firstReply);
        sim.clearFaults();
    }
}

TEST_P(MacroRadio, RecordsLieWhereTheirMacroNumberSays)
{
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QByteArray r = MacroRecords::EncodeRecord(QString("M%1").arg(i + 1),
                                                        QString("CMD%1;").arg(i + 1));
        sim.clearLog();
        ASSERT_EQ(MacroRecords::WriteRecord(i, r), Held);
        EXPECT_EQ(sim.eepromRange(117 + i / 2, (i % 2) * 128, r.size()), r);
        EXPECT_EQ(commandsStarting(sim, "EW").size(), 1);
    }
    for (int page = 117; page <= 120; ++page) {
        const MacroRecords::PageRead p = MacroRecords::ReadPage(page);
        for (int k = 0; k < 2; ++k) {
            const int n = (page - 117) * 2 + k + 1;
            ASSERT_TRUE(p.read[k]);
            const MacroRecords::Macro m = MacroRecords::DecodeRecord(p.records[k]);
            EXPECT_EQ(m.label, QString("M%1").arg(n));
            EXPECT_EQ(m.text, QString("CMD%1;").arg(n));
        }
    }
}

TEST_P(MacroRadio, LongRecordsGoInTwoWritesEachReadBack)
{
    const struct {
        int textChars;
        QList<QByteArray> writes; // the start of each EW command
    } cases[] = {
        {0, {"EW780009"}},
        {55, {"EW780040"}},
        {56, {"EW780040", "EW784001"}},
        {119, {"EW780040", "EW784040"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textChars);
        sim.clearLog();
        const QByteArray r = MacroRecords::EncodeRecord("LBL", QString(c.textChars, 'x'));
        ASSERT_EQ(MacroRecords::WriteRecord(6, r), Held); // macro 7: page 120, offset 0
        QList<QByteArray> starts;
        for (const QByteArray& w : commandsStarting(sim, "EW"))
            starts << w.left(8);
        EXPECT_EQ(starts, c.writes);
        EXPECT_EQ(sim.eepromRange(120, 0, r.size()), r);
        EXPECT_FALSE(commandsStarting(sim, "ER78").isEmpty()); // read back
    }
    // Macro 8's long record: offsets 128 and 192 of page 120.
    sim.clearLog();
    ASSERT_EQ(MacroRecords::WriteRecord(7, MacroRecords::EncodeRecord("", QString(119, 'y'))), Held);
    QList<QByteArray> starts;
    for (const QByteArray& w : commandsStarting(sim, "EW"))
        starts << w.left(8);
    EXPECT_EQ(starts, (QList<QByteArray>{"EW788040", "EW78C040"}));
}

TEST_P(MacroRadio, AWriteTheRadioDoesNotKeepFails)
{
    const QByteArray r = MacroRecords::EncodeRecord("CQ", "FA;");
    sim.addFault(rule(zn7sim::FaultRule::Ignore, "^EW75", 1)); // lost once: written again
    EXPECT_EQ(MacroRecords::WriteRecord(0, r), Held);
    EXPECT_EQ(sim.eepromRange(117, 0, r.size()), r);

    sim.clearLog();
    sim.setIgnoreEepromWrites(true);
    EXPECT_EQ(MacroRecords::WriteRecord(1, MacroRecords::EncodeRecord("QRZ", "")), NotHeld);
    EXPECT_EQ(commandsStarting(sim, "EW").size(), 3);
}

TEST_P(MacroRadio, AReadBackThatNeverComesIsNotTakenForAWriteTheRadioLost)
{
    // The radio keeps every write; only its answers to the read-back go
    // astray. Nothing is known then, which is not the same as a radio that
    // holds other bytes.
    const QByteArray r = MacroRecords::EncodeRecord("QRZ", "FB;");
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER7580"));
    EXPECT_EQ(MacroRecords::WriteRecord(1, r), NotConfirmed);
    EXPECT_EQ(sim.eepromRange(117, 128, r.size()), r);
    EXPECT_EQ(commandsStarting(sim, "EW").size(), 3);
}

TEST_P(MacroRadio, ARecordIsReadWholeOrNotAtAll)
{
    sim.writeEeprom(118, 0, record("THREE  ", "C3;"));
    sim.writeEeprom(118, 128, record("FOUR   ", "C4;"));
    // The second half of macro 3 never comes back good.
    sim.addFault(rule(zn7sim::FaultRule::CorruptChecksum, "^ER764040"));
    const MacroRecords::PageRead p = MacroRecords::ReadPage(118);
    EXPECT_FALSE(p.read[0]);
    EXPECT_TRUE(p.read[1]);
    EXPECT_EQ(MacroRecords::DecodeRecord(p.records[1]).label, "FOUR");
    EXPECT_EQ(commandsStarting(sim, "ER764040").size(), MacroRecords::kReadTries);
    EXPECT_EQ(commandsStarting(sim, "ER7600").size(), 1);

    // Its first half lost: the second is not asked for.
    sim.clearFaults();
    sim.clearLog();
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER768040"));
    const MacroRecords::PageRead q = MacroRecords::ReadPage(118);
    EXPECT_TRUE(q.read[0]);
    EXPECT_FALSE(q.read[1]);
    EXPECT_TRUE(commandsStarting(sim, "ER76C0").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, MacroRadio, ::testing::ValuesIn(kLinks), linkName);
