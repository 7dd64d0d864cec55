// What the MCU and DSP loads share besides the link: their fixed waits and
// the Firmware page's two revision labels of the image being loaded. A load
// reads the revision the page offers for its image (to compare with what
// the radio reports afterwards) and sets the installed label ("Loading",
// then the radio's answer) through showInstalled.
#pragma once

#include <QString>
#include <functional>

namespace FirmwareLoad {

// The fixed waits of a load, in ms. The radio needs them; the tests against
// the simulator, which needs none, shorten them.
struct Timings {
    int modeChangeMs = 2000; // after "LDM;"
    int mcuResetMs = 8000;   // after the final MCU block
    int dspEraseMs = 10000;  // after "LDF2;"
    int dspResetMs = 5500;   // after the DSP end command
    int revisionRetryMs = 500;
};
extern Timings timings;

// One image's two labels on the Firmware page.
struct Labels {
    QString available;                                 // e.g. "01.51"
    std::function<void(const QString&)> showInstalled; // may be empty
    void setInstalled(const QString& text) const
    {
        if (showInstalled)
            showInstalled(text);
    }
};

} // namespace FirmwareLoad
