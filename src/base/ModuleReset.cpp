#include "base/ModuleReset.h"

#include <utility>
#include <vector>

namespace ModuleReset {
namespace {
// Built on first use: registrations run during static initialisation, in no
// order between files.
std::vector<std::pair<QString, std::function<void()>>>& entries()
{
    static std::vector<std::pair<QString, std::function<void()>>> list;
    return list;
}
} // namespace

void add(const QString& name, const std::function<void()>& reset)
{
    for (auto& e : entries()) {
        if (e.first == name) {
            e.second = reset;
            return;
        }
    }
    entries().emplace_back(name, reset);
}

void runAll()
{
    for (const auto& e : entries())
        e.second();
}

QStringList names()
{
    QStringList out;
    for (const auto& e : entries())
        out << e.first;
    return out;
}

} // namespace ModuleReset
