// The time-out of one FTP session: a single-shot timer that every command,
// reply line and data event restarts; when it runs out, the running
// operation ends with the time-out error.
#pragma once

#include <QTimer>

class FTPSessionClass;

class FTPConnectionTimer : public QTimer {
    Q_OBJECT
public:
    explicit FTPConnectionTimer(FTPSessionClass* session);

    FTPSessionClass* Session;

private:
    void Event_Action();
};
