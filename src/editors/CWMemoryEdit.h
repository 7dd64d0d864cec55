// The window "Edit CW Memories": the radio's six CW message memories M1 to M6
// as six text fields. It reads them from the radio shortly after it opens,
// lets the user type only what the CW code can hold, and "Save" writes the
// changed memories back, each read back and compared (the radio work is
// CWMemories, editors/core). One instance, not modal; the Configuration
// page's "Edit CW Memories..." button shows it (EditorLaunchers), and its
// save reports in that window's status label too. The radio is held for each
// transfer, never while the user types; closing the window during a transfer
// acts as Cancel and the window closes once the transfer has ended. It
// follows the link (LinkState): Save is greyed and the status line says so
// while the link is lost; a port closed on purpose is opened again by Save
// (LinkOpening).
#pragma once

#include "base/Globals.h"
#include "editors/core/CWMemories.h"

#include <QPointer>
#include <QWidget>
#include <array>

class EditorField;
class ProgressWheel;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CWMemoryEdit : public QWidget {
    Q_OBJECT
public:
    // The one editor, created (and its opening run) when none exists.
    // mainStatus: the main window's status label, which the save sets.
    static CWMemoryEdit* instance(QWidget* parent = nullptr, QLabel* mainStatus = nullptr);
    static CWMemoryEdit* existing();

    // --- properties, at their values when the window is created
    bool m_fWriting = false;
    qint64 m_nMemory = 0;
    std::array<QString, 9> m_CWmemFieldOriginal; // the texts as read (0-5 used)
    bool m_fRequestInProgress = false;
    quint32 m_dwErrorCodeAtRestore = 0;
    bool m_fErrorStop = false; // the stop flag
    int m_Bank = 0;            // EEPROM page of the request-engine path
    QString m_strCaption;
    QString m_strResponse;
    // The steps of the request-engine path (CWMemoryEditRequests.cpp), by
    // what each does or waits for. A step named Await... is left only when
    // the engine calls RequestComplete at the end of the request the step
    // before it started; every other step runs at once.
    enum class PathStep : Globals::State4 {
        Start = 0,
        // Before the bytes: the radio's modes noted and set for the path.
        TextOutputOff = 1,
        AwaitTextOutputOff = 2,
        AutoInfoOff = 3,
        AwaitAutoInfoOff = 4,
        AskCommandSet = 5,
        AwaitCommandSet = 6,
        HiddenModeOn = 7,
        AwaitHiddenModeOn = 8,
        // Reading, from offset 250 down to the first end byte.
        ReadFromTheTop = 9,
        ReadNextOrStop = 10,
        ReadByte = 11,
        AwaitByteRead = 12,
        KeepByteRead = 13,
        // Writing: the end mark first, then the characters that differ.
        WriteBegin = 15,
        WriteEndMark = 16,
        AwaitEndMarkWritten = 17,
        WriteFromTheTop = 18,
        WriteNextOrStop = 19,
        CompareCharacter = 20,
        WriteCharacter = 21,
        AwaitCharacterWritten = 22,
        NextCharacter = 23,
        // Closing, after the bytes and after any failure: the noted modes
        // go back.
        Closing = 24,
        RestoreCommandSet = 25,
        AwaitCommandSetRestored = 26,
        RestoreAutoInfo = 27,
        AwaitAutoInfoRestored = 28,
        // No transfer under way; a transfer's last step ends it here.
        Idle = 31,
    };
    PathStep m_stateCurrent = PathStep::Start;
    bool m_fRepeat = false;
    QString m_strOriginalAutoInfo;
    QString m_strOriginalQ9;
    qint64 m_ix = 0;
    QString m_strMemory;
    // The codes as read: [memory][position], position k = offset 250 - k.
    std::array<std::array<quint8, CWMemories::kPositions>, 8> m_rgbMorse{};
    quint8 m_bMorse = 0;
    bool m_fReading = false;
    std::array<QString, 7> m_CWmemField; // the fields' texts (0-5 used)
    // Memories whose read failed: shown empty and marked, never written
    // unless the user types a new text into them.
    std::array<bool, CWMemories::kCount> m_fUnreadable{};

    // --- controls
    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    std::array<EditorField*, CWMemories::kCount> CWmemfield{};
    QGroupBox* GroupBox3 = nullptr;
    QLabel* StaticText9 = nullptr;
    QLabel* StaticText10 = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QTimer* AsyncTimer = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    QLabel* DisplayStatus = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* StartTimer = nullptr;

