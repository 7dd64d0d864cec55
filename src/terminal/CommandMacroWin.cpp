/*
 * Edits one mode's sixteen label and text pairs in place, through pointers to string lists that
 * live outside the window. Construction runs Layout, CreateControls and Event_Open in that order,
 * since the last fills the fields the second makes. Event_Open fixes the mode in m_mode, and Save
 * picks its lists by that copy. Until Save runs, edits exist only in the fields, so every other
 * way of closing drops them.
 */
#include "terminal/CommandMacroWin.h"

#include "app/MenuBar1.h"
#include "app/WindowKit.h"
#include "editors/EditorField.h"
#include "terminal/core/Terminal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Deletion after a close is deferred, so closeEvent clears this early; the QPointer also empties
// itself if the window is destroyed without a close.
QPointer<CommandMacroWin> g_open;

// A size of 0 or less means 13 pixels.
QFont systemFont(int px)
{
    QFont f = QApplication::font();
    f.setPixelSize(px > 0 ? px : 13);
    return f;
}

// From row 10 on, rows sit one pixel higher: row 9 is at 291 and row 10 at 318, a step of 27
// instead of 28.
int rowTop(int i) { return i < 10 ? 39 + 28 * i : 38 + 28 * i; }

// Text taken from outside (a paste, a drop) loses its line ends: one blank
// each, wherever it came from.
void keepOnOneLine(QLineEdit* field)
{
    const QString text = field->text();
    // This return also ends the recursion: setText below emits textChanged, which calls this
    // function again on the flattened text.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return;
    // Read before setText, which moves the cursor to the end; the qMin below covers a flattened
    // text shorter than the caret position.
    const int caret = field->cursorPosition();
    const QString flat = Terminal::LineEndsToBlanks(text);
    field->setText(flat);
    field->setCursorPosition(qMin(caret, int(flat.size())));
}

} // namespace

CommandMacroWin* CommandMacroWin::existing() { return g_open.data(); }

// Only the pointers are copied, so the lists and mode variables must outlive the window. It must
// be created with new, because closing deletes it.
CommandMacroWin::CommandMacroWin(const TerminalMemories& memories, QWidget* parent)
    : QDialog(parent), m_memories(memories)
{
    setObjectName(QStringLiteral("CommandMacroWin"));
    setAttribute(Qt::WA_DeleteOnClose);
    g_open = this;
    Layout();
    CreateControls();
    Event_Open();
}

void CommandMacroWin::Layout()
{
    MenuBar1::instance().attach(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QString());
    setFont(systemFont(0));
}

void CommandMacroWin::CreateControls()
{
    auto label = [&](const char* name, const QString& text, int l, int t, int w) {
        auto* lab = new QLabel(text, this);
        lab->setObjectName(QString::fromLatin1(name));
        lab->setTextFormat(Qt::PlainText);
        lab->setGeometry(l, t, w, 20);
        return lab;
    };
    auto field = [&](const char* name, int i, int l, int w) {
        auto* f = new EditorField(i, this);
        f->setObjectName(QString::fromLatin1(name));
        f->setGeometry(l, rowTop(i), w, 22);
        f->setPasteFilter(&Terminal::LineEndsToBlanks);
        // Catches text that gets in without passing the paste filter, such as a drop.
        connect(f, &QLineEdit::textChanged, this, [f] { keepOnOneLine(f); });
        return f;
    };
    auto button = [&](const char* name, const char* caption, int l) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(l, 492, 90, 20);
        // In a dialog, push buttons are auto-default unless told otherwise, and Return in a row
        // would then click one.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };

    StaticText1 = label("StaticText1", QStringLiteral("Button Label"), 20, 14, 89);
    StaticText2 = label("StaticText2", QStringLiteral("Text to Send"), 129, 14, 80);
    for (int i = 0; i < 16; ++i) {
        EditorField* f = MacroField[size_t(i)] = field("MacroField", i, 20, 80);
        f->keyDown = [this](EditorField* e, const QString& k, Qt::KeyboardModifiers m) {
            return MacroField_KeyDown(e, k, m);
        };
        f->mouseDown = [this](EditorField* e, int x, int y, bool context) {
            return MacroField_MouseDown(e, x, y, context);
        };
        EditorField* c = MacroCommand[size_t(i)] = field("MacroCommand", i, 129, 445);
        c->mouseDown = [this](EditorField* e, int x, int y, bool context) {
            return MacroCommand_MouseDown(e, x, y, context);
        };
        c->keyDown = [this](EditorField* e, const QString& k, Qt::KeyboardModifiers m) {
            return MacroCommand_KeyDown(e, k, m);
        };
    }
    PushButton1 = button("PushButton1", "Save", 382);
    PushButton2 = button("PushButton2", "Cancel", 484);
    Label1 = label("Label1", QString(), 382, 13, 192);
    Label1->setFont(systemFont(16));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Keyboard order: label, text, label, text ... then Save, Cancel.
    QWidget* previous = nullptr;
    for (int i = 0; i < 16; ++i) {
        for (QWidget* w : {static_cast<QWidget*>(MacroField[size_t(i)]),
                           static_cast<QWidget*>(MacroCommand[size_t(i)])}) {
            if (previous)
                setTabOrder(previous, w);
            previous = w;
        }
    }
    // After the loop, previous is the text field of row 15.
    setTabOrder(previous, PushButton1);
    setTabOrder(PushButton1, PushButton2);

    connect(PushButton1, &QPushButton::clicked, this, &CommandMacroWin::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &CommandMacroWin::PushButton2_Action);
}

