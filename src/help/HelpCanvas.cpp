/*
 * Hands painting, presses and hovering to callbacks set by the owner, and skips those left unset.
 * drawFrame and repaintNow only change the stored frame and schedule a paint. paintEvent then runs
 * onPaint first and lays the frame on top.
 */
#include "help/HelpCanvas.h"

#include <QMouseEvent>
#include <QPainter>

HelpCanvas::HelpCanvas(QWidget* parent, const QString& name, const QString& tooltip)
    : QWidget(parent)
{
    setObjectName(name);
    if (!tooltip.isEmpty())
        setToolTip(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
}

void HelpCanvas::drawFrame(const QColor& colour)
{
    m_frame = colour;
    update();
}

void HelpCanvas::repaintNow()
{
    m_frame.reset();
    update();
}

void HelpCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (onPaint)
        onPaint(p);
    if (m_frame) {
        const int w = width(), h = height();
        p.setPen(*m_frame);
        p.drawLine(0, 0, 0, h);
        p.drawLine(0, 0, w, 0);
        p.drawLine(w - 1, 0, w - 1, h);
        p.drawLine(0, h - 1, w, h - 1);
    }
}

void HelpCanvas::mousePressEvent(QMouseEvent* e)
{
    // Accepted even without a handler, so the press does not go on to the parent.
    e->accept();
    if (onMouseDown)
        onMouseDown();
}

void HelpCanvas::enterEvent(QEnterEvent*)
{
    if (onMouseEnter)
        onMouseEnter();
}

void HelpCanvas::leaveEvent(QEvent*)
{
    if (onMouseExit)
        onMouseExit();
}
