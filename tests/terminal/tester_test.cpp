// The Command Tester page against the simulated radio, over TCP and the
// pty: a typed command and each macro button write their command, echo it
// in green and show the radio's reply with control bytes made visible;
// nothing is read while the macro editor is open or another operation
// holds the radio; the echo area's keys.
#include "TerminalFixture.h"

#include "link/RadioBusy.h"
#include "terminal/CommandTesterPage.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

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

    // Return sends the field with the semicolon typed in it; leading blanks
    // are echoed but not written.
    typeCommand("  RVD;", Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("RVD02.84;"); }));
    EXPECT_EQ(sim.commands().value(1), "RVD;");
    EXPECT_TRUE(echo().contains("\n  RVD;\n"));
    // Enter does the same.
    typeCommand("AI;", Qt::Key_Enter);
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("AI0;"); }));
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
    f.data = QByteArray("AB;\r\n\0\x7f\xff", 8);
    sim.addFault(f);
    w->mCommandMacroCommandText[0] = "RVM;";
    w->CommandMacroButton[0]->click();
    ASSERT_TRUE(waitFor([&] { return echo().endsWith("\\xFF"); }));
    EXPECT_EQ(echo(), "\nRVM;AB;\\xD\\xA\\x0\\x7F\\xFF");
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
    ASSERT_TRUE(waitFor([&] { return echo().remove('\n').size() >= replies * reply.size(); }));
    EXPECT_EQ(echo().remove('\n'), QString::fromLatin1(reply.repeated(replies)));
    const QStringList lines = echo().split('\n');
    EXPECT_GE(lines.size(), 4);
    for (const QString& line : lines) {
        EXPECT_LT(line.size(), CommandTesterPage::kLongestLine + reply.size());
        EXPECT_TRUE(line.isEmpty() || line.endsWith(';'));
    }
}

TEST_F(TesterPage, NothingIsReadWhileTheMacroEditorIsOpen)
{
    w->mEditingMacros = true;
    QTest::keyClicks(w->TesterField, "RVM;");
    ASSERT_TRUE(waitFor([&] { return w->NetworkSocket->bytesAvailable() >= 9; }));
    QTest::qWait(100);
    EXPECT_EQ(echo(), "\nRVM;"); // the reply waits in the link
    w->mEditingMacros = false;
    w->NetworkSocket_DataAvailable();
    EXPECT_EQ(echo(), "\nRVM;RVM03.83;");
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
