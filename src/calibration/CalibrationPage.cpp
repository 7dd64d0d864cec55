/*
 * A click passes the clock window, busy and link checks in that order before the wizard is built;
 * with a wizard already open, the last two are skipped and it is only brought forward.
 */
#include "calibration/CalibrationPage.h"

#include "app/BusyNotice.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "calibration/WizardWindow1.h"
#include "link/LinkOpening.h"

#include <QTabWidget>

CalibrationPage::CalibrationPage(const CalibrationPageControls& controls)
    : CalibrationPageControls(controls)
{
}

void CalibrationPage::CalibrateButton_Action()
{
    if (QWidget* clock = clockWindow ? clockWindow() : nullptr) {
        Prompter::instance().message(
            QStringLiteral("Close the Set ZN7 Time window before calibrating the transmitter gain."),
            window);
        WindowKit::Bring(clock);
        return;
    }
    // A new wizard is one more window to drive the radio.
    if (!WizardWindow1::existing()
        && (BusyNotice::refused(window) || !LinkOpening::ensureKnown(window)))
        return;
    // The tabs are off only during this call, which returns while the wizard stays open.
    TabPanel1->setEnabled(false);
    WizardWindow1::Show({window, TabPanel1, CalibrateButton});
    TabPanel1->setEnabled(true);
}
