// libFuzzer target: the firmware server's directory listing on arbitrary
// bytes. Nothing may crash, and a name chosen for download must be one the
// folder can take: an image name with no separator, "..", leading "-",
// blank or control character.
#include "firmware/core/ServerListing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QStringList lines = ServerListing::cleanListing(text);
    for (const char* prefix : {"fmcu", "fdsp"}) {
        const QString name = ServerListing::newestImage(lines, prefix, ".hex", "0");
        if (name.isEmpty())
            continue;
        if (!ServerListing::isSafeName(name) || name.contains('/') || name.contains("..")
            || name.startsWith('-') || !name.startsWith(prefix, Qt::CaseInsensitive))
            std::abort();
        for (const QChar c : name)
            if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
                std::abort();
    }
    return 0;
}
