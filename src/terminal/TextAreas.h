// Small operations on the terminal's and the tester's text areas: coloured
// plain-text insertion, the selection as plain text, scrolling to the end.
// Everything put into an area here is plain text, whatever its source.
#pragma once

#include "terminal/core/Terminal.h"

#include <QString>
#include <QTextCharFormat>

class QPlainTextEdit;

namespace TextAreas {

// A character format of this colour (the area's own font and size).
QTextCharFormat Format(Terminal::Colour colour);
// The selection as text with "\n" between lines.
QString SelectedText(const QPlainTextEdit* area);
// Replaces the selection (or inserts at the caret) with plain text, even in
// an area that refuses typing; the caret follows the text.
void ReplaceSelection(QPlainTextEdit* area, const QString& text);
// Shows the last line.
void ScrollToEnd(QPlainTextEdit* area);

} // namespace TextAreas
