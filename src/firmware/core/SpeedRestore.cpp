#include "base/Globals.h"
#include "firmware/core/FirmwareLoad.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioState.h"

namespace FirmwareLoad {

namespace {

// Whether the radio answers a revision read at the link's present speed with
// the revision the program holds (or, when it holds none, with two answers
// that agree). A radio at another speed hears noise and sends noise back; a
// damaged answer is asked again, never taken.
bool answersHere()
{
    RadioState::Revision held;
    if (Globals::m_dwMcuRevision > 0 && Globals::m_dwMcuRevision != 9999)
        held.value = int(Globals::m_dwMcuRevision);
    // What the program holds pairs with the first answer here.
    RadioState::RevisionAnswers answers;
    answers.add(held);
    const RadioState::Revision read = RadioState::ReadAgreedRevision(
        QStringLiteral("RVM;"), answers, 1, held.known() ? 2 : 3, timings.revisionRetryMs);
    return read.known() && (!held.known() || read == held);
}

QString bps(double rate) { return QString::number(qint64(rate)) + QStringLiteral(" bit/s"); }

} // namespace

void RestoreSpeed(int rate, OperationReport& report)
{
    const double before = Globals::m_dwBaudRate;
    if (!RadioState::SetBaudRate(rate, report))
        return;
    if (answersHere() || LinkState::isDown())
        return;
    // The speed command may have been lost or damaged on its way: the radio
    // would still run at the speed it had.
    DataIO& io = DataIO::instance();
    io.Baud = DataIO::codeFor(int(before));
    io.Reset();
    Globals::m_dwBaudRate = before;
    if (answersHere()) {
        const QString kept = QStringLiteral("The ZN7 did not take the change of speed to ")
                             + bps(rate) + QStringLiteral(": it still runs at ") + bps(before)
                             + QStringLiteral(", and the link stays at that speed");
        report.log(kept);
        report.step(kept);
        return;
    }
    Globals::m_dwBaudRate = 0;
    const QString unknown = QStringLiteral("After the change of speed to ") + bps(rate)
                            + QStringLiteral(" the ZN7 answered neither at that speed nor at ")
                            + bps(before) + QStringLiteral(": its speed is not known");
    report.log(unknown);
    report.step(unknown);
}

} // namespace FirmwareLoad
