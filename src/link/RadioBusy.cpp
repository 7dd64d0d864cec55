#include "link/RadioBusy.h"

#include "base/App.h"

#include <vector>

namespace RadioBusy {
namespace {
int g_depth = 0;          // nested holders of the current operation
int g_pumpAtAcquire = -1; // event-loop depth at which the operation began
QString g_holder;
std::function<void(bool, const QString&)> g_announcer;
std::vector<std::function<void()>> g_idle;
Hold* g_hold = nullptr;    // the exchange that holds the radio, if any
bool g_giving = false;     // a Hold is giving the radio to a Guard

void runIdle()
{
    auto pending = std::move(g_idle);
    g_idle.clear();
    for (auto& f : pending)
        f();
}
} // namespace

Guard::Guard(const QString& what)
{
    if (g_depth == 0) {
        if (Hold* hold = g_hold) {
            // The exchange in flight ends first, so its reply never becomes
            // the start of this operation's own; what waits for an idle
            // radio waits for this operation too.
            g_giving = true;
            const auto finish = hold->m_finish;
            if (finish)
                finish();
            if (g_hold == hold)
                hold->release();
            g_giving = false;
        }
        g_depth = 1;
        g_pumpAtAcquire = App::pumpDepth();
        g_holder = what;
        m_acquired = m_outermost = true;
        if (g_announcer)
            g_announcer(true, what);
    } else if (App::pumpDepth() == g_pumpAtAcquire) {
        // Called straight from the operation's own code, not from a handler
        // that one of its waits let run.
        ++g_depth;
        m_acquired = true;
    }
}

Guard::~Guard()
{
    if (!m_acquired)
        return;
    if (--g_depth == 0) {
        g_pumpAtAcquire = -1;
        g_holder.clear();
        if (g_announcer)
            g_announcer(false, QString());
        runIdle();
    }
}

Hold::~Hold() { release(); }

bool Hold::take(const QString& what, const std::function<void()>& finish)
{
    if (g_hold == this)
        return true;
    if (isBusy())
        return false;
    g_hold = this;
    m_finish = finish;
    g_holder = what;
    return true;
}

void Hold::release()
{
    if (g_hold != this)
        return;
    g_hold = nullptr;
    m_finish = {};
    g_holder.clear();
    if (!g_giving)
        runIdle();
}

bool Hold::held() const { return g_hold == this; }

bool isBusy() { return g_depth > 0 || g_hold; }
bool wouldRefuse() { return g_depth > 0 && App::pumpDepth() != g_pumpAtAcquire; }
QString holder() { return g_holder; }

void whenIdle(const std::function<void()>& f)
{
    if (!isBusy())
        f();
    else
        g_idle.push_back(f);
}

void setAnnouncer(const std::function<void(bool, const QString&)>& announcer)
{
    g_announcer = announcer;
}

} // namespace RadioBusy
