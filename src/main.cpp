// Start-up: the file types, the application object, its opening (help folder,
// then the main window with its whole opening), the event loop until the
// program quits.
#include "app/AppHooks.h"
#include "app/FileTypes1.h"
#include "base/Globals.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "mainwindow/Window1.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char** argv)
{
    // Every module's properties already hold their start values; the
    // configuration file types come before the application object.
    FileTypes1::_Initialize();

    QApplication app(argc, argv);
    App::Constructor();

    QPointer<Window1> mainWindow;
    App::CreateHelpEngine = [&mainWindow] {
        // Setting up the help engine is the earliest use of the main window:
        // the window is created here and runs its whole opening before the
        // engine goes on.
        mainWindow = new Window1();
        mainWindow->Event_Open();
        mainWindow->show();
        // The engine places the help window from the main window's place as
        // the opening left it; nothing in the opening above may use it.
        DocurioGlobals::Docurio =
            new DocurioEngine(Globals::appHelpFolder, mainWindow->geometry().topLeft());
    };
    App::Event_Open();

    const int rc = app.exec();
    delete DocurioGlobals::Docurio; // and its help window, if one is open
    DocurioGlobals::Docurio = nullptr;
    delete mainWindow; // still there when the program quit without closing it
    return rc;
}
