/*
 * Carries the loaders' messages, progress and revision texts to the progress window and the main
 * window's labels. Log lines are also kept in progressLines, and a label that does not exist is
 * replaced by its fallback string for both reading and writing. Repainting touches a progress
 * window only if one exists, whereas logging and moving the bar ask for an instance.
 */
#include "firmware/FirmwareLoadUi.h"

#include "app/ProgressWin.h"
#include "app/core/ModuleReset.h"
#include "mainwindow/Window1.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

namespace FirmwareLoadUi {
namespace {
const ModuleReset::Registration g_reset(QStringLiteral("FirmwareLoadUi"), [] {
    fallbackMcuAvailable.clear();
    fallbackDspAvailable.clear();
    fallbackMcuInstalled.clear();
    fallbackDspInstalled.clear();
    progressLines.clear();
    // Assigning an empty Timings brings back the default waits, so shortened ones do not outlast a
    // reset.
    FirmwareLoad::timings = {};
});

ProgressWin* progress() { return ProgressWin::instance(Window1::instance()); }

// The label is chosen by a pointer to member, so one function serves all revision labels. A window
// whose label pointer is still null also yields the fallback.
QString labelText(QLabel* Window1::*label, const QString& fallback)
{
    Window1* w = Window1::instance();
    return w && w->*label ? (w->*label)->text() : fallback;
}

// Writes to one place only: while the label exists, the fallback keeps its older text.
void setLabel(QLabel* Window1::*label, QString& fallback, const QString& text)
{
    Window1* w = Window1::instance();
    if (w && w->*label)
        (w->*label)->setText(text);
    else
        fallback = text;
}

} // namespace

void progressLog(const QString& line)
{
    progressLines << line;
    // Drops the oldest lines: at 10001 entries the first one goes.
    if (progressLines.size() > kKeptProgressLines)
        progressLines.remove(0, progressLines.size() - kKeptProgressLines);
    progress()->SetActivityLog(line);
}

void progressMaximum(int max)
{
    // A maximum of 0 turns the bar into a busy indicator.
    ProgressWin* p = progress();
    p->ProgressBar1->setRange(0, max);
}

void progressValue(int value)
{
    ProgressWin* p = progress();
    // QProgressBar ignores a value above its maximum, so without this cut the bar would stop short
    // at a padded last block. With a maximum of 0 the value passes unchanged.
    if (value > p->ProgressBar1->maximum() && p->ProgressBar1->maximum() > 0)
        value = p->ProgressBar1->maximum();
    p->ProgressBar1->setValue(value);
}

void repaintProgress()
{
    if (ProgressWin* p = ProgressWin::existing())
        p->repaint();
}

QString mcuAvailable() { return labelText(&Window1::MCUavailableText, fallbackMcuAvailable); }
QString dspAvailable() { return labelText(&Window1::DSP1availableText, fallbackDspAvailable); }

void setMcuInstalled(const QString& text)
{
    setLabel(&Window1::MCUinstalledText, fallbackMcuInstalled, text);
}

void setDspInstalled(const QString& text)
{
    setLabel(&Window1::DSP1installedText, fallbackDspInstalled, text);
}

void repaintMain()
{
    if (Window1* w = Window1::instance())
        w->repaint();
}

void beep() { QApplication::beep(); }

} // namespace FirmwareLoadUi
