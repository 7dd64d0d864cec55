// libFuzzer target: the check of an EEPROM read ("ER") reply, for a read of
// a page, offset and count the first three bytes choose; the fourth puts
// the command's echo in front of the rest. Nothing may crash, and a reply
// that passes must carry exactly the bytes its hex text shows.
#include "link/EepromCommands.h"

#include <cstdlib>

using namespace SaveRestoreZN7Config;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const int page = data[0], offset = data[1], count = data[2];
    const QString command = FormatERCommand(page, offset, count);
    QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data) + 4, int(size - 4));
    if (data[3] & 1)
        reply.prepend(command.left(8));
    if (!ParseResponse(page, count, offset, command, reply))
        return 0;
    const QByteArray bytes = ResponseData(reply, count);
    if (bytes.size() != count
        || ByteArrayToHex(bytes, count).compare(reply.mid(8, 2 * count), Qt::CaseInsensitive) != 0)
        std::abort();
    return 0;
}
