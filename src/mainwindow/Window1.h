// The main window: the six-tab window of the program and the owner of the one
// radio link (serial port, TCP socket and the DataIO that drives them), its
// timers and its shell process. This header is the list of the window's
// controls, properties and handlers with their given names. The window's own
// work (layout, opening, settings, closing, menus) lives in src/mainwindow;
// the work of each page lives with its area, in a page object that gets the
// page's controls as a struct of pointers (PortPageControls, ...): the
// window builds the struct after its layout (Window1<Page>.cpp), connects the
// controls to its handlers and forwards each handler to the page object in
// one line. No area includes this header.
#pragma once

#include "app/DialogResults.h"
#include "link/DataIO.h"

#include <QGuiApplication>
#include <QHash>
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>

class CalibrationPage;
class ClockPage;
class CommandTesterPage;
class ConfigPage;
class EdgeLocks;
class EditorLaunchers;
class FirmwarePage;
class PortPage;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QRadioButton;
class QSerialPort;
class QTabWidget;
class QTcpSocket;
class QTimer;
class TerminalPage;

class Window1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Window1(QWidget* parent = nullptr);
    ~Window1() override;

    // The open window (the main window's own code and tests; no area).
    static Window1* instance();

    // ======================================================================
    // --- layout: frame, controls, properties (Window1.cpp, Window1Layout*.cpp)
    // ======================================================================

    // Size of the content area (everything below the menu bar) as designed;
    // it is also the smallest the window may become. Control rectangles are
    // given in content-area ("window") coordinates.
    static constexpr int kDesignWidth = 600;
    static constexpr int kDesignHeight = 540;
    // The network adapter's address until the preferences give another one.
    static constexpr const char* kDefaultNetworkIP = "192.168.1.100";
    static constexpr int kDefaultNetworkPort = 8899;
    // Page numbers of TabPanel1 (also the value kept in Globals::m_TabPanel).
    enum Page { PortPage = 0, FirmwarePage, ConfigurationPage, CalibrationPage,
                CommandTesterPage, TerminalPage };

    // Window properties, at their values before the window opens.
    bool mStartup = true;
    int m_Port = 0;
    QString m_PortName;
    bool bPortFieldChange = false;
    QString hmcuRevision;
    QString hdspRevision;
    bool newMCUavailable = false;
    bool newDSP1available = false;
    QString strFileName;
    bool bGettingDIR = false;
    bool bConnected = false;
    // Element k belongs to button k and to preference number k + 1; empty
    // until the opening fills sixteen elements.
    QStringList mCommandMacroButtonText;
    QStringList mCommandMacroCommandText;
    QStringList mCWmemoriesButtonText;
    QStringList mCWmemoriesCommandText;
    QStringList mRTTYmemoriesButtonText;
    QStringList mRTTYmemoriesCommandText;
    QStringList mPSKmemoriesButtonText;
    QStringList mPSKmemoriesCommandText;
    int m_DataMode = 0;        // terminal mode: 0 CW, 1 RTTY, 2 PSK31
    int m_editmode = 0;        // memories being edited: 1 CW, 2 RTTY, 3 PSK31
    bool m_TerminalActive = false;
    bool m_keypressed = false;
    bool m_controlpressed = false;
    QHash<QString, int> dKeyCodes; // key name -> terminal key code
    int m_Mouse_initY = 0;         // where the current splitter drag began
    bool mEditingMacros = false;
    // The answers of the modal questions live with the dialogs (src/app
    // cannot see this window); these names are the same variables.
    int& m_ChoicePressed = DialogResults::m_ChoicePressed;
    bool& m_MyYesWindowResponse = DialogResults::m_MyYesWindowResponse;

    // Window-level controls.
    QTabWidget* TabPanel1 = nullptr;
    QLabel* DisplayStatus = nullptr;

    // Port page.
    QLabel* StaticText18 = nullptr;
    QComboBox* SerialPortMenu = nullptr;
    QCheckBox* PortCheck = nullptr;
    QLineEdit* PortField = nullptr;
    QPushButton* RefreshPortButton = nullptr;
    QPushButton* TestCommunicationsButton = nullptr;
    QLineEdit* IPField = nullptr;
    QLabel* IPLabel = nullptr;
    QLabel* PortLabel = nullptr;
    QLineEdit* PortNumField = nullptr;
    QCheckBox* NetworkCB = nullptr;
    QLabel* InvalidIPLabel = nullptr;
    QLabel* InvalidPortLabel = nullptr;

    // Firmware page.
    QLabel* StaticText1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLineEdit* FolderPath = nullptr;
    QLabel* StaticText21 = nullptr;
    QLabel* StaticText22 = nullptr;
    QGroupBox* CheckNewFilesGroup = nullptr;
    QPushButton* GetRevButton = nullptr;
    QPushButton* CopyNewFilesButton = nullptr;
    QLabel* Firmwareversionstext = nullptr;
    QGroupBox* DownloadGroup = nullptr;
    QLabel* DSP1installedText = nullptr;
    QLabel* MCUinstalledText = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText20 = nullptr;
    QLabel* StaticText6 = nullptr;
    QCheckBox* MCUcheck = nullptr;
    QLabel* MCUavailableText = nullptr;
    QLabel* DSP1availableText = nullptr;
    QCheckBox* DSP1check = nullptr;
    QLabel* LoadDSP1Text = nullptr;
    QLabel* LoadMCUText = nullptr;
    QPushButton* SendZN7Button = nullptr;
    QPushButton* SendZN7AllButton = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText23 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* StatusField = nullptr; // the activity log

    // Configuration page.
    QPushButton* SaveConfigButton = nullptr;
    QPushButton* RestoreConfigButton = nullptr;
    QPushButton* EditCWMemoriesButton = nullptr;
    QPushButton* EditBannerButton = nullptr;
    QPushButton* SetZN7TimeButton = nullptr;
    QLabel* ConfigStatusText = nullptr; // how the last save or restore ended
    // Calibration page.
    QPushButton* CalibrateButton = nullptr;

    // Command Tester page.
    QGroupBox* GroupBox3 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    std::array<QPushButton*, 16> CommandMacroButton{}; // index 0-15 = macro 1-16
    QLabel* StaticText19 = nullptr;
    QPlainTextEdit* TesterTermField = nullptr;
    QLineEdit* TesterField = nullptr;
    QPushButton* EditMacrosButton = nullptr;
    QPushButton* ClearTextButton = nullptr;

    // Terminal page.
    QRadioButton* CWButton = nullptr;
    QRadioButton* RTTYButton = nullptr;
    QRadioButton* PSKButton = nullptr;
    QPlainTextEdit* OutputText = nullptr;
    QPlainTextEdit* InputText = nullptr;
    QPushButton* TransmitButton = nullptr;
    QLabel* CWModeText = nullptr;
    QPushButton* EditMemoriesButton = nullptr;
    QPushButton* ClearButton = nullptr;
    std::array<QPushButton*, 16> MemButton{};
    QPushButton* OptionsButton = nullptr;
    QCheckBox* AutoscrollCB = nullptr;
    QWidget* TermSeparator = nullptr; // invisible splitter between the two areas

    // Non-visual controls.
    QTimer* TerminalTimer = nullptr;
    QTimer* TerminalKeyboardTimer = nullptr;
    QTimer* FTPTimer = nullptr;
    QTimer* NewRevisionsTimer = nullptr;
    QTimer* ZN7RevisionsTimer = nullptr;
    QTimer* SendAllTimer = nullptr;
    QTimer* SendNewTimer = nullptr;
    QTimer* killTimer = nullptr;
    QTimer* TerminalTBtimer = nullptr;
    QProcess* MyShell = nullptr;
    QSerialPort* Serial1 = nullptr;
    DataIO* DataIO1 = nullptr;
    QTcpSocket* NetworkSocket = nullptr;

    // Activity-log line: UpdateTimeStamp sets Globals::mTIMESTAMP to the
    // local time ("HH:MM:SS "); SetStatus appends mTIMESTAMP + m_StatusMsg
    // and a line end to StatusField, keeps the newest line in view and
    // repaints the log at once (it lets no event run).
    void UpdateTimeStamp();
    void SetStatus();

    // Runs the controls' own Open events, in creation order. The window's
    // opening calls it first; areas whose controls have Open handlers add
    // their calls in Window1.cpp.
    void OpenControls();
    void StaticText19_Open();
    void TesterField_Open();

    // The terminal page's splitter (coordinates in the splitter's own).
    void TermSeparator_MouseEnter();
    void TermSeparator_MouseExit();
    bool TermSeparator_MouseDown(int x, int y);
    void TermSeparator_MouseDrag(int x, int y);

    // The edge locks of every control (tests and areas that move controls
    // ask it where a control stands at the design size).
    EdgeLocks* edgeLocks() const { return m_locks; }

    // ======================================================================
    // --- lifecycle: opening, settings, closing, methods, menus
    // (Window1Open.cpp, Window1Close.cpp, Window1Methods.cpp,
    // Window1Menus.cpp, Window1Keycodes.cpp, MainWindowSettings.cpp); the
    // revision checks the opening runs are the Firmware page's
    // ======================================================================

    // The start-up sequence: help-folder check, every setting read, default
    // folders, port list, link, folder scan, revision checks, saved tab.
    void Event_Open();
    // Stores every setting and writes the preferences file, once the opening
    // has completed (closeEvent calls it).
    void Event_Close();
    // True from the end of a complete opening on; only then does closing
    // store the settings (mStartup is raised again by other checks).
    bool m_openingCompleted = false;
    void killTimer_Action();
    void initKeycodes();
    void initMorse();

    // The five settings stored by their own controls as the window closes.
    void NetworkCB_Close();
    void IPField_Close();
    void PortNumField_Close();
    void MCUcheck_Close();
    void DSP1check_Close();

    void MyMsgBox(const QString& text);
    // The Firmware page's, forwarded.
    void SetAdvancedControls(bool on);
    bool isZN7();
    bool isLMQ47();
    void GetOSVersion();
    // Select all, copy and cut in the activity log (Firmware tab) and the
    // tester's echo area (Command Tester tab) while Control is held; always
    // false, so the key also takes its ordinary course.
    bool Event_KeyDown(const QString& key,
                       Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers());
    void Event_Activate();
    void Event_Deactivate();

    // Menu commands answered by the main window.
    bool _HelpZN7UtilHelp_Action();
    bool _HelpReleaseNotes_Action();
    bool _HelpAboutZN7Util_Action();
    bool _BrowserHelp_Action();
    bool _ViewVerboseLogging_Action();
    bool _ViewTrace_Action();
    bool _ViewAdvancedMode_Action();
    bool _WindowMinimize_Action();
    bool _WindowZoom_Action();
    bool _WindowSettodefaultposition_Action();
    // Where "Set To Default Position" puts a window whose content area has
    // this size, on screen 0 (available: its available area; frame: how far
    // the window's frame reaches beyond the content area): the default place,
    // kept inside the available area.
    static QPoint DefaultPosition(const QRect& available, int screenTop, const QSize& size,
                                  const QMargins& frame = {});
    // The main help page, "ZN7Utility.htm" in the help folder.
    static QString MainHelpPage();

    // Radio revision check and its three displays (Test Communications runs
    // the same displays): the Firmware page's, forwarded.
    bool CheckZN7Revisions();
    void ZN7RevisionsTimer_Action();
    void WrongModelDisplay();
    void ConnectedDisplay();
    void NoRadioDisplay();
    // Firmware folder scan and the newest-image choice.
    void Checklocalfiles();
    QString GetNewestRevision(const QString& prefix, const QStringList& names, int& index);
    bool HasRequiredFiles();
    // Installed against available revisions, the notice, the release notes.
    void CheckNewRevisions();
    void NewRevisionsTimer_Action();
    bool ShowReleaseNotes();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectLifecycleHandlers();
    void readSettings();
    void applyTerminalSettings();
    bool chooseAndOpenLink();
    bool m_closeWaitsForRadio = false; // a close came while the radio was busy
    bool closeOtherWindows();
    // Greys out everything that could start radio work while a close waits.
    void holdRadioControls();

