// A name, a revision or a reply as a line of text shows it: in double quotes.
#pragma once

#include <QString>

inline QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
