// The Configuration page's clock launcher: handed to the clock area's
// ClockPage, the button connected, the handler forwarded.
#include "mainwindow/Window1.h"

#include "calibration/WizardWindow1.h"
#include "clock/ClockPage.h"

#include <QPushButton>

void Window1::attachClockPage()
{
    ClockPageControls c;
    c.window = this;
    c.TabPanel1 = TabPanel1;
    c.SetZN7TimeButton = SetZN7TimeButton;
    c.calibrationWizard = [] { return static_cast<QWidget*>(WizardWindow1::existing()); };
    m_clockPage = std::make_unique<ClockPage>(c);

    connect(SetZN7TimeButton, &QPushButton::clicked, this, &Window1::SetZN7TimeButton_Action);
}

void Window1::SetZN7TimeButton_Action() { m_clockPage->SetZN7TimeButton_Action(); }
