// The pop-up menu and the editing commands of the program's multi-line text
// areas: the activity log now, the command tester's and the terminal's areas
// later. "Cut", "Copy", "Paste", "Delete", a separator, "Select All", each
// enabled by its rule; they act on the selection and the clipboard, also in
// a read-only area (it refuses typing, not these commands). The menu itself
// (Choose) also serves the editors' single-line fields.
#pragma once

#include <QString>

class QPlainTextEdit;
class QPoint;
class QWidget;

namespace TextAreaMenu {

// The menu's commands, and which of them a text offers.
enum class Command { None, Cut, Copy, Paste, Delete, SelectAll };
struct Offer {
    bool selection = false; // "Cut", "Copy" and "Delete"
    bool paste = false;
    bool selectAll = false;
};
// Shows the menu (named name, parent: the window) at globalPos and returns
// the command chosen, None when it was dismissed. Any text field's menu.
Command Choose(const QString& name, const QPoint& globalPos, const Offer& offer, QWidget* parent);

// Gives the area the focus, shows the menu at globalPos (parent: the window
// it belongs to), waits for the choice and carries it out.
void Run(QPlainTextEdit* area, const QPoint& globalPos, QWidget* parent);

// The selection as plain text with ordinary line ends, put on the clipboard
// when there is one.
void CopySelection(QPlainTextEdit* area);
// Replaces the selection with text (at the caret when nothing is selected).
void ReplaceSelection(QPlainTextEdit* area, const QString& text);

} // namespace TextAreaMenu
