/*
 * Offers an editing menu for a text area and carries out the chosen command. Run gathers what the
 * area and the clipboard allow into an Offer, passes it to Choose, and then acts through
 * CopySelection and ReplaceSelection. Choose only shows the menu and reports the choice, so it
 * touches no text.
 */
#include "app/TextAreaMenu.h"

#include "app/AppHooks.h"
#include "app/MenuItems.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace TextAreaMenu {

void CopySelection(QPlainTextEdit* area)
{
    const QTextCursor c = area->textCursor();
    // selectedText() marks paragraph breaks with U+2029, which becomes a newline here; with no
    // selection the clipboard keeps its content.
    if (c.hasSelection())
        QGuiApplication::clipboard()->setText(
            c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void ReplaceSelection(QPlainTextEdit* area, const QString& text)
{
    QTextCursor c = area->textCursor();
    if (!c.hasSelection() && text.isEmpty())
        return;
    // Inserting over a selection removes it first, so an empty text acts as a delete.
    c.insertText(text);
}

Command Choose(const QString& name, const QPoint& globalPos, const Offer& offer, QWidget* parent)
{
    QMenu menu(parent);
    menu.setObjectName(name);
    const QList<QAction*> items = MenuItems::append(
        menu, {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
               QStringLiteral("Delete"), QStringLiteral("-"), QStringLiteral("Select All")});
    // Runs parallel to items, separator included: index 4 is None, so "Select All" sits at index 5
    // in both.
    const Command commands[] = {Command::Cut,    Command::Copy, Command::Paste,
                                Command::Delete, Command::None, Command::SelectAll};
    items[0]->setEnabled(offer.selection);
    items[1]->setEnabled(offer.selection);
    items[2]->setEnabled(offer.paste);
    items[3]->setEnabled(offer.selection);
    items[5]->setEnabled(offer.selectAll);

    QAction* chosen = nullptr;
    {
        App::PumpScope scope;
        chosen = menu.exec(globalPos);
    }
    // A dismissed menu gives a null action, which is not in the list, so indexOf returns -1.
    const int at = int(items.indexOf(chosen));
    return at < 0 ? Command::None : commands[at];
}

void Run(QPlainTextEdit* area, const QPoint& globalPos, QWidget* parent)
{
    area->setFocus(Qt::MouseFocusReason);

    Offer offer;
    offer.selection = area->textCursor().hasSelection();
    offer.paste = !QGuiApplication::clipboard()->text().isEmpty();
    offer.selectAll = !area->toPlainText().isEmpty();
    // The menu runs a nested event loop in which the area may be destroyed; the guard then turns
    // null and Run stops.
    QPointer<QPlainTextEdit> alive(area);
    const Command chosen =
        Choose(area->objectName() + QStringLiteral("Menu"), globalPos, offer, parent);
    if (!alive)
        return;
    switch (chosen) {
    case Command::Cut:
        CopySelection(area);
        ReplaceSelection(area, QString());
        break;
    case Command::Copy:
        CopySelection(area);
        break;
    case Command::Paste:
        ReplaceSelection(area, QGuiApplication::clipboard()->text());
        break;
    case Command::Delete:
        ReplaceSelection(area, QString());
        break;
    case Command::SelectAll:
        area->selectAll();
        break;
    case Command::None:
        break;
    }
}

} // namespace TextAreaMenu
