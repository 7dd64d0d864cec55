// The Firmware page: the firmware folder and its scan, the radio's revision
// check with its displays, the new-firmware notice, the download from the
// maker's server, the two send buttons with the load sequence they start,
// and the activity log's own commands. It works on the main window's
// controls that FirmwarePageControls hands it; talks to the radio through
// the link (RadioState, DataIO) and the loaders of firmware/core, which
// report through a WindowReport (activity log, progress window, boxes); and
// to the user through the Prompter and the program's dialogs. The main
// window builds the controls, owns this object and forwards its handlers
// here; the Port page asks it for the displays after Test Communications.
// Its handlers are spread over FirmwarePage.cpp (folder, check boxes, log),
// FirmwarePageRevisions.cpp, FirmwarePageLoad.cpp, FirmwarePageDownload.cpp.
#pragma once

#include "firmware/core/FirmwareLoad.h"

#include <QString>
#include <QStringList>
#include <Qt>

class DataIO;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProcess;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

// The main window's controls and properties the Firmware page works on, by
// their given names.
struct FirmwarePageControls {
    QWidget* window = nullptr; // the main window: title, parent of the dialogs
    QTabWidget* TabPanel1 = nullptr;

    QPushButton* DefaultButton = nullptr;
    QPushButton* BrowseButton = nullptr;
    QLineEdit* FolderPath = nullptr;
    QPushButton* GetRevButton = nullptr;
    QPushButton* CopyNewFilesButton = nullptr;
    QLabel* DSP1installedText = nullptr;
    QLabel* MCUinstalledText = nullptr;
    QCheckBox* MCUcheck = nullptr;
    QLabel* MCUavailableText = nullptr;
    QLabel* DSP1availableText = nullptr;
    QCheckBox* DSP1check = nullptr;
    QLabel* LoadDSP1Text = nullptr;
    QLabel* LoadMCUText = nullptr;
    QPushButton* SendZN7Button = nullptr;
    QPushButton* SendZN7AllButton = nullptr;
    QPlainTextEdit* StatusField = nullptr; // the activity log

    // The other pages' buttons that the radio check enables and disables.
    QPushButton* SaveConfigButton = nullptr;
    QPushButton* RestoreConfigButton = nullptr;
    QPushButton* EditCWMemoriesButton = nullptr;
    QPushButton* EditBannerButton = nullptr;
    QPushButton* SetZN7TimeButton = nullptr;
    QPushButton* CalibrateButton = nullptr;
    // The Port page's controls the window title names.
    QComboBox* SerialPortMenu = nullptr;
    QCheckBox* PortCheck = nullptr;
    QLineEdit* PortField = nullptr;

    QTimer* NewRevisionsTimer = nullptr;
    QTimer* ZN7RevisionsTimer = nullptr;
    QTimer* SendAllTimer = nullptr;
    QTimer* SendNewTimer = nullptr;
    QProcess* MyShell = nullptr;
    DataIO* DataIO1 = nullptr;

    // Window properties the page reads and sets.
    bool* mStartup = nullptr;
    QString* hmcuRevision = nullptr;
    QString* hdspRevision = nullptr;
    bool* newMCUavailable = nullptr;
    bool* newDSP1available = nullptr;
    QString* strFileName = nullptr;
    bool* bGettingDIR = nullptr;
    bool* bConnected = nullptr;
};

// Said when the radio answered but its serial number could not be read: the
// radio stays usable, and nothing pretends to know the number.
inline constexpr char kSerialNumberUnread[] = "The ZN7's serial number could not be read.";
// The title's serial number while the boot loader answers and no number was
// read since the start: the boot loader cannot tell it.
inline constexpr char kSerialNumberUnknown[] = "unknown";

class FirmwarePage : private FirmwarePageControls {
public:
    explicit FirmwarePage(const FirmwarePageControls& controls);

    // Folder.
    void DefaultButton_Action();
    void BrowseButton_Action();
    bool FolderPath_KeyDown(const QString& key); // true consumes the key
    void CheckFolderPath();
    // "Check Revisions Now" and the per-image check boxes.
    void GetRevButton_Action();
    void MCUcheck_Action();
    void DSP1check_Action();
    void SetAdvancedControls(bool on);

