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
extern QString m_FirmwareStatus; // "Main", "BootLoader", "Unknown" (empty before sensing)
extern double m_dwBaudRate; // bit/s; 0 = none known (stays 0 on a network link)
extern double m_dwMcuRevision;
extern QString m_strMcuRevision;
extern double m_dwDspRevision;
extern QString m_strDspRevision;
extern qint64 m_SerialNumber;
// False while the serial number is not known (0 is then no number at all).
extern bool m_SerialNumberRead;

// Link choice.
extern bool m_Networked;
extern QString m_IP;
extern qint64 m_PortNum;
extern QString m_PortField;
extern bool m_PortCheck;

// Folders and files.
extern QString m_FolderPath;
extern QString m_ConfigFolderPath;
extern QString appHelpFolder; // absolute path of "Help" beside the program
extern QString fileToDisplay;

// View modes.
extern bool m_Verbose;
extern bool m_TraceMode;
extern bool m_AdvancedMode;

// Main window state.
extern qint64 m_TabPanel;
extern bool hasFocus;
extern QString m_StatusMsg;
extern QString mTIMESTAMP;

// Work values of single subsystems.
extern QString m_Data;
extern quint32 m_dwCrc32;
extern QString m_Q9Time;
extern bool m_bTxCalActive;
extern bool m_TxCalActive;
extern bool m_CWmemEditActive;
extern QString m_strOMCommandResponse;
extern QByteArray m_pbBuffer;
extern qint64 m_LastError;
// Time intervals (ms) of the request engine and the calibration wizard; the
// windows that use them set them when they open.
extern qint64 TimeIntervalMinimum;
extern qint64 TimeIntervalNoResponse;
extern qint64 TimeIntervalNormal;
extern qint64 TimeIntervalRetry;
extern qint64 TimeIntervalResetMcu;
extern qint64 TimeIntervalMaximum;
extern qint64 TimeIntervalExitMenu;
extern qint64 TimeIntervalSetWJF9;
extern qint64 TimeIntervalPowerSample;
extern qint64 TimeIntervalStartTune;
extern qint64 TimeIntervalDSResponse;
extern qint64 TimeIntervalStopTune;
extern qint64 TimeIntervalBandChange;

// Step and phase types of single windows (integer enumerations whose values
// have no names of their own).
using State1 = int;          // calibration wizard state
using CalibrationType = int; // 0: 4 W phase, 1: 6 W phase
using State2 = int;          // request engine state
using RequestType = int;     // request engine request kind
using State4 = int;          // CW memory editor's request path step
extern bool FTPDone;
extern bool FTPError;
extern QString FTPFile;
extern bool mRETR;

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

// Resets every member to its start value; the module's entry in the reset
// list (ModuleReset), so tests start each case afresh.
void resetForTests();

} // namespace Globals
