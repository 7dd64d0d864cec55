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
    // For the length of the operation's own call: a step that the operation
    // itself takes inside one of its waits nests in it.
    explicit Guard(const QString& what);
    // For an exchange that waits for its reply in the event loop (a poller,
    // the command tester): the holder's code has returned, so nothing that
    // asks for the radio meanwhile is a step of it. An operation that asks
    // (a guard of its own call) is not refused for it: finishNow ends the
    // exchange first (its reply taken in on the link alone, no handler
    // running, and this guard let go), then the operation takes the radio.
    // Another exchange that asks is refused and waits its turn.
    Guard(const QString& what, const std::function<void()>& finishNow);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    bool acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }

private:
    void acquire(const QString& what, bool exchange);
    bool m_acquired = false;
    bool m_outermost = false;
};

// True while an operation holds the guard.
bool isBusy();
// What the running operation called itself ("" when idle).
QString holder();
// Runs f once no operation holds the guard (at once when idle).
void whenIdle(const std::function<void()>& f);

// A reader that polls the radio between operations (the clock window's)
// takes its reply in before an operation sends its first command, so the
// reply never becomes the start of the operation's own: f runs as each
// operation takes the radio. One at a time; an empty f removes it.
void setBeforeOperation(const std::function<void()>& f);

} // namespace RadioBusy
