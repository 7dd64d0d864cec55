// The Terminal page: the keyboard terminal for the radio's CW, RTTY and
// PSK31 text modes. Typed text and memories go out as "KY" commands paced
// by the radio's "TB" confirmations, shown in green in the output area;
// received text is shown as it comes. It starts and stops with its page
// (the page change also arms the Command Tester's macros), polls the radio,
// routes the link's received bytes to itself or to the Command Tester
// (CommandTesterPage), takes the keys of its two text areas and polls the
// Control shortcuts through the key-state layer (KeyState). The rules and
// the state without widgets are terminal/core's Terminal module; this
// object works the main window's controls that TerminalPageControls hands
// it and talks to the radio through the program's one exchange
// (TerminalRadio). Each poll and its reply hold the radio (RadioBusy) as
// one exchange, and received bytes go to the exchange that asked for them
// (between exchanges they wait for the next one, which reads them before
// its command goes); everything that would talk to the radio skips its
// turn, and says so, while another window holds the radio or the link is
// down (LinkState). A lost link switches transmit back, and a refusal of
// text or a restart of the radio too; text whose fate is then unknown is
// unsent again, never shown as sent. The output area keeps a bounded
// scrollback, and no more replies are taken than polls went out, so no
// peer can make the program grow. The main window owns this object and
// forwards its handlers.
#pragma once

#include "link/RadioBusy.h"
#include "terminal/core/Terminal.h"
#include "terminal/core/TerminalRadio.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>

class CommandTesterPage;
class DataIO;
class QCheckBox;
class QKeyEvent;
class QInputMethodEvent;
class QLabel;
class QMouseEvent;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTcpSocket;
class QTimer;
class QWidget;

// The main window's controls and properties the Terminal page works on, by
// their given names.
struct TerminalPageControls {
    QWidget* window = nullptr;
    QTabWidget* TabPanel1 = nullptr;
    QLabel* DisplayStatus = nullptr;
    QRadioButton* CWButton = nullptr;
    QRadioButton* RTTYButton = nullptr;
    QRadioButton* PSKButton = nullptr;
    QPlainTextEdit* OutputText = nullptr;
    QPlainTextEdit* InputText = nullptr;
    QPushButton* TransmitButton = nullptr;
    QLabel* CWModeText = nullptr;
    QPushButton* EditMemoriesButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* OptionsButton = nullptr;
    std::array<QPushButton*, 16> MemButton{};
    QCheckBox* AutoscrollCB = nullptr;
    QTimer* TerminalTimer = nullptr;
    QTimer* TerminalKeyboardTimer = nullptr;
    QTimer* TerminalTBtimer = nullptr;
    DataIO* DataIO1 = nullptr;
    QTcpSocket* NetworkSocket = nullptr;

    // Window properties the page reads and sets.
    bool* mStartup = nullptr;
    bool* mEditingMacros = nullptr;
    bool* m_TerminalActive = nullptr;
    bool* m_controlpressed = nullptr;
    bool* m_keypressed = nullptr;
    const QHash<QString, int>* dKeyCodes = nullptr;
    int* m_DataMode = nullptr;
    int* m_editmode = nullptr;
    QStringList* mCWmemoriesButtonText = nullptr;
    QStringList* mCWmemoriesCommandText = nullptr;
    QStringList* mRTTYmemoriesButtonText = nullptr;
    QStringList* mRTTYmemoriesCommandText = nullptr;
    QStringList* mPSKmemoriesButtonText = nullptr;
    QStringList* mPSKmemoriesCommandText = nullptr;
};

class TerminalPage : public QObject, private TerminalPageControls {
public:
    TerminalPage(const TerminalPageControls& controls, CommandTesterPage& tester);
    ~TerminalPage() override;

    // The key text a text area's key handler is given: the character the
    // key types, or the control code that stands for it (Escape 27,
    // Return and Enter 13, Backspace 8, Delete 127, Tab 9, arrows 28 left,
    // 29 right, 30 up, 31 down); with Control held, the key's letter. The
    // platform's own paste and cut keys come as Control+V and Control+X.
    static QString KeyText(const QKeyEvent* e, bool* control);

    // --- page activation
    void TabPanel1_Change();
    void TerminalTimer_Action(); // the idle check

    // --- receiving
    void TerminalTBtimer_Action(); // the "TB;" poll
    void Serial1_DataAvailable();
    void NetworkSocket_DataAvailable();
    void NetworkSocket_Connected();

    // --- keyboard (true: the key was taken)
    bool InputText_KeyDown(const QString& key, bool control);
    bool OutputText_KeyDown(const QString& key, bool control);
    void TerminalKeyboardTimer_Action();

    // --- page buttons
    void CWButton_Action();
    void RTTYButton_Action();
    void PSKButton_Action();
    void TransmitButton_Action();
    void EditMemoriesButton_Action();
    void ClearButton_Action();
    void MemButton_Action(int index);
    void OptionsButton_Action();
    void DisplayStatus_Open();
    // The context menus of the two areas (true: the click was taken).
    bool InputText_MouseDown(int x, int y, bool contextClick);
    bool OutputText_MouseDown(int x, int y, bool contextClick);

