// Names (inside the firmware folder) of the newest MCU and DSP images and of
// the image the current load step sends; "-" when the folder holds none.
#pragma once
#include <QString>

namespace RevisionedFilename {
inline QString m_mstrPath;
inline QString m_dstrPath;
inline QString m_strpath;
}
