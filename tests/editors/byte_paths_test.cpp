// The editors' byte paths on the whole program against the simulated radio:
// the CW memory editor's path over the request engine and the macro
// editor's byte-wise path read and write exactly the bytes the editors' own
// transfers do (the radio's EEPROM compared after each), put the radio's
// modes back, and end failures with their codes.
#include "EditorFixture.h"

#include "base/App.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"
#include "editors/EditorField.h"
#include "editors/core/Morse.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "requests/core/asyncCommand.h"

#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace editortest;

namespace {

const auto codes = editortest::bytes;

// How many bytes the commands asked for, each once however often it was
// asked: a reply slower than the editor's short waits (a busy machine) has
// the same command asked again, never more often than its tries.
int bytesAsked(const QList<QByteArray>& commands)
{
    const QSet<QByteArray> distinct(commands.begin(), commands.end());
    for (const QByteArray& c : distinct)
        EXPECT_LE(commands.count(c), asyncCommand::kTries) << c.toStdString();
    return int(distinct.size());
}

struct CWPath : EditorFixture {
    QPointer<CWMemoryEdit> ed;

    void SetUp() override
    {
        EditorFixture::SetUp();
        putMemory(sim, 0, codes({0x15, 0x1B, 0xCC}));             // CQ
        putMemory(sim, 1, codes({0x15, 0x1B, 0x09, 0x02, 0xCC})); // CQDE
        putMemory(sim, 2, codes({0x03, 0x02, 0x08, 0x03, 0xCC})); // TEST
        putMemory(sim, 3, codes({0xFF}));                         // erased
        putMemory(sim, 4, codes({0x07, 0x3F, 0xCC}));             // M0
        putMemory(sim, 5, codes({0x23, 0x38, 0xCC}));             // 73
        w->EditCWMemoriesButton->click();
        ed = CWMemoryEdit::existing();
        ASSERT_TRUE(ed);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !ed->m_fReading && ed->SaveButton->isEnabled(); },
                                       60000));
        // The radio as a user may have left it: auto-information on, the
        // normal command set.
        DataIO::instance().Write(QByteArray("AI2;q9h;"));
        ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.autoInfo() == '2' && sim.commandSet() == '0'; },
                                       3000));
        sim.clearLog();
        sim.clearEepromWriteCounts();
    }
    void TearDown() override
    {
        delete ed.data();
        ProgramFixture::TearDown();
    }
    // Runs a path transfer to its end; its End's answer.
    bool run(const std::function<bool()>& begin, int boundMs = 60000)
    {
        if (!begin())
            return false;
        EXPECT_TRUE(TestEnv::waitUntil([&] { return !ed || !ed->m_fRequestInProgress; }, boundMs));
        return ed && (ed->m_fPathWriting ? ed->EndWriteMemory() : ed->EndReadMemory());
    }
    void expectModesBack()
    {
        EXPECT_EQ(sim.autoInfo(), '2');
        EXPECT_EQ(sim.commandSet(), '0');
        EXPECT_EQ(sim.textToTerminal(), '0');
    }
    QStringList texts() const
    {
        QStringList out;
        for (EditorField* f : ed->CWmemfield)
            out << f->text();
        return out;
    }
};

} // namespace

// Must show: a memory written through the request engine leaves the radio's
// EEPROM exactly as the editor's Save leaves it.
TEST_P(CWPath, WritesTheBytesTheSaveWrites)
{
    const QByteArray before = sim.eeprom();
    const auto codesAsRead = ed->m_rgbMorse[1];
    const QString textAsRead = ed->m_CWmemFieldOriginal[1];

    ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(1, "CQ TEST"); }));
    EXPECT_EQ(Globals::m_LastError, 0);
    const QByteArray byPath = sim.eeprom();
    // "CQ" stays; " TEST" and the end mark go to offsets 248 down to 243.
    EXPECT_EQ(sim.eepromRange(5, 243, 8),
              codes({0xCC, 0x03, 0x08, 0x02, 0x03, 0x80, 0x1B, 0x15}));
    EXPECT_EQ(commandsStarting("LDPW").first(), "LDPW005.243.204;") << "the end mark first";
    EXPECT_EQ(bytesAsked(commandsStarting("LDPW")), 6);
    EXPECT_EQ(sim.commands().mid(0, 5),
              (QList<QByteArray>{"TT0;", "AI;", "AI0;", "AI;", "Q9;"}));
    expectModesBack();
    EXPECT_EQ(ed->m_CWmemFieldOriginal[1], "CQ TEST") << "what the radio now holds";

    // The same change through Save, from the same start.
    sim.setEeprom(before);
    ed->m_rgbMorse[1] = codesAsRead;
    ed->m_CWmemFieldOriginal[1] = textAsRead;
    ed->CWmemfield[1]->setText("CQ TEST");
    ed->SaveButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { flushDeletes(); return !ed; }, 20000));
    EXPECT_EQ(sim.eeprom(), byPath);
}

