#include "app/App.h"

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
    // boxes) by this, not by the program file's name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Dorventa ZN7 Utility"));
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
