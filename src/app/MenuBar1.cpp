#include "app/MenuBar1.h"

#include "app/MenuItems.h"
#include "base/ModuleReset.h"
#include "link/RadioBusy.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <utility>

namespace {
QPointer<MenuBar1> g_instance;
bool g_quitWaits = false; // a quit waits for the radio operation to end
// The View marks carry the View modes; a fresh program has them off.
const ModuleReset::Registration g_reset(QStringLiteral("MenuBar1"), [] {
    if (g_instance) {
        for (QAction* a : {g_instance->ViewVerboseLogging, g_instance->ViewTrace,
                           g_instance->ViewAdvancedMode})
            a->setChecked(false);
    }
    g_quitWaits = false;
});
const char* const kBarName = "MenuBar1";

// The platform's quit command: every window is asked to close (the main
// window's closing stores the settings); if none refuses, the program ends.
// The main windows are asked first: one whose radio operation still runs
// refuses until it has ended, and until then no other window (the
// operation's progress window) may go. The quit then comes back by itself.
void quitProgram()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (qobject_cast<QMainWindow*>(w) && w->isVisible() && !w->close()) {
            if (RadioBusy::isBusy() && !g_quitWaits) {
                g_quitWaits = true;
                RadioBusy::whenIdle([] {
                    QTimer::singleShot(0, qApp, [] {
                        if (!g_quitWaits)
                            return;
                        g_quitWaits = false;
                        quitProgram();
                    });
                });
            }
            return;
        }
    }
    QApplication::closeAllWindows();
    const auto left = QApplication::topLevelWidgets();
    for (QWidget* w : left) {
        if (w->isVisible() && w->windowType() != Qt::Desktop
            && !w->testAttribute(Qt::WA_DontShowOnScreen))
            return;
    }
    QCoreApplication::quit();
}
} // namespace

MenuBar1& MenuBar1::instance()
{
    if (!g_instance) {
        Q_ASSERT(qApp);
        g_instance = new MenuBar1();
    }
    return *g_instance;
}

MenuBar1::MenuBar1() : QObject(qApp)
{
    setObjectName(QString::fromLatin1(kBarName));
    Constructor();

    // The enabled states follow the frontmost window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { EnableMenuItems(); });
    connect(qApp, &QApplication::focusChanged, this, [this] { EnableMenuItems(); });
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
}

void MenuBar1::Untitled0()
{
    m_menus.append({QStringLiteral("FileMenu"), QStringLiteral("File"), {}});
    FileQuit = addItem(0, QStringLiteral("FileQuit"), QStringLiteral("Quit"),
                       QStringLiteral("Ctrl+Q"));
    FileQuit->setMenuRole(QAction::QuitRole);
    connect(FileQuit, &QAction::triggered, qApp, [] { quitProgram(); });
}

void MenuBar1::Untitled1()
{
    m_menus.append({QStringLiteral("ViewMenu"), QStringLiteral("View"), {}});
    ViewAdvancedMode = addItem(1, QStringLiteral("ViewAdvancedMode"),
                               QStringLiteral("Advanced Mode"), QString());
    ViewTrace = addItem(1, QStringLiteral("ViewTrace"), QStringLiteral("Trace"), QString());
    ViewVerboseLogging = addItem(1, QStringLiteral("ViewVerboseLogging"),
                                 QStringLiteral("Verbose Logging"), QString());
    // Check items: a menu draws a check mark only on a checkable action.
    for (QAction* a : {ViewAdvancedMode, ViewTrace, ViewVerboseLogging})
        a->setCheckable(true);
}

void MenuBar1::Untitled2()
{
    m_menus.append({QStringLiteral("WindowMenu"), QStringLiteral("Window"), {}});
    WindowMinimize = addItem(2, QStringLiteral("WindowMinimize"), QStringLiteral("Minimize"),
                             QStringLiteral("Ctrl+M"));
    WindowZoom = addItem(2, QStringLiteral("WindowZoom"), QStringLiteral("Zoom"), QString());
    UntitledSeparator0 = addSeparator(2, QStringLiteral("UntitledSeparator0"));
    WindowSettodefaultposition = addItem(2, QStringLiteral("WindowSettodefaultposition"),
                                         QStringLiteral("Set To Default Position"), QString());
}

void MenuBar1::Untitled3()
{
    m_menus.append({QStringLiteral("HelpMenu"), QStringLiteral("Help"), {}});
    HelpZN7UtilHelp = addItem(3, QStringLiteral("HelpZN7UtilHelp"),
                              QStringLiteral("ZN7Utility Help"), QStringLiteral("Ctrl+?"));
    HelpReleaseNotes = addItem(3, QStringLiteral("HelpReleaseNotes"),
                               QStringLiteral("ZN7 Firmware Release Notes"), QString());
    HelpAboutZN7Util = addItem(3, QStringLiteral("HelpAboutZN7Util"),
                               QStringLiteral("About ZN7 Utility"), QString());
    HelpAboutZN7Util->setMenuRole(QAction::AboutRole);
    UntitledSeparator = addSeparator(3, QStringLiteral("UntitledSeparator"));
    BrowserHelp = addItem(3, QStringLiteral("BrowserHelp"), QStringLiteral("Open Help In Browser"),
                          QString());
}

