#include "link/RadioBusy.h"

#include "app/core/App.h"
#include "link/LinkState.h"

#include <vector>

namespace RadioBusy {
namespace {
int g_depth = 0;          // nested holders of the current operation
int g_pumpAtAcquire = -1; // event-loop depth at which the operation began
std::function<void()> g_finishExchange; // set while an exchange holds the radio
QString g_holder;
std::vector<std::function<void()>> g_idle;
std::function<void()> g_before;
}

Guard::Guard(const QString& what)
{
    // An exchange waiting for its reply gives way: it takes its reply in
    // and lets go, and this operation begins after it.
    if (g_finishExchange) {
        const auto finish = g_finishExchange; // letting go clears it
        finish();
    }
    acquire(what, false);
}

Guard::Guard(const QString& what, const std::function<void()>& finishNow)
{
    acquire(what, true);
    if (m_outermost)
        g_finishExchange = finishNow;
}

void Guard::acquire(const QString& what, bool exchange)
{
    if (g_depth == 0) {
        g_depth = 1;
        g_pumpAtAcquire = App::pumpDepth();
        g_holder = what;
        m_acquired = m_outermost = true;
        LinkStateNotify::busyChanged(true, what);
        if (g_before) {
            const auto before = g_before; // it may remove itself
            before();
        }
    } else if (!exchange && !g_finishExchange && App::pumpDepth() == g_pumpAtAcquire) {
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
        g_finishExchange = nullptr;
        g_holder.clear();
        LinkStateNotify::busyChanged(false, QString());
        auto pending = std::move(g_idle);
        g_idle.clear();
        for (auto& f : pending)
            f();
    }
}

bool isBusy() { return g_depth > 0; }
QString holder() { return g_holder; }

void whenIdle(const std::function<void()>& f)
{
    if (g_depth == 0)
        f();
    else
        g_idle.push_back(f);
}

void setBeforeOperation(const std::function<void()>& f) { g_before = f; }

} // namespace RadioBusy
