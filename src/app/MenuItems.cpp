#include "app/MenuItems.h"

#include <QAction>
#include <QMenu>

namespace MenuItems {

QAction* make(const QString& caption, QObject* parent)
{
    auto* a = new QAction(caption, parent);
    if (caption == QLatin1String("-"))
        a->setSeparator(true);
    return a;
}

QList<QAction*> append(QMenu& menu, const QStringList& captions)
{
    QList<QAction*> items;
    for (const QString& caption : captions) {
        QAction* a = make(caption, &menu);
        menu.addAction(a);
        items << a;
    }
    return items;
}

} // namespace MenuItems
