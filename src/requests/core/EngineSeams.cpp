/*
 * Binds the request engine's two seams to Qt and to the program's link. Timer expiries reach the
 * engine through the expired callback, while reads, writes and waits look up the DataIO instance
 * afresh on each call.
 */
#include "requests/core/EngineSeams.h"

#include "link/DataIO.h"
#include "link/LinkState.h"

#include <QCoreApplication>
#include <QTimer>

namespace asyncCommand {

QtIntervalTimer::QtIntervalTimer()
{
    // Owned by the application, so it never outlives the event loop's thread
    // data even when the module's own objects go last at exit.
    m_timer = new QTimer(QCoreApplication::instance());
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
        if (expired)
            expired();
    });
}

// When the application has already deleted the timer, the QPointer is null and this delete does
// nothing.
QtIntervalTimer::~QtIntervalTimer() { delete m_timer.data(); }

void QtIntervalTimer::arm(int ms)
{
    // A negative period counts as 0, which fires on the next pass of the event loop.
    if (m_timer)
        m_timer->start(qMax(0, ms));
}

void QtIntervalTimer::disarm()
{
    if (m_timer)
        m_timer->stop();
}

void DataIOLink::write(const QByteArray& bytes)
{
    if (DataIO::hasInstance() && !bytes.isEmpty())
        DataIO::instance().Write(bytes);
}

QByteArray DataIOLink::take(int max)
{
    if (!DataIO::hasInstance())
        return {};
    DataIO& io = DataIO::instance();
    return io.BytesAvailable() > 0 ? io.Read(max) : QByteArray();
}

bool DataIOLink::linkDown() const { return LinkState::isDown(); }

bool DataIOLink::awaitReply(int ms, const std::function<bool()>& done)
{
    // With no instance there is nothing to wait on, so done is asked once, at once.
    if (!DataIO::hasInstance())
        return done();
    return DataIO::instance().Await(done, ms, Wait::LinkOnly);
}

} // namespace asyncCommand
