/*
 * Passes a line on as a step only while Globals::m_TraceMode is set.
 */
#include "link/OperationReport.h"

#include "base/Globals.h"

void trace(OperationReport& report, const QString& line)
{
    if (Globals::m_TraceMode)
        report.step(line);
}
