// The "Edit CW Memories" window on the whole program against the simulated
// radio: the launcher, the opening's commands and the memories shown, Save
// and what reaches the radio, an unreadable memory, the key filter, limits,
// paste and context menu, Cancel and the close box during a read and a
// write, and the saves that must keep the window and its edits.
#include "EditorFixture.h"

#include "app/DialogResults.h"
#include "app/MessageChoice.h"
#include "app/ProgressWheel.h"
#include "editors/CWMemoryEdit.h"
#include "editors/EditorField.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPageView.h"
#include "support/CaptionFits.h"
#include "link/RadioBusy.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

using namespace editortest;

namespace {

const auto codes = editortest::bytes;

struct CWEditor : EditorFixture {
    QPointer<CWMemoryEdit> ed;

    void SetUp() override
    {
        EditorFixture::SetUp();
        put(0, codes({0x15, 0x1B, 0xCC}));                    // CQ
        put(1, codes({0x15, 0x1B, 0x09, 0x02, 0xCC}));        // CQDE
        put(2, codes({0x03, 0x02, 0x08, 0x03, 0xCC}));        // TEST
        put(3, codes({0xFF}));                                // erased
        put(4, codes({0x07, 0x3F, 0xCC}));                    // M0
        put(5, codes({0x23, 0x38, 0xCC}));                    // 73
    }
    void TearDown() override
    {
        delete ed.data();
        EditorFixture::TearDown();
    }
    void put(int memory, const QByteArray& fromTop) { putMemory(sim, memory, fromTop); }
    // Presses the launcher and waits for the read to end.
    void openEditor()
    {
        w->EditCWMemoriesButton->click();
        ed = CWMemoryEdit::existing();
        ASSERT_TRUE(ed);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return ready(); }, 60000));
        sim.clearLog();
        sim.clearEepromWriteCounts();
    }
    bool ready() const { return ed && !ed->m_fReading && ed->SaveButton->isEnabled(); }
    EditorField* field(int i) const { return ed->CWmemfield[i]; }
    QStringList texts() const
    {
        QStringList out;
        for (EditorField* f : ed->CWmemfield)
            out << f->text();
        return out;
    }
    bool gone()
    {
        flushDeletes();
        return !ed;
    }
    void answerUnsavedQuestion(bool leave)
    {
        prompter.onDialog = [leave](QDialog* d) {
            auto* q = qobject_cast<MessageChoice*>(d);
            (leave ? q->YesButton : q->CancelButton)->click();
            return int(QDialog::Accepted);
        };
    }
};

// What the window does on its own, with the memories read or with nothing
// to send: the link cannot matter, so these run on the instant link alone.
using CWEditorWindow = CWEditor;

} // namespace

// Records each change of a widget's enabled state.
struct EnabledLog : QObject {
    QList<bool> seen;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::EnabledChange)
            seen << static_cast<QWidget*>(o)->isEnabled();
        return false;
    }
};

