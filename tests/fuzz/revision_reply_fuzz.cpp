// libFuzzer target: the firmware revision text of an "RVM"/"RVD" reply.
// Nothing may crash, and a text read as a revision must be the text that
// revision is shown as.
#include "link/RadioState.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const int revision = RadioState::ParseRevisionText(text);
    if (revision < -1 || revision > 9999)
        std::abort();
    if (revision >= 0 && RadioState::RevisionText(revision) != text)
        std::abort();
    return 0;
}
