/*
 * Defines the two settings and registers a reset that returns them to zero and empty.
 */
#include "mainwindow/TerminalPrefs.h"

#include "app/core/ModuleReset.h"

namespace Terminal {
quint32 m_dwIdleTimeout = 0;
QString m_termStyle;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("TerminalPrefs"), [] {
    m_dwIdleTimeout = 0;
    m_termStyle.clear();
});
}
} // namespace Terminal
