/*
 * Delivers activity-log lines to the installed sink, or to stderr for want of one, and puts shared
 * state back to its start values. SetStatusText leaves its results in mTIMESTAMP and m_StatusMsg,
 * since the sink's functions take no arguments and find the line there.
 */
#include "app/core/Globals.h"

#include "app/core/App.h"
#include "app/core/ModuleReset.h"

#include <QTime>
#include <cstdio>

namespace Globals {
namespace {
StatusSink g_sink;
bool g_haveSink = false;
const ModuleReset::Registration g_reset(QStringLiteral("Globals"), resetForTests);
}

void setStatusSink(const StatusSink& sink)
{
    g_sink = sink;
    g_haveSink = true;
}

void clearStatusSink()
{
    g_sink = StatusSink();
    g_haveSink = false;
}

void SetStatusText(const QString& text, bool verboseOnly)
{
    if (text.isEmpty())
        return;
    // Each sink function is tested by itself, so a sink without this one still gets a stamp, such
    // as 09:05:03 and a blank.
    if (g_haveSink && g_sink.updateTimeStamp)
        g_sink.updateTimeStamp();
    else
        mTIMESTAMP = QTime::currentTime().toString("HH:mm:ss") + ' ';

    if (!verboseOnly || m_Verbose) {
        m_StatusMsg = text;
        if (g_haveSink && g_sink.appendLine)
            g_sink.appendLine();
        else
            std::fprintf(stderr, "%s%s\n", qPrintable(mTIMESTAMP), qPrintable(m_StatusMsg));
    }
    if (g_haveSink && g_sink.scrollAndRepaint)
        g_sink.scrollAndRepaint();
    // Handlers may run in here, even one that logs again, so mTIMESTAMP and m_StatusMsg can hold a
    // newer line when the call returns.
    App::DoEvents(-1);
}

void resetForTests()
{
    m_FirmwareStatus.clear();
    m_dwBaudRate = 0;
    m_dwMcuRevision = 0;
    m_strMcuRevision.clear();
    m_dwDspRevision = 0;
    m_strDspRevision.clear();
    m_SerialNumber = 0;
    m_Networked = false;
    m_IP.clear();
    m_PortNum = 0;
    m_PortField.clear();
    m_PortCheck = false;
    m_FolderPath.clear();
    m_ConfigFolderPath.clear();
    fileToDisplay.clear();
    m_Verbose = m_TraceMode = m_AdvancedMode = false;
    m_TabPanel = 0;
    hasFocus = false;
    m_StatusMsg.clear();
    mTIMESTAMP.clear();
    m_Data.clear();
    m_dwCrc32 = 0;
    m_Q9Time.clear();
    m_bTxCalActive = m_TxCalActive = m_CWmemEditActive = false;
    m_strOMCommandResponse.clear();
    // The start value is 257 zero bytes, not an empty array, so the size is restored as well.
    m_pbBuffer = QByteArray(257, '\0');
    m_LastError = 0;
    TimeIntervalMinimum = TimeIntervalNoResponse = TimeIntervalNormal = TimeIntervalRetry = 0;
    TimeIntervalResetMcu = TimeIntervalMaximum = TimeIntervalExitMenu = TimeIntervalSetWJF9 = 0;
    TimeIntervalPowerSample = TimeIntervalStartTune = TimeIntervalDSResponse = 0;
    TimeIntervalStopTune = TimeIntervalBandChange = 0;
    FTPDone = FTPError = mRETR = false;
    FTPFile.clear();
}

} // namespace Globals
