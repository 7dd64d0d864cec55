// Receiving on the Terminal page from the simulated radio, over TCP and the
// pty, also at wire pace: injected text shows in order through split and
// merged replies, malformed replies are dropped with a trace line, and the
// receive events and the poll keep out of another operation's exchange.
#include "TerminalFixture.h"

#include "base/App.h"
#include "link/RadioBusy.h"

#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>

using namespace Terminal;

namespace {

zn7sim::FaultRule onTb(zn7sim::FaultRule::Kind kind, int times = -1)
{
    zn7sim::FaultRule f;
    f.kind = kind;
    f.match = "^TB;$";
    f.times = times;
    return f;
}

class Receiving : public TerminalFixture, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(GetParam().route, GetParam().paced);
    }
    // 250 characters with line ends, more than two replies' worth.
    static QByteArray text()
    {
        QByteArray t;
        for (int i = 0; t.size() < 250; ++i)
            t += "LINE " + QByteArray::number(i) + " OF RECEIVED TEXT\r\n";
        return t.left(250);
    }
    static QString shownAs(const QByteArray& received)
    {
        return OneBreakEach(QString::fromLatin1(received)).replace('\r', '\n');
    }
};

TEST_P(Receiving, InjectedTextShowsInOrder)
{
    showTerminal();
    sim.injectReceived(text());
    ASSERT_TRUE(waitFor([&] { return output().size() >= shownAs(text()).size(); }));
    EXPECT_EQ(output(), shownAs(text()));
    EXPECT_EQ(shownIn(kBlack), shownAs(text()));
}

TEST_P(Receiving, SplitRepliesAreJoined)
{
    zn7sim::FaultRule split = onTb(zn7sim::FaultRule::Split);
    split.splitAt = {1, 4, 9};
    split.delayMs = 30;
    sim.addFault(split);
    showTerminal();
    sim.injectReceived(text());
    ASSERT_TRUE(waitFor([&] { return output().size() >= shownAs(text()).size(); }));
    EXPECT_EQ(output(), shownAs(text()));
}

TEST_P(Receiving, EveryReplyOfAMergedReadIsShown)
{
    showTerminal();
    type("ZZ");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return heard("KY ZZ;").size() == 1; }));
    // Three replies held back and sent with the fourth: one read holds four
    // complete replies, each reporting the two characters still waiting.
    sim.addFault(onTb(zn7sim::FaultRule::Merge, 3));
    sim.injectReceived(text());
    ASSERT_TRUE(waitFor([&] { return output().size() >= shownAs(text()).size(); }));
    EXPECT_EQ(output(), shownAs(text()));
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(output(), shownAs(text()) + "ZZ");
}

TEST_P(Receiving, SemicolonsAndReplyLikeTextAreReceivedText)
{
    // The radio hands its received text over as it came, ";" included.
    QByteArray rx;
    while (rx.size() < 250)
        rx += "QTH; BERLIN ;-) TB000; OK\r\n";
    showTerminal();
    type("CQ");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return heard("KY CQ;").size() == 1; }));
    sim.injectReceived(rx);
    ASSERT_TRUE(waitFor([&] { return output().size() >= shownAs(rx).size(); }));
    EXPECT_EQ(output(), shownAs(rx));
    // The text's "TB000;" confirmed nothing: the radio still holds "CQ".
    EXPECT_EQ(m_strInput, "CQ");
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(output(), shownAs(rx) + "CQ");
}

INSTANTIATE_TEST_SUITE_P(Links, Receiving,
                         ::testing::Values(LinkCase{Route::Tcp, false}, LinkCase{Route::Pty, false},
                                           LinkCase{Route::Tcp, true}, LinkCase{Route::Pty, true}),
                         linkCaseName);

TEST_F(TerminalFixture, MalformedRepliesAreDroppedWithATraceLine)
{
    openOn(Route::Tcp);
    Globals::m_TraceMode = true;
    zn7sim::FaultRule garbage = onTb(zn7sim::FaultRule::Replace, 2);
    garbage.data = "TBx05HELLO;";
    sim.addFault(garbage);
    showTerminal();
    type("CQ");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return log().contains("malformed"); }));
    EXPECT_TRUE(log().contains("Terminal: malformed reply dropped: TBx05HELLO;")) << log().toStdString();
    EXPECT_FALSE(output().contains("HELLO"));
    EXPECT_EQ(m_strInput, "CQ"); // nothing confirmed by it
    // Good replies after it are read as usual.
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(shownIn(kEchoGreen), "CQ");
}

