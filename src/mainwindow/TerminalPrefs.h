// The terminal's two settings that live between runs (the main window reads
// them when it opens and stores them when it closes). The terminal module
// keeps the rest of its state beside these, in the same namespace.
#pragma once

#include <QString>
#include <QtGlobal>

namespace Terminal {
extern quint32 m_dwIdleTimeout; // transmit idle time-out, milliseconds
extern QString m_termStyle;     // "Regular", "Bold", "Italic", "Bold Italic"
} // namespace Terminal
