// The largest firmware image file the program reads or downloads: a whole
// MCU image is about 360 KB of Intel HEX, a DSP image of this radio is of
// the same order. On its own so that the loaders, which read image files,
// and FirmwareImage, which judges images with the loaders' block builders,
// need not include each other.
#pragma once

#include <QtGlobal>

namespace FirmwareImage {

constexpr qint64 kMaxFileBytes = qint64(8) << 20;

} // namespace FirmwareImage
