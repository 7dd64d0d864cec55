// libFuzzer target: the option modules' reply ("OM...;") as the firmware page
// reads it. Nothing may crash, and only a reply of the whole form may name
// another model.
#include "firmware/core/OptionModules.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    OptionModules::HasClockModule(reply);
    if (!OptionModules::NamesZN7(reply) && reply.size() != 16)
        std::abort();
    return 0;
}
