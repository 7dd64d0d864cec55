/*
 * Translates between numeric key codes, their names and Qt's key values by means of one constant
 * table. KeyName, QtKey and IsKeypad index the table directly and answer codes out of range with
 * an empty or zero result. CodeForQtKey goes the other way by searching it, and needs the keypad
 * flag as well as the Qt key, because Qt uses the same value for a digit on the main keys and on
 * the keypad. An entry's position is its code, so inserting or removing one shifts the codes of
 * all those after it.
 */
#include "terminal/core/Keycodes.h"

#include <Qt>

namespace Keycodes {
namespace {
// A code may have a name and still no Qt key, as "right shift" (60), "right control" (62) and
// "function" (63) do: such a code can be named but is never found from a Qt key.
struct Entry {
    // Names the key, not the Qt constant: "delete" (51) goes with Key_Backspace, while Key_Delete
    // belongs to "forward delete" (117).
    const char* name;
    // 0 where the code has no Qt key of its own; CodeForQtKey relies on 0 never standing for a
    // real key.
    int qtKey;
    // Tells apart entries that share a Qt key: Key_1 is code 18 with false and code 83 with true.
    // No two entries with a nonzero Qt key may agree in both values, or the later one could not be
    // found.
    bool keypad;
};

// Index = key code. The layout is that of a US keyboard; codes that name no
// key have an empty name.
const Entry kTable[kCount] = {
    {"a", Qt::Key_A, false},          {"s", Qt::Key_S, false},
    {"d", Qt::Key_D, false},          {"f", Qt::Key_F, false},
    {"h", Qt::Key_H, false},          {"g", Qt::Key_G, false},
    {"z", Qt::Key_Z, false},          {"x", Qt::Key_X, false},
    {"c", Qt::Key_C, false},          {"v", Qt::Key_V, false},
    {"", 0, false},                   {"b", Qt::Key_B, false},
    {"q", Qt::Key_Q, false},          {"w", Qt::Key_W, false},
    {"e", Qt::Key_E, false},          {"r", Qt::Key_R, false},
    {"y", Qt::Key_Y, false},          {"t", Qt::Key_T, false},
    {"1", Qt::Key_1, false},          {"2", Qt::Key_2, false},          // 18, 19
    {"3", Qt::Key_3, false},          {"4", Qt::Key_4, false},          // 20, 21
    {"6", Qt::Key_6, false},          {"5", Qt::Key_5, false},          // 22, 23
    {"=", Qt::Key_Equal, false},      {"9", Qt::Key_9, false},          // 24, 25
    {"7", Qt::Key_7, false},          {"-", Qt::Key_Minus, false},      // 26, 27
    {"8", Qt::Key_8, false},          {"0", Qt::Key_0, false},          // 28, 29
    {"]", Qt::Key_BracketRight, false}, {"o", Qt::Key_O, false},        // 30, 31
    {"u", Qt::Key_U, false},          {"[", Qt::Key_BracketLeft, false},
    {"i", Qt::Key_I, false},          {"p", Qt::Key_P, false},
    {"return", Qt::Key_Return, false}, {"l", Qt::Key_L, false},         // 36, 37
    {"j", Qt::Key_J, false},          {"'", Qt::Key_Apostrophe, false},
    {"k", Qt::Key_K, false},          {";", Qt::Key_Semicolon, false},  // 40, 41
    {"\\", Qt::Key_Backslash, false}, {",", Qt::Key_Comma, false},
    {"/", Qt::Key_Slash, false},      {"n", Qt::Key_N, false},          // 44, 45
    {"m", Qt::Key_M, false},          {".", Qt::Key_Period, false},
    {"tab", Qt::Key_Tab, false},      {"space", Qt::Key_Space, false},  // 48, 49
    {"`", Qt::Key_QuoteLeft, false},  {"delete", Qt::Key_Backspace, false},
    {"", 0, false},                   {"escape", Qt::Key_Escape, false}, // 52, 53
    {"right command", Qt::Key_Super_R, false}, {"command", Qt::Key_Super_L, false},
    {"shift", Qt::Key_Shift, false},  {"caps lock", Qt::Key_CapsLock, false}, // 56, 57
    {"option", Qt::Key_Alt, false},   {"control", Qt::Key_Control, false},    // 58, 59
    {"right shift", 0, false},        {"right option", Qt::Key_AltGr, false},
    {"right control", 0, false},      {"function", 0, false},                 // 62, 63
    {"f17", Qt::Key_F17, false},      {"keypad .", Qt::Key_Period, true},     // 64, 65
    {"", 0, false},                   {"keypad *", Qt::Key_Asterisk, true},
    {"", 0, false},                   {"keypad +", Qt::Key_Plus, true},       // 68, 69
    {"", 0, false},                   {"clear", Qt::Key_Clear, false},
    {"volume up", Qt::Key_VolumeUp, false}, {"volume down", Qt::Key_VolumeDown, false},
    {"mute", Qt::Key_VolumeMute, false}, {"keypad /", Qt::Key_Slash, true},   // 74, 75
    {"keypad enter", Qt::Key_Enter, true}, {"", 0, false},
    {"keypad -", Qt::Key_Minus, true}, {"f18", Qt::Key_F18, false},           // 78, 79
    {"f19", Qt::Key_F19, false},      {"keypad =", Qt::Key_Equal, true},
    {"keypad 0", Qt::Key_0, true},    {"keypad 1", Qt::Key_1, true},          // 82, 83
    {"keypad 2", Qt::Key_2, true},    {"keypad 3", Qt::Key_3, true},
    {"keypad 4", Qt::Key_4, true},    {"keypad 5", Qt::Key_5, true},          // 86, 87
    {"keypad 6", Qt::Key_6, true},    {"keypad 7", Qt::Key_7, true},
    {"f20", Qt::Key_F20, false},      {"keypad 8", Qt::Key_8, true},          // 90, 91
    {"keypad 9", Qt::Key_9, true},    {"yen", Qt::Key_yen, false},
    {"underscore", Qt::Key_Underscore, false}, {"keypad ,", Qt::Key_Comma, true}, // 94, 95
    {"f5", Qt::Key_F5, false},        {"f6", Qt::Key_F6, false},
    {"f7", Qt::Key_F7, false},        {"f3", Qt::Key_F3, false},              // 98, 99
    {"f8", Qt::Key_F8, false},        {"f9", Qt::Key_F9, false},
    {"eisu", Qt::Key_Eisu_toggle, false}, {"f11", Qt::Key_F11, false},        // 102, 103
    {"kana", Qt::Key_Kana_Lock, false}, {"f13", Qt::Key_F13, false},
    {"f16", Qt::Key_F16, false},      {"f14", Qt::Key_F14, false},            // 106, 107
    {"", 0, false},                   {"f10", Qt::Key_F10, false},
    {"", 0, false},                   {"f12", Qt::Key_F12, false},            // 110, 111
    {"", 0, false},                   {"f15", Qt::Key_F15, false},
    {"help", Qt::Key_Help, false},    {"home", Qt::Key_Home, false},          // 114, 115
    {"page up", Qt::Key_PageUp, false}, {"forward delete", Qt::Key_Delete, false},
    {"f4", Qt::Key_F4, false},        {"end", Qt::Key_End, false},            // 118, 119
    {"f2", Qt::Key_F2, false},        {"page down", Qt::Key_PageDown, false},
    {"f1", Qt::Key_F1, false},        {"left", Qt::Key_Left, false},          // 122, 123
    {"right", Qt::Key_Right, false},  {"down", Qt::Key_Down, false},
    {"up", Qt::Key_Up, false},        {"", 0, false},                         // 126, 127
};
} // namespace

// The result is empty both for a code out of range and for one that names no key, so a caller
// can't tell the two apart by isEmpty().
QString KeyName(int code)
{
    return code >= 0 && code < kCount ? QString::fromLatin1(kTable[code].name) : QString();
}

// 0 means either a code out of range or an entry without a Qt key, such as 60; don't take it for a
// key.
int QtKey(int code) { return code >= 0 && code < kCount ? kTable[code].qtKey : 0; }

bool IsKeypad(int code) { return code >= 0 && code < kCount && kTable[code].keypad; }

// The inverse of QtKey and IsKeypad together: for a code with a nonzero Qt key, passing both of
// their results back in gives the same code.
int CodeForQtKey(int qtKey, bool keypad)
{
    // Without this check 0 with keypad false would match the first entry that has no Qt key and
    // return code 10.
    if (qtKey == 0)
        return -1;
    for (int code = 0; code < kCount; ++code) {
        // Both values must match exactly. Key_Enter is stored with keypad true (76), so asking for
        // it with false gives -1, and the arrows are stored with false, so Key_Left with true
        // gives -1 rather than 123.
        if (kTable[code].qtKey == qtKey && kTable[code].keypad == keypad)
            return code;
    }
    return -1;
}

} // namespace Keycodes
