#include "clock/core/GetQ9Time.h"

#include "base/Globals.h"
#include "clock/core/ClockExchange.h"
#include "clock/core/Q9Clock.h"
#include "link/DataIO.h"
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
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Write(QByteArray("DS;"));
    m_started.start();
    m_timer.start();
}

void GetQ9Time::look()
{
    // The link went: the radio's time is no longer known.
    if (LinkState::isDown()) {
        Globals::m_Q9Time.clear();
        end();
        return;
    }
    ++m_looks;
    if (DataIO::instance().BytesAvailable() >= Q9Clock::kDisplayReplyBytes) {
        take();
        end();
    } else if (m_looks >= ClockExchange::kLooks) {
        // No whole reply (the radio fell silent, or sent part of one): its
        // time is no longer known, and a time kept from before would be
        // shown, and set from, as if it were the radio's.
        Globals::m_Q9Time.clear();
        end();
    }
}

void GetQ9Time::take()
{
    // A reply that holds no time (the display has left the time menu, a
    // garbled byte) leaves no time either: the last one is no longer the
    // radio's.
    Globals::m_Q9Time = Q9Clock::DecodeDisplay(DataIO::instance().ReadAll());
}

void GetQ9Time::finishNow()
{
    if (!m_running)
        return;
    if (LinkState::isDown()) {
        Globals::m_Q9Time.clear();
        end();
        return;
    }
    DataIO& io = DataIO::instance();
    const int left = ClockExchange::kLooks * ClockExchange::kLookMs - int(m_started.elapsed());
    // The "DS" reply is whole at its length: "DS", ten display bytes, ";".
    if (io.Await([&] { return io.BytesAvailable() >= Q9Clock::kDisplayReplyBytes; }, qMax(0, left),
                 Wait::LinkOnly))
        take();
    else
        Globals::m_Q9Time.clear();
    end();
}

void GetQ9Time::Kill()
{
    if (m_running)
        end();
}

void GetQ9Time::end()
{
    m_timer.stop();
    m_running = false;
    m_hold.release();
    emit finished();
}
