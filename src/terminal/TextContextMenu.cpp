/*
 * Shows one menu for two kinds of control and carries out the chosen entry on the control that was
 * clicked. ForArea and ForField work out what is enabled, choose() runs the menu and gives back
 * the position of the entry, and a switch then does the work. The menu runs its own event loop, so
 * the control can be deleted before choose() returns; both functions check for that before
 * touching it again.
 */
#include "terminal/TextContextMenu.h"

#include "app/core/App.h"
#include "terminal/TextAreas.h"
#include "terminal/core/Terminal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>

namespace TextContextMenu {
namespace {

// The values are positions in Captions() and so in the menu's action list. The separator is an
// action too and needs its own value: without it SelectAll would be 4 and hit the separator
// instead of 5. Change the order here and in Captions() together.
enum Entry { Cut, Copy, Paste, Delete, Separator, SelectAll };

bool clipboardHasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// Pops the menu up with the entries' enabled states; returns the entry
// chosen, or -1.
int choose(QWidget* control, bool selection, bool selectAll)
{
    control->setFocus(Qt::PopupFocusReason);
    // No parent: the control may go while the menu is up.
    QMenu menu;
    menu.setObjectName(QStringLiteral("TextContextMenu"));
    AddItems(menu, Captions());
    const QList<QAction*> items = menu.actions();
    items[Cut]->setEnabled(selection);
    items[Copy]->setEnabled(selection);
    items[Delete]->setEnabled(selection);
    items[Paste]->setEnabled(clipboardHasText());
    items[SelectAll]->setEnabled(selectAll);
    QAction* chosen = nullptr;
    {
        App::PumpScope scope;
        chosen = menu.exec(QCursor::pos());
    }
    // A menu closed without a choice gives a null action and so -1, which falls to the default
    // case of the callers' switches.
    return chosen ? int(items.indexOf(chosen)) : -1;
}

} // namespace

QStringList Captions()
{
    return {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
            QStringLiteral("Delete"), QStringLiteral("-"), QStringLiteral("Select All")};
}

void AddItems(QMenu& menu, const QStringList& captions)
{
    for (const QString& caption : captions) {
        if (caption == QLatin1String("-"))
            menu.addSeparator();
        else
            menu.addAction(caption);
    }
}

bool ForArea(QPlainTextEdit* area, const std::function<void(const QString&)>& replace)
{
    QPointer<QPlainTextEdit> alive(area);
    const int entry = choose(area, area->textCursor().hasSelection(),
                             !area->document()->isEmpty());
    if (!alive)
        return true;
    // An empty text deletes the selection, which is how Cut and Delete use it; without a replace
    // function the area's own selection is changed directly.
    auto put = [&](const QString& text) {
        if (replace)
            replace(text);
        else
            TextAreas::ReplaceSelection(area, text);
    };
    switch (entry) {
    case Copy:
        area->copy();
        break;
    case Cut:
        // The copy has to come first, since put() removes the selection it reads.
        area->copy();
        put(QString());
        break;
    case Delete:
        put(QString());
        break;
    case Paste:
        put(QGuiApplication::clipboard()->text());
        break;
    case SelectAll:
        area->selectAll();
        break;
    default:
        break;
    }
    return true;
}

bool ForField(QLineEdit* field, bool selectAllAlways)
{
    QPointer<QLineEdit> alive(field);
    const int entry = choose(field, field->hasSelectedText(),
                             selectAllAlways || !field->text().isEmpty());
    if (!alive)
        return true;
    switch (entry) {
    case Copy:
        // Looked at again because the selection may have changed while the menu's event loop ran.
        if (field->hasSelectedText())
            QGuiApplication::clipboard()->setText(field->selectedText());
        break;
    case Cut:
        if (field->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(field->selectedText());
            // Inserting an empty string into a line edit deletes its selection.
            field->insert(QString());
        }
        break;
    case Delete:
        if (field->hasSelectedText())
            field->insert(QString());
        break;
    case Paste:
        field->insert(Terminal::LineEndsToBlanks(QGuiApplication::clipboard()->text()));
        break;
    case SelectAll:
        field->setSelection(0, int(field->text().size()));
        break;
    default:
        break;
    }
    return true;
}

} // namespace TextContextMenu
