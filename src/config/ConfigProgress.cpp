/*
 * Drives one progress window for a long operation: open() takes and places it, log() and the bar
 * functions report on it, and endKeepOpen() or close() ends the run. They share a pointer that
 * goes null when the window is deleted, and a report made without a window is dropped.
 */
#include "config/ConfigProgress.h"

#include "app/App.h"
#include "app/ProgressWin.h"
#include "mainwindow/Window1.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace ConfigProgress {
namespace {
QPointer<ProgressWin> g_win;
}

void open(const QString& title, const QString& firstLine)
{
    Window1* main = Window1::instance();
    g_win = ProgressWin::instance(main);
    ProgressWin* w = g_win;
    // A window left open by an earlier traced save is reused: it cannot be
    // closed again until this operation has ended.
    w->CloseIt->setEnabled(false);
    w->SetActivityLog(firstLine);
    // Tested again after the log line, because w is a plain copy that would not show the window's
    // deletion.
    if (!g_win)
        return;
    w->ProgressBar1->setValue(0);
    if (main) {
        const QRect m = main->frameGeometry();
        const int left = m.left() + (m.width() - w->width()) / 2;
        const int top = m.top() + (m.height() - w->height()) / 2 - 50;
        w->move(left, top);
    }
    w->setWindowTitle(title);
    w->show();
    w->raise();
    w->repaint();
}

void log(const QString& line)
{
    if (g_win)
        g_win->SetActivityLog(line);
}

void setMaximum(int maximum)
{
    if (!g_win)
        return;
    g_win->ProgressBar1->setMaximum(maximum);
    g_win->ProgressBar1->repaint();
}

void setValue(int value)
{
    if (!g_win)
        return;
    g_win->ProgressBar1->setValue(value);
    g_win->ProgressBar1->repaint();
}

void add(int count)
{
    if (!g_win)
        return;
    // The bar ignores a value above its maximum, so the counts added must not sum to more than
    // setMaximum() was given.
    g_win->ProgressBar1->setValue(g_win->ProgressBar1->value() + count);
    g_win->ProgressBar1->repaint();
}

void endKeepOpen()
{
    if (!g_win)
        return;
    g_win->CloseIt->setEnabled(true);
    g_win->SetActivityLog(QStringLiteral("Click \"Close\" to close this window"));
    if (!g_win)
        return;
    g_win->ProgressBar1->setMaximum(100);
    g_win->ProgressBar1->setValue(100);
    g_win->repaint();
    App::DoEvents(-1);
}

void close()
{
    if (g_win)
        g_win->close();
    // Dropped even if the window object lives on, so later lines do nothing until the next open().
    g_win = nullptr;
}

QString logText()
{
    return g_win ? g_win->ActivityLog->toPlainText() : QString();
}

} // namespace ConfigProgress
