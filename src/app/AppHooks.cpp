#include "app/AppHooks.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace App {

void Constructor()
{
    static QGuiApplication* hooked = nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || app == hooked)
        return;
    hooked = app;
    // The desktop names windows without a title of their own (the message
    // boxes) by the application name, not by the program file's name. It is
    // not set as the display name: the desktop would then append it to every
    // titled window too, and the main window would name the program twice.
    QCoreApplication::setApplicationName(QStringLiteral("Dorventa ZN7 Utility"));
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             Event_Activate();
                         else
                             Event_Deactivate();
                     });
    // AutoQuit decides whether closing the last window ends the program; it
    // is off until the main window's opening turns it on.
    app->setQuitOnLastWindowClosed(false);
    QObject::connect(app, &QGuiApplication::lastWindowClosed, app, [] {
        if (AutoQuit)
            QCoreApplication::quit();
    });
}

} // namespace App
