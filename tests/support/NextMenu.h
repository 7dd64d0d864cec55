// Drives the popup menu the next action opens: the handlers show their menus
// with exec(), which returns only once the menu is gone, so the menu is
// answered from a timer that fires inside that exec().
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

class NextMenu {
public:
    // Once the menu is up, inspect() may look at it; then the enabled item
    // whose text is pick is chosen. With no such item (or pick empty) the
    // menu is dismissed.
    explicit NextMenu(const QString& pick, std::function<void(QMenu*)> inspect = {})
        : m_pick(pick), m_inspect(std::move(inspect))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(50);
    }
    NextMenu(const NextMenu&) = delete;
    NextMenu& operator=(const NextMenu&) = delete;

    // Whether a menu came up.
    bool shown() const { return m_shown; }
    // Its entries as "Caption:on" / "Caption:off", a separator as "-".
    const QStringList& entries() const { return m_entries; }
    // The captions of its items, separators left out.
    QStringList captions(bool enabledOnly = false) const
    {
        QStringList out;
        for (const QString& e : m_entries) {
            if (e == QLatin1String("-"))
                continue;
            const bool on = e.endsWith(QLatin1String(":on"));
            if (!enabledOnly || on)
                out << e.left(e.lastIndexOf(QLatin1Char(':')));
        }
        return out;
    }

private:
    void answer()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The platform makes a popup its focus window by an event of its
        // own: answered before that event is taken (a busy machine lets the
        // timer and the event fall due in one turn), the event lands once
        // the menu has gone and leaves the program with no active window.
        if (QGuiApplication::focusWindow() != menu->windowHandle() && ++m_looks < 200) {
            m_timer.start(10);
            return;
        }
        m_shown = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            m_entries << (a->isSeparator() ? QStringLiteral("-")
                                           : a->text() + (a->isEnabled() ? ":on" : ":off"));
            if (!a->isSeparator() && !m_pick.isEmpty() && a->text() == m_pick && a->isEnabled())
                chosen = a;
        }
        if (m_inspect)
            m_inspect(menu);
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }

    QString m_pick;
    std::function<void(QMenu*)> m_inspect;
    QTimer m_timer;
    bool m_shown = false;
    int m_looks = 0;
    QStringList m_entries;
};
