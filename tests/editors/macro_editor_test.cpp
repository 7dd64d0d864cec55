// The command macro editor on the whole program against the simulated radio:
// the launcher, the rows loaded from and saved to the main window (and its
// preferences across a restart), Send with its checks and the records it
// leaves in the radio, Read with a chunk that never comes and a silent
// radio, the keys and context menu, and Cancel or the close box during a
// transfer.
#include "EditorFixture.h"

#include "app/ProgressWheel.h"
#include "editors/CommandMacroWin1.h"
#include "editors/EditorField.h"
#include "editors/core/MacroRecords.h"
#include "link/RadioBusy.h"
#include "support/CaptionFits.h"

#include <QPushButton>
#include <QTabWidget>

using namespace editortest;

namespace {

QByteArray record(const QByteArray& label7, const QByteArray& text)
{
    return label7.leftJustified(7, ' ') + '\0' + text + '\0';
}

struct MacroEditor : EditorFixture {
    QPointer<CommandMacroWin1> ed;

    void TearDown() override
    {
        delete ed.data();
        EditorFixture::TearDown();
    }
    void openEditor()
    {
        w->EditMacrosButton->click();
        ed = CommandMacroWin1::existing();
        ASSERT_TRUE(ed);
        ASSERT_TRUE(ed->isVisible());
    }
    void set(int row, const QString& label, const QString& text)
    {
        ed->MacroField[row]->setText(label);
        ed->MacroCommand[row]->setText(text);
    }
    QStringList labels(int from = 0, int count = 8) const
    {
        QStringList out;
        for (int i = from; i < from + count; ++i)
            out << ed->MacroField[i]->text();
        return out;
    }
    QStringList texts(int from = 0, int count = 8) const
    {
        QStringList out;
        for (int i = from; i < from + count; ++i)
            out << ed->MacroCommand[i]->text();
        return out;
    }
    bool gone()
    {
        flushDeletes();
        return !ed;
    }
    // The write commands' starts ("EW750040") in order.
    QList<QByteArray> writeStarts() const
    {
        QList<QByteArray> out;
        for (const QByteArray& c : commandsStarting("EW"))
            out << c.left(8);
        return out;
    }
};

// What the window does on its own, with nothing to send or a radio that
// never answers: the link cannot matter, so these run on the instant link
// alone.
using MacroEditorWindow = MacroEditor;

} // namespace

TEST_P(MacroEditorWindow, OpensWithTheMainWindowsMacrosAndOneInstance)
{
    w->mCommandMacroButtonText[4] = "VFO A";
    w->mCommandMacroCommandText[4] = "FA;";
    w->mCommandMacroButtonText[15] = "a long label of macro sixteen";
    EXPECT_TRUE(w->EditMacrosButton->isEnabled());
    const bool tabsBefore = w->TabPanel1->isEnabled();
    openEditor();
    EXPECT_EQ(w->TabPanel1->isEnabled(), tabsBefore);
    EXPECT_EQ(ed->windowTitle(), "Edit Command Tester/ZN7 Macros");
    EXPECT_TRUE(w->mEditingMacros);
    EXPECT_EQ(labels(0, 6), (QStringList{"Macro 1", "Macro 2", "Macro 3", "Macro 4", "VFO A",
                                         "Macro 6"}));
    EXPECT_EQ(ed->MacroCommand[4]->text(), "FA;");
    EXPECT_EQ(ed->MacroField[15]->text(), "a long label of macro sixteen"); // shown whole
    EXPECT_EQ(ed->MacroField[0]->selectedText(), "Macro 1");
    EXPECT_EQ(ed->TabPanel1->tabText(0), "Macros Assignable to ZN7");
    EXPECT_EQ(ed->TabPanel1->tabText(1), "Additional Macros");
    EXPECT_FALSE(ed->ProgressWheel1->isVisible());
    // The pages' controls stand where they were placed from the window's
    // corner, the read and send buttons whole inside the panel.
    auto inWindow = [this](QWidget* c) { return QRect(c->mapTo(ed, QPoint(0, 0)), c->size()); };
    EXPECT_EQ(inWindow(ed->MacroField[0]), QRect(37, 63, 80, 22));
    EXPECT_EQ(inWindow(ed->LoadMacrosButton), QRect(36, 292, 200, 30));
    EXPECT_EQ(inWindow(ed->StoreMacrosButton), QRect(253, 292, 200, 30));
    EXPECT_TRUE(ed->TabPanel1->geometry().contains(inWindow(ed->StoreMacrosButton)));
    CaptionFits::expectAllFit(ed);
    ed->TabPanel1->setCurrentIndex(1);
    EXPECT_EQ(inWindow(ed->MacroCommand[15]), QRect(131, 259, 445, 22));
    CaptionFits::expectAllFit(ed); // "16" beside its row
    ed->TabPanel1->setCurrentIndex(0);

    ed->MacroField[1]->setText("edited");
    w->EditMacrosButton->click();
    EXPECT_EQ(CommandMacroWin1::existing(), ed.data());
    EXPECT_EQ(ed->MacroField[1]->text(), "edited"); // not loaded again

    QTest::keyClick(ed, Qt::Key_Escape); // Cancel: nothing is kept
    EXPECT_TRUE(gone());
    EXPECT_FALSE(w->mEditingMacros);
    EXPECT_EQ(w->mCommandMacroButtonText[1], "Macro 2");
    EXPECT_TRUE(sim.commands().isEmpty());
}

