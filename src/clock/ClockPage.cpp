/*
 * Runs a click through its checks in order, wizard, busy radio, known link, before SetTime::Show;
 * an existing clock window skips the last two.
 */
#include "clock/ClockPage.h"

#include "app/BusyNotice.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "clock/SetTime.h"
#include "link/LinkOpening.h"

#include <QTabWidget>

ClockPage::ClockPage(const ClockPageControls& controls) : ClockPageControls(controls) {}

void ClockPage::SetZN7TimeButton_Action()
{
    // An unset callback counts as no wizard, since calling an empty std::function throws.
    if (QWidget* wizard = calibrationWizard ? calibrationWizard() : nullptr) {
        Prompter::instance().message(
            QStringLiteral("Close the Transmitter Gain Calibration window before setting the ZN7 time."),
            window);
        WindowKit::Bring(wizard);
        return;
    }
    // A new window talks to the radio as it opens.
    if (!SetTime::existing() && (BusyNotice::refused(window) || !LinkOpening::ensureKnown(window)))
        return;
    // Building the clock window lets events run while it queries the radio, so tab clicks could
    // otherwise arrive before Show returns.
    TabPanel1->setEnabled(false);
    SetTime::Show(window);
    TabPanel1->setEnabled(true);
}