// Must show: a memory read through the request engine is what the opening
// read, and reading writes nothing.
TEST_P(CWPath, ReadsWhatTheOpeningRead)
{
    const QStringList opened = texts();
    ASSERT_EQ(opened, (QStringList{"CQ", "CQDE", "TEST", "", "M0", "73"}));
    const auto codesAsRead = ed->m_rgbMorse;
    for (auto& row : ed->m_rgbMorse)
        row.fill(0);
    for (EditorField* f : ed->CWmemfield)
        f->setText("x");
    const QByteArray before = sim.eeprom();

    for (quint32 m = 0; m < 6; ++m) {
        SCOPED_TRACE(m);
        sim.clearLog();
        ASSERT_TRUE(run([&] { return ed->BeginReadMemory(m); }));
        const int stored = opened[int(m)].size() + 1; // the characters and the end byte
        for (int k = 0; k < stored; ++k)
            EXPECT_EQ(ed->m_rgbMorse[m][size_t(k)], codesAsRead[m][size_t(k)]) << k;
        EXPECT_EQ(bytesAsked(commandsStarting("LDPR")), stored);
        EXPECT_EQ(commandsStarting("LDPR").first(), QString("LDPR%1.250;").arg(m + 4, 3, 10, QChar('0')).toLatin1());
        expectModesBack();
    }
    EXPECT_EQ(texts(), opened);
    EXPECT_EQ(ed->m_CWmemFieldOriginal[1], "CQDE");
    EXPECT_EQ(sim.eeprom(), before);
}

// A byte the radio does not keep fails the write with its code, although the
// modes then go back without fault; a text too long sends nothing and fails.
TEST_P(CWPath, FailuresEndWithTheirCodeAndTheModesGoBack)
{
    sim.setIgnoreEepromWrites(true);
    const QByteArray before = sim.eeprom();
    EXPECT_FALSE(run([&] { return ed->BeginWriteMemory(0, "CQD"); }));
    EXPECT_EQ(Globals::m_LastError, 0xE2000004);
    EXPECT_EQ(commandsStarting("LDPW"), QList<QByteArray>(15, "LDPW004.247.204;"));
    EXPECT_EQ(w->DisplayStatus->text(),
              "Unable to read EEPROM. Response 'LDPR004.247."
                  + QString::number(quint8(before.at(4 * 256 + 247))).rightJustified(3, '0') + ";'");
    expectModesBack();
    EXPECT_EQ(sim.eeprom(), before);
    EXPECT_FALSE(ed->EndWriteMemory()) << "asked again, the same answer";

    sim.clearLog();
    Globals::m_LastError = 0;
    ASSERT_TRUE(ed->BeginWriteMemory(0, QString(251, 'E')));
    EXPECT_FALSE(ed->m_fRequestInProgress) << "ended inside Begin";
    EXPECT_FALSE(ed->EndWriteMemory());
    EXPECT_TRUE(sim.commands().isEmpty());
}

// A text the radio already holds sends no byte: not a character, not the
// end mark, whether the codes come from the opening's read, the path's own
// read or its own earlier write.
TEST_P(CWPath, RewritingAnUnchangedTextSendsNothing)
{
    const struct {
        quint32 memory;
        QString text;
        bool readFirst; // the path reads the memory before it writes
    } cases[] = {
        {0, "CQ", false}, {1, "CQDE", false}, {3, "", false}, // 3 is erased
        {2, "TEST", true}, {3, "", true},     {5, "73", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "M" << c.memory + 1 << " read first " << c.readFirst);
        if (c.readFirst)
            ASSERT_TRUE(run([&] { return ed->BeginReadMemory(c.memory); }));
        sim.clearLog();
        ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(c.memory, c.text); }));
        EXPECT_EQ(commandsStarting("LDPW").size(), 0);
        expectModesBack();
    }
    // A text ended by an erased byte instead of the end mark.
    putMemory(sim, 2, codes({0x15, 0x1B, 0xFF}));
    ASSERT_TRUE(run([&] { return ed->BeginReadMemory(2); }));
    sim.clearLog();
    ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(2, "CQ"); }));
    EXPECT_EQ(commandsStarting("LDPW").size(), 0);
    // Written once by the path, the same text again sends nothing.
    sim.clearLog();
    ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(4, "M0 QRL"); }));
    EXPECT_EQ(bytesAsked(commandsStarting("LDPW")), 5);
    sim.clearLog();
    ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(4, "M0 QRL"); }));
    EXPECT_EQ(commandsStarting("LDPW").size(), 0);
}