TEST_P(MacroEditorWindow, ControlsStandAtTheirPlacesOnThePages)
{
    // Places count from the window's corner, also on the tab pages, whose
    // own place the panel knows only once it is shown.
    openEditor();
    const auto at = [&](QWidget* c) { return QRect(c->mapTo(ed, QPoint(0, 0)), c->size()); };
    EXPECT_EQ(at(ed->MacroField[0]), QRect(37, 63, 80, 22));
    EXPECT_EQ(at(ed->MacroCommand[0]), QRect(131, 64, 445, 22));
    EXPECT_EQ(at(ed->RowNumber[7]), QRect(21, 259, 15, 22));
    EXPECT_EQ(at(ed->LoadMacrosButton), QRect(36, 292, 200, 30));
    EXPECT_EQ(at(ed->StoreMacrosButton), QRect(253, 292, 200, 30));
    EXPECT_EQ(at(ed->ProgressWheel1), QRect(496, 286, 32, 32));
    EXPECT_EQ(at(ed->MacroField[15]), QRect(36, 259, 80, 22));
    EXPECT_EQ(at(ed->SaveButton), QRect(404, 335, 90, 30));
    // The buttons are whole on their page, not cut off by its edge.
    QWidget* page = ed->TabPanel1->widget(0);
    EXPECT_TRUE(page->rect().contains(ed->LoadMacrosButton->geometry()));
    EXPECT_TRUE(page->rect().contains(ed->StoreMacrosButton->geometry()));
}

TEST_P(MacroEditorWindow, SaveHandsAllSixteenToTheMainWindowAndThePreferences)
{
    openEditor();
    set(0, "cq", "KY CQ CQ;");
    set(15, "a label longer than seven", QString(150, 'x')); // no limit on 9-16
    set(7, "", "");
    ed->SaveButton->click();
    EXPECT_TRUE(gone());
    EXPECT_EQ(w->mCommandMacroButtonText[0], "cq");
    EXPECT_EQ(w->mCommandMacroCommandText[0], "KY CQ CQ;");
    EXPECT_EQ(w->mCommandMacroButtonText[7], "");
    EXPECT_EQ(w->CommandMacroButton[0]->text(), "cq");
    EXPECT_EQ(w->CommandMacroButton[15]->text(), "a label longer than seven");
    EXPECT_TRUE(sim.commands().isEmpty());

    w->close();
    QCoreApplication::processEvents();
    restart();
    EXPECT_EQ(w->mCommandMacroButtonText[0], "cq");
    EXPECT_EQ(w->mCommandMacroCommandText[15], QString(150, 'x'));
    EXPECT_EQ(w->CommandMacroButton[0]->text(), "cq");
    EXPECT_EQ(w->CommandMacroButton[7]->text(), "");
    EXPECT_EQ(w->CommandMacroButton[15]->text(), "a label longer than seven");
    openEditor();
    EXPECT_EQ(ed->MacroField[0]->text(), "cq");
}

