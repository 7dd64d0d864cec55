/*
 * Handles the log areas through free functions that keep no state and read the area's current
 * selection at each call. The menu and the keys share the same two helpers, and a cut copies first
 * because removal empties the selection.
 */
#include "calibration/LogAreaMenu.h"

#include "base/App.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace LogAreaMenu {

namespace {
void copySelection(QPlainTextEdit* area)
{
    // Qt marks a break between selected lines with U+2029; "a" and "b" on two lines become "a\nb"
    // for the clipboard.
    const QString text = area->textCursor().selectedText().replace(QChar::ParagraphSeparator,
                                                                    QLatin1Char('\n'));
    // With nothing selected, the clipboard keeps what it held.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// The area refuses typing, not this replacement. The area's own cursor
// follows the change; handing it back would scroll to it, away from the
// end the calibration log keeps in view.
void removeSelection(QPlainTextEdit* area)
{
    QTextCursor c = area->textCursor();
    c.removeSelectedText();
}
} // namespace

bool MouseDown(QPlainTextEdit* area, bool contextClick)
{
    if (!contextClick)
        return false;
    QMenu menu(area);
    menu.setObjectName(area->objectName() + QStringLiteral("Menu"));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    const bool selected = area->textCursor().hasSelection();
    for (QAction* a : {copy, cut, del})
        a->setEnabled(selected);

    QAction* chosen = nullptr;
    {
        App::PumpScope waitsForTheChoice;
        chosen = menu.exec(QCursor::pos());
    }
    // A menu dismissed without a choice gives null, which matches no branch, so the text stays;
    // the click still counts as handled.
    if (chosen == copy) {
        copySelection(area);
    } else if (chosen == cut) {
        copySelection(area);
        removeSelection(area);
    } else if (chosen == del) {
        removeSelection(area);
    }
    return true;
}

bool KeyDown(QPlainTextEdit* area, const QString& key, Qt::KeyboardModifiers mods)
{
    if (!(mods & Qt::ControlModifier))
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a"))
        area->selectAll();
    // Tested after select-all, so Ctrl+A in an empty area ends here too.
    if (!area->textCursor().hasSelection())
        return false;
    if (k == QLatin1String("c")) {
        copySelection(area);
    } else if (k == QLatin1String("x")) {
        copySelection(area);
        removeSelection(area);
    }
    return false;
}

void KeepEndInView(QPlainTextEdit* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    // Moving the bar rather than the text cursor leaves the user's selection intact.
    bar->setValue(bar->maximum());
}

} // namespace LogAreaMenu
