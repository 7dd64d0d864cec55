/*
 * Chains the radio's idle call and a zero timer ahead of one callback.
 */
#include "terminal/RadioTurn.h"

#include "link/RadioBusy.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace RadioTurn {

void WhenFree(QObject* context, bool& pending, const std::function<void()>& f)
{
    if (pending)
        return;
    pending = true;
    const QPointer<QObject> alive(context);
    // Must last as long as context, the only guard on its use.
    bool* flag = &pending;
    RadioBusy::whenIdle([alive, flag, f] {
        if (alive)
            QTimer::singleShot(0, alive, [alive, flag, f] {
                *flag = false;
                // With the flag already down, f can queue itself again.
                f();
            });
    });
}

} // namespace RadioTurn