public:
    // --- end of lifecycle

    // ======================================================================
    // --- Port page and Firmware page: forwarded to the firmware area's
    // PortPage and FirmwarePage (wired in Window1PortPage.cpp and
    // Window1FirmwarePage.cpp)
    // ======================================================================

    // Port page: link choice.
    void SerialPortMenu_Open();
    void SerialPortMenu_Change();
    void SerialPortMenu_Close();
    void PortCheck_Open();
    void PortCheck_Action();
    void PortField_Open();
    void PortField_TextChange();
    void PortField_LostFocus();
    bool PortField_KeyDown(const QString& key); // true refuses the key
    void RefreshPortButton_Action();
    void NetworkCB_Action();
    void IPField_TextChange();
    void IPField_LostFocus();
    bool IPField_KeyDown(const QString& key);   // true refuses the key
    void PortNumField_TextChange();
    void PortNumField_LostFocus();
    void TestCommunicationsButton_Action();

    // Firmware page: folder.
    void DefaultButton_Action();
    void BrowseButton_Action();
    bool FolderPath_KeyDown(const QString& key); // true consumes the key
    void CheckFolderPath();
    // "Check Revisions Now" and the per-image check boxes.
    void GetRevButton_Action();
    void MCUcheck_Action();
    void DSP1check_Action();

    // Firmware page: download from the maker's server.
    void CopyNewFilesButton_Action();
    void DoDownload();
    bool cURLGetNewRevision(const QStringList& lines, const QString& prefix,
                            const QString& suffix);
    void MyShell_DataAvailable(const QByteArray& output);
    void MyShell_Completed();
    // The fetch over the built-in FTP client; FTPTimer is never started.
    void FTPTimer_Action();
    void DoMacDownload();

    // The activity log's context menu and key commands.
    bool StatusField_MouseDown(int x, int y, bool contextClick);
    bool StatusField_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    void StatusField_TextChange();
    void StatusField_Open();

    // Firmware page: the two send buttons and the load sequence they run.
    void SendZN7Button_Action();
    void SendZN7AllButton_Action();
    void SendAllTimer_Action();
    void SendNewTimer_Action();