TEST_F(TerminalFixture, AnotherOperationsRepliesAreLeftAlone)
{
    openOn(Route::Tcp);
    showTerminal();
    w->TerminalTBtimer->stop();
    QTest::qWait(100); // replies already on their way are read
    sim.injectReceived("HI");
    {
        RadioBusy::Guard other(QStringLiteral("test"));
        // The poll writes nothing, and what arrives stays in the link for
        // the operation that holds the radio.
        sim.clearLog();
        w->TerminalTBtimer_Action();
        w->TerminalTBtimer->start();
        QTest::qWait(600);
        EXPECT_TRUE(heard("TB").isEmpty());
        w->DataIO1->Write(QByteArrayLiteral("RVM;"));
        ASSERT_TRUE(waitFor([&] { return w->NetworkSocket->bytesAvailable() >= 9; }));
        w->NetworkSocket_DataAvailable();
        w->Serial1_DataAvailable();
        EXPECT_EQ(w->DataIO1->ReadAll(), QByteArray("RVM03.83;"));
    }
    ASSERT_TRUE(waitFor([&] { return output() == "HI"; }));
}

TEST_F(TerminalFixture, ReceiveEventsRunOnlyFromTheEventLoop)
{
    // The link pulls bytes inside its own waits; the page must not take
    // them there (it reads them once the wait has returned to the loop).
    openOn(Route::Tcp);
    showTerminal();
    w->TerminalTBtimer->stop();
    w->DataIO1->Write(QByteArrayLiteral("RVM;"));
    QByteArray reply;
    ASSERT_TRUE(w->DataIO1->Await(
        [&] {
            reply += w->DataIO1->ReadAll();
            return reply.endsWith(';');
        },
        2000, Wait::LinkOnly));
    EXPECT_EQ(reply, "RVM03.83;");
}

TEST_F(TerminalFixture, OutputScrollsOnlyWithAutoscroll)
{
    openOn(Route::Tcp);
    showTerminal();
    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += "LINE\r\n";
    w->AutoscrollCB->setChecked(false);
    sim.injectReceived(lines);
    ASSERT_TRUE(waitFor([&] { return output().count('\n') >= 40; }));
    EXPECT_EQ(w->OutputText->verticalScrollBar()->value(), 0);
    w->AutoscrollCB->setChecked(true);
    sim.injectReceived("MORE\r\n");
    ASSERT_TRUE(waitFor([&] { return output().contains("MORE"); }));
    EXPECT_EQ(w->OutputText->verticalScrollBar()->value(),
              w->OutputText->verticalScrollBar()->maximum());
}

TEST_F(TerminalFixture, LongLinesBreakAtABlank)
{
    openOn(Route::Tcp);
    showTerminal();
    QByteArray cw;
    while (cw.size() < 2 * TerminalPage::kLongestOutputLine + 100)
        cw += "CQ TEST ";
    page().AppendToOutput(QString::fromLatin1(cw), kBlack);
    const QStringList lines = output().split('\n');
    ASSERT_GE(lines.size(), 3);
    for (const QString& l : lines)
        EXPECT_LE(l.size(), TerminalPage::kLongestOutputLine + 8);
    EXPECT_EQ(output().size(), cw.size()); // a blank became the break
}

} // namespace

namespace {

TEST_F(TerminalFixture, RadioAndClipboardTextArePlainText)
{
    openOn(Route::Tcp);
    showTerminal();
    const QByteArray markup = "<b>CQ</b> <img src=x> &lt";
    sim.injectReceived(markup);
    ASSERT_TRUE(waitFor([&] { return output().size() >= markup.size(); }));
    EXPECT_EQ(output(), QString::fromLatin1(markup));

    auto* rich = new QMimeData;
    rich->setHtml("<b>BOLD</b>");
    rich->setText("<b>BOLD</b>");
    QGuiApplication::clipboard()->setMimeData(rich);
    type("X");
    QTest::keyClick(w->InputText, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->InputText->toPlainText(), "X<b>BOLD</b>");
    EXPECT_EQ(m_inputText, "X<b>BOLD</b>");
    showPage(4);
    w->TesterTermField->setFocus();
    QTest::keyClick(w->TesterTermField, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w->TesterTermField->toPlainText(), "<b>BOLD</b>");
}

} // namespace
