// Has the desktop open a file or a web address with the program it keeps
// for it: xdg-open, given the target as its one argument, never through a
// shell. The opener runs on its own (it may stay until its viewer is
// closed, and outlives the program); when it cannot be started or ends with
// an error (no viewer on this desktop), the person is told in the message
// window over parent, with the file named, shown without waiting.
#pragma once

#include <QString>

class QWidget;

namespace DesktopOpener {

// target: the path or URL handed to the opener. failureText: what the
// person is told when nothing opens it (it names the file).
void open(const QString& target, const QString& failureText, QWidget* parent);

} // namespace DesktopOpener
