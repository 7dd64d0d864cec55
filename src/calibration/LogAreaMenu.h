// The wizard's read-only log areas as the user handles them: a context menu
// with Copy, Cut and Delete, the select-all, copy and cut keys, and the end
// of the log kept in view. One family of handlers, the same on each area;
// the user can take text out of a log but never type into it.
#pragma once

#include <Qt>

class QPlainTextEdit;
class QString;
class QWidget;

namespace LogAreaMenu {

// A mouse-down in the area: the platform's context-menu click shows the
// menu (its three items enabled only with a selection) and answers true;
// any other click is left to the area (false).
bool MouseDown(QPlainTextEdit* area, bool contextClick);
// A key-down: with Control held, "a" selects all, then with a selection
// "c" copies and "x" cuts. Always false: the area's own handling follows.
bool KeyDown(QPlainTextEdit* area, const QString& key, Qt::KeyboardModifiers mods);
// Brings the end of the area's text into view.
void KeepEndInView(QPlainTextEdit* area);

} // namespace LogAreaMenu
