#include "app/ProgressWin.h"

#include "app/AppHooks.h"
#include "app/MenuItems.h"
#include "app/WindowKit.h"
#include "base/ModuleReset.h"
#include "link/LinkState.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

QPointer<ProgressWin> ProgressWin::s_instance;

namespace {
QStringList g_shown;
// A fresh program has no progress window.
const ModuleReset::Registration g_reset(QStringLiteral("ProgressWin"), [] {
    delete ProgressWin::existing();
    g_shown.clear();
});
}

const QStringList& ProgressWin::linesShown() { return g_shown; }

ProgressWin* ProgressWin::instance(QWidget* parent)
{
    if (!s_instance)
        s_instance = new ProgressWin(parent);
    return s_instance;
}

ProgressWin* ProgressWin::existing() { return s_instance; }

// A dialog of the window it reports for, not modal: the desktop keeps it in
// front of that window, so a click there during a load does not bury it.
ProgressWin::ProgressWin(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("ProgressWin");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Loading ZN7 Firmware");
    setFixedSize(500, 317);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(12, 19, 476, 242);

    ActivityLog = new QPlainTextEdit(this);
    ActivityLog->setObjectName("ActivityLog");
    ActivityLog->setGeometry(20, 28, 460, 225);
    ActivityLog->setReadOnly(true);
    // Read-only would otherwise drop keyboard selection; the user may still
    // select with the keys and the mouse.
    ActivityLog->setTextInteractionFlags(Qt::TextSelectableByMouse
                                         | Qt::TextSelectableByKeyboard);
    // A line longer than the log is wide goes on below, whole in view.
    ActivityLog->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ActivityLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ActivityLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ActivityLog->setContextMenuPolicy(Qt::NoContextMenu);
    ActivityLog->setTabChangesFocus(false);
    QPalette pal = ActivityLog->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    // The selection stays visible while another control has the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    ActivityLog->setPalette(pal);
    ActivityLog->installEventFilter(this);
    ActivityLog->viewport()->installEventFilter(this);
    connect(ActivityLog, &QPlainTextEdit::textChanged, this,
            &ProgressWin::ActivityLog_TextChange);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(12, 280, 360, 20);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    CloseIt = new QPushButton("Close", this);
    CloseIt->setObjectName("CloseIt");
    CloseIt->setGeometry(408, 277, 80, 20);
    CloseIt->setEnabled(false);
    CloseIt->setAutoDefault(false);
    CloseIt->setDefault(false);
    connect(CloseIt, &QPushButton::clicked, this, &ProgressWin::CloseIt_Action);

    setTabOrder(ActivityLog, CloseIt);
    GroupBox1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    // The loss may be heard inside the operation's own wait: the line is
    // written without running events.
    connect(&LinkState::instance(), &LinkState::lost, this,
            [this] { appendLine(LinkState::lostStatus()); });

    Event_Open();
}

void ProgressWin::Event_Open()
{
    WindowKit::SetPushButtonHeights(this);
}

void ProgressWin::SetActivityLog(const QString& text)
{
    appendLine(text);
    App::DoEvents(-1);
}

void ProgressWin::appendLine(const QString& text)
{
    g_shown << text;
    if (g_shown.size() > kKeptLines)
        g_shown.remove(0, g_shown.size() - kKeptLines);

    QTextCursor c(ActivityLog->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text + '\n');

    // Newest line in view: the last line as the first visible one scrolls as
    // far down as the view goes.
    QScrollBar* bar = ActivityLog->verticalScrollBar();
    bar->setValue(bar->maximum());
    ActivityLog->ensureCursorVisible();

    repaint();
    ActivityLog->repaint();
}

void ProgressWin::ActivityLog_TextChange()
{
    ActivityLog->moveCursor(QTextCursor::End);
}

bool ProgressWin::ActivityLog_KeyDown(int key, Qt::KeyboardModifiers mods)
{
    if (!(mods & Qt::ControlModifier))
        return false;
    QTextCursor c = ActivityLog->textCursor();
    switch (key) {
    case Qt::Key_A:
        ActivityLog->selectAll();
        break;
    case Qt::Key_C:
        if (c.hasSelection())
            QApplication::clipboard()->setText(c.selectedText().replace(QChar::ParagraphSeparator, '\n'));
        break;
    case Qt::Key_X:
        if (c.hasSelection()) {
            QApplication::clipboard()->setText(c.selectedText().replace(QChar::ParagraphSeparator, '\n'));
            c.removeSelectedText();
        }
        break;
    default:
        break; // swallowed: no other shortcut, paste included, reaches the log
    }
    return true;
}

bool ProgressWin::ActivityLog_MouseDown(const QPoint& globalPos, Qt::MouseButton button)
{
    if (button != Qt::RightButton)
        return false;
    // No parent: a caller may close the window while the menu is up, and the
    // menu must not go down with it.
    QMenu menu;
    menu.setObjectName("ActivityLogMenu");
    const QList<QAction*> items = MenuItems::append(menu, {"Copy", "Cut", "Delete"});
    QAction* const copy = items[0];
    QAction* const cut = items[1];
    QAction* const del = items[2];
    QTextCursor c = ActivityLog->textCursor();
    const bool has = c.hasSelection();
    copy->setEnabled(has);
    cut->setEnabled(has);
    del->setEnabled(has);

    QPointer<ProgressWin> self(this);
    QAction* chosen = nullptr;
    {
        App::PumpScope scope;
        chosen = menu.exec(globalPos);
    }
    if (!self || !chosen)
        return true;
    c = ActivityLog->textCursor();
    const QString sel = c.selectedText().replace(QChar::ParagraphSeparator, '\n');
    if (chosen == copy) {
        QApplication::clipboard()->setText(sel);
    } else if (chosen == cut) {
        QApplication::clipboard()->setText(sel);
        c.removeSelectedText();
    } else if (chosen == del) {
        c.removeSelectedText();
    }
    return true;
}

void ProgressWin::CloseIt_Action() { close(); }

bool ProgressWin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ActivityLog) {
        // Window and application shortcuts stay away from the log: its Control
        // chords come to ActivityLog_KeyDown, and the log keeps the focus on Tab.
        if (WindowKit::RouteKeysToHandler(event, [this](int key, Qt::KeyboardModifiers mods) {
                return ActivityLog_KeyDown(key, mods) || key == Qt::Key_Tab
                    || key == Qt::Key_Backtab;
            }))
            return true;
    } else if (watched == ActivityLog->viewport()) {
        if (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (ActivityLog_MouseDown(m->globalPosition().toPoint(), m->button()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ProgressWin::closeEvent(QCloseEvent* event)
{
    // Only Close and the callers close the window; the desktop's own close
    // (a keyboard shortcut of the window manager) is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