// Any mode other than 1 or 3 falls through to the RTTY list; texts() must choose the same way, or
// labels and texts would come from different modes.
QStringList* CommandMacroWin::labels(int mode) const
{
    return mode == 1   ? m_memories.mCWmemoriesButtonText
           : mode == 3 ? m_memories.mPSKmemoriesButtonText
                       : m_memories.mRTTYmemoriesButtonText;
}

QStringList* CommandMacroWin::texts(int mode) const
{
    return mode == 1   ? m_memories.mCWmemoriesCommandText
           : mode == 3 ? m_memories.mPSKmemoriesCommandText
                       : m_memories.mRTTYmemoriesCommandText;
}

void CommandMacroWin::Event_Open()
{
    if (QWidget* main = m_memories.mainWindow)
        move(main->x() + 3, main->y() + 80);
    WindowKit::SetPushButtonHeights(this, 30);
    MenuBar1::detach(this);
    m_mode = *m_memories.m_editmode;
    for (int i = 0; i < 16; ++i) {
        // value() gives an empty string past the end of a list, so a short list loads as blank
        // rows.
        MacroField[size_t(i)]->setText(labels(m_mode)->value(i));
        MacroCommand[size_t(i)]->setText(texts(m_mode)->value(i));
    }
    MacroField[0]->selectAll();
}

void CommandMacroWin::PushButton1_Action()
{
    // The rows go back to the mode they came from, whatever mode is chosen
    // on the Terminal page meanwhile; the buttons show the current mode.
    QStringList* l = labels(m_mode);
    QStringList* t = texts(m_mode);
    const int current = *m_memories.m_DataMode;
    // The two variables number the modes differently: m_DataMode 1 becomes 2 here and matches rows
    // loaded for mode 2, while m_DataMode 0 becomes 1 and leaves the buttons alone.
    const int currentMode = current == 0 ? 1 : current == 1 ? 2 : 3;
    for (int i = 0; i < 16; ++i) {
        // Indexing past the end of a list is invalid, so short lists grow first: with 5 entries,
        // row 5 appends one blank and then overwrites it. Entries beyond row 15 stay untouched.
        while (l->size() <= i)
            l->append(QString());
        while (t->size() <= i)
            t->append(QString());
        (*l)[i] = MacroField[size_t(i)]->text();
        (*t)[i] = MacroCommand[size_t(i)]->text();
        if (m_mode == currentMode && m_memories.MemButton[size_t(i)])
            m_memories.MemButton[size_t(i)]->setText((*l)[i]);
    }
    close();
}

void CommandMacroWin::PushButton2_Action() { close(); }

// Goes through close() so that Escape also reaches closeEvent, which QDialog's own reject would
// bypass.
void CommandMacroWin::reject() { PushButton2_Action(); }

void CommandMacroWin::closeEvent(QCloseEvent* event)
{
    // Closing ends this instance; the next use makes a new one.
    if (g_open == this)
        g_open = nullptr;
    // Accepted directly, because QDialog::closeEvent would call reject(), which leads back to
    // close().
    event->accept();
}

bool CommandMacroWin::MacroField_KeyDown(EditorField* field, const QString& key,
                                         Qt::KeyboardModifiers mods)
{
    // Without Control, commandKey is not called and the key is reported as not taken.
    return (mods & Qt::ControlModifier) && field->commandKey(key);
}

bool CommandMacroWin::MacroCommand_KeyDown(EditorField* field, const QString& key,
                                           Qt::KeyboardModifiers mods)
{
    return (mods & Qt::ControlModifier) && field->commandKey(key);
}

bool CommandMacroWin::MacroField_MouseDown(EditorField* field, int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    field->popUpMenu(false);
    return true;
}

bool CommandMacroWin::MacroCommand_MouseDown(EditorField* field, int, int, bool contextClick)
{
    if (!contextClick)
        return false;
    // Passes true where the label fields pass false; this is what offers "Select All" on an empty
    // text field.
    field->popUpMenu(true);
    return true;
}