TEST_P(MacroEditor, SendWritesTheRecordsAndReadBringsThemBack)
{
    openEditor();
    set(0, "cq", "fa;");                     // short
    set(1, "", "");                          // empty: the default label
    set(2, "SEVEN77", QString(55, 'a'));     // 7 characters; 64-byte record
    set(3, "  lead ", QString(56, 'b'));     // leading blanks; 65 bytes
    set(4, "X", QString(119, 'c'));          // the longest text
    set(5, "six", "");
    set(6, "seven", "");
    set(7, "eight", "FB;");
    ed->StoreMacrosButton->click();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    ASSERT_TRUE(ed && ed->isVisible());

    EXPECT_EQ(sim.commands().first(), "Q9;");
    EXPECT_EQ(writeStarts(), (QList<QByteArray>{"EW75000C", "EW758009", "EW760040", "EW768040",
                                                "EW76C001", "EW770040", "EW774040", "EW778009",
                                                "EW780009", "EW78800C"}));
    EXPECT_EQ(sim.eepromRange(117, 0, 12), record("CQ", "FA;"));
    EXPECT_EQ(sim.eepromRange(117, 128, 9), record("MACRO 2", ""));
    EXPECT_EQ(sim.eepromRange(118, 0, 64), record("SEVEN77", QByteArray(55, 'A')));
    EXPECT_EQ(sim.eepromRange(118, 128, 65), record("  LEAD", QByteArray(56, 'B')));
    EXPECT_EQ(sim.eepromRange(119, 0, 128), record("X", QByteArray(119, 'C')));
    // The rows got the prepared labels; the texts stay as typed.
    EXPECT_EQ(labels(), (QStringList{"CQ", "Macro 2", "SEVEN77", "  LEAD", "X", "SIX", "SEVEN",
                                     "EIGHT"}).replaceInStrings("Macro 2", "MACRO 2"));
    EXPECT_EQ(ed->MacroCommand[0]->text(), "fa;");
    // The main window got the rows as they were typed, before the preparing.
    EXPECT_EQ(w->mCommandMacroButtonText[0], "cq");
    EXPECT_EQ(w->mCommandMacroButtonText[1], "");
    EXPECT_EQ(w->CommandMacroButton[3]->text(), "  lead ");

    // Read them back into emptied rows: a second transfer asks no "Q9;".
    sim.clearLog();
    for (int i = 0; i < 8; ++i)
        set(i, "", "");
    ed->LoadMacrosButton->click();
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(sim.commands().size(), 16);
    EXPECT_EQ(sim.commands().first(), "ER7500404B;");
    EXPECT_EQ(labels(), (QStringList{"CQ", "MACRO 2", "SEVEN77", "LEAD", "X", "SIX", "SEVEN",
                                     "EIGHT"}));
    EXPECT_EQ(texts(), (QStringList{"FA;", "", QString(55, 'A'), QString(56, 'B'),
                                    QString(119, 'C'), "", "", "FB;"}));
    EXPECT_TRUE(ed->SaveButton->isEnabled());
    EXPECT_FALSE(ed->ProgressWheel1->isVisible());
    // Read is no save: the main window keeps its copy until Save.
    EXPECT_EQ(w->mCommandMacroButtonText[0], "cq");
    ed->SaveButton->click();
    EXPECT_EQ(w->mCommandMacroButtonText[3], "LEAD");
}

