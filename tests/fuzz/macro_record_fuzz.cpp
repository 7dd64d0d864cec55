// libFuzzer target: a macro record as read from the radio's EEPROM, and
// written back. Nothing may crash; what is written fits the record, and
// reads back as the label and text cut to their room, in upper case.
#include "editors/core/MacroRecords.h"

#include <cstdlib>

using namespace MacroRecords;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray record = QByteArray(reinterpret_cast<const char*>(data), int(size))
                                  .leftJustified(kRecordBytes, '\0', true);
    const Macro read = DecodeRecord(record);
    const QByteArray written = EncodeRecord(read.label, read.text);
    if (written.size() < kLabelChars + 2 || written.size() > kRecordBytes)
        std::abort();
    const Macro again = DecodeRecord(written.leftJustified(kRecordBytes, '\0'));
    if (again.label != UpperCase(read.label.left(kLabelChars)).trimmed()
        || again.text != UpperCase(read.text.left(kTextChars)))
        std::abort();
    return 0;
}
