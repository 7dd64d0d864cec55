/*
 * Defines the shared variables that the header declares extern, writes the activity-log lines and
 * resets the state. A line travels from SetStatusText through mTIMESTAMP and m_StatusMsg to the
 * sink's functions, with stderr standing in where there is no function to append it. Nothing is
 * locked, so all of it has to stay on one thread. Each logged line ends by running pending events,
 * so other handlers may change this state before the caller goes on.
 */
#include "base/Globals.h"

#include "base/App.h"
#include "base/ModuleReset.h"

#include <QTime>
#include <cstdio>

namespace Globals {

QString m_FirmwareStatus;
double m_dwBaudRate = 0;
double m_dwMcuRevision = 0;
QString m_strMcuRevision;
double m_dwDspRevision = 0;
QString m_strDspRevision;
qint64 m_SerialNumber = 0;
// Goes with m_SerialNumber: code that stores a number has to set this too, or readers take the
// number for unknown.
bool m_SerialNumberRead = false;
bool m_Networked = false;
QString m_IP;
qint64 m_PortNum = 0;
QString m_PortField;
bool m_PortCheck = false;
QString m_FolderPath;
QString m_ConfigFolderPath;
QString appHelpFolder;
QString fileToDisplay;
bool m_Verbose = false;
bool m_TraceMode = false;
bool m_AdvancedMode = false;
qint64 m_TabPanel = 0;
bool hasFocus = false;
QString m_StatusMsg;
QString mTIMESTAMP;
QString m_Data;
quint32 m_dwCrc32 = 0;
QString m_Q9Time;
bool m_bTxCalActive = false;
bool m_TxCalActive = false;
bool m_CWmemEditActive = false;
QString m_strOMCommandResponse;
QByteArray m_pbBuffer = QByteArray(257, '\0');
qint64 m_LastError = 0;
qint64 TimeIntervalMinimum = 0;
qint64 TimeIntervalNoResponse = 0;
qint64 TimeIntervalNormal = 0;
qint64 TimeIntervalRetry = 0;
qint64 TimeIntervalResetMcu = 0;
qint64 TimeIntervalMaximum = 0;
qint64 TimeIntervalExitMenu = 0;
qint64 TimeIntervalSetWJF9 = 0;
qint64 TimeIntervalPowerSample = 0;
qint64 TimeIntervalStartTune = 0;
qint64 TimeIntervalDSResponse = 0;
qint64 TimeIntervalStopTune = 0;
qint64 TimeIntervalBandChange = 0;
bool FTPDone = false;
bool FTPError = false;
QString FTPFile;
bool mRETR = false;

namespace {
StatusSink g_sink;
bool g_haveSink = false;
const ModuleReset::Registration g_reset(QStringLiteral("Globals"), resetForTests);
}

// Copies the functions and replaces any earlier sink whole. What they capture must stay alive
// until clearStatusSink() or the next call here.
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

// A verbose-only line with m_Verbose off still renews the time stamp, scrolls and runs events;
// just the message and its output are skipped, so m_StatusMsg keeps the last line written.
void SetStatusText(const QString& text, bool verboseOnly)
{
    if (text.isEmpty())
        return;
    if (g_haveSink && g_sink.updateTimeStamp)
        g_sink.updateTimeStamp();
    else
        mTIMESTAMP = QTime::currentTime().toString("HH:mm:ss") + ' ';

    if (!verboseOnly || m_Verbose) {
        // Set before the append, because appendLine gets no argument and reads the text from here.
        m_StatusMsg = text;
        if (g_haveSink && g_sink.appendLine)
            g_sink.appendLine();
        else
            std::fprintf(stderr, "%s%s\n", qPrintable(mTIMESTAMP), qPrintable(m_StatusMsg));
    }
    if (g_haveSink && g_sink.scrollAndRepaint)
        g_sink.scrollAndRepaint();
    App::DoEvents(-1);
}

// Leaves the sink as installed; a test that wants stderr again calls clearStatusSink() itself.
void resetForTests()
{
    m_FirmwareStatus.clear();
    m_dwBaudRate = 0;
    m_dwMcuRevision = 0;
    m_strMcuRevision.clear();
    m_dwDspRevision = 0;
    m_strDspRevision.clear();
    m_SerialNumber = 0;
    m_SerialNumberRead = false;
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
