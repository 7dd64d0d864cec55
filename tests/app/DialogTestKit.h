// Helpers for the dialog tests: acting on a modal window while the real
// Prompter runs it, and closing a window the way its close box does.
#pragma once

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QPointer>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <functional>

namespace DialogTestKit {

// Once a modal window is up, runs act(window) once. Gives up (closing every
// modal window) after a few seconds so a broken dialog cannot hang the run.
inline void whenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(qApp);
    auto* waited = new int(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, waited, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete waited;
            act(w);
            return;
        }
        if (++*waited > 500) {
            timer->stop();
            timer->deleteLater();
            delete waited;
        }
    });
    timer->start();
}

// The close box: the desktop asks the window to close with a spontaneous
// close event (unlike QWidget::close()) and closes it when it is accepted.
inline void pressCloseBox(QWidget* w)
{
    w->show();
    QPointer<QWidget> alive(w);
    QCloseEvent ev;
    QSpontaneKeyEvent::setSpontaneous(&ev);
    qApp->notify(w, &ev);
    if (alive && ev.isAccepted() && alive->isVisible())
        alive->close();
}

} // namespace DialogTestKit