TEST_P(CWEditor, OpensReadsEveryMemoryAndShowsIt)
{
    EnabledLog tabs;
    w->TabPanel1->installEventFilter(&tabs);
    sim.addFault(rule(zn7sim::FaultRule::Delay, "^ER05", -1, 20));
    w->EditCWMemoriesButton->click();
    EXPECT_EQ(tabs.seen, (QList<bool>{false, true})); // off while the editor is made
    ed = CWMemoryEdit::existing();
    ASSERT_TRUE(ed);
    EXPECT_TRUE(ed->isVisible());
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    EXPECT_EQ(ed->windowTitle(), "Edit CW Memories");
    // Built: nothing editable until the memories are in.
    EXPECT_EQ(ed->DisplayStatus->text(), "Reading CW memories");
    EXPECT_FALSE(ed->SaveButton->isEnabled());
    EXPECT_FALSE(ed->HelpButton->isEnabled());
    EXPECT_TRUE(ed->CancelButton->isEnabled());
    EXPECT_FALSE(field(0)->isEnabled());
    EXPECT_TRUE(ed->ProgressWheel1->isVisible());
    EXPECT_TRUE(Globals::m_CWmemEditActive);
    CaptionFits::expectAllFit(ed); // the status line ends before the wheel beside it

    bool heldWhileReading = false;
    whenRunning([&] { return ed && ed->transferRunning(); },
                [&] { heldWhileReading = RadioBusy::isBusy(); });
    ASSERT_TRUE(TestEnv::waitUntil([&] { return ready(); }, 60000));
    EXPECT_TRUE(heldWhileReading);
    EXPECT_FALSE(RadioBusy::isBusy()); // not while the user types

    EXPECT_EQ(texts(), (QStringList{"CQ", "CQDE", "TEST", "", "M0", "73"}));
    EXPECT_EQ(ed->DisplayStatus->text(), "Ready");
    EXPECT_FALSE(ed->ProgressWheel1->isVisible());
    EXPECT_TRUE(field(5)->isEnabled());
    const QList<QByteArray> cmds = sim.commands();
    ASSERT_EQ(cmds.size(), 28);
    // The modes, the question that shows them taken, then the reads.
    EXPECT_EQ(cmds.mid(0, 8), (QList<QByteArray>{"TT0;", "AI0;", "Q9H;", "RVM;", "ER040040BC;",
                                                 "ER0440407C;", "ER0480403C;", "ER04C03B01;"}));
    EXPECT_EQ(cmds.last(), "ER09C03BFC;");
    EXPECT_EQ(sim.commandSet(), 'H');

    // The button again brings the same window up and reads nothing.
    sim.clearLog();
    w->EditCWMemoriesButton->click();
    QTest::qWait(400);
    EXPECT_EQ(CWMemoryEdit::existing(), ed.data());
    EXPECT_TRUE(sim.commands().isEmpty());
}

TEST_P(CWEditor, SaveWritesTheChangesLeavesTheModeAndCloses)
{
    openEditor();
    field(0)->setFocus();
    field(0)->end(false);
    QTest::keyClicks(field(0), "d");     // CQ -> CQd
    field(1)->setText("CQ");             // CQDE -> CQ
    ed->SaveButton->click();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return gone(); }, 5000));
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
    EXPECT_EQ(commandsStarting("EW"),
              (QList<QByteArray>{"EW04F80109FA;", "EW04F701CC38;", "EW05F801CC36;"}));
    EXPECT_EQ(writesOnPage(6) + writesOnPage(7) + writesOnPage(8) + writesOnPage(9), 0);
    EXPECT_TRUE(TestEnv::waitUntil([&] { return modeLeft(sim); }, 3000));
    EXPECT_EQ(sim.commandSet(), '0');
    EXPECT_FALSE(Globals::m_CWmemEditActive);
    EXPECT_EQ(logLines().filter("CW memor"), QStringList{"CW memories M1, M2 written to the ZN7"});

    // A new window reads the memories afresh.
    openEditor();
    EXPECT_EQ(texts().mid(0, 2), (QStringList{"CQD", "CQ"}));
}