// Codes beyond the end byte of the last read are an older text's, not what
// the radio holds: a longer text is written whole from the old end on.
TEST_P(CWPath, AWriteTrustsOnlyWhatTheLastReadShowed)
{
    ASSERT_EQ(ed->CWmemfield[1]->text(), "CQDE"); // the opening saw CQDE
    // Since then the memory became CQ, with other bytes below its end.
    putMemory(sim, 1, codes({0x15, 0x1B, 0xCC, 0x19, 0x80}));
    ASSERT_TRUE(run([&] { return ed->BeginReadMemory(1); }));
    ASSERT_EQ(ed->CWmemfield[1]->text(), "CQ");
    sim.clearLog();
    ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(1, "CQDE"); }));
    EXPECT_EQ(sim.eepromRange(5, 246, 5), codes({0xCC, 0x02, 0x09, 0x1B, 0x15}));
    EXPECT_EQ(commandsStarting("LDPW"), (QList<QByteArray>{"LDPW005.246.204;", "LDPW005.248.009;",
                                                           "LDPW005.247.002;"}));
}

// A path transfer that has ended, well or not, leaves the window's Save and
// Cancel as they were: Cancel with nothing changed closes, and a Save of a
// real change writes it.
TEST_P(CWPath, AnEndedTransferLeavesSaveAndCancelAsTheyWere)
{
    // A failed transfer, then a Save typed and clicked as the user does.
    sim.setIgnoreEepromWrites(true);
    EXPECT_FALSE(run([&] { return ed->BeginWriteMemory(2, "QRL"); }));
    sim.setIgnoreEepromWrites(false);
    sim.clearLog();
    ed->CWmemfield[5]->setFocus();
    ed->CWmemfield[5]->end(false);
    QTest::keyClicks(ed->CWmemfield[5], " TU");
    QTest::mouseClick(ed->SaveButton, Qt::LeftButton);
    EXPECT_FALSE(commandsStarting("EW").isEmpty());
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
    ASSERT_TRUE(TestEnv::waitUntil([&] { flushDeletes(); return !ed; }, 20000));
    w->EditCWMemoriesButton->click();
    ed = CWMemoryEdit::existing();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return ed && ed->SaveButton->isEnabled(); }, 60000));
    EXPECT_EQ(ed->CWmemfield[5]->text(), "73 TU");

    // A good transfer of the text the user typed, then Cancel: nothing is
    // left unsaved, so the window closes.
    ed->CWmemfield[0]->setFocus();
    ed->CWmemfield[0]->end(false);
    QTest::keyClicks(ed->CWmemfield[0], " DX");
    ASSERT_TRUE(run([&] { return ed->BeginWriteMemory(0, ed->CWmemfield[0]->text()); }));
    QTest::mouseClick(ed->CancelButton, Qt::LeftButton);
    EXPECT_TRUE(prompter.dialogs.isEmpty());
    EXPECT_TRUE(TestEnv::waitUntil([&] { flushDeletes(); return !ed; }, 5000));
}

// The radio as the editor's opening leaves it (auto-information off, the
// hidden command set on): nothing of the modes needs setting or putting
// back, and a request that ends at once must not end the transfer early.
TEST_P(CWPath, ARadioAlreadyInItsModesEndsWell)
{
    DataIO::instance().Write(QByteArray("AI0;Q9H;"));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.autoInfo() == '0' && sim.commandSet() == 'H'; },
                                   3000));
    sim.clearLog();
    EXPECT_TRUE(run([&] { return ed->BeginWriteMemory(0, "CQ DX"); }));
    EXPECT_EQ(Globals::m_LastError, 0);
    EXPECT_EQ(sim.eepromRange(4, 245, 6), codes({0xCC, 0x19, 0x09, 0x80, 0x1B, 0x15})); // CQ DX
    EXPECT_EQ(sim.autoInfo(), '0');
    EXPECT_EQ(sim.commandSet(), 'H');
    EXPECT_TRUE(run([&] { return ed->BeginReadMemory(0); }));
    EXPECT_EQ(ed->CWmemfield[0]->text(), "CQ DX");
}

