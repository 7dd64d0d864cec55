#include "firmware/core/Fillers.h"

#include "base/Globals.h"
#include "firmware/core/FirmwareLoad.h"
#include "link/DataIO.h"
#include "link/OperationReport.h"

namespace Fillers {

Resync Send(quint8 filler, quint32 count, quint32& sent, QString& response,
            OperationReport& report)
{
    DataIO& io = DataIO::instance();
    sent = 0;
    response.clear();
    // Bytes waiting before the first filler are no answer to one: they are
    // the caller's to judge, never thrown away unread.
    const QByteArray waiting = io.ReadAll();
    if (!waiting.isEmpty()) {
        response = QString::fromLatin1(waiting.left(16));
        return Resync::Unaccounted;
    }
    const QByteArray one(1, char(filler));
    for (quint32 i = 0; i < count; ++i) {
        io.Write(one);
        sent = i + 1;
        response.clear();
        // Any one byte answers a filler (the DSP loader waits on its own
        // for the ";" that may follow a "?").
        const bool answered = io.Await([&] {
            response = QString::fromLatin1(io.Read(1));
            return !response.isEmpty();
        }, FirmwareLoad::timings.fillerAnswerMs, Wait::RunEvents);
        if (answered) {
            if (Globals::m_TraceMode)
                report.log(QStringLiteral("Regained synchronization with ") + response
                           + QStringLiteral(" after ") + QString::number(sent)
                           + QStringLiteral(" bytes"));
            return Resync::Answered;
        }
    }
    if (Globals::m_TraceMode)
        report.log(QStringLiteral("Did not resynchronize... Resending Block"), true);
    return Resync::Silent;
}

} // namespace Fillers
