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

// Holds the radio across turns of the event loop, for an exchange whose
// command goes out on one turn and whose reply is taken on a later one (a
// timer-paced request). While it is held every Guard is refused, its
// holder's own code included: that code knows it holds the radio and takes
// no Guard. It is acquired only when no operation holds the radio.
class Hold {
public:
    explicit Hold(const QString& what);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    bool acquired() const { return m_acquired; }
    explicit operator bool() const { return m_acquired; }

private:
    bool m_acquired = false;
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
