// The program's one menu bar: File, View, Window and Help. One set of items
// (QActions) serves every window that shows the bar, so check marks are the
// same wherever it appears; each window gets its own QMenuBar built from
// those items. The bar holds no behaviour: windows register handlers for the
// items they answer, and an item is enabled exactly while the frontmost
// window has a handler for it (File > Quit always is).
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class MenuBar1 : public QObject {
    Q_OBJECT
public:
    // The one instance, created on its earliest use (needs the QApplication,
    // which owns it).
    static MenuBar1& instance();

    struct Menu {
        QString name;    // "FileMenu"
        QString caption; // "File"
        QList<QAction*> items;
    };
    // The menus in display order, each with its items (separators included).
    const QList<Menu>& menus() const { return m_menus; }

    // An item or separator by its name ("ViewTrace"); nullptr if none.
    QAction* item(const QString& name) const;

    // Gives `window` a menu bar showing these menus: a QMainWindow gets it as
    // its menu bar, another widget with a layout at the top of that layout.
    // Returns the window's bar (its child).
    QMenuBar* attach(QWidget* window);
    // Takes the bar off a window that attached it (windows that must not show
    // it remove it when they open).
    static void detach(QWidget* window);

    // Registers `window`'s handler for `item`. The handler runs when the item
    // is chosen while `window` is the frontmost window; it returns true when
    // it handled the command. Registering makes the item enabled while that
    // window is in front. The registration ends with the window.
    void setHandler(QWidget* window, QAction* item, std::function<bool()> handler);

    // Lists an open window at the end of the Window menu, by its title, for
    // as long as it is open (shown, minimised included): choosing it brings
    // the window forward.
    void listWindow(QWidget* window);
    // Shows the window (no longer minimised), raises it and makes it active.
    static void bringForward(QWidget* window);

    // Recomputes every item's enabled state for the frontmost window (runs by
    // itself whenever the active window changes).
    void EnableMenuItems();

    // File
    QAction* FileQuit = nullptr;
    // View (check items: their check marks carry the View modes)
    QAction* ViewAdvancedMode = nullptr;
    QAction* ViewTrace = nullptr;
    QAction* ViewVerboseLogging = nullptr;
    // Window
    QAction* WindowMinimize = nullptr;
    QAction* WindowZoom = nullptr;
    QAction* UntitledSeparator0 = nullptr;
    QAction* WindowSettodefaultposition = nullptr;
    // Help
    QAction* HelpZN7UtilHelp = nullptr;
    QAction* HelpReleaseNotes = nullptr;
    QAction* HelpAboutZN7Util = nullptr;
    QAction* UntitledSeparator = nullptr;
    QAction* BrowserHelp = nullptr;

private:
    MenuBar1();
    void Constructor();
    void Untitled0();
    void Untitled1();
    void Untitled2();
    void Untitled3();
    QAction* addItem(int menu, const QString& name, const QString& caption,
                     const QString& shortcut);
    QAction* addSeparator(int menu, const QString& name);
    void dispatch(QAction* item, bool checkedNow);
    QWidget* frontWindow() const;

    struct Handler {
        QPointer<QWidget> window;
        std::function<bool()> run;
    };
    QList<Menu> m_menus;
    QHash<QAction*, QList<Handler>> m_handlers;
    QPointer<QWidget> m_lastFront;
    QList<QPointer<QWidget>> m_listed;
    void refreshWindowList(QMenu* menu);
};
