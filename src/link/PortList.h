// The system's serial ports as the program lists them (the Port page's menu,
// the opening's choice of the saved port, "Refresh Port List"). Each port is
// named by its device path, the form the user types into the device field.
// Talks only to the system's port list; tests replace or extend it here,
// e.g. with a simulator pty.
#pragma once

#include <QString>
#include <QStringList>

namespace PortList {

// Device paths of the system's serial ports in the system's order, followed
// by any extra ports added below.
QStringList names();
int count();
// The name of port index (empty when out of range).
QString name(int index);
// The index of the last port whose name equals text ignoring case, -1 if none.
int lastIndexOf(const QString& text);

// Seams for tests: addExtra appends a device (a pty's slave path) after the
// system's ports; replaceSystemPorts stands in for the system's own list
// (so a machine's real ports never leak into a test); useSystemPorts undoes it.
void addExtra(const QString& devicePath);
void clearExtras();
void replaceSystemPorts(const QStringList& devicePaths);
void useSystemPorts();

} // namespace PortList
