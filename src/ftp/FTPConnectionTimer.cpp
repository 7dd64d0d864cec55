/*
 * Emits Expired once per run, already stopped so listeners may restart it.
 */
#include "ftp/FTPConnectionTimer.h"

FTPConnectionTimer::FTPConnectionTimer(QObject* parent) : QTimer(parent)
{
    setSingleShot(true);
    connect(this, &QTimer::timeout, this, [this] {
        stop();
        emit Expired();
    });
}
