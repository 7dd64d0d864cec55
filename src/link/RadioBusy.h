// The radio-busy guard. Long radio operations let the event loop run while
// they wait, so a click or timer could start a second exchange in the middle
// of the first. Every synchronous radio operation holds a Guard; a nested
// step of the same operation gets it too, but a handler that the event loop
// runs inside the operation is refused and must skip its turn.
#pragma once

#include <QString>
#include <functional>

namespace RadioBusy {

class Guard {
public:
    explicit Guard(const QString& what);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }

private:
    bool m_acquired = false;
    bool m_outermost = false;
};

// The radio held by an exchange that spans turns of the event loop (a
// poller's query written on one timer tick, its reply taken on a later
// one), without a scope: from take() to release() (or the Hold's end).
// Meanwhile isBusy() is true and holder() names it, so no other window
// takes its reply and nothing else writes across it. An operation that
// takes a Guard meanwhile first has the exchange finish: `finish` runs
// (it takes the reply in or gives up, in a wait that runs no handler) and
// the radio is released, so a Hold never refuses a Guard. A Hold is not
// announced by LinkState::busyChanged: it comes and goes with each poll,
// and nothing need be greyed for it.
class Hold {
public:
    Hold() = default;
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // False (nothing held) while a Guard or another Hold has the radio.
    bool take(const QString& what, const std::function<void()>& finish = {});
    void release();
    bool held() const;

private:
    std::function<void()> m_finish;
    friend class Guard;
};

// True while an operation holds the guard or an exchange holds the radio.
bool isBusy();
// True when a Guard taken here would be refused: an operation holds the
// radio and this is not its own code (a Hold alone refuses no Guard). A
// press asks this to say that it is refused.
bool wouldRefuse();
// What the running operation called itself ("" when idle).
QString holder();
// Runs f once no operation holds the guard (at once when idle).
void whenIdle(const std::function<void()>& f);

// Who hears when an operation takes the radio and gives it back: the
// link's state (LinkState), which tells every window.
void setAnnouncer(const std::function<void(bool busy, const QString& holder)>& announcer);

} // namespace RadioBusy
