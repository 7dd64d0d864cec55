// libFuzzer target: the terminal's "TB" reply reader on arbitrary radio
// output, cut into reads of a size the first byte chooses. Nothing may
// crash, the kept tail stays below the longest reply, and the expected echo
// only ever shrinks.
#include "terminal/core/Terminal.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 16;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    Terminal::InitializeTerminal();
    Terminal::m_TBdata.clear();
    Terminal::m_strInput = QStringLiteral("CQ DE ZN7");
    const qsizetype echo = Terminal::m_strInput.size();
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        Terminal::Receive(bytes.mid(at, piece));
        if (Terminal::m_TBdata.size() >= Terminal::kMaxReplyLength
            || !Terminal::m_strOutput.isEmpty() || Terminal::m_strInput.size() > echo)
            std::abort();
    }
    return 0;
}
