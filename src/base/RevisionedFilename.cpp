/*
 * Defines the three shared image-name strings, which start empty, and registers the reset that
 * clears them again.
 */
#include "base/RevisionedFilename.h"

#include "base/ModuleReset.h"

namespace RevisionedFilename {
QString m_mstrPath;
QString m_dstrPath;
QString m_strpath;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("RevisionedFilename"), [] {
    m_mstrPath.clear();
    m_dstrPath.clear();
    m_strpath.clear();
});
}
} // namespace RevisionedFilename
