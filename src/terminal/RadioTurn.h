// Waiting for the radio's turn, for the terminal's poll and sender and the
// command tester: what finds the radio held by another window's exchange
// runs again as soon as that exchange has let it go.
#pragma once

#include <functional>

class QObject;

namespace RadioTurn {

// Runs f once the radio is free, from the event loop (the holder is still
// letting go when it is told), unless context has gone meanwhile. pending
// is the caller's flag: set while f waits, so that it waits only once.
void WhenFree(QObject* context, bool& pending, const std::function<void()>& f);

} // namespace RadioTurn
