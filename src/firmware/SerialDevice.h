// What the Port page checks of a serial device a person names by its path,
// and how it explains a device the system will not open for them. Only a
// terminal device (a serial adapter such as /dev/ttyUSB0, a pseudo-terminal
// such as the simulator's) can reach the radio: anything else named there
// would be opened and written to as if it were the radio.
#pragma once

#include <QString>

namespace SerialDevice {

// Why path is refused as a serial device, or empty when it may be opened:
// a device of the kernel's serial or pseudo-terminal drivers, or a path
// that cannot be looked at (missing), whose opening then fails and says why
// in the system's words. The device is never opened to find out.
QString refusal(const QString& path);

// How to get access to a device that cannot be opened for lack of
// permission on this system: membership of the group that owns it (read
// from the device), then a new login.
QString accessAdvice(const QString& path);

} // namespace SerialDevice