TEST_P(MacroEditor, LengthChecksStopTheSend)
{
    openEditor();
    const struct {
        int labelRow, textRow; // -1: none too long
        QString message;
    } cases[] = {
        {2, -1, "Macro Caption Length Error!\n\nCaption 3 is too long, must be no longer than 7 "
                "characters"},
        {-1, 4, "Macro Text Length Error!\n\nMacro Text 5 is too long, must be no longer than "
                "119 characters"},
        {6, 1, "Macro Caption Length Error!\n\nCaption 7 is too long, must be no longer than 7 "
               "characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        for (int i = 0; i < 16; ++i)
            set(i, "OK", "OK;");
        set(12, "a long label of a tester-only macro", QString(300, 'z')); // never checked
        if (c.labelRow >= 0)
            set(c.labelRow, "EIGHT888", "");
        if (c.textRow >= 0)
            set(c.textRow, "T", QString(120, 't'));
        prompter.messages.clear();
        sim.clearLog();
        ed->StoreMacrosButton->click();
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        EXPECT_TRUE(sim.commands().isEmpty());
        EXPECT_TRUE(ed && ed->isVisible());
        EXPECT_EQ(w->mCommandMacroButtonText[12], "a long label of a tester-only macro");
    }
    // Exactly 7 and 119 pass; trailing blanks do not count.
    for (int i = 0; i < 8; ++i)
        set(i, "OK", "OK;");
    set(2, "SEVEN77  ", QString(119, 'a'));
    prompter.messages.clear();
    ed->StoreMacrosButton->click();
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(ed->MacroField[2]->text(), "SEVEN77");
}

TEST_P(MacroEditor, AChunkThatNeverComesLeavesItsRowsAndSaysWhich)
{
    sim.writeEeprom(117, 0, record("ONE", "C1;"));
    sim.writeEeprom(117, 128, record("TWO", "C2;"));
    sim.writeEeprom(118, 0, record("THREE", "C3;"));
    sim.writeEeprom(118, 128, record("FOUR", "C4;"));
    sim.addFault(rule(zn7sim::FaultRule::Drop, "^ER764040"));
    openEditor();
    set(2, "keep", "kept;");
    ed->LoadMacrosButton->click();
    EXPECT_EQ(prompter.messages,
              QStringList{"Macro 3 could not be read from the ZN7; its row is unchanged."});
    EXPECT_EQ(labels(0, 4), (QStringList{"ONE", "TWO", "keep", "FOUR"}));
    EXPECT_EQ(texts(0, 4), (QStringList{"C1;", "C2;", "kept;", "C4;"}));
    EXPECT_TRUE(ed->MacroField[2]->isEnabled());
    EXPECT_EQ(w->mCommandMacroButtonText[2], "Macro 3");
}

TEST_P(MacroEditorWindow, ASilentRadioLeavesEveryRow)
{
    openEditor();
    set(0, "mine", "FA;");
    sim.setMode(zn7sim::Mode::Silent);
    MacroRecords::timings.replyWaitMs = 100; // nothing comes, however long it waits
    ed->LoadMacrosButton->click();
    EXPECT_EQ(prompter.messages,
              QStringList{"Macros 1, 2, 3, 4, 5, 6, 7 and 8 could not be read from the ZN7; "
                          "their rows are unchanged."});
    EXPECT_EQ(labels(0, 2), (QStringList{"mine", "Macro 2"}));
    EXPECT_EQ(ed->MacroCommand[0]->text(), "FA;");
    EXPECT_EQ(w->mCommandMacroButtonText[0], "Macro 1");
    // No reply to "Q9;": the next transfer asks again.
    EXPECT_EQ(ed->m_strQ9Mode, "");
}

// Refused only by what the radio said it runs: a boot loader that answered
// before is not asked again; where what the radio runs is not known, it is
// asked first, and a boot loader that answers is refused all the same.
TEST_P(MacroEditorWindow, TransfersRefuseUnlessTheRadioRunsItsMainFirmware)
{
    openEditor();
    for (const char* status : {"BootLoader", "Unknown"}) {
        SCOPED_TRACE(status);
        sim.setMode(zn7sim::Mode::Boot);
        sim.clearLog();
        Globals::m_FirmwareStatus = status;
        prompter.messages.clear();
        ed->LoadMacrosButton->click();
        ed->StoreMacrosButton->click();
        EXPECT_EQ(prompter.messages,
                  QStringList(2, "Macros 1-8 can be read from the ZN7 and sent to it only while it "
                                 "runs its main firmware."));
        EXPECT_EQ(Globals::m_FirmwareStatus, "BootLoader");
        if (QByteArray(status) == "BootLoader")
            EXPECT_TRUE(sim.commands().isEmpty());
        else
            EXPECT_FALSE(sim.commands().isEmpty()); // asked what it runs
        EXPECT_TRUE(commandsStarting("E").isEmpty());
        EXPECT_TRUE(commandsStarting("Q9").isEmpty());
        EXPECT_TRUE(ed->SaveButton->isEnabled());
    }
}

// A send stops at the first macro that does not check out, and says what
// is known of it and of the macros after it; what did reach the radio goes
// to the activity log.
TEST_P(MacroEditor, ASendThatDoesNotCheckOutSaysWhatIsKnown)
{
    const struct {
        zn7sim::FaultRule::Kind kind;
        const char* match;
        int writes; // write commands heard (an ignored one is not)
        QString message;
        QString logged;
    } cases[] = {
        {zn7sim::FaultRule::Ignore, "^EW", 0,
         "Macro 1 was not sent: the ZN7 does not hold what was written. Macros 2 to 8 were not "
         "sent either.",
         ""},
        {zn7sim::FaultRule::Ignore, "^EW7800", 6,
         "Macro 7 was not sent: the ZN7 does not hold what was written. Macro 8 was not sent "
         "either.",
         "Macros 1 to 6 sent to the ZN7"},
        {zn7sim::FaultRule::Ignore, "^EW7880", 7,
         "Macro 8 was not sent: the ZN7 does not hold what was written.",
         "Macros 1 to 7 sent to the ZN7"},
        // The radio keeps macro 3; only its answers to the read-back are lost.
        {zn7sim::FaultRule::Drop, "^ER7600", 2 + 3,
         "Macro 3 was sent, but could not be confirmed: the ZN7 did not answer when it was read "
         "back. Macros 4 to 8 were not sent.",
         "Macros 1 to 2 sent to the ZN7"},
        {zn7sim::FaultRule::Ignore, "^EW758", 1,
         "Macro 2 was not sent: the ZN7 does not hold what was written. Macros 3 to 8 were not "
         "sent either.",
         "Macro 1 sent to the ZN7"},
    };
    openEditor();
    const QByteArray start = sim.eeprom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.match);
        sim.setEeprom(start); // no macro already in place
        sim.clearFaults();
        sim.addFault(rule(c.kind, c.match));
        sim.clearLog();
        prompter.messages.clear();
        w->StatusField->clear();
        QTest::mouseClick(ed->StoreMacrosButton, Qt::LeftButton);
        EXPECT_EQ(prompter.messages, QStringList{c.message});
        EXPECT_EQ(writeStarts().size(), c.writes);
        EXPECT_EQ(logLines().filter("sent to the ZN7"),
                  c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
        EXPECT_TRUE(ed && ed->isVisible());
        EXPECT_TRUE(ed->StoreMacrosButton->isEnabled());
        if (c.kind == zn7sim::FaultRule::Drop)
            EXPECT_EQ(sim.eepromRange(118, 0, 9), record("MACRO 3", "")); // it is there
    }
    sim.clearFaults();

    // All eight sent: one line says so.
    sim.clearLog();
    prompter.messages.clear();
    w->StatusField->clear();
    QTest::mouseClick(ed->StoreMacrosButton, Qt::LeftButton);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(logLines().filter("sent to the ZN7"), QStringList{"Macros 1 to 8 sent to the ZN7"});
}

