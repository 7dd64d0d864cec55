// What the Port page checks of a serial device a person names by its path,
// and how it explains a device the system will not open for them. Only a
// terminal device (a serial adapter such as /dev/ttyUSB0, a pseudo-terminal
// such as the simulator's) can reach the radio: anything else named there
// would be opened and written to as if it were the radio.
#pragma once

#include <QSerialPort>
#include <QString>

namespace SerialDevice {

// Why path is refused as a serial device, or empty when it may be opened:
// a device of the kernel's serial or pseudo-terminal drivers, or a path
// that cannot be looked at (missing), whose opening then fails and says why
// in the system's words. The device is never opened to find out.
QString refusal(const QString& path);

// Who may use a device, as its file says.
struct DeviceAccess {
    bool known = false; // false: the device could not be looked at
    QString owner;      // user name (the number when the system has no name)
    QString group;      // group name, the same way
    unsigned mode = 0;  // permission bits
};
DeviceAccess accessOf(const QString& path);

// How to get access to a device that cannot be opened for lack of
// permission on this system: membership of the group that owns it, then a
// new login, where that group may read and write it; else that this user
// may not use it and what an administrator can do.
QString accessAdvice(const QString& path);
QString accessAdvice(const QString& path, const DeviceAccess& access);

// Why the system would not open a serial device, as the person can act on it.
enum class OpenFailure {
    Missing,  // no such device: the adapter is not plugged in, or has another name
    NoAccess, // this user may not read and write it
    InUse,    // another program holds it
    Other,
};
// From the port's error and the system's words for it (errorString()).
OpenFailure openFailureKind(QSerialPort::SerialPortError error, const QString& systemText);
// What the box says after "Unable to open serial port ...": the reason in
// the system's words and what to do about it, for that kind of failure.
QString openFailureAdvice(const QString& path, QSerialPort::SerialPortError error,
                          const QString& systemText);

} // namespace SerialDevice
