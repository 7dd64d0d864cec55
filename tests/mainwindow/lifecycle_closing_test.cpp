// The main window's closing with other windows open, by its close box and by
// File > Quit: every tool window closes through its own closing before the
// settings are written (the CW memory editor sends the radio back to its
// normal mode), a window that stays open (its question answered Cancel)
// keeps the whole program running, and the help window goes with the main
// window instead of keeping the program alive.
#include "LifecycleFixture.h"

#include "base/Globals.h"
#include "calibration/WizardWindow1.h"
#include "clock/SetTime.h"
#include "editors/CWMemoryEdit.h"
#include "editors/CommandMacroWin1.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "terminal/TerminalPage.h"

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

// A tool window with unsaved changes, as an editor has them: its closing asks
// whether to keep them, and Cancel keeps the window open. asked() runs as
// the question is put.
class UnsavedWindow : public QWidget {
public:
    UnsavedWindow(QWidget* main, std::function<void()> asked)
        : QWidget(main, Qt::Window), m_asked(std::move(asked))
    {
        setAttribute(Qt::WA_DeleteOnClose);
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        if (!m_closed) {
            m_asked();
            m_closed = Prompter::instance().choose("Save the changes?",
                                                   {"Save", "Don't Save", "Cancel"}, 0, 2, this)
                       != 2;
        }
        e->setAccepted(m_closed);
    }

private:
    std::function<void()> m_asked;
    bool m_closed = false;
};

struct Closing : Lifecycle, ::testing::WithParamInterface<bool> {
    void SetUp() override
    {
        Lifecycle::SetUp();
        open();
        // At the wire rate on a 9600 bit/s pty, or over the network.
        findRadio(GetParam() ? Route::Pty : Route::Tcp, GetParam());
    }
    void TearDown() override
    {
        DocurioGlobals::Docurio = nullptr;
        engine.reset();
        Lifecycle::TearDown();
    }

    // The help window on the program's main help page.
    DocurioViewer* openHelp()
    {
        engine = std::make_unique<DocurioEngine>(TestEnv::sourceDir() + "/Help", QPoint(0, 0));
        DocurioGlobals::Docurio = engine.get();
        engine->Run(QDir(engine->HelpFolder).filePath("ZN7Utility.htm"));
        return engine->viewer();
    }

    // Presses "Edit CW Memories" and waits until the memories are read.
    void openCwEditor()
    {
        w->EditCWMemoriesButton->click();
        cw = CWMemoryEdit::existing();
        ASSERT_TRUE(cw);
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] { return cw && !cw->m_fReading && cw->SaveButton->isEnabled(); }, 60000));
        sim.clearLog();
    }

    // Runs the program's event loop and does `act` from inside it: true when
    // the program ended (the loop was quit).
    static bool ends(const std::function<void()>& act)
    {
        QTimer::singleShot(0, qApp, act);
        QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(99); });
        return QCoreApplication::exec() == 0;
    }
    // The same, true when the program went on past `act`.
    static bool goesOn(const std::function<void()>& act)
    {
        QTimer::singleShot(0, qApp, [act] {
            act();
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); });
        });
        return QCoreApplication::exec() == 7;
    }
    // The opening leaves an empty file; the closing fills it.
    bool prefsWritten() const { return QFileInfo(prefsPath()).size() > 0; }
    static void quitFromTheMenu() { MenuBar1::instance().FileQuit->trigger(); }

    bool heard(const QByteArray& command)
    {
        return TestEnv::waitUntil([&] { return sim.commands().contains(command); }, 10000);
    }

    QPointer<CWMemoryEdit> cw;
    std::unique_ptr<DocurioEngine> engine;
};

TEST_P(Closing, QuitClosesTheEditorsThroughTheirOwnClosingThenEnds)
{
    openCwEditor();
    w->EditMacrosButton->click();
    QPointer<CommandMacroWin1> macros = CommandMacroWin1::existing();
    ASSERT_TRUE(macros && macros->isVisible());
    ASSERT_TRUE(cw->isVisible());
    ASSERT_TRUE(w->mEditingMacros);

    EXPECT_TRUE(ends(quitFromTheMenu));
    EXPECT_TRUE(heard("q9h;")) << "the CW editor's closing leaves the hidden command mode";
    EXPECT_FALSE(w->mEditingMacros) << "the macro editor's closing ran";
    EXPECT_FALSE(cw && cw->isVisible());
    EXPECT_FALSE(macros && macros->isVisible());
    EXPECT_TRUE(prefsWritten());
}

// The clock window's closing puts the radio's command mode back and leaves
// its menu; the calibration wizard's closing ends the calibration mode.
TEST_P(Closing, TheCloseBoxClosesTheClockThroughItsOwnClosing)
{
    w->SetZN7TimeButton->click();
    QPointer<SetTime> clockWindow = SetTime::existing();
    ASSERT_TRUE(clockWindow && clockWindow->isVisible());
    ASSERT_TRUE(heard("Q91;"));
    ASSERT_EQ(sim.commandSet(), '1');
    EXPECT_TRUE(ends([&] { w->close(); }));
    EXPECT_TRUE(heard("MN255;")) << "the clock window's closing ran";
    EXPECT_EQ(sim.commandSet(), '0');
    EXPECT_FALSE(clockWindow && clockWindow->isVisible());
    EXPECT_TRUE(prefsWritten());
}

