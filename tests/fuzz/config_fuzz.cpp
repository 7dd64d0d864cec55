// libFuzzer target: the configuration file reader on arbitrary bytes.
// Nothing may crash, and whatever it lets through for writing must lie inside
// the ranges and be supplied by the file exactly once.
#include "config/core/ConfigFile.h"

#include <cstdlib>

using namespace SaveRestoreZN7Config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const ConfigFileScan s = ScanConfigFile(bytes);
    if (s.crcVerified && !s.crcLineFound)
        std::abort();
    if (s.crcStop && s.crcMessages.isEmpty())
        std::abort();
    if (s.dataUsable()) {
        for (int r = 0; r < kRangeRows; ++r) {
            if (!s.rowPresent[r])
                continue;
            for (int o = 0; o < RowByteCount(r); ++o) {
                if (s.supplied[r][o] != 1)
                    std::abort();
            }
        }
    }
    if (s.bytesToWrite() > kTotalBytes)
        std::abort();
    return 0;
}
