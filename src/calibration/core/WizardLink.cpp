#include "calibration/core/WizardLink.h"

#include "base/ModuleReset.h"
#include "link/DataIO.h"

#include <memory>

namespace {
WizardLink* g_installed = nullptr;
std::unique_ptr<WizardLink> g_own; // the program's own, made on first use
const ModuleReset::Registration g_reset(QStringLiteral("WizardLink"), [] {
    g_installed = nullptr;
    g_own.reset();
});
}

WizardLink::WizardLink() { m_clock.start(); }

WizardLink& WizardLink::current()
{
    if (g_installed)
        return *g_installed;
    if (!g_own)
        g_own = std::make_unique<WizardLink>();
    return *g_own;
}

void WizardLink::install(WizardLink* link) { g_installed = link; }

void WizardLink::Flush()
{
    if (DataIO::hasInstance())
        DataIO::instance().Flush();
}

void WizardLink::Write(const QByteArray& bytes)
{
    if (DataIO::hasInstance())
        DataIO::instance().Write(bytes);
}

QByteArray WizardLink::LookAhead()
{
    return DataIO::hasInstance() ? DataIO::instance().LookAhead() : QByteArray();
}

QByteArray WizardLink::ReadAll()
{
    return DataIO::hasInstance() ? DataIO::instance().ReadAll() : QByteArray();
}

bool WizardLink::Lost()
{
    // A serial device that has gone stays "open" until it is closed; its
    // waits are what tell.
    return !DataIO::hasInstance() || !DataIO::instance().IsOpen() || m_lostSeen;
}

bool WizardLink::Reopen(OperationReport& report)
{
    if (!DataIO::hasInstance())
        return false;
    const bool ok = DataIO::instance().Open(report);
    if (ok)
        m_lostSeen = false;
    return ok;
}

qint64 WizardLink::Microseconds() { return m_clock.nsecsElapsed() / 1000; }

void WizardLink::Pause(int ms)
{
    if (DataIO::hasInstance())
        DataIO::instance().Pause(ms, Wait::RunEvents);
}

// done() is asked as bytes arrive: the run's conditions hold only for a
// whole reply (see TxGainCalibration::SendCommandAndGetResponse).
bool WizardLink::Await(const std::function<bool()>& done, int timeoutMs)
{
    if (!DataIO::hasInstance())
        return false;
    DataIO& io = DataIO::instance();
    const bool ok = io.Await(done, timeoutMs, Wait::RunEvents, 1);
    if (ok)
        m_lostSeen = false;
    else if (io.lastWaitEnd() == WaitEnd::LinkLost)
        m_lostSeen = true;
    return ok;
}
