// Menu items made from their captions, the way the program's menus are
// given: a caption "-" makes a separator line, which cannot be chosen. The
// menu bar and every pop-up menu (the progress window's log, the text
// areas' menu in TextAreaMenu) build their items here.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QObject;

namespace MenuItems {

// One item with that caption, owned by parent.
QAction* make(const QString& caption, QObject* parent);

// Appends one item per caption to menu, in order, and returns them (the
// separators too), so the caller can enable them and tell the chosen one
// apart.
QList<QAction*> append(QMenu& menu, const QStringList& captions);

} // namespace MenuItems
