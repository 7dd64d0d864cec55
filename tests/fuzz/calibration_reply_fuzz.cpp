// libFuzzer target: the calibration's reading of the radio's replies, for
// the command the first byte chooses: whether the rest reads as its answer,
// the icons' TX TEST flag, the meter's sample and the SWR. Nothing may
// crash, an answer read is whole (one ";", at its end) and of the kind
// asked, and the SWR is never negative.
#include "calibration/core/CalibrationReplies.h"

#include <cstdlib>

using namespace CalibrationReplies;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const commands[] = {"IC;", "DB;", "DS;", "TQ;", "BN05;BN;", "PC004;PC;", "MP;"};
    const QString command = QLatin1String(commands[data[0] % 7]);
    const QString reply =
        QString::fromLatin1(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (IsReplyTo(command, reply)
        && (reply.indexOf(QLatin1Char(';')) != reply.size() - 1
            || !reply.startsWith(KindAsked(command), Qt::CaseInsensitive)))
        std::abort();
    ShowsTxTest(reply);
    IsGoodCalibrationPower(SampleText(reply.mid(2)), data[0] % 3);
    if (ParseSwr(reply) < 0)
        std::abort();
    return 0;
}
