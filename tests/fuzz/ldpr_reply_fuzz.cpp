// libFuzzer target: the check of a byte read ("LDPR") reply, for the bank
// and address the first two bytes choose; the third puts the command's
// echo in front of the rest. Nothing may crash, and a reply that passes
// must be the very reply a byte of that value gives.
#include "requests/core/PromIO.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int bank = data[0], address = data[1];
    const QString command = PromIO::FormatReadByteResponse(bank, address, 0).left(11) + ';';
    QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data) + 3, int(size - 3));
    if (data[2] & 1)
        reply.prepend(command.left(11));
    quint8 value = 0;
    if (PromIO::ParseReadResponse(command, reply, value)
        && PromIO::FormatReadByteResponse(bank, address, value).compare(reply, Qt::CaseInsensitive) != 0)
        std::abort();
    return 0;
}
