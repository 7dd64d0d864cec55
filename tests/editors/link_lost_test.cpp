// The editors when the link to the radio goes away in the middle of a
// transfer (the simulated adapter drops its connections, or the pty's
// device goes as a USB adapter pulled out): what the user is told names the
// lost link and blames nothing else, nothing is reported as done, the
// window greys its radio buttons and says so in its status line, and all of
// it comes back once Test Communications has found the radio again. Also:
// a radio button pressed while another window holds the radio says so.
#include "EditorFixture.h"

#include "base/App.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"
#include "editors/EditorField.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/CaptionFits.h"
#include "support/Presses.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTabWidget>

using namespace editortest;

namespace {

enum class Op { CWRead, CWSave, MacroRead, MacroSend };

const char* opName(Op op)
{
    switch (op) {
    case Op::CWRead: return "CW memories read";
    case Op::CWSave: return "CW memories save";
    case Op::MacroRead: return "macros read";
    case Op::MacroSend: return "macros send";
    }
    return "";
}

struct EditorsLoseTheLink : EditorFixture {
    QPointer<CWMemoryEdit> cw;
    QPointer<CommandMacroWin1> macros;

    void TearDown() override
    {
        delete cw.data();
        delete macros.data();
        EditorFixture::TearDown();
    }

    void showTab(const QString& title)
    {
        for (int i = 0; i < w->TabPanel1->count(); ++i)
            if (w->TabPanel1->tabText(i).startsWith(title) && w->TabPanel1->currentIndex() != i)
                Presses::showTab(w->TabPanel1, i);
    }
    void click(QAbstractButton* button) { Presses::click(button); }

    // The read or save has ended (Help is on once the wait cues are cleared,
    // whatever the link).
    bool cwReady() const
    {
        return cw && !cw->transferRunning() && !cw->m_fReading && cw->HelpButton->isEnabled();
    }
    void openCW()
    {
        showTab("Configuration");
        click(w->EditCWMemoriesButton);
        cw = CWMemoryEdit::existing();
        ASSERT_TRUE(cw);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return cwReady(); }, 60000));
    }
    void openMacros()
    {
        showTab("Command Tester");
        click(w->EditMacrosButton);
        macros = CommandMacroWin1::existing();
        ASSERT_TRUE(macros);
    }

    // The cable pulled out: the adapter's connections dropped, or the pty's
    // device gone.
    void pullTheCable()
    {
        if (GetParam().route == Route::Tcp)
            sim.dropConnections();
        else
            sim.closePty();
    }
    // The radio found again as a user does: the adapter's address again, or
    // the new device chosen in the port menu, then Test Communications.
    void reconnect()
    {
        showTab("Port");
        if (GetParam().route == Route::Pty) {
            ASSERT_TRUE(sim.startPty());
            PortList::replaceSystemPorts({sim.ptyPath()});
            click(w->RefreshPortButton);
            w->SerialPortMenu->setCurrentIndex(0);
        }
        click(w->TestCommunicationsButton);
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    }

    // The user points the program at nothing: an adapter's port where none
    // listens and Test Communications, or a serial device that is not
    // there chosen in the port menu. The link is closed on purpose.
    void pointAtNothing()
    {
        showTab("Port");
        if (GetParam().route == Route::Tcp) {
            QTcpServer none;
            ASSERT_TRUE(none.listen(QHostAddress::LocalHost, 0));
            const quint16 port = none.serverPort();
            none.close();
            w->PortNumField->setText(QString::number(port));
            click(w->TestCommunicationsButton);
            w->PortNumField->setText(QString::number(sim.tcpPort()));
        } else {
            PortList::replaceSystemPorts({tmp.path() + "/no-such-device"});
            click(w->RefreshPortButton);
            w->SerialPortMenu->setCurrentIndex(0);
        }
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        ASSERT_TRUE(LinkState::isDown());
    }

    // Runs op with the link lost once the radio has heard `after` of its
    // commands starting with prefix; returns when the transfer has ended.
    void runAndLose(Op op)
    {
        // Slow replies, so the loss comes in the middle on the instant link too.
        sim.addFault(rule(zn7sim::FaultRule::Delay, "^E[RW]", -1, 40));
        const char* prefix = op == Op::CWSave || op == Op::MacroSend ? "EW" : "ER";
        const int after = op == Op::CWRead ? 6 : op == Op::MacroRead ? 3 : 1;
        bool pulled = false;
        whenRunning([&] { return int(commandsStarting(prefix).size()) >= after; },
                    [&] {
                        pulled = true;
                        pullTheCable();
                    });
        switch (op) {
        case Op::CWRead:
            openCW();
            break;
        case Op::CWSave:
            click(cw->SaveButton);
            ASSERT_TRUE(TestEnv::waitUntil([&] { return cwReady(); }, 60000));
            break;
        case Op::MacroRead:
            click(macros->LoadMacrosButton);
            break;
        case Op::MacroSend:
            click(macros->StoreMacrosButton);
            break;
        }
        ASSERT_TRUE(pulled) << "the transfer ended before the cable was pulled";
        sim.clearFaults();
    }

    // Every text the user now sees about the transfer.
    QStringList textsShown() const
    {
        QStringList out = prompter.messages;
        out << w->DisplayStatus->text();
        if (cw) {
            out << cw->DisplayStatus->text();
            for (EditorField* f : cw->CWmemfield)
                out << f->placeholderText();
        }
        if (macros)
            out << macros->DisplayStatus->text();
        return out;
    }
};

} // namespace

