/*
 * Each question compares the shared status word afresh on every call, so the answers follow a new
 * sensing at once.
 */
#include "link/FirmwareStatus.h"

#include "base/Globals.h"

namespace RadioState {

namespace {
bool statusIs(const char* word)
{
    return Globals::m_FirmwareStatus.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
} // namespace

bool isMain() { return statusIs("Main"); }
bool isBootLoader() { return statusIs("BootLoader"); }
bool isUnknown() { return statusIs("Unknown"); }

} // namespace RadioState
