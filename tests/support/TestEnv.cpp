/*
 * Gives tests the paths of their run, from the environment and the build's definitions, and waits
 * on conditions by running this thread's event loop.
 */
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

namespace TestEnv {
QString home() { return QDir::homePath(); }
QString configHome() { return qEnvironmentVariable("XDG_CONFIG_HOME"); }
QString buildDir() { return QStringLiteral(ZN7_BUILD_DIR); }
QString sourceDir() { return QStringLiteral(ZN7_SOURCE_DIR); }

bool waitUntil(const std::function<bool()>& pred, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        // pred() may have come true since the loop asked.
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}
}