TEST_P(CWPath, OneTransferAtATimeAndACloseWaitsForItsEnd)
{
    EXPECT_FALSE(ed->BeginReadMemory(8)) << "no codes are kept beyond memory 8";
    ASSERT_TRUE(ed->BeginReadMemory(2));
    EXPECT_FALSE(ed->BeginWriteMemory(0, "CQ"));
    EXPECT_FALSE(ed->BeginReadMemory(2));
    ed->close();
    EXPECT_TRUE(ed->isVisible()) << "the modes are not back yet";
    ASSERT_TRUE(TestEnv::waitUntil([&] { flushDeletes(); return !ed; }, 60000));
    expectModesBack();
    EXPECT_EQ(bytesAsked(commandsStarting("LDPR")), 5);
    EXPECT_TRUE(TestEnv::waitUntil([&] { return modeLeft(sim); }, 3000));
}

TEST_P(CWPath, WriteByteIsReadBackAndWaitsForTheRadio)
{
    EXPECT_TRUE(ed->writeByte(4, 250, 204));
    EXPECT_EQ(sim.commands().first(), "LDPW004.250.204;");
    EXPECT_EQ(sim.eepromRange(4, 250, 1), codes({0xCC}));

    sim.setIgnoreEepromWrites(true);
    EXPECT_FALSE(ed->writeByte(4, 250, 21));
    EXPECT_EQ(commandsStarting("LDPW004.250.021;").size(), 3);

    sim.clearLog();
    RadioBusy::Guard other(QStringLiteral("other"));
    App::PumpScope itsWait;
    EXPECT_FALSE(ed->writeByte(4, 250, 21));
    EXPECT_TRUE(sim.commands().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, CWPath, ::testing::ValuesIn(kLinks), linkName);

namespace {

struct MacroPath : EditorFixture {
    QPointer<CommandMacroWin1> ed;

    void SetUp() override
    {
        EditorFixture::SetUp();
        w->EditMacrosButton->click();
        ed = CommandMacroWin1::existing();
        ASSERT_TRUE(ed);
    }
    void TearDown() override
    {
        delete ed.data();
        ProgramFixture::TearDown();
    }
    void setRows(const QStringList& labels, const QStringList& texts)
    {
        for (int i = 0; i < 8; ++i) {
            ed->MacroField[i]->setText(labels[i]);
            ed->MacroCommand[i]->setText(texts[i]);
        }
    }
    QStringList texts() const
    {
        QStringList out;
        for (int i = 0; i < 8; ++i)
            out << ed->MacroCommand[i]->text();
        return out;
    }
    void runByteWrite(int fromMacro = 0)
    {
        ed->m_ixMemory = fromMacro;
        ed->m_ixChar = 0;
        ed->WriteTextByte();
    }
    void runByteRead(int fromMacro = 0)
    {
        ed->m_ixMemory = fromMacro;
        ed->m_ixChar = 0;
        ed->ReadTextByte();
    }
};

const QStringList kLabels = {"CQ", "MACRO 2", "PWR", "BAND", "X", "SIX", "SEVEN", "EIGHT"};

} // namespace

// Must show: the byte path writes the texts into the same bytes as the
// record transfer (the labels, which it leaves alone, already in place), and
// reads back what the record transfer reads.
TEST_P(MacroPath, WritesAndReadsTheBytesOfTheRecordTransfer)
{
    setRows(kLabels, {"FA00014060000;", "OLD TEXT", "PC010;", "", "LONGER TEXT HERE", "A", "BN05;",
                      "FB;"});
    ed->StoreMacrosButton->click();
    ASSERT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    const QByteArray start = sim.eeprom();

    const QStringList next = {"FA;", "NEW", "PC005;PC;", "RX;", "", "AB", "BN05;", "FB00014060000;"};
    setRows(kLabels, next);
    ed->StoreMacrosButton->click();
    ASSERT_TRUE(prompter.messages.isEmpty());
    const QByteArray byRecords = sim.eeprom();

    sim.setEeprom(start);
    sim.clearLog();
    runByteWrite();
    EXPECT_EQ(ed->failedWrite(), -1);
    EXPECT_EQ(sim.eeprom(), byRecords);
    EXPECT_TRUE(commandsStarting("ER").isEmpty() && commandsStarting("EW").isEmpty());
    EXPECT_EQ(commandsStarting("LDPW").first(), "LDPW117.008.070;");
    EXPECT_EQ(ed->m_pCurrentState, ed->m_finalstate);

    setRows(kLabels, QStringList(8, "?"));
    runByteRead();
    EXPECT_TRUE(ed->unreadMacros().isEmpty());
    EXPECT_EQ(texts(), next);
    setRows(kLabels, QStringList(8, "?"));
    ed->LoadMacrosButton->click();
    EXPECT_EQ(texts(), next) << "the record transfer reads the same";
}

TEST_P(MacroPath, TextsGoAsTypedByteByByte)
{
    setRows(kLabels, {"fa;", "", "", "", "", "", "", QString(119, 'z')});
    sim.writeEeprom(117, 8, QByteArray(120, 'Q'));
    sim.clearLog();
    runByteWrite();
    EXPECT_EQ(sim.eepromRange(117, 8, 4), QByteArray("fa;\0", 4)) << "no upper case";
    EXPECT_EQ(sim.eepromRange(117, 12, 1), "Q") << "nothing behind the end byte";
    EXPECT_EQ(sim.eepromRange(117, 136, 1), QByteArray(1, '\0')) << "an empty text is its end byte";
    EXPECT_EQ(commandsStarting("LDPW")[4], "LDPW117.136.000;") << "macro 2 starts at 136";
    EXPECT_EQ(sim.eepromRange(120, 136, 120), QByteArray(119, 'z') + '\0')
        << "119 characters and the end byte";
    EXPECT_EQ(commandsStarting("LDPW").last(), "LDPW120.255.000;");
    EXPECT_EQ(commandsStarting("LDPW").size(), 4 + 6 + 120);
    EXPECT_TRUE(commandsStarting("EW").isEmpty());

    sim.clearLog();
    runByteWrite(8);
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_EQ(ed->m_pCurrentState, ed->m_finalstate);

    // Reading from macro 3: an erased first byte is an empty text; 120
    // bytes without an end are read whole.
    sim.writeEeprom(118, 8, QByteArray(1, '\xFF'));
    sim.writeEeprom(118, 136, QByteArray(120, 'K'));
    setRows(kLabels, QStringList(8, "?"));
    sim.clearLog();
    runByteRead(2);
    EXPECT_EQ(texts(), (QStringList{"?", "?", "", QString(120, 'K'), "", "", "", QString(119, 'z')}));
    EXPECT_EQ(commandsStarting("LDPR").size(), 1 + 120 + 1 + 1 + 1 + 120);
    EXPECT_EQ(commandsStarting("LDPR").first(), "LDPR118.008;");

    // A character beyond a byte goes as "?", not as its low byte (0x00 here,
    // which would end the text).
    setRows(kLabels, {QString::fromUtf8("a\u0100b"), "", "", "", "", "", "", ""});
    runByteWrite();
    EXPECT_EQ(sim.eepromRange(117, 8, 4), QByteArray("a?b\0", 4));
}

// A byte that never comes leaves its macro's row as it was (a cut text is
// not shown as the macro); a byte the radio does not keep is tried 11 times
// and named.
TEST_P(MacroPath, FailuresKeepRowsAndAreNamed)
{
    sim.writeEeprom(117, 136, QByteArray("ABC\0", 4));
    sim.writeEeprom(118, 8, QByteArray("DEF\0", 4));
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^LDPR117\\.137;$"));
    setRows(kLabels, QStringList(8, "?"));
    runByteRead(1);
    EXPECT_EQ(ed->unreadMacros(), QList<int>{1});
    EXPECT_EQ(texts().mid(0, 3), (QStringList{"?", "?", "DEF"}));
    EXPECT_EQ(commandsStarting("LDPR117.137;").size(), 11);
    sim.clearFaults();

    sim.setIgnoreEepromWrites(true);
    setRows(kLabels, {"", "", "", "", "", "", "", "Z"});
    sim.clearLog();
    runByteWrite(7);
    EXPECT_EQ(ed->failedWrite(), 7);
    EXPECT_EQ(commandsStarting("LDPW120.136.090;").size(), 11);
    EXPECT_EQ(commandsStarting("LDPW120.137.000;").size(), 11) << "the next byte is still tried";
}

INSTANTIATE_TEST_SUITE_P(Links, MacroPath, ::testing::ValuesIn(kLinks), linkName);