TEST_P(CWEditor, UnreadableMemoryIsMarkedAndLeftAlone)
{
    sim.addFault(rule(zn7sim::FaultRule::CorruptChecksum, "^ER0640"));
    openEditor();
    EXPECT_EQ(field(2)->text(), "");
    EXPECT_EQ(field(2)->placeholderText(), "Could not be read from the radio");
    EXPECT_TRUE(ed->m_fUnreadable[2]);
    EXPECT_EQ(field(1)->placeholderText(), "");
    EXPECT_EQ(texts().mid(3), (QStringList{"", "M0", "73"}));

    // Saving another memory leaves it as the radio holds it.
    const QByteArray page6 = sim.eepromRange(6, 0, 256);
    field(0)->setText("CQ DX");
    ed->SaveButton->click();
    ASSERT_TRUE(gone());
    EXPECT_EQ(writesOnPage(6), 0);
    EXPECT_EQ(sim.eepromRange(6, 0, 256), page6);

    // A new text typed into it is written whole.
    sim.clearFaults();
    sim.addFault(rule(zn7sim::FaultRule::CorruptChecksum, "^ER0640", 11));
    openEditor();
    ASSERT_TRUE(ed->m_fUnreadable[2]);
    field(2)->setText("QRL");
    ed->SaveButton->click();
    ASSERT_TRUE(gone());
    openEditor();
    EXPECT_EQ(texts(), (QStringList{"CQ DX", "CQDE", "QRL", "", "M0", "73"}));
}

TEST_P(CWEditorWindow, KeyFilterLimitsAndPaste)
{
    openEditor();
    EditorField* f = field(3);
    QTest::keyClicks(f, "a#:[{~| 09_+%=(*!\"$q");
    EXPECT_EQ(f->text(), "a~| 09_+%=(*!q");
    QTest::keyClick(f, Qt::Key_Left);
    QTest::keyClick(f, Qt::Key_Backspace);
    QTest::keyClick(f, Qt::Key_Home);
    QTest::keyClick(f, Qt::Key_Delete);
    EXPECT_EQ(f->text(), "~| 09_+%=(*q");
    EXPECT_EQ(ed->m_CWmemField[3], f->text());

    // 250 typed characters at most; a longer text read from the radio stays
    // whole and can be shortened.
    f->setText(QString(249, 'E'));
    QTest::keyClicks(f, "TT");
    EXPECT_EQ(f->text(), QString(249, 'E') + "T");
    f->setText(QString(251, 'E'));
    EXPECT_EQ(f->text().size(), 251);
    QTest::keyClick(f, Qt::Key_Backspace);
    EXPECT_EQ(f->text().size(), 250);

    // Paste: cleansed and upper-cased, and cut to the room left.
    QGuiApplication::clipboard()->setText("cq de #1!\r\n");
    f->setText("");
    QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "CQ DE 1!");
    f->setText(QString(248, 'E'));
    f->end(false);
    QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f->text(), QString(248, 'E') + "CQ");
    // The platform's own paste (Shift+Insert) takes nothing the CW code
    // cannot send and nothing past the limit.
    f->setText("AB");
    f->end(false);
    QGuiApplication::clipboard()->setText("X#Y");
    QTest::keyClick(f, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(f->text(), "AB");

    // Control chords: select all, copy, cut; everything else swallowed.
    QGuiApplication::clipboard()->setText("keep");
    f->setText("CQ TEST");
    f->deselect();
    QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier); // nothing selected
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");
    QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "CQ TEST");
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "CQ TEST");
    QGuiApplication::clipboard()->clear();
    f->setText("AB");
    f->selectAll();
    QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier); // no text: the selection goes
    EXPECT_EQ(f->text(), "");
}

// A full field takes a paste over a selection: what is pasted replaces the
// selection, as much of it as the room the selection leaves.
TEST_P(CWEditorWindow, PasteOverASelectionInAFullField)
{
    openEditor();
    EditorField* f = field(3);
    const QString full = QString(240, 'E') + "0123456789"; // 250: the field is full
    const struct {
        int from, length;
        const char* clip;
        QString result;
    } cases[] = {
        {240, 2, "ab#c", QString(240, 'E') + "AB23456789"}, // cleansed, cut to the two freed
        {248, 2, "k", QString(240, 'E') + "01234567K"},     // shorter than the selection
        {0, 250, "cq", "CQ"},                               // everything selected
    };
    for (bool menu : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (menu ? "menu " : "Control+V ") << c.clip);
            f->setFocus();
            f->selectAll();
            QTest::keyClicks(f, full);
            ASSERT_EQ(f->text(), full);
            f->setSelection(c.from, c.length);
            QGuiApplication::clipboard()->setText(c.clip);
            if (menu)
                contextMenu(f, [](QMenu*) {}, "Paste");
            else
                QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(f->text(), c.result);
            EXPECT_EQ(ed->m_CWmemField[3], c.result);
        }
    }
}

