// libFuzzer target: the clock's display ("DS") and mode ("Q9") replies.
// Nothing may crash; a time read from the display is a time of day that
// reads back the same by position, and a mode to restore is itself a
// valid mode reply that needs restoring.
#include "clock/core/Q9Clock.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString time = Q9Clock::DecodeDisplay(bytes);
    const Q9Clock::Hms hms = Q9Clock::ReadByPosition(time);
    if (!time.isEmpty() && (time.size() != 8 || hms.hour > 23 || hms.minute > 59 || hms.second > 59))
        std::abort();
    if (Q9Clock::Taps(hms.second, 0).size() > 99)
        std::abort();
    const Q9Clock::ModeReply mode = Q9Clock::ParseModeReply(bytes);
    if (mode.valid && mode.mode1 != mode.restore.isEmpty())
        std::abort();
    if (!mode.restore.isEmpty()) {
        const Q9Clock::ModeReply again = Q9Clock::ParseModeReply(mode.restore);
        if (!again.valid || again.mode1 || again.restore != mode.restore)
            std::abort();
    }
    return 0;
}
