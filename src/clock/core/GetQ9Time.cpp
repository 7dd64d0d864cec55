#include "clock/core/GetQ9Time.h"

#include "base/Globals.h"
#include "clock/core/ClockExchange.h"
#include "clock/core/Q9Clock.h"
#include "link/LinkState.h"

GetQ9Time::GetQ9Time(QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(ClockExchange::kLookMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
}

GetQ9Time::~GetQ9Time() = default;

const QString& GetQ9Time::holderName()
{
    static const QString name = QStringLiteral("Set ZN7 Time");
    return name;
}

void GetQ9Time::Run()
{
    if (m_running || LinkState::isDown())
        return;
    if (!m_hold.take(holderName(), [this] { finishNow(); }))
        return;
    m_running = true;
    m_looks = 0;
    if (!m_exchange.Start(QByteArrayLiteral("DS;"), {QByteArrayLiteral("DS"), Q9Clock::kDisplayReplyBytes})) {
        // A setter of the clock window's was refused: the display may not
        // show the time.
        const Exchange::Result& r = m_exchange.result();
        Exchange::LogOthers(r);
        Globals::SetStatusText(r.refusalText(), true);
        Globals::m_Q9Time.clear();
        end();
        return;
    }
    m_started.start();
    m_timer.start();
}

void GetQ9Time::look()
{
    // The link went: the radio's time is no longer known.
    if (LinkState::isDown()) {
        m_exchange.Finish();
        Globals::m_Q9Time.clear();
        end();
        return;
    }
    ++m_looks;
    if (m_exchange.Take() || m_looks >= ClockExchange::kLooks) {
        // No whole reply (the radio fell silent, or sent part of one) leaves
        // no time: a time kept from before would be shown, and set from, as
        // if it were the radio's.
        take();
        end();
    }
}

void GetQ9Time::take()
{
    // A reply that holds no time (the display has left the time menu, a
    // garbled byte, a byte lost or doubled) leaves no time either: the last
    // one is no longer the radio's.
    const Exchange::Result r = m_exchange.Finish();
    Exchange::LogOthers(r);
    Globals::m_Q9Time = r.answered() ? Q9Clock::DecodeDisplay(r.answer) : QString();
}

void GetQ9Time::finishNow()
{
    if (!m_running)
        return;
    if (LinkState::isDown()) {
        m_exchange.Finish();
        Globals::m_Q9Time.clear();
        end();
        return;
    }
    const int left = ClockExchange::kLooks * ClockExchange::kLookMs - int(m_started.elapsed());
    m_exchange.AwaitAnswer(qMax(0, left));
    take();
    end();
}

void GetQ9Time::Kill()
{
    if (!m_running)
        return;
    // Its answer, should it still come, is known as late.
    m_exchange.Finish();
    end();
}

void GetQ9Time::end()
{
    m_timer.stop();
    m_running = false;
    m_hold.release();
    emit finished();
}
