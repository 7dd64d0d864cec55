// The main window's buttons that open the editors of this area: "Edit CW
// Memories..." on the Configuration page (CWMemoryEdit). It works on the main
// window's controls that EditorLaunchersControls hands it; the main window
// owns this object and forwards its handlers here.
#pragma once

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
};

class EditorLaunchers : private EditorLaunchersControls {
public:
    explicit EditorLaunchers(const EditorLaunchersControls& controls);

    // Shows the one CW memory editor (made, and its memories read, when none
    // is open); the tabs are off while it is made.
    void EditCWMemoriesButton_Action();
};
