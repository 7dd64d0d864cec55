// Small text helper shared by the radio command builders.
#pragma once
#include <QString>

namespace RtfModule {
// Two upper-case hex digits for 0..255 ("05", "3B"); larger values give more.
QString Hex2(int n);
// The value of one hex digit (either case), or -1 for any other character.
int HexDigit(int c);
}