TEST_P(CWEditorWindow, ContextMenu)
{
    openEditor();
    EditorField* f = field(4);
    QGuiApplication::clipboard()->clear();
    f->deselect();
    QStringList all, enabled;
    contextMenu(f, [&](QMenu* m) {
        all = items(m, false);
        enabled = items(m, true);
    }, QString());
    EXPECT_EQ(all, (QStringList{"Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
    EXPECT_EQ(enabled, QStringList{"Select All"});
    EXPECT_EQ(QApplication::focusWidget(), f);
    EXPECT_EQ(f->text(), "M0");

    // "Select All" is always offered, on an empty field too.
    contextMenu(field(3), [&](QMenu* m) { enabled = items(m, true); }, QString());
    ASSERT_EQ(field(3)->text(), "");
    EXPECT_EQ(enabled, QStringList{"Select All"});

    contextMenu(f, [&](QMenu*) {}, "Select All");
    EXPECT_EQ(f->selectedText(), "M0");
    contextMenu(f, [&](QMenu* m) { enabled = items(m, true); }, "Cut");
    EXPECT_EQ(enabled, (QStringList{"Cut", "Copy", "Delete", "Select All"}));
    EXPECT_EQ(f->text(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "M0");
    QGuiApplication::clipboard()->setText("qrz? #");
    contextMenu(f, [&](QMenu* m) { enabled = items(m, true); }, "Paste");
    EXPECT_TRUE(enabled.contains("Paste"));
    EXPECT_EQ(f->text(), "QRZ? ");
}

TEST_P(CWEditor, CancelAndTheCloseBoxDuringTheReadStopIt)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        sim.clearLog();
        sim.addFault(rule(zn7sim::FaultRule::Delay, "^ER", -1, 60));
        w->EditCWMemoriesButton->click();
        ed = CWMemoryEdit::existing();
        QString shown;
        whenRunning([&] { return ed && ed->transferRunning(); }, [&] {
            if (closeBox)
                ed->close();
            else
                ed->CancelButton->click();
            shown = ed->DisplayStatus->text();
            EXPECT_TRUE(ed->isVisible()); // not while the read runs
        });
        EXPECT_TRUE(TestEnv::waitUntil([&] { return gone(); }, 20000));
        EXPECT_EQ(shown, "Cancelling...");
        // The memory in hand is finished, no further one is begun.
        EXPECT_LT(commandsStarting("ER").size(), 24);
        EXPECT_EQ(commandsStarting("ER").size() % 4, 0);
        EXPECT_FALSE(RadioBusy::isBusy());
        sim.clearFaults();
    }
}

TEST_P(CWEditorWindow, CancelAsksAboutUnsavedChanges)
{
    openEditor();
    field(0)->setText("cq"); // case alone is no change
    ed->CancelButton->click();
    EXPECT_TRUE(prompter.dialogs.isEmpty());
    ASSERT_TRUE(gone());

    openEditor();
    field(1)->setText("CQ");
    answerUnsavedQuestion(false);
    QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_EQ(prompter.dialogs, QStringList{"MessageChoice"});
    EXPECT_TRUE(ed && ed->isVisible());
    EXPECT_EQ(DialogResults::m_ChoicePressed, 0);
    answerUnsavedQuestion(true);
    ed->CancelButton->click();
    EXPECT_TRUE(gone());
    EXPECT_TRUE(commandsStarting("EW").isEmpty());
}

TEST_P(CWEditor, FailedSavesKeepTheWindowAndTheEdits)
{
    openEditor();
    field(5)->setText(QString(251, 'E'));
    ed->SaveButton->click();
    EXPECT_EQ(prompter.messages,
              QStringList{"CW memories cannot exceed 250\ncharacters.  Please correct and try again."});
    EXPECT_TRUE(ed && ed->isVisible());
    EXPECT_TRUE(field(5)->isEnabled());
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");

    // A radio that does not keep what it is sent.
    prompter.messages.clear();
    field(5)->setText("73 ES GL");
    sim.setIgnoreEepromWrites(true);
    ed->SaveButton->click();
    EXPECT_EQ(prompter.messages,
              QStringList{"CW Memory write failed: the radio does not hold the new text of M6."});
    EXPECT_EQ(w->DisplayStatus->text(), "CW Memory write failed");
    ASSERT_TRUE(ed && ed->isVisible());
    EXPECT_EQ(field(5)->text(), "73 ES GL");
    EXPECT_TRUE(ed->SaveButton->isEnabled());

    // The radio keeps the text but its answers to the read-back are lost:
    // not confirmed, which is not a failure to keep it.
    prompter.messages.clear();
    sim.setIgnoreEepromWrites(false);
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER09F"));
    QTest::mouseClick(ed->SaveButton, Qt::LeftButton);
    EXPECT_EQ(prompter.messages,
              QStringList{"CW Memory write not confirmed: the radio did not answer, so the new text "
                          "of M6 could not be confirmed."});
    EXPECT_EQ(w->DisplayStatus->text(), "CW Memory write not confirmed");
    ASSERT_TRUE(ed && ed->isVisible());
    EXPECT_TRUE(logLines().filter("written to the ZN7").isEmpty());
    sim.clearFaults();

    // The radio no longer in its main firmware: nothing is sent.
    sim.setIgnoreEepromWrites(false);
    sim.clearLog();
    prompter.messages.clear();
    Globals::m_FirmwareStatus = "BootLoader";
    ed->SaveButton->click();
    EXPECT_TRUE(commandsStarting("EW").isEmpty());
    EXPECT_EQ(w->DisplayStatus->text(), "CW Memory write failed");
    ASSERT_TRUE(ed && ed->isVisible());
    EXPECT_EQ(field(5)->text(), "73 ES GL");

    // Back in order, the same window saves.
    Globals::m_FirmwareStatus = "Main";
    ed->SaveButton->click();
    EXPECT_TRUE(gone());
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
}

TEST_P(CWEditor, CloseBoxDuringTheWriteActsAsCancel)
{
    openEditor();
    field(0)->setText("CQ CQ CQ DE ZN7");
    field(1)->setText("QRZ?");
    const QByteArray m2 = sim.eepromRange(5, 0, 256);
    sim.addFault(rule(zn7sim::FaultRule::Delay, "^EW", -1, 20));
    answerUnsavedQuestion(true);
    // The close comes once the radio has heard M1's first write, whenever
    // the scheduler lets the poll run: the save's start lets events run
    // before any write, and a close then stops the save before M1 (the
    // case of a close right behind Save). Each of M1's writes waits for
    // its delayed reply with events running, so the close lands in M1.
    bool visibleDuring = false;
    whenRunning([&] { return ed && ed->transferRunning() && !commandsStarting("EW04").isEmpty(); },
                [&] {
                    ed->close();
                    visibleDuring = ed->isVisible();
                });
    ed->SaveButton->click();
    EXPECT_TRUE(visibleDuring);
    EXPECT_TRUE(gone());
    EXPECT_EQ(prompter.dialogs, QStringList{"MessageChoice"});
    // M1, begun, was finished whole; M2 never begun.
    EXPECT_EQ(writesOnPage(5), 0);
    EXPECT_EQ(sim.eepromRange(5, 0, 256), m2);
    EXPECT_EQ(logLines().filter("CW memor"), QStringList{"CW memory M1 written to the ZN7"});
    EXPECT_EQ(w->DisplayStatus->text(), "Ready");
    openEditor();
    EXPECT_EQ(texts().mid(0, 2), (QStringList{"CQ CQ CQ DE ZN7", "CQDE"}));
}

TEST_P(CWEditorWindow, ARadioInAnotherFirmwareShowsItsMemoriesAsNotRead)
{
    Globals::m_FirmwareStatus = "BootLoader";
    w->EditCWMemoriesButton->click();
    ed = CWMemoryEdit::existing();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return ready(); }, 5000));
    EXPECT_EQ(ed->DisplayStatus->text(), "Ready");
    EXPECT_TRUE(commandsStarting("ER").isEmpty());
    for (EditorField* f : ed->CWmemfield) {
        EXPECT_EQ(f->text(), "");
        EXPECT_EQ(f->placeholderText(), "Could not be read from the radio");
        EXPECT_TRUE(f->isEnabled());
    }
}