    // --- handlers
    // The key filter: true when the key is dealt with here (swallowed).
    bool CWmemfield_KeyDown(EditorField* field, const QString& key, Qt::KeyboardModifiers mods);
    // true when the click is dealt with here (a context click: the menu).
    bool CWmemfield_MouseDown(EditorField* field, int x, int y, bool contextClick);
    void CWmemfield_TextChange(EditorField* field);
    void CancelButton_Action();
    void SaveButton_Action();
    void HelpButton_Action();
    void AsyncTimer_Action();
    void DisplayStatus_Open();
    void StartTimer_Action();

    // --- opening, closing and the transfers
    void Event_Open();
    void Event_Close();
    // Puts the radio into its mode for EEPROM work and reads the memories.
    bool StartRequest();
    void readMemories();
    // The text of memory i from its codes as read.
    QString GetMemory(int memory) const;
    // false when nothing could be written, a memory did not read back equal
    // or could not be read back, or the link was lost; true when the write
    // ran to its end or was stopped.
    bool writeMemories();
    void saveAction();
    void cancelAction();
    bool SetUIWaitCues(bool ready);

    // --- the request-engine path (CWMemoryEditRequests.cpp): one memory read
    // or written a byte at a time through the request engine, each byte
    // write verified, the radio's modes noted before and put back after.
    // Nothing in the program starts it. A Begin gives false while a transfer
    // runs. RequestDone ends the path with its End, which gives true when
    // every request of it succeeded (Globals::m_LastError holds the first
    // failure's code); asked again, the End gives the same answer.
    // The path keeps its direction and its error in flags of its own: a
    // transfer that has ended must leave Save and Cancel (which test
    // m_fWriting and the stop flag) as they were.
    bool BeginReadMemory(quint32 memory);
    bool BeginWriteMemory(quint32 memory, const QString& text);
    bool BeginCommon(bool write, const QString& caption, quint32 memory, const QString& text);
    // Runs the path from its current state; the request engine calls it at
    // the end of each request.
    void RequestComplete();
    void SetState(PathStep state);
    void SetStateAndRepeat(PathStep state);
    void SetStateAndRepeat2(PathStep state, PathStep stateOnError);
    void SetError();
    void SetStateAndError(PathStep state);
    void SetStateAndRepeatAndError(PathStep state);
    void RequestDone();
    bool EndCommon1();
    bool EndCommon2();
    bool EndReadMemory();
    bool EndWriteMemory();
    // Writes one byte with "LDPW" and reads it back; true when the radio
    // holds it. Refused (false) while another operation has the radio.
    bool writeByte(qint64 bank, qint64 address, quint8 value);

    // True while a read or a write talks to the radio.
    bool transferRunning() const { return m_transferRunning; }

    // The request-engine path's direction and its error flag.
    bool m_fPathWriting = false;
    bool m_fPathError = false;
    // Where a memory's codes stop being known: the position the path marked
    // erased because a byte could not be read or verified (-1: none), and
    // the end byte of the codes when a write began.
    std::array<qint64, 8> m_unknownAt{-1, -1, -1, -1, -1, -1, -1, -1};
    qint64 m_knownEnd = 0;
    // RequestComplete is running; the engine called it meanwhile.
    bool m_inRequestComplete = false;
    bool m_requestEndedMeanwhile = false;

    static constexpr int kStartMs = 250;
    static constexpr int kCloseMs = 50;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    // The main window closing (the program quitting) closes the editor as
    // its close box does, so the radio is taken out of the mode for memory
    // work; a read or save in hand stops first, as with Cancel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CWMemoryEdit(QWidget* parent, QLabel* mainStatus);
    void buildControls();
    void setMainStatus(const QString& text);
    // Memory i as read (or not read) into its field and the texts.
    void setMemoryRead(int i, const CWMemories::MemoryRead& r);
    // "Ready", or the lost link's status while the link is down.
    QString readyText() const;
    // The link was lost, closed or opened: Save and the status line follow.
    void showLink();
    // How the latest save ended.
    enum class SaveEnd { Saved, Stopped, Refused, Busy, Unconfirmed, Failed };
    SaveEnd m_saveEnd = SaveEnd::Saved;
    bool m_uiReady = false; // the wait cues are cleared
    bool m_transferRunning = false;
    bool m_closeWhenDone = false; // a close came during a transfer
    bool m_closed = false;
    QPointer<QLabel> m_mainStatus;
    static QPointer<CWMemoryEdit> s_instance;
};
