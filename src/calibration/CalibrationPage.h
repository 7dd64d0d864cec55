// The Calibration tab's launcher: "Calibrate Transmitter Gain..." shows the
// calibration wizard (WizardWindow1), the main window's tabs off while it
// opens. The wizard and the radio clock window never run together (both
// drive the radio's menus and display): while the clock window is open the
// launcher says so and brings it forward instead. It works on the main
// window's controls that CalibrationPageControls hands it.
#pragma once

#include <functional>

class QPushButton;
class QTabWidget;
class QWidget;

struct CalibrationPageControls {
    QWidget* window = nullptr; // the main window
    QTabWidget* TabPanel1 = nullptr;
    QPushButton* CalibrateButton = nullptr;
    // The radio clock window while it is open, else nullptr.
    std::function<QWidget*()> clockWindow;
};

class CalibrationPage : private CalibrationPageControls {
public:
    explicit CalibrationPage(const CalibrationPageControls& controls);

    void CalibrateButton_Action();
};