TEST_P(EditorsLoseTheLink, EachTransferSaysTheLinkWasLostAndComesBack)
{
    for (Op op : {Op::CWRead, Op::CWSave, Op::MacroRead, Op::MacroSend}) {
        SCOPED_TRACE(opName(op));
        // The window in hand, its radio work ready to start.
        if (op == Op::CWSave) {
            openCW();
            for (int i : {0, 1}) {
                EditorField* f = cw->CWmemfield[i];
                f->setFocus();
                f->end(false);
                QTest::keyClicks(f, " QRL");
            }
        } else if (op == Op::MacroRead || op == Op::MacroSend) {
            openMacros();
        }
        sim.clearLog();
        prompter.messages.clear();
        prompter.parents.clear();
        prompter.shownOver.clear();
        w->StatusField->clear();
        w->DisplayStatus->setText(QString());

        runAndLose(op);
        const QString name = LinkState::linkName();
        ASSERT_TRUE(LinkState::isDown());

        // Told, naming the link, and nothing else blamed.
        const QStringList shown = textsShown();
        EXPECT_FALSE(shown.filter(name).isEmpty()) << shown.join('|').toStdString();
        for (const char* blame : {"firmware", "does not hold", "could not be confirmed"})
            EXPECT_TRUE(shown.filter(blame).isEmpty()) << blame << ": " << shown.join('|').toStdString();
        // Nothing reported as done.
        EXPECT_TRUE(logLines().filter("to the ZN7").isEmpty()) << log().toStdString();
        EXPECT_TRUE(shown.filter("Ready").isEmpty()) << shown.join('|').toStdString();

        // The window shows the loss: its radio buttons greyed, its status
        // line saying so, the rest usable.
        if (cw) {
            EXPECT_EQ(cw->DisplayStatus->text(), LinkState::lostStatus());
            EXPECT_FALSE(cw->SaveButton->isEnabled());
            EXPECT_TRUE(cw->CancelButton->isEnabled());
            EXPECT_TRUE(cw->CWmemfield[0]->isEnabled());
        }
        if (macros) {
            EXPECT_EQ(macros->DisplayStatus->text(), LinkState::lostStatus());
            EXPECT_FALSE(macros->LoadMacrosButton->isEnabled());
            EXPECT_FALSE(macros->StoreMacrosButton->isEnabled());
            EXPECT_TRUE(macros->SaveButton->isEnabled());
            CaptionFits::expectAllFit(macros);
        }
        // A box is the editor's own, over it.
        for (QWidget* parent : prompter.parents)
            EXPECT_TRUE(parent == cw.data() || parent == macros.data());
        if (op == Op::CWSave) {
            EXPECT_EQ(prompter.messages, QStringList{LinkState::lostText("CW Memory write failed")});
            EXPECT_EQ(w->DisplayStatus->text(), "CW Memory write failed");
            EXPECT_TRUE(cw->CWmemfield[1]->text().endsWith(" QRL")) << "the edits are kept";
        }
        if (op == Op::CWRead)
            EXPECT_EQ(cw->CWmemfield[5]->placeholderText(), "Could not be read from the radio");
        if (op == Op::MacroRead || op == Op::MacroSend) {
            ASSERT_EQ(prompter.messages.size(), 1);
            EXPECT_TRUE(prompter.messages[0].startsWith(op == Op::MacroRead
                                                            ? "Reading stopped at macro 2: the link"
                                                            : "Sending stopped at macro 1: the link"))
                << prompter.messages[0].toStdString();
        }

        // Back again: the buttons and the status line follow.
        reconnect();
        if (cw) {
            EXPECT_TRUE(cw->SaveButton->isEnabled());
            EXPECT_EQ(cw->DisplayStatus->text(), "Ready");
        }
        if (macros) {
            EXPECT_TRUE(macros->LoadMacrosButton->isEnabled());
            EXPECT_TRUE(macros->StoreMacrosButton->isEnabled());
            EXPECT_EQ(macros->DisplayStatus->text(), "");
        }
        delete cw.data();
        delete macros.data();
        flushDeletes();
    }
}

