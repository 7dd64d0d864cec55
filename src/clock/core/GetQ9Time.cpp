#include "clock/core/GetQ9Time.h"

#include "app/core/Globals.h"
#include "clock/core/ClockExchange.h"
#include "clock/core/Q9Clock.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"

GetQ9Time::GetQ9Time(QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(ClockExchange::kLookMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
}

GetQ9Time::~GetQ9Time()
{
    if (m_running)
        RadioBusy::setBeforeOperation({});
}

void GetQ9Time::Run()
{
    if (m_running || !DataIO::hasInstance() || RadioBusy::isBusy())
        return;
    m_guard.emplace(QStringLiteral("Set ZN7 Time"), [this] { finishNow(); });
    m_running = true;
    m_looks = 0;
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Write(QByteArray("DS;"));
    m_started.start();
    RadioBusy::setBeforeOperation([this] { finishNow(); });
    m_timer.start();
}

void GetQ9Time::look()
{
    if (!DataIO::hasInstance()) {
        end();
        return;
    }
    ++m_looks;
    if (DataIO::instance().BytesAvailable() >= Q9Clock::kDisplayReplyBytes) {
        take();
        end();
    } else if (m_looks >= ClockExchange::kLooks) {
        // No reply (the radio fell silent or the link went): its time is
        // no longer known, and a time kept from before would be shown, and
        // set from, as if it were the radio's.
        Globals::m_Q9Time.clear();
        end();
    }
}

void GetQ9Time::take()
{
    const QString time = Q9Clock::DecodeDisplay(DataIO::instance().ReadAll());
    // Only a time is ever the radio's time.
    if (!time.isEmpty())
        Globals::m_Q9Time = time;
}

void GetQ9Time::finishNow()
{
    if (!m_running || !DataIO::hasInstance())
        return;
    DataIO& io = DataIO::instance();
    const int left = ClockExchange::kLooks * ClockExchange::kLookMs - int(m_started.elapsed());
    if (io.Await([&] { return io.BytesAvailable() >= Q9Clock::kDisplayReplyBytes; }, qMax(0, left),
                 Wait::LinkOnly))
        take();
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
    if (m_running)
        RadioBusy::setBeforeOperation({});
    m_running = false;
    m_guard.reset();
    emit finished();
}
