// The terminal's key codes: the fixed numbering (0-127) in which the
// terminal's keyboard shortcuts are defined (digit "1" is 18, "w" is 13 ...),
// each code's key name, and the Qt key that stands for it on this desktop.
// The main window builds its name-to-code table from here (initKeycodes);
// the terminal's keyboard polling maps Qt key events back to these codes.
#pragma once

#include <QString>

namespace Keycodes {

constexpr int kCount = 128;

// The key's name ("w", "1", "return", "keypad 5" ...); empty when the code
// names no key.
QString KeyName(int code);
// The Qt key (Qt::Key) of the code, 0 when none; keypad keys report true
// from IsKeypad and share their Qt key with the main block.
int QtKey(int code);
bool IsKeypad(int code);
// The code of a Qt key event's key, -1 when the key has none.
int CodeForQtKey(int qtKey, bool keypad);

} // namespace Keycodes
