// The Terminal page and the Command Tester when the link goes away under
// them (the adapter drops the connection, the serial device goes) and when
// another window holds the radio: the status line says so, naming the
// link or the window, transmit is switched back, nothing is shown as sent
// that may not have gone (text of unknown fate is unsent again), text
// waits and goes once the link or the radio is back.
#include "TerminalFixture.h"

#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/LinkLoss.h"
#include "terminal/CommandTesterPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace Terminal;

namespace {

class LinkGoes : public TerminalFixture, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(GetParam().route, GetParam().paced);
    }
    // The cable pulled out, or the adapter's connection dropped.
    void pullTheLink() { LinkLoss(sim, GetParam().route).loseNow(); }
    // Plugged in again and opened (the user's Test Communications finds the
    // radio in its main firmware).
    void bringTheLinkBack()
    {
        if (GetParam().route == Route::Pty) {
            ASSERT_TRUE(sim.startPty());
            w->DataIO1->SerialPort = sim.ptyPath();
        }
        ASSERT_TRUE(w->DataIO1->Open(report));
        Globals::m_FirmwareStatus = QStringLiteral("Main");
    }
    QString linkName() const
    {
        return GetParam().route == Route::Tcp
                   ? QStringLiteral("the RS232 Server on 127.0.0.1:%1").arg(sim.tcpPort())
                   : QStringLiteral("the serial port ") + w->DataIO1->SerialPort;
    }
};

TEST_P(LinkGoes, TheTerminalSwitchesTransmitBackAndHoldsTheText)
{
    showTerminal();
    QTest::mouseClick(w->RTTYButton, Qt::LeftButton);
    type("HELLO WORLD");
    QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    ASSERT_EQ(m_cpInputUnsent, 6); // "HELLO " went; the radio has confirmed nothing
    ASSERT_EQ(textIn(w->InputText, kProtectedGrey), "HELLO ");
    const QString name = linkName();

    pullTheLink();
    ASSERT_TRUE(waitFor([&] { return w->TransmitButton->text() == "Transmit"; }));
    EXPECT_FALSE(m_fTransmitAllowed);
    EXPECT_TRUE(w->DisplayStatus->isVisible());
    EXPECT_EQ(w->DisplayStatus->text(), LinkState::lostStatus());
    EXPECT_TRUE(w->DisplayStatus->text().contains(name)) << w->DisplayStatus->text().toStdString();
    // What the radio never reported sent is not shown as sent, then or
    // later: whether it went on the air is not known, so it is unsent
    // again in the typing area.
    EXPECT_TRUE(shownIn(kEchoGreen).isEmpty());
    EXPECT_TRUE(m_strInput.isEmpty());
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_TRUE(textIn(w->InputText, kProtectedGrey).isEmpty());

    // Typed text and memories wait, unsent; transmit does not come back on.
    type("73");
    w->mRTTYmemoriesCommandText[0] = "[TXON] K";
    QTest::mouseClick(w->MemButton[0], Qt::LeftButton);
    key(Qt::Key_T, Qt::ControlModifier);
    QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
    EXPECT_EQ(m_cpInputUnsent, 0);
    EXPECT_TRUE(textIn(w->InputText, kProtectedGrey).isEmpty());
    EXPECT_EQ(w->DisplayStatus->text(), LinkState::lostStatus());
    QTest::qWait(300);

    // Back: the page says so, and when sending resumes (CTRL+T) the text
    // whose fate was unknown goes with the rest, from its beginning.
    const QList<QByteArray> before = heard("KY");
    bringTheLinkBack();
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
    EXPECT_EQ(w->TransmitButton->text(), "Transmit");
    key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(drainAll());
    QString after;
    for (const QByteArray& c : heard("KY").mid(before.size()))
        if (c != "KY \x04;")
            after += QString::fromLatin1(c.mid(3, c.size() - 4));
    EXPECT_EQ(after, "HELLO WORLD73 K");
    EXPECT_EQ(shownIn(kEchoGreen), "HELLO WORLD73 K");
    EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "HELLO WORLD73 K");
}