private:
    // Each builds its page's controls struct, creates the page object and
    // connects the controls to the handlers above (called by connectHandlers).
    void attachFirmwarePage();
    void attachPortPage();
    // (:: because the Page enumerators share the classes' names.)
    std::unique_ptr<::FirmwarePage> m_firmwarePage;
    std::unique_ptr<::PortPage> m_portPage;

public:
    // --- end of Port and Firmware pages

    // ======================================================================
    // --- Configuration page: the launchers of the configuration save,
    // restore and the power-on banner editor; forwarded to the config area's
    // ConfigPage (wired in Window1ConfigPage.cpp)
    // ======================================================================
    void SaveConfigButton_Action();
    void RestoreConfigButton_Action();
    void EditBannerButton_Action();

private:
    void attachConfigPage();
    std::unique_ptr<ConfigPage> m_configPage;

public:
    // --- end of Configuration page

    // ======================================================================
    // --- The editors' launchers: "Edit CW Memories..." (Configuration
    // page) and "Edit Macros" (Command Tester page); forwarded to the
    // editors area's EditorLaunchers (wired in Window1EditorLaunchers.cpp)
    // ======================================================================
    void EditCWMemoriesButton_Action();
    void EditMacrosButton_Action();

private:
    void attachEditorLaunchers();
    std::unique_ptr<EditorLaunchers> m_editorLaunchers;

