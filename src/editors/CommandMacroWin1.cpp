/*
 * Builds a window of two tab pages on which macro labels and command texts are edited, and moves
 * the first eight macros between its fields and the radio. The texts come in through the pointers
 * of the hand-off, and SaveMacros writes them back there. A transfer runs as one chain of direct
 * calls inside the button's click: StartRequest checks the link and takes the radio, then SaveQ9,
 * EnterQ9H, the read or write loop and ExitQ9H follow each other. The loops leave their outcome in
 * members, from which transferFailureText makes the one message shown at the end. Cancel only sets
 * a flag during a transfer; the loops test it between steps, and ExitQ9H then closes the window.
 */
#include "editors/CommandMacroWin1.h"

#include "app/ProgressWheel.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "editors/EditorField.h"
#include "editors/core/MacroRecords.h"
#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/Exchange.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <utility>
#include <vector>

// Becomes null by itself when the window is deleted after its close, so the next call of
// instance() builds a new one.
QPointer<CommandMacroWin1> CommandMacroWin1::s_instance;

namespace {

// Line ends would break the line-pair preferences file and the commands the
// tester sends: pasted ones become blanks, one for each line end, so text
// copied with CR LF line ends comes out as text copied with LF. Any other
// character the fields refuse (a tab) becomes a blank too, so that the
// paste is not refused whole.
QString blankLineEnds(const QString& text)
{
    QString out(text);
    // The pairs must go before the loop: taken one character at a time, the CR and the LF of
    // "TX;\r\nRX;" would give two blanks instead of one.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : out) {
        if (!MacroRecords::IsMacroChar(c))
            c = QLatin1Char(' ');
    }
    return out;
}

// "3", "3 and 4", "3, 4 and 7".
QString numberList(const QList<int>& rows)
{
    // The rows count from 0, the text from 1: rows 2, 3 and 6 become "3", "4" and "7"; the last is
    // taken off, the rest joined to "3, 4", and " and 7" is added.
    QStringList n;
    for (int r : rows)
        n << QString::number(r + 1);
    // An empty list ends here with an empty text; takeLast below needs at least one entry.
    if (n.size() < 2)
        return n.join(QString());
    const QString last = n.takeLast();
    return n.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The macros first + 1 to 8 as a person reads them: "Macro 8" for one,
// "Macros 3 to 8" for more.
QString macrosFrom(int first)
{
    // The argument is a row counted from 0 and must lie below the number of radio macros; the
    // caller tests that, since a row past the end would give a range running backwards.
    const int last = MacroRecords::kRadioMacros;
    if (first + 1 == last)
        return QStringLiteral("Macro %1").arg(last);
    return QStringLiteral("Macros %1 to %2").arg(first + 1).arg(last);
}

// Puts the pages' controls at places given from the window's corner. The
// tab panel lays its pages out only once it is shown (and again when the
// style changes), so the controls are moved again, keeping their sizes,
// whenever the pages' frame moves or changes size.
class PagePlaces : public QObject {
public:
    // The window owns this object, so the filter lasts as long as the controls it moves.
    PagePlaces(QWidget* window, QWidget* pageFrame) : QObject(window), m_window(window)
    {
        pageFrame->installEventFilter(this);
    }
    // Only the corner is remembered for later moves; the size is set here once. The control must
    // already have its parent, because local() measures from it.
    void place(QWidget* w, const QRect& inWindow)
    {
        m_places.push_back({w, inWindow.topLeft()});
        w->setGeometry(QRect(local(w, inWindow.topLeft()), inWindow.size()));
    }

protected:
    // Gives false in every case, so the frame still handles its own move or resize.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize)
            for (const auto& [w, at] : m_places)
                if (w)
                    w->move(local(w, at));
        return false;
    }

private:
    // Turns a place in the window into one in the control's parent: with the parent's corner at
    // (14, 40) in the window, the place (36, 63) becomes (22, 23). The parent must lie inside
    // m_window for mapTo to work.
    QPoint local(QWidget* w, const QPoint& inWindow) const
    {
        return inWindow - w->parentWidget()->mapTo(m_window, QPoint(0, 0));
    }
    QWidget* m_window;
    // The guarded pointers go null when a control is destroyed, and the filter skips those
    // entries.
    std::vector<std::pair<QPointer<QWidget>, QPoint>> m_places;
};

} // namespace