TEST_P(CWEditor, QuittingClosesTheEditorAndTakesTheRadioOutOfItsMode)
{
    // Quitting while the editor is open: the program ends when the main
    // window has closed, so the editor's own closing must run then.
    openEditor();
    ASSERT_EQ(sim.commandSet(), 'H');
    w->close();
    EXPECT_TRUE(gone());
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(TestEnv::waitUntil([&] { return sim.commandSet() == '0'; }, 3000));
    EXPECT_FALSE(Globals::m_CWmemEditActive);

    // Quitting while it reads: the read stops after the memory in hand, the
    // main window waits for it, and the radio's mode is left last.
    restart();
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    sim.clearLog();
    sim.addFault(rule(zn7sim::FaultRule::Delay, "^ER", -1, 60));
    w->EditCWMemoriesButton->click();
    ed = CWMemoryEdit::existing();
    whenRunning([&] { return ed && ed->transferRunning(); }, [&] { w->close(); });
    EXPECT_TRUE(TestEnv::waitUntil([&] { return gone() && !w->isVisible(); }, 20000));
    EXPECT_LT(commandsStarting("ER").size(), 24);
    EXPECT_TRUE(TestEnv::waitUntil([&] { return modeLeft(sim); }, 3000));
    EXPECT_EQ(sim.commandSet(), '0');
}

