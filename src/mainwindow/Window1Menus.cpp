// The menu commands the main window answers (Help, View, Window) and the
// wiring of the lifecycle's own handlers: timers, menu items, window keys.
#include "mainwindow/Window1.h"

#include "app/AboutWindow.h"
#include "app/DesktopOpener.h"
#include "base/Globals.h"
#include "app/MenuBar1.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {
// Hands every key pressed in the main window (whatever control has the
// focus) to its key handler before the control sees it.
class WindowKeyWatcher : public QObject {
public:
    explicit WindowKeyWatcher(Window1* w) : QObject(w), m_window(w) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_window)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != m_window)
            return false;
        // Qt offers an unhandled key to the parents too; act on the first
        // delivery only.
        QWidget* target = QApplication::focusWidget();
        if (target ? widget != target : widget != m_window)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QString text = key->text();
        if (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
            text = QString(QChar('a' + (key->key() - Qt::Key_A)));
        m_window->Event_KeyDown(text, key->modifiers());
        return false;
    }

private:
    QPointer<Window1> m_window;
};

bool toggle(QAction* item, bool& flag)
{
    if (item->isChecked()) {
        item->setChecked(false);
        flag = false;
    } else {
        item->setChecked(true);
        flag = true;
    }
    return false;
}
} // namespace

void Window1::connectLifecycleHandlers()
{
    connect(killTimer, &QTimer::timeout, this, &Window1::killTimer_Action);
    connect(ZN7RevisionsTimer, &QTimer::timeout, this, &Window1::ZN7RevisionsTimer_Action);
    connect(NewRevisionsTimer, &QTimer::timeout, this, &Window1::NewRevisionsTimer_Action);
    qApp->installEventFilter(new WindowKeyWatcher(this));

    MenuBar1& m = MenuBar1::instance();
    const std::pair<QAction*, bool (Window1::*)()> items[] = {
        {m.HelpZN7UtilHelp, &Window1::_HelpZN7UtilHelp_Action},
        {m.HelpReleaseNotes, &Window1::_HelpReleaseNotes_Action},
        {m.HelpAboutZN7Util, &Window1::_HelpAboutZN7Util_Action},
        {m.BrowserHelp, &Window1::_BrowserHelp_Action},
        {m.ViewVerboseLogging, &Window1::_ViewVerboseLogging_Action},
        {m.ViewTrace, &Window1::_ViewTrace_Action},
        {m.ViewAdvancedMode, &Window1::_ViewAdvancedMode_Action},
        {m.WindowMinimize, &Window1::_WindowMinimize_Action},
        {m.WindowZoom, &Window1::_WindowZoom_Action},
        {m.WindowSettodefaultposition, &Window1::_WindowSettodefaultposition_Action},
    };
    for (const auto& [item, handler] : items)
        m.setHandler(this, item, [this, handler = handler] { return (this->*handler)(); });
}

QString Window1::MainHelpPage()
{
    return QDir(Globals::appHelpFolder).filePath(QStringLiteral("ZN7Utility.htm"));
}

bool Window1::_HelpZN7UtilHelp_Action()
{
    // The engine exists once the application's opening has ended; chosen
    // before that, the command does nothing.
    if (DocurioEngine* engine = DocurioGlobals::Docurio)
        engine->Run(QDir(engine->HelpFolder).filePath(QStringLiteral("ZN7Utility.htm")));
    return false;
}

bool Window1::_HelpReleaseNotes_Action() { return ShowReleaseNotes(); }

bool Window1::_HelpAboutZN7Util_Action()
{
    AboutWindow::ShowAbout(this);
    MenuBar1::instance().EnableMenuItems();
    return false;
}

bool Window1::_BrowserHelp_Action()
{
    const QString page = MainHelpPage();
    DesktopOpener::open(QUrl::fromLocalFile(page).toString(QUrl::FullyEncoded),
                        QStringLiteral("The help could not be opened in a browser: this desktop "
                                       "has no program that opens it.\nThe page is ")
                            + QDir::toNativeSeparators(page)
                            + QStringLiteral("; open it in a web browser, or choose Help > "
                                             "ZN7Utility Help."),
                        this);
    return false;
}

bool Window1::_ViewVerboseLogging_Action()
{
    return toggle(MenuBar1::instance().ViewVerboseLogging, Globals::m_Verbose);
}

bool Window1::_ViewTrace_Action() { return toggle(MenuBar1::instance().ViewTrace, Globals::m_TraceMode); }

bool Window1::_ViewAdvancedMode_Action()
{
    toggle(MenuBar1::instance().ViewAdvancedMode, Globals::m_AdvancedMode);
    SetAdvancedControls(Globals::m_AdvancedMode);
    return false;
}

bool Window1::_WindowMinimize_Action()
{
    showMinimized();
    return false;
}

bool Window1::_WindowZoom_Action()
{
    // A second Zoom gives the window its former size and place back.
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    return false;
}

QPoint Window1::DefaultPosition(const QRect& available, int screenTop, const QSize& size,
                                const QMargins& frame)
{
    // Centred in the available width, a third of the window's own height
    // below the screen's top; both divisions in floating point, truncated
    // toward zero.
    int left = int(std::trunc((available.width() - size.width()) / 2.0));
    int top = int(std::trunc(screenTop + size.height() / 3.0));
    // Then moved as little as needed to keep the whole window, its frame
    // included, in the available area. A window larger than that area keeps
    // its top-left corner (the title bar it is moved by) inside.
    left = std::min(left, available.x() + available.width() - frame.right() - size.width());
    top = std::min(top, available.y() + available.height() - frame.bottom() - size.height());
    left = std::max(left, available.x() + frame.left());
    top = std::max(top, available.y() + frame.top());
    return QPoint(left, top);
}

bool Window1::_WindowSettodefaultposition_Action()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return false;
    QScreen* first = screens.first();
    const QRect g = geometry();
    const QRect f = frameGeometry();
    const QMargins frame(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                         f.bottom() - g.bottom());
    const QPoint p =
        DefaultPosition(first->availableGeometry(), first->geometry().top(), g.size(), frame);
    setGeometry(QRect(p, g.size()));
    return false;
}
