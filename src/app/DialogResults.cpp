/*
 * Holds the dialogs' shared answers and registers a callback that puts both back to their starting
 * values.
 */
#include "app/DialogResults.h"

#include "base/ModuleReset.h"

namespace DialogResults {
int m_ChoicePressed = 0;
bool m_MyYesWindowResponse = false;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("DialogResults"), [] {
    m_ChoicePressed = 0;
    m_MyYesWindowResponse = false;
});
}
} // namespace DialogResults
