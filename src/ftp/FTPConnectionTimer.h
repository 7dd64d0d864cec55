// The time-out of one FTP session: a single-shot timer that every command,
// reply line and data event restarts; when it runs out it says so
// (Expired), and the session ends the running operation.
#pragma once

#include <QTimer>

class FTPConnectionTimer : public QTimer {
    Q_OBJECT
public:
    explicit FTPConnectionTimer(QObject* parent = nullptr);

signals:
    void Expired();
};
