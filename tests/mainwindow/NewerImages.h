// A firmware folder for the cases that load through the window: images
// newer than the simulated radio's (MCU 03.90, DSP 02.90), small enough to
// load in a moment, the radio reporting those revisions after each load and
// a load's fixed waits shortened.
#pragma once

#include "HexImages.h"

#include "firmware/core/FirmwareLoad.h"
#include "sim/Simulator.h"

#include <QString>

// False when an image could not be written to folder.
inline bool writeNewerImages(zn7sim::Simulator& sim, const QString& folder)
{
    FirmwareLoad::timings = {300, 400, 100, 400, 100};
    sim.setResetMs(200);
    sim.setRevisionAfterMcuLoad(390);
    sim.setRevisionAfterDspLoad(290);
    QByteArray mcu = HexImages::randomBytes(128 * 5, 31);
    mcu[0] = mcu[1] = 0;
    return HexImages::writeFile(folder, "fmcu0390.hex", HexImages::mcuHex(mcu))
           && HexImages::writeFile(folder, "fdsp0290.hex",
                                   HexImages::dspHex(HexImages::randomBytes(32 * 6, 32)));
}
