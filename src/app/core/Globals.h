// State shared by every part of the program (what the radio reported, how it
// is reached, folders, View modes) and the one activity-log writer. Plain
// module state on the GUI thread; the main window loads and saves the
// persistent members through the preferences store.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace Globals {

// Radio status and identity.
inline QString m_FirmwareStatus;     // "Main", "BootLoader", "Unknown" (empty before sensing)
inline double m_dwBaudRate = 0;      // bit/s; 0 = none known (stays 0 on a network link)
inline double m_dwMcuRevision = 0;
inline QString m_strMcuRevision;
inline double m_dwDspRevision = 0;
inline QString m_strDspRevision;
inline qint64 m_SerialNumber = 0;

// Link choice.
inline bool m_Networked = false;
inline QString m_IP;
inline qint64 m_PortNum = 0;
inline QString m_PortField;
inline bool m_PortCheck = false;

// Folders and files.
inline QString m_FolderPath;
inline QString m_ConfigFolderPath;
inline QString appHelpFolder;        // absolute path of "Help" beside the program
inline QString fileToDisplay;

// View modes.
inline bool m_Verbose = false;
inline bool m_TraceMode = false;
inline bool m_AdvancedMode = false;

// Main window state.
inline qint64 m_TabPanel = 0;
inline bool hasFocus = false;
inline QString m_StatusMsg;
inline QString mTIMESTAMP;

// Work values of single subsystems.
inline QString m_Data;
inline quint32 m_dwCrc32 = 0;
inline QString m_Q9Time;
inline bool m_bTxCalActive = false;
inline bool m_TxCalActive = false;
inline bool m_CWmemEditActive = false;
inline QString m_strOMCommandResponse;
inline QByteArray m_pbBuffer = QByteArray(257, '\0');
inline qint64 m_LastError = 0;
// Time intervals (ms) of the request engine and the calibration wizard; the
// windows that use them set them when they open.
inline qint64 TimeIntervalMinimum = 0;
inline qint64 TimeIntervalNoResponse = 0;
inline qint64 TimeIntervalNormal = 0;
inline qint64 TimeIntervalRetry = 0;
inline qint64 TimeIntervalResetMcu = 0;
inline qint64 TimeIntervalMaximum = 0;
inline qint64 TimeIntervalExitMenu = 0;
inline qint64 TimeIntervalSetWJF9 = 0;
inline qint64 TimeIntervalPowerSample = 0;
inline qint64 TimeIntervalStartTune = 0;
inline qint64 TimeIntervalDSResponse = 0;
inline qint64 TimeIntervalStopTune = 0;
inline qint64 TimeIntervalBandChange = 0;

// Step and phase types of single windows (integer enumerations whose values
// have no names of their own).
using State1 = int;          // calibration wizard state
using CalibrationType = int; // 0: 4 W phase, 1: 6 W phase
using State2 = int;          // request engine state
using RequestType = int;     // request engine request kind
using State4 = int;          // CW memory editor's request path step
inline bool FTPDone = false;
inline bool FTPError = false;
inline QString FTPFile;
inline bool mRETR = false;

// Writes one line to the activity log (verbose-only lines need View >
// Verbose Logging), keeps the newest line in view, repaints and lets pending
// events run once. Empty text is ignored altogether.
void SetStatusText(const QString& text, bool verboseOnly = false);

// Where SetStatusText delivers. The main window installs its line writer
// (time stamp, append, scroll, repaint); without one, lines go to stderr so
// console tools and tests still see them.
struct StatusSink {
    std::function<void()> updateTimeStamp; // sets mTIMESTAMP
    std::function<void()> appendLine;      // appends mTIMESTAMP + m_StatusMsg
    std::function<void()> scrollAndRepaint;
};
void setStatusSink(const StatusSink& sink);
void clearStatusSink();

// Resets every member to its start value (tests start each case afresh).
void resetForTests();

} // namespace Globals
