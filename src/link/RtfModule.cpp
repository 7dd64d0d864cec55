/*
 * Converts between numbers and hex digits without keeping any state; Hex2(10) pads "A" to "0A".
 */
#include "link/RtfModule.h"

namespace RtfModule {
QString Hex2(int n)
{
    return QString::number(n, 16).toUpper().rightJustified(2, '0');
}

int HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}
