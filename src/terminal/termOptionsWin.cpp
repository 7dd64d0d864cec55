/*
 * Edits the terminal's idle time-out in a single window and opens the font panel for the two text
 * areas it was given. Construction builds the controls before Event_Open fills in the current
 * time-out, since that step needs the field. Close and Escape share one path that stores the value
 * only if it parses and otherwise keeps the window open. Any other closing goes straight to
 * closeEvent, which stores a valid value without asking.
 */
#include "terminal/termOptionsWin.h"

#include "app/MenuBar1.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "terminal/FontPanel.h"
#include "terminal/core/Terminal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <cmath>

namespace {
// Turns null by itself when the dialog is destroyed, for instance along with its parent.
QPointer<termOptionsWin> g_open;
}

termOptionsWin* termOptionsWin::existing() { return g_open.data(); }

termOptionsWin* termOptionsWin::Show(QWidget* parent, QPlainTextEdit* output,
                                     QPlainTextEdit* input)
{
    // While a window is open, the arguments of a further call are ignored and the first text areas
    // stay in use.
    if (!g_open)
        g_open = new termOptionsWin(parent, output, input);
    g_open->show();
    g_open->raise();
    g_open->activateWindow();
    return g_open;
}

termOptionsWin::termOptionsWin(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input)
    : QDialog(parent), m_output(output), m_input(input)
{
    setObjectName(QStringLiteral("termOptionsWin"));
    // Each closing destroys the dialog, so the next Show builds a new one that reads the time-out
    // afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    Event_Open();
}

void termOptionsWin::Layout()
{
    MenuBar1::instance().attach(this);
    // No close box: Close (or Escape) ends the window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidth, kHeight);
    setWindowTitle(QStringLiteral("Terminal Options"));
    QFont f = QApplication::font();
    f.setPixelSize(13);
    setFont(f);
}

void termOptionsWin::CreateControls()
{
    Label1 = new QLabel(QStringLiteral("Idle timeout milliseconds:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(95, 34, 174, 20);
    timeoutText = new QLineEdit(QStringLiteral("3000"), this);
    timeoutText->setObjectName(QStringLiteral("timeoutText"));
    timeoutText->setGeometry(270, 34, 80, 22);
    timeoutText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto button = [&](const char* name, const char* caption, int l, int t) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(l, t, 80, 20);
        // Without this, Enter in the time-out field would press one of the dialog's buttons.
        b->setAutoDefault(false);
        b->setDefault(false);
        return b;
    };
    PushButton1 = button("PushButton1", "Font...", 270, 79);
    PushButton2 = button("PushButton2", "Close", 178, 139);
    PushButton3 = button("PushButton3", "Help", 270, 139);
    setTabOrder(timeoutText, PushButton1);
    setTabOrder(PushButton1, PushButton2);
    setTabOrder(PushButton2, PushButton3);
    connect(PushButton1, &QPushButton::clicked, this, &termOptionsWin::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &termOptionsWin::PushButton2_Action);
    connect(PushButton3, &QPushButton::clicked, this, &termOptionsWin::PushButton3_Action);
}

void termOptionsWin::Event_Open()
{
    WindowKit::SetPushButtonHeights(this, 30);
    MenuBar1::detach(this);
    timeoutText->setText(QString::number(Terminal::m_dwIdleTimeout));
    timeoutText->selectAll();
}

bool termOptionsWin::ParseTimeout(const QString& text, quint32* ms)
{
    bool ok = false;
    // The C locale makes "." the decimal point whatever the system's language, and "1e3" reads as
    // 1000.
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    // Cutting the fraction comes before the range test: "2500.9" gives 2500 and "-0.5" gives 0,
    // while "-1" is refused. The test is made on the double because converting one out of range to
    // quint32 is undefined. On failure *ms is left untouched.
    const double whole = std::trunc(value);
    if (whole < 0 || whole > 4294967295.0)
        return false;
    *ms = quint32(whole);
    return true;
}

QString termOptionsWin::RefusalText()
{
    return QStringLiteral("The idle timeout must be a number of milliseconds from 0 to "
                          "4294967295.");
}

void termOptionsWin::PushButton1_Action() { FontPanel::Show(this, m_output, m_input); }

void termOptionsWin::PushButton2_Action()
{
    quint32 ms = 0;
    if (!ParseTimeout(timeoutText->text(), &ms)) {
        QApplication::beep();
        Prompter::instance().message(RefusalText(), this);
        timeoutText->setFocus();
        timeoutText->selectAll();
        return;
    }
    Terminal::m_dwIdleTimeout = ms;
    // Set before close(), which runs closeEvent at once.
    m_stored = true;
    close();
}

void termOptionsWin::PushButton3_Action()
{
    if (DocurioEngine* engine = DocurioGlobals::Docurio)
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("Terminal.htm")));
}

void termOptionsWin::reject() { PushButton2_Action(); }

void termOptionsWin::closeEvent(QCloseEvent* event)
{
    // Closed other than by Close (the program quitting): a valid time-out is
    // kept, anything else left unstored; the window never holds up a quit.
    quint32 ms = 0;
    if (!m_stored && ParseTimeout(timeoutText->text(), &ms))
        Terminal::m_dwIdleTimeout = ms;
    // Deletion waits for the event loop, so the pointer is cleared now; a Show in between would
    // otherwise bring back the dying window.
    if (g_open == this)
        g_open = nullptr;
    event->accept();
}
