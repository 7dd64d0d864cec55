// How a press that needs the radio is turned away while another operation
// holds it: said where the person looks, never silently. The text ("The ZN7
// is busy with ...") goes to the program's message window over the window
// pressed and to the activity log. The message window is shown without
// waiting, so the running operation's own waits, inside which the press may
// have come, go on undisturbed.
#pragma once

class QWidget;

namespace BusyNotice {

// True when another operation holds the radio (an exchange in flight alone
// gives way, and refuses nothing); the person has then been told, over
// window.
bool refused(QWidget* window);
// Tells the person that the radio is busy (a guard was refused).
void say(QWidget* window);

} // namespace BusyNotice
