// libFuzzer target: the calibration's reading of the radio's replies, for
// the command the first byte chooses: the answer found in pending input,
// the icons' TX TEST flag, the meter's sample and the SWR. Nothing may
// crash, and an answer found is whole, of the kind asked, and was there.
#include "calibration/core/CalibrationReplies.h"

#include <cstdlib>

using namespace CalibrationReplies;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const commands[] = {"IC;", "DB;", "DS;", "TQ;", "BN05;BN;", "PC004;PC;", "MP;"};
    const QString command = QLatin1String(commands[data[0] % 7]);
    const QByteArray pending(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const Found f = FindReply(pending, command);
    if (f.found && (!IsReplyTo(command, f.reply) || !pending.contains(f.reply.toLatin1())))
        std::abort();
    ShowsTxTest(f.reply);
    IsGoodCalibrationPower(SampleText(f.reply.mid(2)), data[0] % 3);
    if (ParseSwr(QString::fromLatin1(pending)) < 0)
        std::abort();
    return 0;
}
