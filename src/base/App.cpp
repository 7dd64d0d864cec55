#include "base/App.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"

#include <QDir>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace App {

bool AutoQuit = false;
std::function<void()> CreateHelpEngine;

namespace {
int g_pumpDepth = 0;

const ModuleReset::Registration g_reset(QStringLiteral("App"), [] {
    AutoQuit = false;
    CreateHelpEngine = nullptr;
});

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
    // loop with a timer really lets the time pass while handling events. The
    // timer is a precise one, and the loop runs on until the deadline: a
    // coarse timer (Qt's choice for long ones) may fire up to 5 % early.
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (qint64 left = ms; left > 0; left = deadline.remainingTime()) {
        timer.start(int(left));
        loop.exec();
    }
}

void SleepCurrentThread(int ms) { QThread::msleep(ms > 0 ? ms : 0); }

qint64 Ticks() { return clock().elapsed() * 60 / 1000; }

QString ShortVersion() { return QStringLiteral(ZN7_VERSION); }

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
