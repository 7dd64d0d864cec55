// The RTF reader's styled result in a QTextDocument, for the licence viewer.
// The reader itself needs no window system and lives in base/RtfReader.h,
// which this header brings along.
#pragma once

#include "base/RtfReader.h"

class QTextDocument;

namespace RtfReader {

// Replaces doc's content with the styled text (sizes relative to doc's
// default font).
void Fill(QTextDocument* doc, const Document& parsed);

} // namespace RtfReader
