// Whether a file is an image the radio would take, asked wherever an image
// comes into the program: by the download routes before a fetched image is
// kept, and (through the same block builders) by the loaders before the
// radio hears a byte. An image must be whole Intel HEX, at most
// kMaxFileBytes, and cut into the blocks or frames of its loader without a
// refusal; that includes holding at least the smallest image the radio
// takes (an MCU image with its block at 0x800, a DSP image of one 32-byte
// frame of data), so an image without data never erases a radio or passes
// for the newest one.
#pragma once

#include "firmware/core/ImageFileLimit.h"

#include <QByteArray>
#include <QString>

namespace FirmwareImage {

enum class Kind { Mcu, Dsp, NotAnImage };
// By the name's prefix ("fmcu", "fdsp", letter case free).
Kind KindOf(const QString& name);

// Why these bytes, to be kept or loaded under name, are no image the radio
// would take; empty when they are one (and for a name that is not an image
// name, which this does not judge).
QString Refusal(const QString& name, const QByteArray& bytes);

// The same for the file at path (read only when it is a regular file of at
// most kMaxFileBytes; otherwise that is the refusal).
QString FileRefusal(const QString& path, const QString& name);

} // namespace FirmwareImage
