// The Command Tester page against the simulated radio, over TCP and the
// pty: a typed command and each macro button write their command, echo it
// in green and show the radio's reply with control bytes made visible;
// nothing is read while the macro editor is open or another operation
// holds the radio; the echo area's keys.
#include "TerminalFixture.h"

#include "link/RadioBusy.h"
#include "editors/CommandMacroWin1.h"
#include "terminal/CommandTesterPage.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>

using namespace Terminal;

namespace {

class Tester : public TerminalFixture, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(GetParam().route, GetParam().paced);
        showPage(4);
        sim.clearLog();
    }
    QString echo() const { return w->TesterTermField->toPlainText(); }
    QString green() const { return textIn(w->TesterTermField, kEchoGreen); }
    void typeCommand(const QString& text, Qt::Key end)
    {
        QTest::keyClicks(w->TesterField, text);
        QTest::keyClick(w->TesterField, end);
    }
};

TEST_P(Tester, TypedCommandsAreWrittenAsTypedAndAnswered)
{
    typeCommand("RVM", Qt::Key_Semicolon);
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("RVM03.83;"); }));
    EXPECT_EQ(sim.commands(), QList<QByteArray>{"RVM;"});
    EXPECT_EQ(echo(), "\nRVM;RVM03.83;");
    EXPECT_EQ(green(), "\nRVM;");
    EXPECT_TRUE(w->TesterField->text().isEmpty());

    // The semicolon typed sends the field; leading blanks are echoed but
    // not written. Return then sends the empty field: an empty line.
    typeCommand("  RVD;", Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("\n  RVD;RVD02.84;\n\n"); }))
        << echo().toStdString();
    EXPECT_EQ(sim.commands().value(1), "RVD;");
    // Enter does the same.
    typeCommand("AI;", Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("\nAI;AI0;\n\n"); }));
    EXPECT_EQ(sim.commands().value(2), "AI;");
    // A lone ";" is written alone.
    typeCommand("", Qt::Key_Semicolon);
    ASSERT_TRUE(waitFor([&] { return sim.commands().size() == 4; }));
    EXPECT_EQ(sim.commands().value(3), ";");
}

TEST_P(Tester, EveryMacroButtonWritesItsCommand)
{
    const QStringList commands = {"RVM;", "RVD;", "OM;", "AI;", "TT;", "Q9;", "FA;", "FB;",
                                  "BN;", "AN;", "PC;", "RT;", "XT;", "J6;", "TQ;", "RO;"};
    for (int i = 0; i < 16; ++i)
        w->mCommandMacroCommandText[i] = commands[i];
    for (int i = 0; i < 16; ++i) {
        w->CommandMacroButton[i]->click();
        ASSERT_TRUE(waitFor([&] { return sim.commands().size() == i + 1; })) << i;
        // The reply arrives before the next macro goes.
        ASSERT_TRUE(waitFor([&] { return echo().endsWith(';') && !echo().endsWith(commands[i]); }))
            << i;
    }
    QList<QByteArray> expected;
    for (const QString& c : commands)
        expected << c.toLatin1();
    EXPECT_EQ(sim.commands(), expected);
    EXPECT_TRUE(echo().contains("\nRVM;RVM03.83;"));
    EXPECT_TRUE(echo().contains("\nOM;OM--------B---2;"));
    // The command is green, the line end before it is not.
    EXPECT_FALSE(green().contains('\n'));
    EXPECT_TRUE(green().startsWith("RVM;RVD;OM;"));
}

