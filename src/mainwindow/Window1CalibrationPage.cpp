// The Calibration page's wiring: its launcher handed to the calibration
// area's CalibrationPage, the button connected, the handler forwarded.
#include "mainwindow/Window1.h"

#include "calibration/CalibrationPage.h"
#include "clock/SetTime.h"

#include <QPushButton>

void Window1::attachCalibrationPage()
{
    CalibrationPageControls c;
    c.window = this;
    c.TabPanel1 = TabPanel1;
    c.CalibrateButton = CalibrateButton;
    c.clockWindow = [] { return static_cast<QWidget*>(SetTime::existing()); };
    m_calibrationPage = std::make_unique<::CalibrationPage>(c);

    connect(CalibrateButton, &QPushButton::clicked, this, &Window1::CalibrateButton_Action);
}

void Window1::CalibrateButton_Action() { m_calibrationPage->CalibrateButton_Action(); }