// The link lost while the editors wait for the user: they show it at once.
TEST_P(EditorsLoseTheLink, ALossWhileNothingRunsShowsAtOnce)
{
    openCW();
    openMacros();
    pullTheCable();
    EXPECT_TRUE(TestEnv::waitUntil([&] {
        return cw->DisplayStatus->text() == LinkState::lostStatus()
               && macros->DisplayStatus->text() == LinkState::lostStatus();
    }, 5000));
    EXPECT_FALSE(cw->SaveButton->isEnabled());
    EXPECT_FALSE(macros->LoadMacrosButton->isEnabled());
    EXPECT_FALSE(macros->StoreMacrosButton->isEnabled());
    reconnect();
    EXPECT_EQ(cw->DisplayStatus->text(), "Ready");
    EXPECT_TRUE(cw->SaveButton->isEnabled());
    EXPECT_EQ(macros->DisplayStatus->text(), "");
    EXPECT_TRUE(macros->StoreMacrosButton->isEnabled());

    // A link closed on purpose, and not opened again, is no loss: the
    // buttons stay, to open it again (or say why it cannot be), and nothing
    // says it was lost.
    pointAtNothing();
    EXPECT_EQ(cw->DisplayStatus->text(), "Ready");
    EXPECT_TRUE(cw->SaveButton->isEnabled());
    EXPECT_EQ(macros->DisplayStatus->text(), "");
    EXPECT_TRUE(macros->LoadMacrosButton->isEnabled());
    reconnect();
    EXPECT_TRUE(cw->SaveButton->isEnabled());
    EXPECT_TRUE(macros->LoadMacrosButton->isEnabled());
}

// A radio button pressed while another window holds the radio says so where
// it was pressed, and sends nothing.
TEST_P(EditorsLoseTheLink, APressWhileTheRadioIsBusySaysSo)
{
    openCW();
    cw->CWmemfield[0]->setFocus();
    QTest::keyClicks(cw->CWmemfield[0], "X");
    openMacros();
    sim.clearLog();
    {
        RadioBusy::Guard other(QStringLiteral("Save ZN7 Configuration"));
        App::PumpScope itsWait; // the press comes through the other operation's wait
        click(cw->SaveButton);
        EXPECT_EQ(cw->DisplayStatus->text(), "The ZN7 is busy with Save ZN7 Configuration.");
        EXPECT_EQ(w->DisplayStatus->text(), "The ZN7 is busy with Save ZN7 Configuration.");
        EXPECT_TRUE(cw->isVisible());
        EXPECT_TRUE(cw->SaveButton->isEnabled());
        for (QPushButton* b : {macros->LoadMacrosButton, macros->StoreMacrosButton}) {
            macros->DisplayStatus->clear();
            click(b);
            EXPECT_EQ(macros->DisplayStatus->text(), "The ZN7 is busy with Save ZN7 Configuration.");
            EXPECT_TRUE(b->isEnabled());
        }
    }
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_TRUE(prompter.messages.isEmpty());

    // Free again: the same presses do their work.
    click(macros->LoadMacrosButton);
    EXPECT_EQ(commandsStarting("ER").size(), 16);
    EXPECT_EQ(macros->DisplayStatus->text(), "");
    click(cw->SaveButton);
    EXPECT_TRUE(TestEnv::waitUntil([&] { flushDeletes(); return !cw; }, 20000));
    EXPECT_EQ(logLines().filter("CW memor"), QStringList{"CW memory M1 written to the ZN7"});
}

INSTANTIATE_TEST_SUITE_P(Links, EditorsLoseTheLink, ::testing::ValuesIn(kLinks), linkName);