TEST_P(CWEditor, ACloseThatComesAsTheSaveStartsIsACancel)
{
    // The close box clicked right behind Save, both waiting while the
    // program was busy: the close must not take the radio out of its mode
    // and leave the save writing on.
    openEditor();
    field(0)->setText("NEW TEXT");
    answerUnsavedQuestion(true);
    QCoreApplication::postEvent(ed, new QCloseEvent);
    ed->SaveButton->click();
    EXPECT_EQ(prompter.dialogs, QStringList{"MessageChoice"});
    EXPECT_TRUE(gone());
    EXPECT_TRUE(commandsStarting("EW").isEmpty());
    EXPECT_EQ(sim.eepromRange(4, 248, 3), codes({0xCC, 0x1B, 0x15})); // CQ as it was
    EXPECT_TRUE(TestEnv::waitUntil(
        [&] { return sim.commands() == QList<QByteArray>{"q9h;", "RVM;"}; }, 3000));
}

TEST_P(CWEditorWindow, HelpOpensTheEditorsPage)
{
    const QString shipped = TestEnv::sourceDir() + "/Help";
    DocurioEngine engine(shipped, QPoint(0, 0));
    DocurioGlobals::Docurio = &engine;
    openEditor();
    ed->HelpButton->click();
    DocurioViewer* v = engine.viewer();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->HelpView->currentFile(), shipped + "/EditCWMemories.htm");
    DocurioGlobals::Docurio = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Links, CWEditor, ::testing::ValuesIn(kLinks), linkName);
INSTANTIATE_TEST_SUITE_P(Links, CWEditorWindow, ::testing::ValuesIn(kInstantLink), linkName);