public:
    // --- end of the editors' launchers

    // ======================================================================
    // --- the tool windows' launchers: the calibration wizard (Calibration
    // page, calibration area's CalibrationPage) and the radio clock
    // (Configuration page, clock area's ClockPage); wired in
    // Window1CalibrationPage.cpp and Window1ClockPage.cpp
    // ======================================================================
    void CalibrateButton_Action();
    void SetZN7TimeButton_Action();

private:
    void attachCalibrationPage();
    void attachClockPage();
    std::unique_ptr<::CalibrationPage> m_calibrationPage;
    std::unique_ptr<ClockPage> m_clockPage;

public:
    // --- end of the tool windows' launchers

    // ======================================================================
    // --- Command Tester and Terminal pages: forwarded to the terminal
    // area's CommandTesterPage and TerminalPage (wired in
    // Window1TerminalPage.cpp)
    // ======================================================================
    // The page change: records the page, starts and stops the terminal,
    // arms the tester's macros.
    void TabPanel1_Change();
    void TerminalTimer_Action();
    void TerminalTBtimer_Action();
    void TerminalKeyboardTimer_Action();
    // The link's receive events (queued, so never inside a radio wait).
    void Serial1_DataAvailable();
    void NetworkSocket_DataAvailable();
    void NetworkSocket_Connected();

    // Command Tester page.
    bool TesterField_KeyDown(const QString& key); // true: the key was taken
    void CommandMacroButton_Action(int index);
    void ProcessCommandMacro(int index);
    void ClearTextButton_Action();
    bool TesterTermField_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    bool TesterTermField_MouseDown(int x, int y, bool contextClick);

    // Terminal page.
    bool InputText_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    bool OutputText_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    bool InputText_MouseDown(int x, int y, bool contextClick);
    bool OutputText_MouseDown(int x, int y, bool contextClick);
    void CWButton_Action();
    void RTTYButton_Action();
    void PSKButton_Action();
    void TransmitButton_Action();
    void EditMemoriesButton_Action();
    void ClearButton_Action();
    void MemButton_Action(int index);
    void OptionsButton_Action();
    void DisplayStatus_Open();

    // The terminal page object (tests drive the terminal's operations).
    ::TerminalPage* terminalPage() const { return m_terminalPage.get(); }

private:
    void attachTerminalPages();
    // (:: because the Page enumerators share the classes' names.)
    std::unique_ptr<::CommandTesterPage> m_testerPage;
    std::unique_ptr<::TerminalPage> m_terminalPage;

public:
    // --- end of Command Tester and Terminal pages

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // --- layout (Window1Layout.cpp)
    void installMenuBar();
    void buildFrame();
    void buildPortPage(QWidget* page);
    void buildFirmwarePage(QWidget* page);
    void buildConfigurationPages(QWidget* configPage, QWidget* calibrationPage);
    void buildCommandTesterPage(QWidget* page);
    void buildTerminalPage(QWidget* page);
    void buildNonVisualControls();
    void applyTabOrder();
    void fitCaptions();
    void connectHandlers();
    void connectLayoutHandlers();
    template <class T>
    T* addControl(T* w, const char* name, int left, int top, int width, int height,
                  int locks, int tabIndex);

    QWidget* m_content = nullptr; // central widget: the content area
    EdgeLocks* m_locks = nullptr;
};
