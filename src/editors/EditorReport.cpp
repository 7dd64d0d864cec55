#include "editors/EditorReport.h"

#include <QProgressBar>

EditorReport::EditorReport(QWidget* window, QProgressBar* bar) : WindowReport(window), m_bar(bar)
{
}

void EditorReport::progress(int value, int maximum)
{
    if (!m_bar)
        return;
    // A maximum of 0 would turn the bar into a busy indicator.
    const int top = qMax(1, maximum);
    m_bar->setMaximum(top);
    m_bar->setValue(qBound(0, value, top));
    m_bar->repaint();
}
