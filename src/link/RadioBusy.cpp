#include "link/RadioBusy.h"

#include "app/core/App.h"
#include "link/LinkState.h"

#include <vector>

namespace RadioBusy {
namespace {
int g_depth = 0;          // nested holders of the current operation
int g_pumpAtAcquire = -1; // event-loop depth at which the operation began
bool g_held = false;      // a Hold has the radio: no Guard nests in it
QString g_holder;
std::vector<std::function<void()>> g_idle;
std::function<void()> g_before;

void take(const QString& what)
{
    g_depth = 1;
    g_pumpAtAcquire = App::pumpDepth();
    g_holder = what;
    LinkStateNotify::busyChanged(true, what);
    if (g_before) {
        const auto before = g_before; // it may remove itself
        before();
    }
}

void giveBack()
{
    g_pumpAtAcquire = -1;
    g_held = false;
    g_holder.clear();
    LinkStateNotify::busyChanged(false, QString());
    auto pending = std::move(g_idle);
    g_idle.clear();
    for (auto& f : pending)
        f();
}
} // namespace

Guard::Guard(const QString& what)
{
    if (g_depth == 0) {
        m_acquired = m_outermost = true;
        take(what);
    } else if (!g_held && App::pumpDepth() == g_pumpAtAcquire) {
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
    if (--g_depth == 0)
        giveBack();
}

Hold::Hold(const QString& what)
{
    if (g_depth != 0)
        return;
    m_acquired = true;
    g_held = true;
    take(what);
}

Hold::~Hold()
{
    if (m_acquired && --g_depth == 0)
        giveBack();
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
