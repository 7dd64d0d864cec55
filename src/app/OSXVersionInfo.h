// The operating system's version as three numbers; the main window's OS
// version line asks for it. On this platform the answer is all zero.
#pragma once

#include <QtGlobal>

namespace OSXVersionInfo {

struct OSVersionInfo {
    qint64 Major = 0;
    qint64 Minor = 0;
    qint64 Patch = 0;
};

OSVersionInfo OSVersion();

} // namespace OSXVersionInfo