// The radio has reported part of a command sent when the link goes: what
// it reported stays sent (green, grey, never sent again); only the rest,
// whose fate is unknown, is unsent again and goes once sending resumes.
TEST_P(LinkGoes, TextTheRadioReportedSentNeverGoesAgain)
{
    showTerminal();
    const struct {
        const char* name;
        QRadioButton* Window1::*button;
    } modes[] = {
        {"CW", &Window1::CWButton},
        {"RTTY", &Window1::RTTYButton},
        {"PSK31", &Window1::PSKButton},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        QTest::mouseClick(w.get()->*m.button, Qt::LeftButton);
        w->ClearButton->click();
        sim.clearLog();
        type("KLMNOPQR");
        QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
        ASSERT_EQ(heard("KY").value(0), "KY KLMNOP;");
        sim.stepTerminal(1); // the radio sends "K" and says so
        ASSERT_TRUE(waitFor([&] { return shownIn(kEchoGreen) == "K"; }));

        pullTheLink();
        ASSERT_TRUE(waitFor([&] { return w->TransmitButton->text() == "Transmit"; }));
        EXPECT_EQ(m_cpInputUnsent, 1);
        EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "K");
        EXPECT_EQ(shownIn(kEchoGreen), "K");

        const qsizetype before = heard("KY").size();
        bringTheLinkBack();
        key(Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(drainAll());
        QString after;
        for (const QByteArray& c : heard("KY ").mid(before))
            if (c != "KY \x04;" && c != "KY  \x7f;")
                after += QString::fromLatin1(c.mid(3, c.size() - 4));
        EXPECT_EQ(after, "LMNOPQR");
        EXPECT_EQ(shownIn(kEchoGreen), "KLMNOPQR");
        EXPECT_EQ(textIn(w->InputText, kProtectedGrey), "KLMNOPQR");
        // Off: RTTY and PSK31 end with an end mark, which the radio then
        // sends too.
        QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
        const bool cw = m.button == &Window1::CWButton;
        ASSERT_TRUE(waitFor([&] { return heard("KY \x04;").size() == (cw ? 0 : 1); }));
        ASSERT_TRUE(drainAll());
    }
}

TEST_P(LinkGoes, TheTesterSaysSoAndWritesNothingUntilItIsBack)
{
    showPage(4);
    // A reply that takes its time, and two macros waiting behind it.
    delayReplies("^RVM;$", 3000);
    w->mCommandMacroCommandText[0] = "RVM;";
    w->mCommandMacroCommandText[1] = "RVD;";
    w->mCommandMacroCommandText[2] = "OM;";
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w->CommandMacroButton[i], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sim.commands().size() == 1; }));
    const QString name = linkName();

    pullTheLink();
    ASSERT_TRUE(waitFor([&] { return w->DisplayStatus->isVisible(); }));
    EXPECT_EQ(w->DisplayStatus->text(), LinkState::lostStatus());
    EXPECT_TRUE(w->DisplayStatus->text().contains(name));
    // The commands that had not gone are not shown as sent.
    EXPECT_EQ(w->TesterTermField->toPlainText(), "\nRVM;");

    // A command typed now opens the link again where it can be: the
    // adapter still listens, and the command goes. A device that has gone
    // cannot be opened: the command is refused and stays in its field.
    prompter.messages.clear();
    QTest::keyClicks(w->TesterField, "RVD;");
    if (GetParam().route == Route::Tcp) {
        ASSERT_TRUE(waitFor([&] { return w->TesterTermField->toPlainText().endsWith("RVD02.84;"); }));
        EXPECT_FALSE(w->DisplayStatus->isVisible());
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
        return;
    }
    EXPECT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(w->TesterField->text(), "RVD");
    EXPECT_EQ(w->TesterTermField->toPlainText(), "\nRVM;");

    sim.clearFaults();
    bringTheLinkBack();
    EXPECT_FALSE(w->DisplayStatus->isVisible());
    sim.clearLog();
    QTest::keyClick(w->TesterField, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w->TesterTermField->toPlainText().endsWith("RVD02.84;\n"); }));
    EXPECT_EQ(sim.commands(), QList<QByteArray>{"RVD;"});
}

INSTANTIATE_TEST_SUITE_P(Links, LinkGoes,
                         ::testing::Values(LinkCase{Route::Tcp, false}, LinkCase{Route::Pty, true}),
                         linkCaseName);

TEST_F(TerminalFixture, ABusyRadioIsSaidAndTheTextGoesOnceItIsFree)
{
    openOn(Route::Tcp);
    showTerminal();
    QTest::mouseClick(w->TransmitButton, Qt::LeftButton);
    {
        RadioBusy::Guard other(QStringLiteral("Set ZN7 Time"));
        type("CQ");
        EXPECT_EQ(w->DisplayStatus->text(), "The ZN7 is busy with Set ZN7 Time.");
        QTest::qWait(300);
        EXPECT_TRUE(heard("KY").isEmpty());
        EXPECT_EQ(m_cpInputUnsent, 0);
    }
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    EXPECT_EQ(heard("KY").value(0), "KY CQ;");
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
}

} // namespace
