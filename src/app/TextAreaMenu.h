// The pop-up menu and the editing commands of the program's multi-line text
// areas: the activity log now, the command tester's and the terminal's areas
// later. "Cut", "Copy", "Paste", "Delete", a separator, "Select All", each
// enabled by its rule; they act on the selection and the clipboard, also in
// a read-only area (it refuses typing, not these commands).
#pragma once

#include <QString>

class QPlainTextEdit;
class QPoint;
class QWidget;

namespace TextAreaMenu {

// Gives the area the focus, shows the menu at globalPos (parent: the window
// it belongs to), waits for the choice and carries it out.
void Run(QPlainTextEdit* area, const QPoint& globalPos, QWidget* parent);

// The selection as plain text with ordinary line ends, put on the clipboard
// when there is one.
void CopySelection(QPlainTextEdit* area);
// Replaces the selection with text (at the caret when nothing is selected).
void ReplaceSelection(QPlainTextEdit* area, const QString& text);

} // namespace TextAreaMenu