// Parent and hand-off count only when the window is created; while one exists, a further call
// returns it with the hand-off it was opened with.
CommandMacroWin1* CommandMacroWin1::instance(QWidget* parent, const MacroHandOff& handOff)
{
    if (!s_instance)
        s_instance = new CommandMacroWin1(parent, handOff);
    return s_instance;
}

// Null while no editor exists; unlike instance(), it never creates one.
CommandMacroWin1* CommandMacroWin1::existing() { return s_instance; }

CommandMacroWin1::CommandMacroWin1(QWidget* parent, const MacroHandOff& handOff)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_handOff(handOff)
{
    setObjectName(QStringLiteral("CommandMacroWin1"));
    // The object goes away after an accepted close, which is why the transfer code holds a
    // QPointer to the window and looks at it after each exchange with the radio.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Edit Command Tester/ZN7 Macros"));
    setFixedSize(606, 368);
    buildControls();
    // A lost link shows at once: Read and Send greyed, the status line saying so.
    LinkState& link = LinkState::instance();
    connect(&link, &LinkState::lost, this, &CommandMacroWin1::showLink);
    connect(&link, &LinkState::closed, this, &CommandMacroWin1::showLink);
    connect(&link, &LinkState::opened, this, &CommandMacroWin1::showLink);
    // The controls must exist by now, as both calls below write to them.
    Event_Open();
    showLink();
}

