#include "link/RtfModule.h"

namespace RtfModule {
QString Hex2(int n)
{
    return QString::number(n, 16).toUpper().rightJustified(2, '0');
}
}
