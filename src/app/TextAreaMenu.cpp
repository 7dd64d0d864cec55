#include "app/TextAreaMenu.h"

#include "app/App.h"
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
    if (c.hasSelection())
        QGuiApplication::clipboard()->setText(
            c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void ReplaceSelection(QPlainTextEdit* area, const QString& text)
{
    QTextCursor c = area->textCursor();
    if (!c.hasSelection() && text.isEmpty())
        return;
    c.insertText(text);
}

void Run(QPlainTextEdit* area, const QPoint& globalPos, QWidget* parent)
{
    area->setFocus(Qt::MouseFocusReason);

    QMenu menu(parent);
    menu.setObjectName(area->objectName() + QStringLiteral("Menu"));
    const QList<QAction*> items = MenuItems::append(
        menu, {QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
               QStringLiteral("Delete"), QStringLiteral("-"), QStringLiteral("Select All")});
    QAction* const cut = items[0];
    QAction* const copy = items[1];
    QAction* const paste = items[2];
    QAction* const del = items[3];
    QAction* const all = items[5];

    const bool selected = area->textCursor().hasSelection();
    cut->setEnabled(selected);
    copy->setEnabled(selected);
    del->setEnabled(selected);
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    all->setEnabled(!area->toPlainText().isEmpty());

    QPointer<QPlainTextEdit> alive(area);
    QAction* chosen = nullptr;
    {
        App::PumpScope scope;
        chosen = menu.exec(globalPos);
    }
    if (!alive || !chosen)
        return;
    if (chosen == cut) {
        CopySelection(area);
        ReplaceSelection(area, QString());
    } else if (chosen == copy) {
        CopySelection(area);
    } else if (chosen == paste) {
        ReplaceSelection(area, QGuiApplication::clipboard()->text());
    } else if (chosen == del) {
        ReplaceSelection(area, QString());
    } else if (chosen == all) {
        area->selectAll();
    }
}

} // namespace TextAreaMenu