TEST_P(Tester, MacroButtonsEndTheirCommandAndBlanksWriteNothing)
{
    // The radio takes a command at its ";": one missing would join the
    // next command to it, so the page ends the command; blanks alone are no
    // command and go nowhere (their line is echoed all the same).
    const struct {
        const char* stored;
        QByteArray written; // empty: nothing goes to the radio
        QString echoed;     // the macro's line, then the radio's reply
    } macros[] = {
        {"RVM", "RVM;", "\nRVM;RVM03.83;"},
        {"  OM", "OM;", "\nOM;OM--------B---2;"},
        {"AI;", "AI;", "\nAI;AI0;"},
        {"   ", "", "\n   "},
        {"", "", "\n"},
        {"RVD", "RVD;", "\nRVD;RVD02.84;"},
    };
    QList<QByteArray> written;
    qsizetype bytes = 0;
    QString echoed;
    const quint64 before = sim.bytesReceived();
    for (int i = 0; i < int(std::size(macros)); ++i) {
        w->mCommandMacroCommandText[i] = macros[i].stored;
        QTest::mouseClick(w->CommandMacroButton[i], Qt::LeftButton);
        echoed += macros[i].echoed;
        if (!macros[i].written.isEmpty())
            written << macros[i].written;
        bytes += macros[i].written.size();
        // Each reply is in before the next button: the last one's shows that
        // the radio heard everything written before it.
        ASSERT_TRUE(waitFor([&] { return echo() == echoed; })) << i << " " << echo().toStdString();
    }
    EXPECT_EQ(sim.commands(), written);
    EXPECT_EQ(sim.bytesReceived() - before, quint64(bytes)); // not a blank more
}

TEST_P(Tester, OutputNoCommandAskedForIsNeverTheReplyOfTheNextCommand)
{
    // What waits in the link when a command is typed (here the "?;" of a
    // command the program wrote while another page was in front) is shown
    // as such, and the command's reply stands after the command.
    showPage(0);
    w->DataIO1->Write(QByteArrayLiteral("tt0;"));
    ASSERT_TRUE(waitFor([&] { return w->DataIO1->BytesAvailable() >= 2; }));
    showPage(4);
    QTest::keyClicks(w->TesterField, "RVM;");
    ASSERT_TRUE(waitFor([&] { return echo().contains("RVM03.83;"); })) << echo().toStdString();
    EXPECT_EQ(echo(), "\n<unasked>?;\nRVM;RVM03.83;");

    // The end of an answer whose beginning someone else read comes after
    // the command went (the radio holds it until then): it is not the
    // command's reply either.
    w->TesterTermField->clear();
    showPage(0);
    zn7sim::FaultRule split;
    split.kind = zn7sim::FaultRule::Merge;
    split.match = "^OM;$";
    split.splitAt = {14};
    sim.addFault(split);
    w->DataIO1->Write(QByteArrayLiteral("OM;"));
    ASSERT_TRUE(waitFor([&] { return w->DataIO1->BytesAvailable() >= 14; }));
    EXPECT_EQ(w->DataIO1->ReadAll(), "OM--------B---"); // as the opening reads it
    showPage(4);
    QTest::keyClicks(w->TesterField, "FA;");
    ASSERT_TRUE(waitFor([&] { return echo().contains("2;"); })) << echo().toStdString();
    ASSERT_TRUE(waitFor([&] { return echo().contains("FA00014060000;"); })) << echo().toStdString();
    EXPECT_EQ(echo(), "\nFA;FA00014060000;\n<unasked>2;");
}

