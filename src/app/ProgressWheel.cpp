/*
 * Draws a ring of twelve spokes whose darkest one moves a place per timer tick. The timer's lambda
 * advances m_step and requests a repaint, and paintEvent turns m_step into each spoke's opacity.
 * Showing starts the timer and hiding stops it, so a hidden wheel does not tick.
 */
#include "app/ProgressWheel.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace {
constexpr int kSpokes = 12;
}

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    m_timer->start();
}

void ProgressWheel::hideEvent(QHideEvent* e)
{
    m_timer->stop();
    QWidget::hideEvent(e);
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = qMin(width(), height()) / 2.0;
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder below from going negative: with m_step 3, spoke 2
        // gives 11 and an alpha of 1/12.
        QColor c = base;
        // The newest spoke is darkest; the others fade behind it.
        c.setAlphaF(1.0 - ((i - m_step + kSpokes) % kSpokes) / qreal(kSpokes));
        p.setPen(QPen(c, qMax<qreal>(2.0, r / 6.0), Qt::SolidLine, Qt::RoundCap));
        const qreal a = 2 * M_PI * i / kSpokes;
        p.drawLine(QPointF(qCos(a) * r * 0.45, qSin(a) * r * 0.45),
                   QPointF(qCos(a) * r * 0.85, qSin(a) * r * 0.85));
    }
}
