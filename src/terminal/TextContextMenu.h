// The context menu of the text controls of the terminal, the command tester
// and the terminal memories editor: "Cut", "Copy", "Paste", "Delete", a
// separator and "Select All", each enabled by the control's selection, text
// and the clipboard, carried out on the control that was clicked. The menu
// is made at each click and gone when it returns. What is pasted is plain
// text. Callers with their own rules for changing the text (the terminal's
// input area keeps its sent text) hand in how to replace the selection.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace TextContextMenu {

// The entries in their order; "-" stands for the separator.
QStringList Captions();
// Fills menu with items made from captions, a "-" becoming a separator.
void AddItems(QMenu& menu, const QStringList& captions);

// A multi-line text area: Cut, Copy and Delete with a selection, Paste when
// the clipboard holds text, Select All when the area holds text. replace
// takes the selection's place (default: the area's selection is replaced,
// even in an area that refuses typing). Returns true: the click is taken.
bool ForArea(QPlainTextEdit* area,
             const std::function<void(const QString&)>& replace = nullptr);

// A one-line field; pasted line ends become blanks. selectAllAlways: "Select
// All" is on also for an empty field.
bool ForField(QLineEdit* field, bool selectAllAlways);

} // namespace TextContextMenu