    // --- the terminal's operations on the controls and the link
    Terminal::DataMode GetCurrentMode() const;
    QString GetMemoryText(qint64 index) const;
    void EnableControls(bool enable);
    void AppendMessageMemory(qint64 index);
    void AppendToInput(const QString& text, Terminal::Colour colour);
    void AppendToOutput(const QString& text, Terminal::Colour colour);
    void WakeupTransmit();
    void PostSend();
    bool SendText(const QString& text);
    bool SendKyCommand(const QByteArray& command);
    void DropCarrier();
    void SetXmitAllowed(bool allowed);
    void StartTransmitting();
    void StopTransmitting();
    void ToggleXmitAllowed();
    void ToggleDiagnosticOutput();
    void CheckTxIdle();
    void ExtendActivityTimeout();
    void ExtendDiddle();

    // Text dropped (or pasted with the middle button) on the input area at
    // position at, as plain text: where it was dropped, or at the boundary
    // when that lies among the sent text;
    // moveSelection: it was dragged from the area's own selection, which
    // goes from its old place.
    void DropIntoInput(const QString& text, qint64 at, bool moveSelection);

    // Output lines longer than this break at their next blank: the text
    // area lays a line out again whole at every character added to it.
    static constexpr int kLongestOutputLine = 1024;
    // Whom the radio is busy with during a poll, as other windows say it.
    static inline const QString kHolder = QStringLiteral("the Terminal page");
    // Polls whose replies may still come (one reply a poll: the rest of a
    // stream is no reply).
    static constexpr int kMaxPollsDue = TerminalRadio::kMaxPollsDue;
    // How long the radio may take to begin its reply to a poll: as long as
    // the clock reader waits for its own, so that a late reply does not
    // land in the next window's exchange. The radio answers at once; only a
    // silent radio makes the poll hold the link that long.
    static constexpr int kPollAnswerMs = 1000;
    // What the status line says when the radio has lost the text it held.
    static inline const QString kRestartedText = QStringLiteral(
        "The ZN7 restarted before sending all the text: the rest is unsent again "
        "(CTRL+T sends it)");
    // What it says after a refusal of text, behind the refusal's own words.
    static inline const QString kRefusedText = QStringLiteral(
        "The text it had not reported sent is unsent again (CTRL+T sends it; what it took before "
        "the refusal may go on the air twice)");

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether a command written now reaches the radio: main firmware, the
    // link open, no other window's exchange holding the radio.
    bool canWrite() const;
    bool heldByOther() const;
    // The poll's report taken (or given up) and shown; sendOn as for apply.
    void endPoll(bool sendOn = true);
    void finishPollNow();
    // The link went (lost: under the program; else closed on purpose), came
    // back; another window gave the radio back.
    void linkGone(bool lost);
    void linkOpened();
    // Text held back by another window's exchange goes once it is over.
    void wakeWhenFree();
    void radioFree();
    // The status line when the link or another window holds the text back.
    enum class Said { Nothing, Lost, Busy, Restarted, Refused };
    // What an exchange of the radio's brought: received and confirmed text
    // shown, text that went back to the unsent text shown unsent, and when
    // the radio restarted or refused text, transmit off and the status
    // saying so; sendOn: the sender may go on after confirmations.
    void apply(const TerminalRadio::Outcome& outcome, bool sendOn);
    // The input area's characters from `from` shown sent (grey), the caret
    // at the end; count characters from the boundary on shown unsent again.
    void showSent(qint64 from, qint64 count);
    void showUnsentAgain(qint64 count);
    // A "KY" command in the debug display and, verbose, the status line.
    void showCommand(const QByteArray& command);
    // The page's own poll, when one waits for its report, takes it in (no
    // handler running) and ends: a command never goes across it.
    void finishOwnPoll();
    void sayLinkLost();
    void sayBusy();
    void sayReady();
    void sayWhyNothingGoes();
    void applyMode(Terminal::DataMode mode);
    void receive(const std::function<QByteArray()>& readAll);

    // Edits of the input area made here, reported to the model exactly;
    // the area's own edits reach it through inputChanged.
    void replaceInput(qint64 from, qint64 to, const QString& text);
    void typeIntoInput(const QString& text); // at the selection, never into sent text
    void deleteUnsent();
    void inputChanged(int pos, int removed, int added);
    bool dropOnInput(QEvent* event);
    bool composedText(QInputMethodEvent* event);
    bool middleButtonPaste(QMouseEvent* event);

    CommandTesterPage& m_tester;
    bool m_ownEdit = false;        // an edit of ours is under way
    bool m_outputAfterCR = false;  // the output area's last character was a CR
    bool m_pausing = false;        // the shortcut latch's pause is running
    quint32 m_pauseStart = 0;
    RadioBusy::Hold m_poll;        // a poll waits for its reply
    QTimer m_pollBound;            // the reply did not come in time
    TerminalRadio m_radio;         // the "KY" commands and the poll, through the exchange
    Said m_said = Said::Nothing;   // what the status line says of the link
    bool m_wakePending = false;    // the sender waits for the radio
    bool m_pollPending = false;    // a poll waits for the radio
};
