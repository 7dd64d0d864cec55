// The Configuration tab's clock launcher: "Set ZN7 Time..." shows the radio
// clock window (SetTime), the main window's tabs off while it opens. The
// clock window and the calibration wizard never run together (both drive
// the radio's menus and display): while the wizard is open the launcher
// says so and brings it forward instead. It works on the main window's
// controls that ClockPageControls hands it.
#pragma once

#include <functional>

class QPushButton;
class QTabWidget;
class QWidget;

struct ClockPageControls {
    QWidget* window = nullptr; // the main window
    QTabWidget* TabPanel1 = nullptr;
    QPushButton* SetZN7TimeButton = nullptr;
    // The calibration wizard while it is open, else nullptr.
    std::function<QWidget*()> calibrationWizard;
};

class ClockPage : private ClockPageControls {
public:
    explicit ClockPage(const ClockPageControls& controls);

    void SetZN7TimeButton_Action();
};