QAction* MenuBar1::addItem(int menu, const QString& name, const QString& caption,
                           const QString& shortcut)
{
    QAction* a = MenuItems::make(caption, this);
    a->setObjectName(name);
    a->setMenuRole(QAction::NoRole);
    a->setVisible(true);
    a->setShortcut(QKeySequence::fromString(shortcut, QKeySequence::PortableText));
    m_menus[menu].items.append(a);
    if (name != QLatin1String("FileQuit"))
        connect(a, &QAction::triggered, this, [this, a](bool checked) { dispatch(a, checked); });
    return a;
}

QAction* MenuBar1::addSeparator(int menu, const QString& name)
{
    QAction* a = MenuItems::make(QStringLiteral("-"), this);
    a->setObjectName(name);
    m_menus[menu].items.append(a);
    return a;
}

QAction* MenuBar1::item(const QString& name) const
{
    for (const Menu& m : m_menus)
        for (QAction* a : m.items)
            if (a->objectName() == name)
                return a;
    return nullptr;
}

QMenuBar* MenuBar1::attach(QWidget* window)
{
    detach(window);
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QString::fromLatin1(kBarName));
    // One bar per window, but every window's menus hold the same items.
    bar->setNativeMenuBar(false);
    for (const Menu& m : m_menus) {
        QMenu* menu = bar->addMenu(m.caption);
        menu->setObjectName(m.name);
        menu->addActions(m.items);
        if (m.name == QLatin1String("WindowMenu"))
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { refreshWindowList(menu); });
    }
    if (auto* mw = qobject_cast<QMainWindow*>(window))
        mw->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    return bar;
}

void MenuBar1::listWindow(QWidget* window)
{
    if (window && !m_listed.contains(window))
        m_listed.append(window);
}

void MenuBar1::bringForward(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void MenuBar1::refreshWindowList(QMenu* menu)
{
    static const char* const kListed = "zn7ListedWindow";
    const auto old = menu->actions();
    for (QAction* a : old)
        if (a->property(kListed).toBool())
            delete a;
    m_listed.removeAll(nullptr);
    bool first = true;
    for (const QPointer<QWidget>& w : std::as_const(m_listed)) {
        if (!w->isVisible())
            continue;
        QAction* a = first ? menu->addSeparator() : nullptr;
        if (a)
            a->setProperty(kListed, true);
        first = false;
        a = menu->addAction(w->windowTitle());
        a->setProperty(kListed, true);
        connect(a, &QAction::triggered, w.data(), [w = w] { bringForward(w); });
    }
}

void MenuBar1::detach(QWidget* window)
{
    const auto bars = window->findChildren<QMenuBar*>(QString::fromLatin1(kBarName),
                                                      Qt::FindDirectChildrenOnly);
    for (QMenuBar* bar : bars)
        delete bar; // the window's layout forgets a deleted menu bar by itself
}

void MenuBar1::setHandler(QWidget* window, QAction* item, std::function<bool()> handler)
{
    if (!window || !item || item == FileQuit)
        return;
    QWidget* top = window->window();
    QList<Handler>& list = m_handlers[item];
    for (Handler& h : list) {
        if (h.window == top) {
            h.run = std::move(handler);
            EnableMenuItems();
            return;
        }
    }
    list.append({top, std::move(handler)});
    EnableMenuItems();
}

QWidget* MenuBar1::frontWindow() const
{
    if (QWidget* w = QApplication::activeWindow()) {
        // A menu that is open may take the activation on some platforms:
        // it is no window of its own, and its items stay those of the
        // window it was opened from.
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            return nullptr;
        return w;
    }
    if (QWindow* fw = QGuiApplication::focusWindow()) {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows)
            if (w->windowHandle() == fw)
                return w;
    }
    return nullptr;
}

void MenuBar1::dispatch(QAction* item, bool checkedNow)
{
    // Qt flips a check item before it reports the choice; undo that, so the
    // window's handler alone decides the new check mark from the old one.
    if (item->isCheckable())
        item->setChecked(!checkedNow);

    QList<Handler>& list = m_handlers[item];
    list.erase(std::remove_if(list.begin(), list.end(), [](const Handler& h) { return !h.window; }),
               list.end());
    QWidget* front = frontWindow();
    if (!front)
        front = m_lastFront;
    // Chosen while no window of ours is active (a script or test triggering
    // the item): the window that registered last answers.
    if (!front) {
        if (!list.isEmpty() && list.last().run)
            list.last().run();
        return;
    }
    for (const Handler& h : list) {
        if (h.window == front) {
            if (h.run)
                h.run();
            return;
        }
    }
}

void MenuBar1::EnableMenuItems()
{
    QWidget* front = frontWindow();
    if (!front) {
        // No window of ours in front (the program is in the background):
        // the states of the last front window stand.
        return;
    }
    m_lastFront = front;
    for (const Menu& m : m_menus) {
        for (QAction* a : m.items) {
            if (a->isSeparator())
                continue;
            if (a == FileQuit) {
                a->setEnabled(true);
                continue;
            }
            bool handled = false;
            for (const Handler& h : m_handlers.value(a))
                if (h.window == front)
                    handled = true;
            a->setEnabled(handled);
        }
    }
}
