/*
 * Reads single characters by position out of the reply text, checking its length first so that a
 * short reply is never indexed.
 */
#include "firmware/core/OptionModules.h"

namespace OptionModules {

bool NamesZN7(const QString& reply)
{
    if (reply.size() == 16 && reply.startsWith(QLatin1String("OM"), Qt::CaseInsensitive)
        && reply.endsWith(QLatin1Char(';')))
        return reply.at(14) == QLatin1Char('2');
    return true;
}

bool HasClockModule(const QString& reply)
{
    return reply.size() >= 11 && reply.at(10).toUpper() == QLatin1Char('B');
}

} // namespace OptionModules
