/*
 * Keeps how the latest load ended, Failed until set otherwise, and settles the revision a load is
 * judged by.
 */
#include "firmware/core/FirmwareLoad.h"

#include "base/ModuleReset.h"
#include "link/DataIO.h"

namespace FirmwareLoad {

Ending lastEnding = Ending::Failed;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("FirmwareLoad"),
                                        [] { lastEnding = Ending::Failed; });
} // namespace

RadioState::Revision DecidingRevision(const QString& command, RadioState::RevisionAnswers& answers)
{
    DataIO::instance().Pause(timings.revisionRetryMs, Wait::LinkOnly);
    // Starts empty while answers may already hold earlier reads, so the two sets stay distinct.
    RadioState::RevisionAnswers afterThePause;
    return RadioState::ReadAgreedRevision(command, answers, 2, kRevisionReads,
                                          timings.revisionRetryMs, &afterThePause);
}

} // namespace FirmwareLoad