// A reply stands right after its command, on the command's line: also when
// Return or Enter sent it (the key's line end follows the reply), and
// whatever output nobody asked for comes around it (an answer, the line
// ends of a radio that ends its answers with CR LF), which goes on an
// unasked line of its own.
TEST_P(Tester, AReplyStandsOnItsCommandsLine)
{
    const auto fault = [](zn7sim::FaultRule::Kind kind, const char* match, const QByteArray& data) {
        zn7sim::FaultRule r;
        r.kind = kind;
        r.match = match;
        r.data = data;
        return r;
    };
    struct Typed {
        const char* text;
        Qt::Key key;
        QString shown; // the echo area once its reply (and what follows it) is in
    };
    const struct {
        const char* name;
        QList<zn7sim::FaultRule> faults;
        QList<Typed> typed;
    } cases[] = {
        {"return", {}, {{"RVM", Qt::Key_Return, "\nRVM;RVM03.83;\n"}}},
        {"enter", {}, {{"RVD", Qt::Key_Enter, "\nRVD;RVD02.84;\n"}}},
        {"an answer in front of it",
         {fault(zn7sim::FaultRule::Stale, "^RVM;$", "AI0;")},
         {{"RVM", Qt::Key_Return, "\nRVM;RVM03.83;\n\n<unasked>AI0;"}}},
        {"a line end in front of it",
         {fault(zn7sim::FaultRule::Stale, "^RVM;$", "\r\n")},
         {{"RVM", Qt::Key_Semicolon, "\nRVM;RVM03.83;\n<unasked><0x0D><0x0A>"}}},
        {"answers ended with CR LF",
         {fault(zn7sim::FaultRule::Replace, "^RVM;$", "RVM03.83;\r\n"),
          fault(zn7sim::FaultRule::Replace, "^RVD;$", "RVD02.84;\r\n")},
         {{"RVM", Qt::Key_Semicolon, "\nRVM;RVM03.83;\n<unasked><0x0D><0x0A>"},
          {"RVD", Qt::Key_Return,
           "\nRVM;RVM03.83;\n<unasked><0x0D><0x0A>\nRVD;RVD02.84;\n\n<unasked><0x0D><0x0A>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->ClearTextButton->click();
        sim.clearFaults();
        for (const zn7sim::FaultRule& f : c.faults)
            sim.addFault(f);
        for (const Typed& t : c.typed) {
            typeCommand(t.text, t.key);
            EXPECT_TRUE(waitFor([&] { return echo() == t.shown; })) << echo().toStdString();
            ASSERT_TRUE(waitFor([&] { return !RadioBusy::isBusy(); }));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, Tester,
                         ::testing::Values(LinkCase{Route::Tcp, false}, LinkCase{Route::Pty, false},
                                           LinkCase{Route::Tcp, true}),
                         linkCaseName);

class TesterPage : public TerminalFixture {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(Route::Tcp);
        showPage(4);
        sim.clearLog();
    }
    QString echo() const { return w->TesterTermField->toPlainText(); }
};

TEST_F(TesterPage, ControlBytesAreShownAsHex)
{
    // The replaced reply carries every kind of byte.
    zn7sim::FaultRule f;
    f.kind = zn7sim::FaultRule::Replace;
    f.match = "^RVM;$";
    f.data = QByteArray("RVMA\r\n\0\x7f\xff;", 10);
    sim.addFault(f);
    w->mCommandMacroCommandText[0] = "RVM;";
    w->CommandMacroButton[0]->click();
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("<0xFF>;"); }));
    EXPECT_EQ(echo(), "\nRVM;RVMA<0x0D><0x0A><0x00><0x7F><0xFF>;");
}

TEST_F(TesterPage, LongRunsOfOutputBreakAfterAReply)
{
    // Replies with no command of the user's between them (the radio
    // reporting on its own) would make one line that every append lays out
    // again whole: a long line ends after a reply's ";", nothing is lost.
    const int replies = 300;
    for (int i = 0; i < replies; ++i)
        w->DataIO1->Write(QByteArrayLiteral("FA;"));
    const QByteArray reply = "FA00014060000;";
    const QString all = CommandTesterPage::kUnasked + QString::fromLatin1(reply.repeated(replies));
    ASSERT_TRUE(waitFor([&] { return echo().remove('\n').size() >= all.size(); }));
    EXPECT_EQ(echo().remove('\n'), all);
    const QStringList lines = echo().split('\n');
    EXPECT_GE(lines.size(), 4);
    for (const QString& line : lines) {
        EXPECT_LT(line.size(), CommandTesterPage::kLongestLine + reply.size());
        EXPECT_TRUE(line.isEmpty() || line.endsWith(';'));
    }
}

TEST_F(TesterPage, NothingIsReadWhileTheMacroEditorIsOpen)
{
    // Output that no command of this page asked for (here a command the
    // program wrote elsewhere) waits in the link for the editor.
    w->mEditingMacros = true;
    w->DataIO1->Write(QByteArrayLiteral("RVM;"));
    ASSERT_TRUE(waitFor([&] { return w->NetworkSocket->bytesAvailable() >= 9; }));
    QTest::qWait(100);
    EXPECT_EQ(echo(), ""); // the reply waits in the link
    w->mEditingMacros = false;
    w->NetworkSocket_DataAvailable();
    EXPECT_EQ(echo(), "\n<unasked>RVM03.83;"); // no command of this page asked for it
}

TEST_F(TesterPage, AReplyStillComingWhenItsExchangeEndsIsShownLateUnderItsCommand)
{
    // The reply's rest comes long after its beginning, after the exchange
    // has ended: it is the first thing the radio sends after it, shown
    // where its reply began and marked late, and the next command's reply
    // is that command's.
    zn7sim::FaultRule split;
    split.kind = zn7sim::FaultRule::Split;
    split.match = "^RVM;$";
    split.splitAt = {4};
    split.delayMs = CommandTesterPage::kExchangeMs + 1500;
    sim.addFault(split);
    QTest::keyClicks(w->TesterField, "RVM;");
    ASSERT_TRUE(waitFor([&] { return echo() == "\nRVM;RVM0"; }));
    QTest::keyClicks(w->TesterField, "RVD;"); // goes once the first exchange is over
    ASSERT_TRUE(waitFor([&] { return echo() == "\nRVM;RVM0<late>3.83;\nRVD;RVD02.84;"; },
                        CommandTesterPage::kExchangeMs + 6000))
        << echo().toStdString();
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{"RVM;", "RVD;"}));
}

