/*
 * Builds the port list anew on each call, so an index holds only until the ports change. The
 * lookups all go through names(), and thus see replaced and extra ports just as the system's own.
 */
#include "link/PortList.h"

#include "base/ModuleReset.h"

#include <QSerialPortInfo>
#include <optional>

namespace PortList {
namespace {
QStringList g_extras;
// Optional, so that an empty replacement list means no system ports, while no value means asking
// the system.
std::optional<QStringList> g_replacement;
const ModuleReset::Registration g_reset(QStringLiteral("PortList"), [] {
    g_extras.clear();
    g_replacement.reset();
});

QStringList systemPorts()
{
    if (g_replacement)
        return *g_replacement;
    QStringList out;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        out << (info.systemLocation().isEmpty() ? info.portName() : info.systemLocation());
    return out;
}
} // namespace

QStringList names() { return systemPorts() + g_extras; }

int count() { return int(names().size()); }

QString name(int index)
{
    const QStringList all = names();
    return index >= 0 && index < all.size() ? all.at(index) : QString();
}

int lastIndexOf(const QString& text)
{
    const QStringList all = names();
    // The scan goes on after a match, so with "/dev/a", "/dev/b", "/dev/a" the text "/dev/A" gives
    // 2.
    int found = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).compare(text, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

void addExtra(const QString& devicePath)
{
    // Only the extras are checked, with letter case counting, so a path the system also lists
    // appears twice.
    if (!g_extras.contains(devicePath))
        g_extras << devicePath;
}

void clearExtras() { g_extras.clear(); }

void replaceSystemPorts(const QStringList& devicePaths) { g_replacement = devicePaths; }

void useSystemPorts() { g_replacement.reset(); }

} // namespace PortList
