// Names (inside the firmware folder) of the newest MCU and DSP images and of
// the image the current load step sends; "-" when the folder holds none.
// The Firmware page's folder scan sets them, the loaders read them.
#pragma once
#include <QString>

namespace RevisionedFilename {
extern QString m_mstrPath;
extern QString m_dstrPath;
extern QString m_strpath;
}
