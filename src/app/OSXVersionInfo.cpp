/*
 * Returns a default-built version record without querying the system.
 */
#include "app/OSXVersionInfo.h"

namespace OSXVersionInfo {

OSVersionInfo OSVersion() { return OSVersionInfo{}; }

} // namespace OSXVersionInfo
