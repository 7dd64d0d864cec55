// The application object's window-system hooks. Constructor() runs once the
// QApplication exists: it hooks the activation events and AutoQuit to the
// platform (no other work). Everything else of the App module needs no
// window system and lives in app/core/App.h, which this header brings along.
#pragma once

#include "app/core/App.h"

namespace App {

void Constructor();

} // namespace App
