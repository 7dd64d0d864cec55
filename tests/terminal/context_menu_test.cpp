// The text context menu of the five controls: its entries and their enabled
// states, each entry's action on the control that was clicked, the sent
// text of the input area kept under the menu's edits, and pasted line ends
// in the memory fields.
#include "TerminalFixture.h"

#include "editors/EditorField.h"
#include "terminal/CommandMacroWin.h"
#include "support/NextMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

using namespace Terminal;

namespace {

// Opens a context menu with a right click on widget, records its entries
// ("Cut:on" ...) and picks item (none: the menu is dismissed).
QStringList rightClick(QWidget* widget, const QString& item)
{
    NextMenu menu(item);
    QWidget* target = widget;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        target = area->viewport();
    const QPoint at(10, 5);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &e);
    return menu.entries();
}

QStringList entries(bool cut, bool paste, bool all)
{
    auto on = [](bool b) { return b ? QStringLiteral(":on") : QStringLiteral(":off"); };
    return {"Cut" + on(cut), "Copy" + on(cut), "Paste" + on(paste), "Delete" + on(cut), "-",
            "Select All" + on(all)};
}

class ContextMenu : public TerminalFixture {
protected:
    void SetUp() override
    {
        TerminalFixture::SetUp();
        openOn(Route::Tcp);
    }
    static void selectIn(QPlainTextEdit* a, int from, int to)
    {
        QTextCursor c = a->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        a->setTextCursor(c);
    }
};

TEST_F(ContextMenu, AreasOfferWhatTheirSelectionAndTheClipboardAllow)
{
    showPage(5);
    QPlainTextEdit* areas[] = {w->TesterTermField, w->OutputText, w->InputText};
    for (QPlainTextEdit* a : areas) {
        const std::string name = a->objectName().toStdString();
        QGuiApplication::clipboard()->setMimeData(new QMimeData); // no text
        a->clear();
        EXPECT_EQ(rightClick(a, QString()), entries(false, false, false)) << name;
        EXPECT_TRUE(a->hasFocus() || !a->isVisible()) << name;
        a->setPlainText("ONE TWO");
        QGuiApplication::clipboard()->setText("X");
        EXPECT_EQ(rightClick(a, QString()), entries(false, true, true)) << name;
        selectIn(a, 0, 3);
        EXPECT_EQ(rightClick(a, QString()), entries(true, true, true)) << name;
        EXPECT_EQ(a->toPlainText(), "ONE TWO") << name; // dismissed: nothing changed
    }
}

TEST_F(ContextMenu, EachEntryActsOnTheAreaClicked)
{
    const struct {
        const char* entry;
        QString text;       // area afterwards
        QString clipboard;  // clipboard afterwards
    } rows[] = {
        {"Copy", "ONE TWO", "ONE"},
        {"Cut", " TWO", "ONE"},
        {"Delete", " TWO", "CLIP"},
        {"Paste", "CLIP TWO", "CLIP"},
    };
    for (QPlainTextEdit* a : {w->TesterTermField, w->OutputText}) {
        for (const auto& r : rows) {
            a->setPlainText("ONE TWO");
            selectIn(a, 0, 3);
            QGuiApplication::clipboard()->setText("CLIP");
            rightClick(a, r.entry);
            EXPECT_EQ(a->toPlainText(), r.text) << r.entry; // read-only to typing, not to the menu
            EXPECT_EQ(QGuiApplication::clipboard()->text(), r.clipboard) << r.entry;
        }
        a->setPlainText("ONE TWO");
        rightClick(a, "Select All");
        EXPECT_EQ(a->textCursor().selectedText(), "ONE TWO");
    }
}

TEST_F(ContextMenu, InputAreaKeepsItsSentTextUnderMenuEdits)
{
    showPage(5);
    type("ABCD");
    w->TransmitButton->click();
    ASSERT_TRUE(waitFor([&] { return heard("KY").size() == 1; }));
    type("EFGH");
    // Cut across the boundary, paste among the sent text, delete unsent.
    selectIn(w->InputText, 2, 6);
    rightClick(w->InputText, "Cut");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "CDEF");
    select(1);
    rightClick(w->InputText, "Paste");
    EXPECT_EQ(w->InputText->toPlainText(), "ABCDEFGH");
    selectIn(w->InputText, 6, 7);
    rightClick(w->InputText, "Delete");
    select(int(m_inputText.size()));
    ASSERT_TRUE(drainAll());
    EXPECT_EQ(w->InputText->toPlainText(), "ABCDEFH");
    EXPECT_EQ(sentTexts(), "ABCDCDEFH");
}

TEST_F(ContextMenu, MemoryFieldsAndTheirLineEnds)
{
    w->m_editmode = 1;
    TerminalMemories m;
    m.mainWindow = w.get();
    m.m_editmode = &w->m_editmode;
    m.m_DataMode = &w->m_DataMode;
    m.mCWmemoriesButtonText = &w->mCWmemoriesButtonText;
    m.mCWmemoriesCommandText = &w->mCWmemoriesCommandText;
    m.mRTTYmemoriesButtonText = &w->mRTTYmemoriesButtonText;
    m.mRTTYmemoriesCommandText = &w->mRTTYmemoriesCommandText;
    m.mPSKmemoriesButtonText = &w->mPSKmemoriesButtonText;
    m.mPSKmemoriesCommandText = &w->mPSKmemoriesCommandText;
    auto* editor = new CommandMacroWin(m, w.get());
    editor->show();
    QLineEdit* label = editor->MacroField[3];
    QLineEdit* text = editor->MacroCommand[3];
    label->clear();
    text->clear();
    QGuiApplication::clipboard()->setText("CQ\r\nDE\nZN7\r");
    // An empty label offers no Select All; an empty text field does.
    EXPECT_EQ(rightClick(label, QString()), entries(false, true, false));
    EXPECT_EQ(rightClick(text, QString()), entries(false, true, true));
    rightClick(text, "Select All");
    EXPECT_FALSE(text->hasSelectedText());
    rightClick(label, "Paste");
    EXPECT_EQ(label->text(), "CQ DE ZN7 ");
    // The same by the keys, and by whatever way text reaches the field.
    text->setFocus();
    QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(text, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(text->text(), "CQ DE ZN7 CQ DE ZN7 ");
    text->setText("A\nB");
    EXPECT_EQ(text->text(), "A B");
    // Cut with a selection.
    text->setSelection(0, 2);
    rightClick(text, "Cut");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "A ");
    EXPECT_EQ(text->text(), "B");
    editor->close();
}

} // namespace
