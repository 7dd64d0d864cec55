/*
 * Reports a busy radio with a text fetched once, so the message window and the status text carry
 * the same words.
 */
#include "app/BusyNotice.h"

#include "app/MyMsgBoxWin.h"
#include "base/Globals.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"

namespace BusyNotice {

bool refused(QWidget* window)
{
    if (!RadioBusy::wouldRefuse())
        return false;
    say(window);
    return true;
}

void say(QWidget* window)
{
    const QString text = LinkState::busyText();
    MyMsgBoxWin::ShowMessage(text, window);
    Globals::SetStatusText(text);
}

} // namespace BusyNotice