TEST_P(MacroEditor, CancelAndTheCloseBoxFinishTheMacroOrPageInHand)
{
    sim.addFault(rule(zn7sim::FaultRule::Delay, "^E[RW]", -1, 30));
    for (bool closeBox : {false, true}) {
        for (bool writing : {false, true}) {
            SCOPED_TRACE(std::string(closeBox ? "close box " : "Cancel ") +
                         (writing ? "while writing" : "while reading"));
            openEditor();
            sim.clearLog();
            bool rowsDisabled = false, laterRowsEditable = false;
            bool busy = false;
            const char* radioWork = writing ? "EW" : "ER";
            whenRunning([&] {
                return ed && ed->transferRunning() && !commandsStarting(radioWork).isEmpty();
            },
                        [&] {
                            rowsDisabled = !ed->MacroField[7]->isEnabled();
                            laterRowsEditable = ed->MacroField[8]->isEnabled();
                            busy = RadioBusy::isBusy();
                            if (closeBox)
                                ed->close();
                            else
                                ed->SaveButton1->click();
                            EXPECT_TRUE(ed->isVisible());
                        });
            (writing ? ed->StoreMacrosButton : ed->LoadMacrosButton)->click();
            EXPECT_TRUE(gone());
            EXPECT_TRUE(rowsDisabled);
            EXPECT_TRUE(laterRowsEditable);
            EXPECT_TRUE(busy);
            EXPECT_FALSE(w->mEditingMacros);
            if (writing) {
                // The macro in hand is written whole, no later one begun.
                const QList<QByteArray> w = writeStarts();
                EXPECT_EQ(w.size(), 1);
            } else {
                EXPECT_EQ(commandsStarting("ER").size(), 4);
            }
        }
    }
}

