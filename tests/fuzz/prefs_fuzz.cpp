// libFuzzer target: the preferences file reader on arbitrary bytes. Nothing
// may crash, the key and value lists stay paired, and what the store writes
// reads back as the same pairs; a value set with line ends in it never
// shifts the pairs after it.
#include "base/MOSSEasyPrefs.h"

#include <cstdlib>

namespace P = MOSSEasyPrefs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    P::resetForTests();
    P::AppendPairs(bytes);
    if (P::prefNames.size() != P::prefItems.size() || !P::prefNames.first().isEmpty())
        std::abort();

    // A value made of the input text, line ends and all.
    const QString text = QString::fromUtf8(bytes);
    P::SetPrefString(QStringLiteral("FuzzKey"), text);
    (void)P::GetPrefNumber(text, 0);
    (void)P::ParseNumber(text);

    const QStringList names = P::prefNames, items = P::prefItems;
    const QByteArray written = P::FileBytes();
    P::resetForTests();
    P::AppendPairs(written);
    if (P::prefNames != names || P::prefItems != items)
        std::abort();
    P::resetForTests();
    return 0;
}