TEST_P(Closing, TheCloseBoxClosesTheCalibrationWizardThroughItsOwnClosing)
{
    w->CalibrateButton->click();
    QPointer<WizardWindow1> wizard = WizardWindow1::existing();
    ASSERT_TRUE(wizard && wizard->isVisible());
    ASSERT_TRUE(Globals::m_bTxCalActive);
    EXPECT_TRUE(ends([&] { w->close(); }));
    EXPECT_FALSE(Globals::m_bTxCalActive) << "the wizard's closing ran";
    EXPECT_FALSE(wizard && wizard->isVisible());
    EXPECT_TRUE(prefsWritten());
}

// During the editor's read the quit acts as its Cancel: the read stops at
// the memory in hand instead of running to its end, the radio leaves the
// hidden command mode, and then the program ends.
TEST_P(Closing, QuitDuringTheEditorsReadCancelsIt)
{
    zn7sim::FaultRule slow;
    slow.kind = zn7sim::FaultRule::Delay;
    slow.match = "^ER";
    slow.delayMs = 60;
    sim.addFault(slow);
    sim.clearLog();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (CWMemoryEdit* ed = CWMemoryEdit::existing(); ed && ed->transferRunning()) {
            poll.stop();
            quitFromTheMenu();
        }
    });
    EXPECT_TRUE(ends([&] {
        poll.start();
        w->EditCWMemoriesButton->click();
    }));
    EXPECT_TRUE(heard("q9h;"));
    int reads = 0;
    for (const QByteArray& c : sim.commands())
        reads += c.startsWith("ER");
    EXPECT_LT(reads, 24) << "a whole read is 24 commands";
    EXPECT_FALSE(RadioBusy::isBusy());
    EXPECT_TRUE(prefsWritten());
}

TEST_P(Closing, TheCloseBoxClosesTheEditorThroughItsOwnClosing)
{
    openCwEditor();
    EXPECT_TRUE(ends([&] { w->close(); })) << "closing the last window ends the program";
    EXPECT_TRUE(heard("q9h;"));
    EXPECT_TRUE(prefsWritten());
}

// Cancel in a window's own question keeps that window, the main window and
// the help window open, writes no preferences, and the program runs on; the
// next quit, its question answered otherwise, ends it, the preferences
// written after the window's closing.
TEST_P(Closing, AWindowThatStaysOpenKeepsTheProgramRunning)
{
    QPointer<DocurioViewer> help = openHelp();
    ASSERT_TRUE(help && help->isVisible());
    bool prefsWrittenWhenAsked = false;
    QPointer<UnsavedWindow> unsaved = new UnsavedWindow(
        w.get(), [&] { prefsWrittenWhenAsked = prefsWritten(); });
    unsaved->show();

    for (const auto& [what, act] : std::initializer_list<
             std::pair<const char*, std::function<void()>>>{
             {"File > Quit", quitFromTheMenu}, {"close box", [&] { w->close(); }}}) {
        SCOPED_TRACE(what);
        prompter.choices = {2}; // Cancel
        prompter.questions.clear();
        EXPECT_TRUE(goesOn(act));
        EXPECT_EQ(prompter.questions, QStringList{"Save the changes?"});
        ASSERT_TRUE(unsaved);
        EXPECT_TRUE(unsaved->isVisible());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(help && help->isVisible());
        EXPECT_FALSE(prefsWritten());
    }

    prompter.choices = {1}; // Don't Save
    prompter.questions.clear();
    EXPECT_TRUE(ends(quitFromTheMenu));
    EXPECT_EQ(prompter.questions.size(), 1);
    EXPECT_FALSE(prefsWrittenWhenAsked);
    EXPECT_FALSE(unsaved && unsaved->isVisible());
    EXPECT_FALSE(help && help->isVisible());
    EXPECT_TRUE(prefsWritten());
}

// The help window goes with the main window: closing the main window alone
// ends the program.
TEST_P(Closing, TheHelpWindowClosesWithTheMainWindow)
{
    QPointer<DocurioViewer> help = openHelp();
    ASSERT_TRUE(help && help->isVisible());

    EXPECT_TRUE(ends([&] { w->close(); })) << "the program ends with its main window";
    EXPECT_FALSE(help && help->isVisible());
    EXPECT_TRUE(prefsWritten());
}

// The window deleted (as the program does when it ends without closing it)
// while the terminal's poll waits for its reply: the page ends while the
// link it uses is still the program's link, and finishes the poll on it.
TEST_P(Closing, ThePagesEndBeforeTheLinkTheyUse)
{
    zn7sim::FaultRule late;
    late.kind = zn7sim::FaultRule::Delay;
    late.match = "^TB;$";
    late.delayMs = 3000;
    sim.addFault(late);
    showPage(Window1::TerminalPage);
    ASSERT_TRUE(heard("TB;")); // the poll waits for its reply

    const DataIO* link = w->DataIO1;
    bool ended = false;
    bool onTheLink = false;
    QObject::connect(w->terminalPage(), &QObject::destroyed, [&] {
        ended = true;
        onTheLink = DataIO::hasInstance() && &DataIO::instance() == link;
    });
    w.reset();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(onTheLink) << "the terminal page ended after the link it uses";
}

INSTANTIATE_TEST_SUITE_P(Links, Closing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "PacedPty9600" : "Tcp");
                         });

} // namespace
