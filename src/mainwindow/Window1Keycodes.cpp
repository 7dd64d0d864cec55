// The main window's key-name-to-code dictionary for the terminal's shortcuts.
#include "terminal/core/Keycodes.h"
#include "mainwindow/Window1.h"

void Window1::initKeycodes()
{
    dKeyCodes.clear();
    // Later codes overwrite earlier ones of the same name.
    for (int code = 0; code < Keycodes::kCount; ++code)
        dKeyCodes.insert(Keycodes::KeyName(code), code);
}
