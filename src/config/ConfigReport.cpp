/*
 * Gives an operation its progress window only when there is something to show: the first step()
 * opens it, and the base class then handles the line. One that ends before any step shows no
 * window, and endKeepOpen() and close() then do nothing.
 */
#include "config/ConfigReport.h"

#include "base/App.h"
#include "app/ProgressWin.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

ConfigReport::ConfigReport(QWidget* mainWindow, const QString& title)
    : WindowReport(mainWindow), m_title(title)
{
}

ProgressWin* ConfigReport::progressWindow() { return m_win; }

void ConfigReport::step(const QString& text)
{
    if (!m_win)
        open();
    WindowReport::step(text);
}

void ConfigReport::open()
{
    QWidget* main = parent();
    m_win = ProgressWin::instance(main);
    // A window left open by an earlier traced save is reused: it cannot be
    // closed again until this operation has ended.
    m_win->CloseIt->setEnabled(false);
    m_win->ProgressBar1->setValue(0);
    if (main) {
        const QRect m = main->frameGeometry();
        // Centred by halving the spare width: a main window at 100, 1000 wide, puts a 400 wide one
        // at 100 + 300 = 400.
        const int left = m.left() + (m.width() - m_win->width()) / 2;
        const int top = m.top() + (m.height() - m_win->height()) / 2 - 50;
        m_win->move(left, top);
    }
    m_win->setWindowTitle(m_title);
    m_win->show();
    m_win->raise();
    m_win->repaint();
}

void ConfigReport::endKeepOpen()
{
    if (!m_win)
        return;
    m_win->CloseIt->setEnabled(true);
    m_win->SetActivityLog(QStringLiteral("Click \"Close\" to close this window"));
    if (!m_win)
        return;
    // The maximum goes first: with a maximum of 40 the bar would ignore the value 100.
    m_win->ProgressBar1->setMaximum(100);
    m_win->ProgressBar1->setValue(100);
    m_win->repaint();
    App::DoEvents(-1);
}

void ConfigReport::close()
{
    if (m_win)
        m_win->close();
    m_win = nullptr;
}
