// libFuzzer target: the terminal's framing of radio output for the one
// exchange, cut into reads of a size the first byte chooses. Nothing may
// crash, less than the longest report is ever held, and every report framed
// has exactly one ";" (its end) and reads back as a report of the length it
// announces.
#include "terminal/core/TerminalRadio.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 16;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    TbFramer framer;
    qsizetype out = 0;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        out += framer.Frame(bytes.mid(at, piece)).size();
    const QByteArray held = framer.Drop();
    if (held.size() > Terminal::kMaxReplyLength)
        std::abort();
    TbFramer again;
    again.Frame(bytes);
    for (const QByteArray& report : again.TakeReports()) {
        if (report.count(';') != 1 || !report.endsWith(';'))
            std::abort();
        const QByteArray raw = TbFramer::Unframe(report);
        if (raw.size() != 5 + (raw.at(3) - '0') * 10 + (raw.at(4) - '0') + 1)
            std::abort();
    }
    (void)out;
    return 0;
}
