#include "app/MenuItems.h"

#include <QAction>
#include <QMenu>

namespace MenuItems {

QAction* make(const QString& caption, QObject* parent)
{
    // A separator keeps no caption: the desktop style would draw the dash
    // beside the line.
    if (caption == QLatin1String("-")) {
        auto* a = new QAction(parent);
        a->setSeparator(true);
        return a;
    }
    return new QAction(caption, parent);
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