TEST_F(TesterPage, GarbageIsShownWithEveryByteVisible)
{
    // 64 KB of every byte value in no order, as a reply.
    QByteArray garbage(64 * 1024, '\0');
    quint32 x = 12345;
    for (char& b : garbage) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 24);
    }
    zn7sim::FaultRule f;
    f.kind = zn7sim::FaultRule::Replace;
    f.match = "^RVM;$";
    f.data = garbage;
    sim.addFault(f);
    const QString last = Visible(garbage.right(16));
    QTest::keyClicks(w->TesterField, "RVM;");
    ASSERT_TRUE(waitFor([&] { return echo().remove('\n').endsWith(last); }, 20000));
    const QString shown = echo();
    for (QChar c : shown)
        ASSERT_TRUE(c == '\n' || (c.unicode() >= 32 && c.unicode() <= 126)) << int(c.unicode());
    // What the scrollback keeps is the newest of it, and every byte reads
    // back one way only (from a ";", which no escape holds).
    QString kept = QString(shown).remove('\n');
    kept = kept.mid(kept.indexOf(';') + 1);
    EXPECT_GT(kept.size(), 64 * 1024);
    QByteArray bytes;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i] != '<') {
            bytes += char(kept[i].unicode());
            continue;
        }
        bool hex = false;
        const int b = kept.mid(i + 3, 2).toInt(&hex, 16);
        ASSERT_TRUE(kept.mid(i, 3) == "<0x" && hex && kept.mid(i + 5, 1) == ">") << i;
        bytes += char(b);
        i += 5;
    }
    EXPECT_GT(bytes.size(), 16 * 1024);
    EXPECT_TRUE(garbage.endsWith(bytes));
}

