// libFuzzer target: a picture file's structure as the help's page view reads
// it before any decoder is handed the file. Nothing may crash or read past
// the file, and a file that may be decoded has a kind and a size.
#include "help/core/PictureStructure.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    const PictureStructure::Reading r = PictureStructure::read(file);
    if (r.ok() && (r.kind == PictureStructure::Kind::Unknown || r.width <= 0 || r.height <= 0))
        std::abort();
    return 0;
}
