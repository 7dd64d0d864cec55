#include "app/App.h"

#include "app/Globals.h"

#include <QDir>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace App {
namespace {
int g_pumpDepth = 0;

QElapsedTimer& clock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}
} // namespace

PumpScope::PumpScope() { ++g_pumpDepth; }
PumpScope::~PumpScope() { --g_pumpDepth; }
int pumpDepth() { return g_pumpDepth; }

void DoEvents(int ms)
{
    PumpScope scope;
    if (ms < 0) {
        QCoreApplication::processEvents();
        return;
    }
    // processEvents(flags, ms) returns as soon as the queue is idle; a local
    // loop with a timer really lets the time pass while handling events.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SleepCurrentThread(int ms) { QThread::msleep(ms > 0 ? ms : 0); }

qint64 Ticks() { return clock().elapsed() * 60 / 1000; }

QString ShortVersion() { return QStringLiteral(ZN7_VERSION); }

void Constructor()
{
    static QGuiApplication* hooked = nullptr;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || app == hooked)
        return;
    hooked = app;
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

void Event_Open()
{
    Globals::appHelpFolder = QDir(QCoreApplication::applicationDirPath())
                                 .absoluteFilePath(QStringLiteral("Help"));
    if (CreateHelpEngine)
        CreateHelpEngine();
}

void Event_Activate() { Globals::hasFocus = true; }

void Event_Deactivate() { Globals::hasFocus = false; }

} // namespace App