TEST_F(TesterPage, ACommandWaitsForABusyRadioAWhileThenSaysWhoHasIt)
{
    // Another window's exchange is short: the command goes once it is over.
    {
        RadioBusy::Guard other(QStringLiteral("Set ZN7 Time"));
        QTest::keyClicks(w->TesterField, "RVD;");
        QTest::qWait(300);
        EXPECT_TRUE(sim.commands().isEmpty());
    }
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("\nRVD;RVD02.84;"); })) << echo().toStdString();
    EXPECT_FALSE(w->DisplayStatus->isVisible());

    // It stays held: nothing is written or echoed, the typed command is
    // back in its field and the status line says who has the radio.
    RadioBusy::Guard other(QStringLiteral("Set ZN7 Time"));
    const QString before = echo();
    QTest::keyClicks(w->TesterField, "OM;");
    w->mCommandMacroCommandText[0] = "FA;";
    QTest::mouseClick(w->CommandMacroButton[0], Qt::LeftButton);
    EXPECT_TRUE(w->TesterField->text().isEmpty()); // taken, waiting
    ASSERT_TRUE(waitFor([&] { return !w->TesterField->text().isEmpty(); },
                        CommandTesterPage::kTurnWaitMs + 3000));
    EXPECT_EQ(w->TesterField->text(), "OM");
    EXPECT_TRUE(w->DisplayStatus->isVisible());
    EXPECT_EQ(w->DisplayStatus->text(), "The ZN7 is busy with Set ZN7 Time.");
    QTest::qWait(200);
    EXPECT_EQ(sim.commands(), QList<QByteArray>{"RVD;"});
    EXPECT_EQ(echo(), before);
}

TEST_F(TesterPage, ACommandTypedWhileTheMacroEditorSendsWaitsItsTurnAndShowsItsReply)
{
    // The macro editor sends macros 1-8; a command typed meanwhile goes
    // once the editor has let the radio go (well within the time a command
    // waits its turn), and its reply is shown under it (the editor's own
    // replies are its own).
    delayReplies("^ER", 20);
    w->EditMacrosButton->click();
    QPointer<CommandMacroWin1> editor = CommandMacroWin1::existing();
    ASSERT_TRUE(editor);
    QTimer::singleShot(10, w.get(), [&] { QTest::keyClicks(w->TesterField, "RVM;"); });
    QTest::mouseClick(editor->StoreMacrosButton, Qt::LeftButton); // the send runs in here
    ASSERT_FALSE(heard("EW").isEmpty()); // the editor did send
    ASSERT_TRUE(waitFor([&] { return echo() == "\nRVM;RVM03.83;"; })) << echo().toStdString();
    EXPECT_EQ(heard("RVM"), QList<QByteArray>{"RVM;"});
    EXPECT_EQ(sim.commands().last(), "RVM;"); // after all of the editor's
    EXPECT_TRUE(w->TesterField->text().isEmpty());
    EXPECT_NE(w->DisplayStatus->text(), "The ZN7 is busy with Send Macros.");
    delete editor.data();
}

TEST_F(TesterPage, EchoAreaKeysAndClear)
{
    w->TesterTermField->setPlainText("ONE TWO");
    w->TesterTermField->setFocus();
    QTest::keyClick(w->TesterTermField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->TesterTermField, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ONE TWO"); // cut once, kept
    EXPECT_TRUE(echo().isEmpty());
    QTest::keyClick(w->TesterTermField, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w->TesterTermField, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(echo(), "ONE TWOONE TWO");
    QTest::keyClick(w->TesterTermField, Qt::Key_Q, Qt::ControlModifier); // swallowed
    EXPECT_EQ(echo(), "ONE TWOONE TWO");
    // The next echo goes in where the user clicked.
    QTextCursor c = w->TesterTermField->textCursor();
    c.setPosition(3);
    w->TesterTermField->setTextCursor(c);
    w->mCommandMacroCommandText[0] = "X;";
    w->CommandMacroButton[0]->click();
    EXPECT_TRUE(echo().startsWith("ONE\nX; TWO"));
    w->TesterField->setText("KEEP");
    w->ClearTextButton->click();
    EXPECT_TRUE(echo().isEmpty());
    EXPECT_EQ(w->TesterField->text(), "KEEP");
}

} // namespace

