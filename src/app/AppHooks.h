// The application object's window-system hooks. Constructor() runs once the
// QApplication exists: it gives the platform the program's display name and
// hooks the activation events and AutoQuit to it (no other work). Everything
// else of the App module needs no window system and lives in base/App.h,
// which this header brings along.
#pragma once

#include "base/App.h"

namespace App {

void Constructor();

} // namespace App
