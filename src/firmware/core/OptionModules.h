// The option modules' reply ("OM;" → "OMxxxxxxxxxxxx?;"), read for the two
// questions the firmware page asks of it: which model answers, and whether the
// clock module is fitted. Pure text functions, so the radio's reply can be
// checked without a window.
#pragma once

#include <QString>

namespace OptionModules {

// False only when a whole reply names another model: the character before
// its ";" is the model ('2' for a ZN7). No reply, or one of another form,
// says nothing against a ZN7.
bool NamesZN7(const QString& reply);

// True when the reply (as the last refresh kept it) has the clock module's
// "B" at its 11th character.
bool HasClockModule(const QString& reply);

} // namespace OptionModules
