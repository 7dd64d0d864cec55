// One radio, many windows: with the clock window reading the radio's clock
// and the Command Tester shown, commands typed one after another and the
// clock reader take turns on the link, and every reply reaches the window
// that asked; a command typed without its ";" never reaches the radio
// joined to the next one.
#include "TerminalFixture.h"

#include "clock/SetTime.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace {

class OneOwner : public TerminalFixture, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        open();
        // Connected as the person connects: the port, Test Communications.
        if (GetParam().route == Route::Tcp) {
            useTcp();
        } else {
            w->NetworkCB->setChecked(false);
            usePty();
            QTest::qWait(500); // the radio check that choosing the port starts
        }
        w->TestCommunicationsButton->click();
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        ASSERT_TRUE(w->SetZN7TimeButton->isEnabled());
        sim.setPacing(GetParam().paced);
        sim.setClockManual(true);
        sim.setClockTime(QTime(12, 34, 56));
    }
    void TearDown() override
    {
        if (clock)
            delete clock.data();
        TerminalFixture::TearDown();
    }
    QPointer<SetTime> clock;
};

TEST_P(OneOwner, EveryReplyReachesTheWindowThatAsked)
{
    QTest::mouseClick(w->SetZN7TimeButton, Qt::LeftButton);
    clock = SetTime::existing();
    ASSERT_TRUE(clock);
    ASSERT_TRUE(waitFor([&] { return clock->Q9Time->text() == "12:34:56"; }));
    showPage(4);
    // The clock's reply takes its time: its reads and the commands meet.
    delayReplies("^DS;$", 80);
    sim.clearLog();

    const struct {
        const char* typed;
        Qt::Key key;
        const char* written;
        const char* echo;
        const char* reply;
        const char* after; // the line end of Return or Enter, after the reply
    } commands[] = {
        {"RVM", Qt::Key_Semicolon, "RVM;", "\nRVM;", "RVM03.83;", ""},
        // Return sends a command typed without its ";" whole.
        {"FA", Qt::Key_Return, "FA;", "\nFA;", "FA00014060000;", "\n"},
        {"RVM", Qt::Key_Return, "RVM;", "\nRVM;", "RVM03.83;", "\n"},
        {"OM", Qt::Key_Semicolon, "OM;", "\nOM;", "OM--------B---2;", ""},
        {"RVD", Qt::Key_Enter, "RVD;", "\nRVD;", "RVD02.84;", "\n"},
    };
    QString expectedEcho;
    QList<QByteArray> expectedWritten;
    int clockBlank = 0;
    for (int i = 0; i < 100; ++i) {
        const auto& c = commands[i % 5];
        QTest::keyClicks(w->TesterField, c.typed);
        QTest::keyClick(w->TesterField, c.key);
        expectedEcho += QString::fromLatin1(c.echo) + c.reply + c.after;
        expectedWritten << c.written;
        ASSERT_TRUE(waitFor(
            [&] {
                // The clock window shows the radio's time all along.
                if (clock->Q9Time->text() != "12:34:56")
                    ++clockBlank;
                return w->TesterTermField->toPlainText().size() >= expectedEcho.size();
            },
            10000))
            << i;
        ASSERT_EQ(w->TesterTermField->toPlainText(), expectedEcho) << i;
        QTest::qWait(40); // the next command, a person's moment later
        // Every tenth command, the clock has read again meanwhile.
        if (i % 10 == 9) {
            const qsizetype reads = sim.commands().count("DS;");
            ASSERT_TRUE(waitFor([&] { return sim.commands().count("DS;") > reads; })) << i;
        }
    }
    EXPECT_EQ(clockBlank, 0);
    // The radio heard each command whole, between the clock's questions.
    QList<QByteArray> written;
    int clockReads = 0;
    for (const QByteArray& c : sim.commands()) {
        if (c == "DS;")
            ++clockReads;
        else
            written << c;
    }
    EXPECT_EQ(written, expectedWritten);
    EXPECT_GE(clockReads, 10) << "the clock reader ran meanwhile";
    EXPECT_EQ(clock->Q9Time->text(), "12:34:56");
}

TEST_P(OneOwner, TheTerminalsPollsAndTheClockTakeTurns)
{
    QTest::mouseClick(w->SetZN7TimeButton, Qt::LeftButton);
    clock = SetTime::existing();
    ASSERT_TRUE(clock);
    ASSERT_TRUE(waitFor([&] { return clock->Q9Time->text() == "12:34:56"; }));
    showTerminal();
    // Both take their time: the poll's reply longer than the poll's own
    // period, so that a reply is always on its way when the clock's turn
    // comes unless the poll holds the link until its reply is in.
    delayReplies("^DS;$", 80);
    delayReplies("^TB;$", 300);
    sim.clearLog();

    QByteArray received;
    for (int i = 0; i < 40; ++i)
        received += "LINE " + QByteArray::number(i) + " OF TEXT\r\n";
    const QString shown = Terminal::OneBreakEach(QString::fromLatin1(received)).replace('\r', '\n');
    int clockBlank = 0;
    // What the radio receives, while the clock reads six times: the clock
    // shows its time all along.
    sim.injectReceived(received);
    ASSERT_TRUE(waitFor(
        [&] {
            if (clock->Q9Time->text() != "12:34:56")
                ++clockBlank;
            return output().size() >= shown.size() && sim.commands().count("DS;") >= 6;
        },
        30000));
    EXPECT_EQ(output(), shown);
    EXPECT_EQ(clockBlank, 0);
    // Neither asked while the other's reply was still to come: each reply
    // takes its delay, and a question follows the other's only after it.
    const zn7sim::LogEntry* last = nullptr;
    for (const zn7sim::LogEntry& e : sim.log()) {
        if (e.bytes != "TB;" && e.bytes != "DS;")
            continue;
        if (last && last->bytes != e.bytes)
            EXPECT_GE(e.elapsedMs - last->elapsedMs, last->bytes == "TB;" ? 295 : 75)
                << last->bytes.constData() << " then " << e.bytes.constData() << " at "
                << e.elapsedMs;
        last = &e;
    }
    // What it sends: confirmed, and nothing else shown. (While it sends, the
    // radio's display shows the SWR, not the time.)
    type("CQ CQ DE ZN7 ");
    QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] {
            sim.stepTerminal(1);
            return Terminal::m_strInput.isEmpty()
                   && Terminal::m_cpInputUnsent == Terminal::m_inputText.size();
        },
        15000));
    EXPECT_EQ(output(), shown + "CQ CQ DE ZN7 ");
}

INSTANTIATE_TEST_SUITE_P(Links, OneOwner,
                         ::testing::Values(LinkCase{Route::Tcp, false}, LinkCase{Route::Pty, true}),
                         linkCaseName);

} // namespace
