// The main window fills the CW tables once as it opens.
#include "editors/core/Morse.h"
#include "mainwindow/Window1.h"

void Window1::initMorse() { Morse::InitTables(); }
