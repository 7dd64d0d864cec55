// libFuzzer target: the RTF reader on arbitrary bytes. Nothing may crash,
// no control character reaches the text, and no markup comes through: an RTF
// input without escapes that could make a backslash or brace gives text
// without any.
#include "base/RtfReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const RtfReader::Document doc = RtfReader::Parse(bytes);
    const QString text = RtfReader::PlainText(doc);

    for (const RtfReader::Paragraph& p : doc)
        for (const RtfReader::Run& r : p.runs) {
            if (r.text.isEmpty())
                std::abort(); // runs are never empty
            for (QChar c : r.text)
                if ((c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7F)
                    std::abort(); // control characters never reach the screen
        }

    // Without escaped symbols (\\ \{ \}) and outside \bin data, RTF cannot
    // produce a backslash or a brace.
    if (bytes.startsWith("{\\rtf") && !bytes.contains("\\\\") && !bytes.contains("\\{")
        && !bytes.contains("\\}") && !bytes.contains("\\'") && !bytes.contains("\\u")
        && !bytes.contains("\\bin")) {
        if (text.contains('{') || text.contains('}') || text.contains('\\'))
            std::abort();
    }
    return 0;
}
