/*
 * Passes an operation's reports straight on to the log, the progress window or the prompter. The
 * one flag it keeps between calls is m_stepped: step() and progress() set it, and boxParent()
 * reads it to choose where failure() and ask() open their boxes.
 */
#include "app/WindowReport.h"

#include "app/ProgressWin.h"
#include "app/Prompter.h"
#include "base/Globals.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>

WindowReport::WindowReport(QWidget* parent) : m_parent(parent) {}

ProgressWin* WindowReport::progressWindow() { return ProgressWin::instance(m_parent); }

void WindowReport::log(const QString& text, bool verbose) { Globals::SetStatusText(text, verbose); }

QWidget* WindowReport::boxParent() const
{
    ProgressWin* p = ProgressWin::existing();
    // Being visible is not enough: the progress window may be up for another operation, so this
    // report must have used it too.
    if (m_stepped && p && p->isVisible())
        return p;
    return m_parent;
}

void WindowReport::step(const QString& text)
{
    m_stepped = true;
    if (ProgressWin* p = progressWindow())
        p->SetActivityLog(text);
}

void WindowReport::progress(int value, int maximum)
{
    m_stepped = true;
    QPointer<ProgressWin> p = progressWindow();
    if (!p)
        return;
    // A maximum of 0 turns the bar into a busy indicator.
    p->ProgressBar1->setRange(0, maximum);
    // QProgressBar ignores a value above its maximum, so 12 of 10 is passed on as 10.
    p->ProgressBar1->setValue(maximum > 0 ? qMin(value, maximum) : 0);
    p->ProgressBar1->repaint();
}

void WindowReport::failure(const QString& text) { Prompter::instance().message(text, boxParent()); }

int WindowReport::ask(const QString& question, const QStringList& buttons, int defaultIndex,
                      int cancelIndex)
{
    return Prompter::instance().choose(question, buttons, defaultIndex, cancelIndex, boxParent());
}

void WindowReport::beep() { QApplication::beep(); }
