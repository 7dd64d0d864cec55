#include "link/LinkOpening.h"

#include "base/ModuleReset.h"
#include "link/DataIO.h"

namespace LinkOpening {
namespace {
Opener g_opener;
bool g_opening = false; // an opening is telling the person why it failed
ModuleReset::Registration reg(QStringLiteral("LinkOpening"), [] {
    g_opener = {};
    g_opening = false;
});
} // namespace

void install(const Opener& opener) { g_opener = opener; }

bool ensure(QObject* over)
{
    if (DataIO::hasInstance() && DataIO::instance().IsOpen())
        return true;
    if (!g_opener)
        return true;
    // A second action started while the first one's box is up goes no
    // further: one box says why.
    if (g_opening)
        return false;
    g_opening = true;
    const Opener opener = g_opener; // the window may go while its box is up
    const bool open = opener(over);
    g_opening = false;
    return open;
}

} // namespace LinkOpening
