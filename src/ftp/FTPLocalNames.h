// Local names from outside: whether a name may become a file in a local
// folder, and which folder of a path is missing. Pure functions the session
// and its data connection share.
#pragma once

#include <QString>

namespace FTPLocalNames {
// One path element, not "." or "..", no control characters (a leading "-"
// is kept: it matters only as a program argument).
bool IsSafeLocalName(const QString& name);
// The first folder of path that does not exist (the path itself when only
// its last element is missing); empty when the path exists.
QString MissingFolder(const QString& path);
} // namespace FTPLocalNames