void CommandMacroWin1::buildControls()
{
    TabPanel1 = new QTabWidget(this);
    TabPanel1->setObjectName(QStringLiteral("TabPanel1"));
    TabPanel1->setGeometry(12, 8, 584, 318);
    QWidget* pages[2];
    const char* const names[2] = {"Macros Assignable to ZN7", "Additional Macros"};
    for (int p = 0; p < 2; ++p) {
        // The page gets its parent from addTab. PagePlaces watches that parent, so it can be made
        // only after the pages have been added.
        pages[p] = new QWidget;
        pages[p]->setObjectName(QStringLiteral("Page%1").arg(p + 1));
        TabPanel1->addTab(pages[p], QString::fromLatin1(names[p]));
    }
    TabPanel1->setCurrentIndex(0);
    // Places are given from the window's corner, also on the pages.
    auto* places = new PagePlaces(this, pages[0]->parentWidget());
    auto place = [places](QWidget* w, int left, int top, int width, int height) {
        places->place(w, QRect(left, top, width, height));
    };
    auto label = [&](QWidget* page, const char* name, const QString& text, int left, int top,
                     int width) {
        auto* l = new QLabel(text, page);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        place(l, left, top, width, 20);
        return l;
    };

    // The three columns are not quite level: in the second row the number and the command stand at
    // 92, the label at 91. On the second page both fields use the label's tops.
    static const int kRowTops[8] = {63, 92, 119, 147, 175, 203, 231, 259};
    static const int kFieldTops[8] = {63, 91, 119, 147, 175, 203, 231, 259};
    static const int kCommandTops[8] = {64, 92, 120, 148, 176, 204, 231, 259};
    for (int i = 0; i < kMacros; ++i) {
        const int row = i % 8;
        // Index 10 shows "11" and goes to the second page (10 / 8 = 1), third row (10 % 8 = 2).
        auto* n = new QLabel(QString::number(i + 1), pages[i / 8]);
        n->setObjectName(QStringLiteral("StaticText%1").arg(i + 3));
        place(n, 21, kRowTops[row], 15, 22);
        QFont f = n->font();
        f.setPixelSize(10); // "16" fits its 15 pixels
        n->setFont(f);
        n->setStyleSheet(QStringLiteral("color: #0080FF"));
        RowNumber[i] = n;
    }
    // Makes one field of macro i, label or command, and stores it in the matching array; rows,
    // limits and handlers all follow from the index and the flag.
    auto field = [&](int i, bool command) {
        auto* f = new EditorField(i, pages[i / 8]);
        f->setObjectName(command ? QStringLiteral("MacroCommand") : QStringLiteral("MacroField"));
        const bool radio = i < MacroRecords::kRadioMacros;
        const int row = i % 8;
        if (command)
            place(f, 131, radio ? kCommandTops[row] : kFieldTops[row], 445, 22);
        else
            place(f, radio ? 37 : 36, kFieldTops[row], 80, 22);
        // Macros 1-8 take at most what the radio's record holds by typing
        // or pasting; what the program puts there is shown whole, and Send
        // checks it.
        f->setLimit(MacroRecords::FieldLimit(i, command));
        f->setAccepts(&MacroRecords::IsMacroChar);
        f->setPasteFilter(&blankLineEnds);
        f->keyDown = [this, command](EditorField* m, const QString& k, Qt::KeyboardModifiers mods) {
            return command ? MacroCommand_KeyDown(m, k, mods) : MacroField_KeyDown(m, k, mods);
        };
        f->mouseDown = [this, command](EditorField* m, int x, int y, bool context) {
            return command ? MacroCommand_MouseDown(m, x, y, context)
                           : MacroField_MouseDown(m, x, y, context);
        };
        (command ? MacroCommand : MacroField)[i] = f;
    };
    for (int i = 8; i < kMacros; ++i) {
        field(i, false);
        field(i, true);
    }
    StaticText1 = label(pages[0], "StaticText1", QStringLiteral("Macro Label"), 36, 41, 83);
    StaticText2 = label(pages[0], "StaticText2", QStringLiteral("Macro Commands"), 131, 41, 184);
    for (int i = 0; i < 8; ++i) {
        field(i, false);
        field(i, true);
    }
    ProgressWheel1 = new ProgressWheel(pages[0]);
    ProgressWheel1->setObjectName(QStringLiteral("ProgressWheel1"));
    place(ProgressWheel1, 496, 286, 32, 32);
    ProgressWheel1->hide();
    StaticText19 = label(pages[1], "StaticText19", QStringLiteral("Macro Label"), 36, 41, 83);
    StaticText20 = label(pages[1], "StaticText20", QStringLiteral("Macro Commands"), 131, 41, 184);

    auto button = [&](QWidget* parent, const char* name, const char* caption, int left, int top,
                      int width) {
        auto* b = new QPushButton(QString::fromLatin1(caption), parent);
        b->setObjectName(QString::fromLatin1(name));
        // Children of the window take the coordinates as they are; those on a page go through
        // place, which converts them and keeps them in position when the pages are laid out.
        if (parent == this)
            b->setGeometry(left, top, width, 20);
        else
            place(b, left, top, width, 20);
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    LoadMacrosButton =
        button(pages[0], "LoadMacrosButton", "Read Macros 1-8 from ZN7", 36, 292, 200);
    connect(LoadMacrosButton, &QPushButton::clicked, this,
            &CommandMacroWin1::LoadMacrosButton_Action);
    StoreMacrosButton = button(pages[0], "StoreMacrosButton", "Send Macros 1-8 to ZN7", 253, 292, 200);
    connect(StoreMacrosButton, &QPushButton::clicked, this,
            &CommandMacroWin1::StoreMacrosButton_Action);
    SaveButton = button(this, "SaveButton", "Save", 404, 335, 90);
    connect(SaveButton, &QPushButton::clicked, this, &CommandMacroWin1::SaveButton_Action);
    // Carries the caption "Cancel" in spite of its name; Escape clicks it as well.
    SaveButton1 = button(this, "SaveButton1", "Cancel", 506, 335, 90);
    connect(SaveButton1, &QPushButton::clicked, this, &CommandMacroWin1::SaveButton1_Action);

    // Where the window says what keeps Read and Send from the radio (a lost
    // link, another window holding the radio); empty otherwise.
    DisplayStatus = WindowKit::MakeStatusLine(this, "DisplayStatus", 12, 333, 384, 34);

    // Qt's own tab order follows creation, and the second page's fields are created before the
    // first page's. The chain is therefore set link by link: label then command in each row, the
    // two transfer buttons after macro 8, and Save and Cancel last.
    QWidget* previous = MacroField[0];
    auto next = [&](QWidget* w) {
        setTabOrder(previous, w);
        previous = w;
    };
    next(MacroCommand[0]);
    for (int i = 1; i < 8; ++i) {
        next(MacroField[i]);
        next(MacroCommand[i]);
    }
    next(LoadMacrosButton);
    next(StoreMacrosButton);
    next(MacroField[8]);
    next(MacroCommand[8]);
    for (int i = 9; i < kMacros; ++i) {
        next(MacroField[i]);
        next(MacroCommand[i]);
    }
    next(SaveButton);
    next(SaveButton1);
}

// ---------------------------------------------------------------------------
// Opening and closing

void CommandMacroWin1::Event_Open()
{
    WindowKit::SetPushButtonHeights(this);
    for (int i = 0; i < kMacros; ++i) {
        // value() gives an empty text for an index past the end, so a list shorter than the number
        // of macros, or none at all, leaves the remaining fields empty.
        MacroField[i]->setText(m_handOff.buttonText ? m_handOff.buttonText->value(i) : QString());
        MacroCommand[i]->setText(m_handOff.commandText ? m_handOff.commandText->value(i)
                                                       : QString());
    }
    // Stays true as long as the window is open; Event_Close takes it back.
    if (m_handOff.editingMacros)
        *m_handOff.editingMacros = true;
    // The same resting value that ExitQ9H sets when a transfer is over.
    m_pCurrentState = m_finalstate;
    MacroField[0]->setFocus();
    MacroField[0]->selectAll();
}

void CommandMacroWin1::Event_Close()
{
    // Cleared before the leftover input is dealt with, which may have to wait for another
    // operation. The function handed over below captures nothing, so it does not depend on this
    // window still existing.
    if (m_handOff.editingMacros)
        *m_handOff.editingMacros = false;
    // What came in while the editor was open is not the tester's: it is read
    // (and logged), never dropped unseen; but the input of another
    // operation that holds the radio is its own.
    RadioBusy::whenIdle([] {
        if (DataIO::hasInstance())
            ::Exchange::LogOthers(::Exchange::SettleLastSetter(Wait::LinkOnly, 0));
    });
}

void CommandMacroWin1::closeEvent(QCloseEvent* e)
{
    if (transferRunning()) {
        // The transfer runs inside a click further down the stack: the close
        // acts as Cancel, and the transfer closes the window as it ends.
        m_fCancelled = true;
        // An ignored close leaves the window open and also keeps Qt from deleting it while the
        // transfer's functions are still on the stack.
        e->ignore();
        return;
    }
    // A second close can arrive before Qt has deleted the window; the flag lets Event_Close run
    // only once. StartRequest reads it too, to see that the window was closed under it.
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    e->accept();
}

void CommandMacroWin1::keyPressEvent(QKeyEvent* e)
{
    // Goes through the button so that Escape does just what Cancel does. SetUIWaitCues leaves that
    // button enabled, so Escape can stop a transfer as well.
    if (e->key() == Qt::Key_Escape) {
        SaveButton1->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Keys and the context menu, alike in all 32 fields

bool CommandMacroWin1::MacroField_KeyDown(EditorField* field, const QString& key,
                                          Qt::KeyboardModifiers mods)
{
    // Keys without Ctrl are left to the field; with Ctrl, the field's commandKey decides whether
    // the key has been dealt with.
    if (!(mods & Qt::ControlModifier))
        return false;
    return field->commandKey(key);
}

bool CommandMacroWin1::MacroCommand_KeyDown(EditorField* field, const QString& key,
                                            Qt::KeyboardModifiers mods)
{
    // Labels and commands share one key handler, so a change there reaches both columns.
    return MacroField_KeyDown(field, key, mods);
}

bool CommandMacroWin1::MacroField_MouseDown(EditorField* field, int, int, bool contextClick)
{
    // An ordinary click is not taken, so the field goes on to place its cursor or selection.
    if (!contextClick)
        return false;
    field->popUpMenu(false);
    return true;
}

bool CommandMacroWin1::MacroCommand_MouseDown(EditorField* field, int x, int y, bool contextClick)
{
    return MacroField_MouseDown(field, x, y, contextClick);
}

// ---------------------------------------------------------------------------
// Buttons, checks and saving

void CommandMacroWin1::LoadMacrosButton_Action() { LoadZN7Macros(); }
void CommandMacroWin1::StoreMacrosButton_Action() { StoreZN7Macros(); }

void CommandMacroWin1::SaveButton_Action()
{
    // Copies before closing, without checking any length. SetUIWaitCues greys Save during a
    // transfer, so the close that follows is not turned into a Cancel.
    SaveMacros();
    close();
}

void CommandMacroWin1::SaveButton1_Action()
{
    // While a transfer runs only the flag is set: the page or record in hand is finished first,
    // and ExitQ9H closes the window.
    if (!transferRunning())
        close();
    else
        m_fCancelled = true;
}

// Reading fills the fields only. The hand-off's lists change with Save or Send, so Cancel after a
// read leaves them as they were.
void CommandMacroWin1::LoadZN7Macros() { StartRequest(false); }

void CommandMacroWin1::StoreZN7Macros()
{
    // Comes first, so the lists and the main buttons get the labels as typed, not the filled-in
    // and upper-case ones made for the radio. It also means that the texts are kept even when a
    // check below or the link stops the sending, and that a later Cancel does not take them back.
    SaveMacros();
    FillEmptyCaptions();
    UpcaseCaptions();
    // The lengths are checked after UpcaseCaptions, so trailing blanks it removed do not count. A
    // caption that is too long ends the test before the texts are looked at, which keeps it to one
    // message.
    if (VerifyCaptionLengths() && VerifyTextLengths())
        StartRequest(true);
}

void CommandMacroWin1::SaveMacros()
{
    // Each part of the hand-off may be absent, so each pointer is tested by itself; all the macros
    // are covered, not just the radio's eight.
    for (int i = 0; i < kMacros; ++i) {
        const QString label = MacroField[i]->text();
        if (QStringList* t = m_handOff.buttonText) {
            // The list is filled up to full length before it is indexed: with 5 entries, the first
            // pass appends empty texts until entry i exists for every macro. Entries beyond that
            // number are left alone.
            while (t->size() < kMacros)
                t->append(QString());
            (*t)[i] = label;
        }
        if (QStringList* c = m_handOff.commandText) {
            while (c->size() < kMacros)
                c->append(QString());
            (*c)[i] = MacroCommand[i]->text();
        }
        // Both the array and the single button may be null; the label is then stored without being
        // shown.
        if (m_handOff.buttons && (*m_handOff.buttons)[i])
            (*m_handOff.buttons)[i]->setText(label);
    }
}

void CommandMacroWin1::FillEmptyCaptions()
{
    // Only the radio's macros get a default label: an empty row 2 becomes "Macro 3". Labels
    // further down may stay empty.
    for (int i = 0; i < MacroRecords::kRadioMacros; ++i) {
        if (MacroField[i]->text().isEmpty())
            MacroField[i]->setText(QStringLiteral("Macro ") + QString::number(i + 1));
    }
}

void CommandMacroWin1::UpcaseCaptions()
{
    for (int i = 0; i < MacroRecords::kRadioMacros; ++i) {
        QString label = MacroField[i]->text();
        // Takes blanks off the end only: "CQ DX  " becomes "CQ DX", with the inner blank kept.
        while (label.endsWith(QLatin1Char(' ')))
            label.chop(1);
        MacroField[i]->setText(MacroRecords::UpperCase(label));
    }
}

bool CommandMacroWin1::VerifyCaptionLengths()
{
    return verifyLengths(MacroField, MacroRecords::kLabelChars,
                         QStringLiteral("Macro Caption Length Error!"), QStringLiteral("Caption "));
}

bool CommandMacroWin1::VerifyTextLengths()
{
    return verifyLengths(MacroCommand, MacroRecords::kTextChars,
                         QStringLiteral("Macro Text Length Error!"), QStringLiteral("Macro Text "));
}

bool CommandMacroWin1::verifyLengths(const std::array<EditorField*, kMacros>& fields, int limit,
                                     const QString& title, const QString& what)
{
    // Looks at the radio's macros alone, since the others are not sent. A text of exactly the
    // limit passes.
    for (int i = 0; i < MacroRecords::kRadioMacros; ++i) {
        if (fields[i]->text().size() > limit) {
            // Only the first offender is named: one message per Send.
            Prompter::instance().message(title + QStringLiteral("\n\n") + what
                                             + QString::number(i + 1)
                                             + QStringLiteral(" is too long, must be no longer "
                                                              "than ")
                                             + QString::number(limit)
                                             + QStringLiteral(" characters"),
                                         this);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The transfer of macros 1-8

void CommandMacroWin1::StartRequest(bool writing)
{
    // Nothing is sent over a link that has gone, to a radio that is not in
    // its main firmware (a boot loader takes the bytes as a firmware block),
    // nor while another operation talks to it.
    if (LinkState::isLost()) {
        // Puts the lost link's text into the status line and greys the transfer buttons; no
        // message box is opened.
        showLink();
        return;
    }
    // The port chosen on the Port tab is opened when it is not open, and a
    // radio whose firmware is not known is asked what it runs; when the
    // port cannot be opened or the radio does not answer, the box over this
    // window has said why.
    if (!LinkOpening::ensureKnown(this))
        return;
    if (!RadioState::isMain()) {
        Prompter::instance().message(QStringLiteral("Macros 1-8 can be read from the ZN7 and sent "
                                                    "to it only while it runs its main firmware."),
                                     this);
        return;
    }
    // Holds the radio until this function returns, and so for the whole transfer, because the
    // transfer runs inside the Begin call below.
    RadioBusy::Guard guard(writing ? QStringLiteral("Send Macros") : QStringLiteral("Read Macros"));
    if (!guard) {
        DisplayStatus->setText(LinkState::busyText());
        return;
    }
    DisplayStatus->clear();
    QPointer<CommandMacroWin1> self(this);
    m_fWriting = writing;
    // The outcome of the transfer before must not show up in this one's message. -1 stands for no
    // such macro, as 0 is the first one.
    m_unread.clear();
    m_failedWrite = -1;
    m_unconfirmedWrite = -1;
    m_sent = 0;
    SetUIWaitCues(false);
    if (writing) {
        for (int i = 0; i < MacroRecords::kRadioMacros; ++i) {
            m_rgEditCaption[i] = MacroField[i]->text();
            m_rgEditText[i] = MacroCommand[i]->text();
        }
        BeginWrite(m_rgEditCaption, m_rgEditText);
    } else {
        // When either Begin call returns, the chain from SaveQ9 to ExitQ9H has run to its end, so
        // the outcome members can be read straight after it.
        BeginRead(m_rgEditCaption, m_rgEditText);
    }
    if (writing && m_sent > 0) {
        // What reached the radio is said even when the window has gone.
        Globals::SetStatusText((m_sent == 1 ? QStringLiteral("Macro 1") : QStringLiteral("Macros 1 to %1").arg(m_sent))
                               + QStringLiteral(" sent to the ZN7"));
    }
    // Qt deletes a closed window later, from the event loop, so after Cancel the object may still
    // exist: m_closed tells of that case, and the guarded pointer of a window already deleted.
    if (!self || m_closed)
        return; // closed by Cancel: nothing more is done to the window
    // The controls are given back before the message, so the window is usable again behind it.
    SetUIWaitCues(true);
    const QString text = transferFailureText();
    if (!text.isEmpty())
        Prompter::instance().message(text, this);
}

QString CommandMacroWin1::transferFailureText() const
{
    if (m_fWriting) {
        // At most one of the two is set, because the write loop ends at the first macro that was
        // not confirmed; with both at -1 there is nothing to report.
        const int stopped = m_failedWrite >= 0 ? m_failedWrite : m_unconfirmedWrite;
        if (stopped < 0)
            return QString();
        const QString lost =
            LinkState::lostTextIfDown(QStringLiteral("Sending stopped at macro %1").arg(stopped + 1));
        // A lost link explains the stop better than the state of a single macro, so its text
        // replaces the rest.
        if (!lost.isEmpty())
            return lost;
        const bool held = m_failedWrite < 0; // only its read-back was lost
        QString text = held ? QStringLiteral("Macro %1 was sent, but could not be confirmed: the "
                                             "ZN7 did not answer when it was read back.")
                            : QStringLiteral("Macro %1 was not sent: the ZN7 does not hold what "
                                             "was written.");
        text = text.arg(stopped + 1);
        // The macros after it, never begun.
        const int next = stopped + 1;
        // A stop at macro 6 gives next = 6 and adds "Macros 7 to 8 were not sent either."; a stop
        // at macro 7 adds "Macro 8 was not sent either."; after macro 8 nothing is left to add.
        if (next < MacroRecords::kRadioMacros)
            text += QLatin1Char(' ') + macrosFrom(next)
                    + (next + 1 == MacroRecords::kRadioMacros ? QStringLiteral(" was not sent")
                                                              : QStringLiteral(" were not sent"))
                    + (held ? QStringLiteral(".") : QStringLiteral(" either."));
        return text;
    }
    if (m_unread.isEmpty())
        return QString();
    // A lost link leaves the rows from the page in hand on unread.
    int from = int(m_unread.size()) - 1;
    // Walks back over the unbroken run at the end of the list, which is in rising order. With rows
    // 1, 4, 5, 6 and 7 unread it stops at row 4, since 1 is not 4 - 1, and the text names macro 5;
    // the single failure at row 1 came earlier and is not where reading stopped.
    while (from > 0 && m_unread.at(from - 1) == m_unread.at(from) - 1)
        --from;
    const QString lost = LinkState::lostTextIfDown(
        QStringLiteral("Reading stopped at macro %1").arg(m_unread.at(from) + 1));
    if (!lost.isEmpty())
        return lost;
    return m_unread.size() == 1
               ? QStringLiteral("Macro %1 could not be read from the ZN7; its row is unchanged.")
                     .arg(numberList(m_unread))
               : QStringLiteral("Macros %1 could not be read from the ZN7; their rows are unchanged.")
                     .arg(numberList(m_unread));
}

void CommandMacroWin1::SetUIWaitCues(bool enabled)
{
    // Set before the rest because showLink, called at the end and by the link's signals, touches
    // the transfer buttons only when this is true.
    m_uiReady = enabled;
    SaveButton->setEnabled(enabled);
    LoadMacrosButton->setEnabled(enabled && !LinkState::isLost());
    StoreMacrosButton->setEnabled(enabled && !LinkState::isLost());
    ProgressWheel1->setVisible(!enabled);
    // The loops give each row back as soon as they are done with it, so at the end of a full run
    // this changes nothing; after a Cancel or a failure it frees the rows not reached. The fields
    // on the second page stay usable throughout.
    for (int i = 0; i < MacroRecords::kRadioMacros; ++i) {
        MacroField[i]->setEnabled(enabled);
        MacroCommand[i]->setEnabled(enabled);
    }
    if (enabled)
        RestoreCursor();
    else
        ShowWaitCursor();
    if (enabled)
        showLink();
}

void CommandMacroWin1::showLink()
{
    const bool down = LinkState::isLost();
    if (down)
        DisplayStatus->setText(LinkState::lostStatus());
    else if (m_showsLost)
        DisplayStatus->clear();
    // Remembers whether the text in the status line came from here. When the link returns only
    // that text is cleared, and a notice that another operation holds the radio stays.
    m_showsLost = down;
    // During a transfer a link signal changes the status line alone; the buttons stay greyed until
    // SetUIWaitCues(true).
    if (m_uiReady) {
        LoadMacrosButton->setEnabled(!down);
        StoreMacrosButton->setEnabled(!down);
    }
}

bool CommandMacroWin1::BeginRead(const std::array<QString, 9>&, const std::array<QString, 9>&)
{
    // Refused while a request is under way, before any flag of that request is changed.
    if (IsRequestActive())
        return false;
    m_fCancelled = false;
    m_fWriting = false;
    SaveQ9();
    return true;
}

bool CommandMacroWin1::BeginWrite(const std::array<QString, 9>&, const std::array<QString, 9>&)
{
    // Differs from BeginRead only in the direction flag, which EnterQ9H uses to choose the loop.
    if (IsRequestActive())
        return false;
    m_fCancelled = false;
    m_fWriting = true;
    SaveQ9();
    return true;
}

void CommandMacroWin1::SaveQ9()
{
    m_pCurrentState = 0;
    m_ixMemory = 0;
    m_ixChar = 0;
    // Asked only while nothing is noted: a reply from an earlier transfer is kept, and an empty
    // reply is asked for again next time.
    if (m_strQ9Mode.isEmpty())
        m_strQ9Mode =
            SendCommandGetResponse(QString::fromLatin1(SaveRestoreZN7Config::kAskCommandSet));
    EnterQ9H();
}

void CommandMacroWin1::EnterQ9H()
{
    // Sends nothing itself; it marks the state and picks the loop by direction.
    m_pCurrentState = 1;
    if (m_fWriting)
        WriteCaptionByte();
    else
        ReadCaptionByte();
}

void CommandMacroWin1::ReadCaptionByte()
{
    m_pCurrentState = 3;
    QPointer<CommandMacroWin1> self(this);
    int r = 0;
    // Works by whole pages, each holding two macros: the first page fills rows 0 and 1, the next
    // rows 2 and 3, so r reaches 8 after four pages. The page number has no limit of its own; r
    // ends the loop.
    for (int page = MacroRecords::kFirstPage; r < MacroRecords::kRadioMacros; ++page) {
        // Rows already read keep their new texts in the fields; the hand-off's lists are not
        // touched.
        if (m_fCancelled)
            break;
        if (LinkState::isDown()) {
            // Nothing more can come: the rows left keep what they hold.
            for (; r < MacroRecords::kRadioMacros; ++r) {
                m_unread << r;
                MacroField[r]->setEnabled(true);
                MacroCommand[r]->setEnabled(true);
            }
            break;
        }
        const MacroRecords::PageRead read = MacroRecords::ReadPage(page);
        // The window can go away while the page is being read; after that no member may be used,
        // not even to leave through ExitQ9H.
        if (!self)
            return;
        for (int k = 0; k < 2; ++k, ++r) {
            // The two halves of a page are judged apart, so one macro can be taken over while its
            // neighbour is listed as unread and keeps its old text.
            if (read.read[k]) {
                const QByteArray& record = read.records[k];
                // A record is 8 bytes of label followed by 120 of text, so the last index used is
                // 127. The cast to quint8 keeps a byte above 127 from turning negative: 0xE9
                // becomes the character U+00E9.
                for (int l = 0; l < 8; ++l)
                    m_rgbCaption[l] = QString(QChar(quint8(record.at(l))));
                for (int l = 0; l < 120; ++l)
                    m_rgbText[l] = QString(QChar(quint8(record.at(8 + l))));
                const MacroRecords::Macro m = MacroRecords::DecodeRecord(record);
                MacroField[r]->setText(m.label);
                MacroCommand[r]->setText(m.text);
            } else {
                m_unread << r;
            }
            MacroField[r]->setEnabled(true);
            MacroCommand[r]->setEnabled(true);
        }
    }
    ExitQ9H();
}

void CommandMacroWin1::WriteCaptionByte()
{
    m_pCurrentState = 2;
    QPointer<CommandMacroWin1> self(this);
    for (int i = 0; i < MacroRecords::kRadioMacros; ++i) {
        if (m_fCancelled)
            break;
        // Encoded from the fields just before the write. SetUIWaitCues has disabled them, so
        // typing cannot change a macro before its turn; each row is enabled again once its write
        // is over.
        const QByteArray record =
            MacroRecords::EncodeRecord(MacroField[i]->text(), MacroCommand[i]->text());
        // With the link down nothing is written and the macro counts as unconfirmed, which ends
        // the loop; transferFailureText then looks for the lost link's text first.
        const SaveRestoreZN7Config::WriteCheck check = LinkState::isDown()
                                                           ? SaveRestoreZN7Config::WriteCheck::NotConfirmed
                                                           : MacroRecords::WriteRecord(i, record);
        if (!self)
            return;
        MacroField[i]->setEnabled(true);
        MacroCommand[i]->setEnabled(true);
        if (check == SaveRestoreZN7Config::WriteCheck::NotHeld) {
            m_failedWrite = i;
            break;
        }
        if (check == SaveRestoreZN7Config::WriteCheck::NotConfirmed) {
            m_unconfirmedWrite = i;
            break;
        }
        // Reached only by a confirmed macro, and the loop ends at the first other one, so this
        // counts without gaps from the top: after row 2 it is 3, reported as "Macros 1 to 3".
        m_sent = i + 1;
    }
    ExitQ9H();
}

void CommandMacroWin1::ExitQ9H()
{
    // The state goes to its final value before close(), since closeEvent turns a close away as
    // long as transferRunning() holds.
    m_pCurrentState = m_finalstate;
    if (m_fCancelled)
        close();
}

QString CommandMacroWin1::SendCommandGetResponse(const QString& command)
{
    return MacroRecords::SendCommandGetResponse(command);
}

void CommandMacroWin1::SendCommandNoResponse(const QString& command)
{
    MacroRecords::SendCommandNoResponse(command);
}
