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
// The areas that show what the radio sends keep a scrollback: about their
// last kScrollbackChars characters, older lines leaving from the top as new
// ones come, so that no stream, however long, makes the program grow (the
// lines themselves are kept short by those who append). KeepsNoUndo makes
// an area forget its edits (an undo history would keep all of it);
// TrimScrollback runs after each append.
constexpr int kScrollbackChars = 256 * 1024;
void KeepsNoUndo(QPlainTextEdit* area);
void TrimScrollback(QPlainTextEdit* area);

} // namespace TextAreas
