#include "link/LinkOpening.h"

#include "base/ModuleReset.h"
#include "link/DataIO.h"
#include "link/FirmwareStatus.h"
#include "link/LinkState.h"

namespace LinkOpening {
namespace {
Opener g_opener;
Senser g_senser;
Chooser g_chooser;
bool g_opening = false; // an opening or a sensing is telling the person why it failed
ModuleReset::Registration reg(QStringLiteral("LinkOpening"), [] {
    g_opener = {};
    g_senser = {};
    g_chooser = {};
    g_opening = false;
});

// Runs one step that may tell the person why it failed in a box. A second
// action started while the first one's box is up goes no further: one box
// says why.
template <class Step>
bool once(const Step& installed, QObject* over)
{
    if (g_opening)
        return false;
    g_opening = true;
    const Step step = installed; // the window may go while its box is up
    const bool done = step(over);
    g_opening = false;
    return done;
}
} // namespace

void install(const Opener& opener) { g_opener = opener; }
void installSenser(const Senser& senser) { g_senser = senser; }
void installChooser(const Chooser& chooser) { g_chooser = chooser; }

bool ensure(QObject* over)
{
    if (DataIO::hasInstance() && DataIO::instance().IsOpen())
        return true;
    if (!g_opener)
        return true;
    return once(g_opener, over);
}

bool ensureKnown(QObject* over)
{
    if (!ensure(over))
        return false;
    if (RadioState::isMain() || RadioState::isBootLoader() || !g_senser)
        return true;
    return once(g_senser, over);
}

QString chosen() { return g_chooser ? g_chooser() : LinkState::linkName(); }

} // namespace LinkOpening