    // Radio revision check and its three displays (Test Communications runs
    // the same displays).
    // rounds: the sensing passes (RadioState::Refresh). The log says what
    // was found, the window shows it; false when no radio answered, or it
    // is another model (the window then says so).
    bool CheckZN7Revisions(int rounds = 2);
    void ZN7RevisionsTimer_Action();
    // Its box goes over `over` (the main window when none).
    void WrongModelDisplay(QWidget* over = nullptr);
    void ConnectedDisplay();
    void NoRadioDisplay();
    // The link has gone: every button that would talk to the radio is
    // greyed (the six radio buttons and both send buttons), nothing else is
    // changed, so an operation that still runs keeps what it reads.
    void GreyRadioControls();
    bool isZN7();
    bool isLMQ47();
    // The log line of a check that found no radio: the lost link when the
    // link was up as the check began and is down now, or went before it
    // (the closing check of an operation the loss ended), else "ZN7 is not
    // responding.".
    void LogNotResponding(bool linkWasUp);
    // In main firmware, a revision the radio's answers did not give (shown
    // "N/A") is said in the log, with how to read it again.
    void LogUnreadRevisions();
    // Firmware folder scan and the newest-image choice.
    void Checklocalfiles();
    QString GetNewestRevision(const QString& prefix, const QStringList& names, int& index);
    bool HasRequiredFiles();
    // Installed against available revisions, the notice, the release notes.
    void CheckNewRevisions();
    // The same in two steps, for a caller whose own log lines belong before
    // the notice: the check with its log line and buttons (true when the
    // notice is due), then the notice.
    bool NoteNewRevisions();
    void ShowNewFirmwareNotice();
    // Which images of the folder are newer than the radio's, from the
    // Installed and Available columns as they stand (in the boot loader the
    // MCU image always is): sets newMCUavailable and newDSP1available, and
    // returns whether either image is newer. No notice, no log line.
    bool JudgeNewImages();
    // Both send buttons as the columns, the folder and the radio say now:
    // "Send All New" only while an image is newer, neither without a radio
    // that takes firmware or with an image missing. Runs after every load,
    // failure and change of folder, so no button keeps a stale state.
    void SendButtonsFollowColumns();
    void NewRevisionsTimer_Action();
    // The release notes; what is said of them goes over the window given
    // (the main window when none).
    bool ShowReleaseNotes(QWidget* over = nullptr);

    // Download from the maker's server.
    void CopyNewFilesButton_Action();
    void DoDownload();
    bool cURLGetNewRevision(const QStringList& lines, const QString& prefix,
                            const QString& suffix);
    void MyShell_DataAvailable(const QByteArray& output);
    void MyShell_Completed();
    // The same over the built-in FTP client (FirmwarePageFtpFetch.cpp); no
    // control starts it.
    void DoMacDownload();

    // The send buttons and the load sequence they start.
    void SendZN7Button_Action();
    void SendZN7AllButton_Action();
    void SendAllTimer_Action();
    void SendNewTimer_Action();

    // The activity log's context menu and key commands.
    bool StatusField_MouseDown(int x, int y, bool contextClick);
    bool StatusField_KeyDown(const QString& key, Qt::KeyboardModifiers mods);
    void StatusField_TextChange();
    void StatusField_Open();

private:
    // The scan after the user changed (or re-applied) the folder, with the
    // send buttons brought in line with what it found.
    void ScanFolder();
    void RunLoadSequence(bool sendAll);
    // After a download: the revision check of Check Revisions Now (its log
    // line, the installed revisions, the title and the other pages'
    // buttons), then the new-revision check (skipped while another
    // operation holds the radio). The curl route ends with "Ready"; a
    // notice of new firmware comes after the last line.
    void radioQueryAfterDownload(int rounds, bool curlRoute);
    // The labels of each image as a load reads and sets them.
    FirmwareLoad::Labels mcuLabels() const;
    FirmwareLoad::Labels dspLabels() const;
};