TEST_P(MacroEditorWindow, KeysContextMenuAndLimits)
{
    openEditor();
    EditorField* label = ed->MacroField[0];
    EditorField* command = ed->MacroCommand[0];
    label->setText("");
    QTest::keyClicks(label, "ABCDEFGH");
    EXPECT_EQ(label->text(), "ABCDEFG"); // 7 typed at most
    command->setText(QString(119, 'x'));
    QTest::keyClicks(command, "yz");
    EXPECT_EQ(command->text().size(), 120);
    ed->MacroField[8]->setText(QString(40, 'x'));
    QTest::keyClicks(ed->MacroField[8], "more");
    EXPECT_EQ(ed->MacroField[8]->text().size(), 44);
    label->setText("LONGER THAN 7"); // from the main window or the radio: shown whole
    EXPECT_EQ(label->text(), "LONGER THAN 7");

    // Pasted line ends become blanks, in labels and texts: one blank for each
    // line end, whichever the system that wrote them.
    QGuiApplication::clipboard()->setText("FA;\r\nFB;\rFC;\n\nFD;");
    command->setText("");
    QTest::keyClick(command, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(command->text(), "FA; FB; FC;  FD;");
    // So does every other control character, which no radio command holds.
    QGuiApplication::clipboard()->setText("FA;\tFB;\x01\x1b" "FC;\x7f");
    command->setText("");
    QTest::keyClick(command, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(command->text(), "FA; FB;  FC; ");
    QGuiApplication::clipboard()->setText("FA;\r\nFB;\rFC;\n\nFD;");
    command->setText("");
    QTest::keyClick(command, Qt::Key_V, Qt::ControlModifier);
    ed->MacroField[9]->setText("");
    QGuiApplication::clipboard()->setText("a\nb");
    contextMenu(ed->MacroField[9], [](QMenu*) {}, "Paste");
    EXPECT_EQ(ed->MacroField[9]->text(), "a b");
    // The platform's own paste takes no line end.
    QTest::keyClick(ed->MacroField[9], Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(ed->MacroField[9]->text(), "a b");

    // Control chords: any other is swallowed; V without text removes the selection.
    QTest::keyClick(command, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(command->text(), "FA; FB; FC;  FD;");
    QGuiApplication::clipboard()->clear();
    command->selectAll();
    QTest::keyClick(command, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(command->text(), "");

    // The context menu: on an empty field with no text to paste every entry
    // is off, and the click is still taken.
    QStringList all, enabled;
    contextMenu(command, [&](QMenu* m) {
        all = items(m, false);
        enabled = items(m, true);
    }, QString());
    EXPECT_EQ(all, (QStringList{"Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
    EXPECT_TRUE(enabled.isEmpty());
    command->setText("FA;");
    contextMenu(command, [&](QMenu* m) { enabled = items(m, true); }, "Select All");
    EXPECT_EQ(enabled, QStringList{"Select All"});
    EXPECT_EQ(command->selectedText(), "FA;");
    contextMenu(command, [](QMenu*) {}, "Delete");
    EXPECT_EQ(command->text(), "");
}

// Rows 1-8 full to their limits take a paste over a selection, by either
// way, as much of it as the selection leaves room for.
TEST_P(MacroEditorWindow, PasteOverASelectionInAFullRow)
{
    openEditor();
    const struct {
        EditorField* field;
        QString full;
        int from, length;
        QString result;
    } cases[] = {
        {ed->MacroField[2], "Macro 3", 6, 1, "Macro X"},
        {ed->MacroField[2], "Macro 3", 0, 5, "XYZ\nW 3"},
        {ed->MacroCommand[7], QString(116, 'a') + "FA;;", 116, 4, QString(116, 'a') + "XYZ\n"},
    };
    for (bool menu : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (menu ? "menu " : "Control+V ") << c.from);
            c.field->setFocus();
            c.field->selectAll();
            QTest::keyClicks(c.field, c.full);
            ASSERT_EQ(c.field->text(), c.full);
            c.field->setSelection(c.from, c.length);
            QGuiApplication::clipboard()->setText("XYZ\nWV");
            if (menu)
                contextMenu(c.field, [](QMenu*) {}, "Paste");
            else
                QTest::keyClick(c.field, Qt::Key_V, Qt::ControlModifier);
            EXPECT_EQ(c.field->text(), QString(c.result).replace('\n', ' '));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, MacroEditor, ::testing::ValuesIn(kLinks), linkName);
INSTANTIATE_TEST_SUITE_P(Links, MacroEditorWindow, ::testing::ValuesIn(kInstantLink), linkName);
