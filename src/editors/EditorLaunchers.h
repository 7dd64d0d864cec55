// The main window's buttons that open the editors of this area: "Edit CW
// Memories..." on the Configuration page (CWMemoryEdit) and "Edit Macros" on
// the Command Tester page (CommandMacroWin1, which hands its macros back to
// the main window's arrays and macro buttons). It works on the main window's
// controls that EditorLaunchersControls hands it; the main window owns this
// object and forwards its handlers here.
#pragma once

#include <QStringList>
#include <array>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// The main window's controls the launchers work on, by their given names.
struct EditorLaunchersControls {
    QWidget* window = nullptr; // the main window: parent of the editors
    QTabWidget* TabPanel1 = nullptr;
    QLabel* DisplayStatus = nullptr;
    QPushButton* EditCWMemoriesButton = nullptr;
    QPushButton* EditMacrosButton = nullptr;
    std::array<QPushButton*, 16>* CommandMacroButton = nullptr;
    QStringList* mCommandMacroButtonText = nullptr;
    QStringList* mCommandMacroCommandText = nullptr;
    bool* mEditingMacros = nullptr;
};

class EditorLaunchers : private EditorLaunchersControls {
public:
    explicit EditorLaunchers(const EditorLaunchersControls& controls);

    // Shows the one CW memory editor (made, and its memories read, when none
    // is open); the tabs are off while it is made.
    void EditCWMemoriesButton_Action();
    // Shows the one macro editor (made, and its rows loaded from the main
    // window, when none is open).
    void EditMacrosButton_Action();
};
