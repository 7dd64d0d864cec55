// libFuzzer target: the Intel HEX reader and the two block builders on
// arbitrary bytes. Nothing may crash, and an accepted image must cut into
// blocks of the sizes the boot loaders take.
#include "firmware/core/DSPLoader.h"
#include "firmware/core/IntelHex.h"
#include "firmware/core/MCULoader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const IntelHex::Image img = IntelHex::parse(bytes);
    if (img.ok && img.messages.size() != 0)
        std::abort();
    const auto mcu = MCULoader::BuildBlocks(img.records);
    for (const QByteArray& b : mcu.blocks)
        if (b.size() != MCULoader::kBlockSize)
            std::abort();
    const auto dsp = DSPLoader::BuildBlocks(img.records);
    if (dsp.ok() && dsp.blocks.isEmpty())
        std::abort();
    return 0;
}
