// The window "Edit Command Tester/ZN7 Macros": the sixteen command macros of
// the Command Tester page as sixteen rows of label and command text, macros
// 1-8 (which the radio also keeps) on the first tab with the buttons that
// read them from the radio and send them to it (MacroRecords, editors/core),
// macros 9-16 on the second. It works on copies: Save (and Send) hand all
// sixteen to the main window through MacroHandOff, whose arrays the Command
// Tester's buttons and the preferences take them from. One instance, not
// modal; the Command Tester page's "Edit Macros" button shows it
// (EditorLaunchers). The radio is held for each transfer; closing the window
// during a transfer acts as Cancel. It follows the link (LinkState): Read and
// Send are greyed and its status line says so while the link is lost; a
// port closed on purpose, or not yet opened, is opened by Read and Send
// (LinkOpening).
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>

class EditorField;
class ProgressWheel;
class QLabel;
class QPushButton;
class QTabWidget;

// What the editor hands its macros to: the main window's arrays of labels
// and command texts (element i is macro i + 1), the Command Tester's macro
// buttons, and the flag that keeps the tester away from the link's input
// while the editor is open.
struct MacroHandOff {
    QStringList* buttonText = nullptr;
    QStringList* commandText = nullptr;
    std::array<QPushButton*, 16>* buttons = nullptr;
    bool* editingMacros = nullptr;
};

class CommandMacroWin1 : public QWidget {
    Q_OBJECT
public:
    // The one editor, created (its rows loaded from the main window) when
    // none exists. parent: the main window, which the editor is placed by.
    static CommandMacroWin1* instance(QWidget* parent, const MacroHandOff& handOff);
    static CommandMacroWin1* existing();

    static constexpr int kMacros = 16;

    // --- properties, at their values when the window is created
    bool m_fWriting = false;
    std::array<QString, 9> m_rgEditCaption;
    bool m_fCancelled = false;
    std::array<QString, 9> m_rgEditText;
    qint64 m_ixMemory = 0;
    qint64 m_pCurrentState = 0;
    qint64 m_finalstate = 999;
    qint64 m_ixChar = 0;
    QString m_strQ9Mode;
    std::array<QString, 9> m_rgbCaption;
    qint64 m_dwcRetry = 0;
    QString m_strGetCommand;
    QString m_strCurrentResponse;
    quint8 m_pbByte = 0;
    std::array<QString, 121> m_rgbText;
    QString m_strSetCommand;
    QString m_strExpectedResponse;
    int m_Bank = 0; // EEPROM page of the byte-wise path

    // --- controls
    QTabWidget* TabPanel1 = nullptr;
    std::array<QLabel*, kMacros> RowNumber{}; // StaticText3 to StaticText18
    std::array<EditorField*, kMacros> MacroField{};
    std::array<EditorField*, kMacros> MacroCommand{};
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText19 = nullptr;
    QLabel* StaticText20 = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    QPushButton* LoadMacrosButton = nullptr;
    QPushButton* StoreMacrosButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* SaveButton1 = nullptr;
    // The window's status line: a lost link or a radio busy with another
    // window, where Read and Send are pressed.
    QLabel* DisplayStatus = nullptr;

    // --- opening, closing, editing and saving
    void Event_Open();
    void Event_Close();
    bool MacroField_KeyDown(EditorField* field, const QString& key, Qt::KeyboardModifiers mods);
    bool MacroCommand_KeyDown(EditorField* field, const QString& key, Qt::KeyboardModifiers mods);
    bool MacroField_MouseDown(EditorField* field, int x, int y, bool contextClick);
    bool MacroCommand_MouseDown(EditorField* field, int x, int y, bool contextClick);
    void LoadMacrosButton_Action();
    void StoreMacrosButton_Action();
    void SaveButton_Action();
    void SaveButton1_Action();
    void LoadZN7Macros();
    void StoreZN7Macros();
    void SaveMacros();
    void FillEmptyCaptions();
    void UpcaseCaptions();
    bool VerifyCaptionLengths();
    bool VerifyTextLengths();

    // --- the transfer of macros 1-8
    void StartRequest(bool writing);
    void SetUIWaitCues(bool enabled);
    void ShowWaitCursor() {}
    void RestoreCursor() {}
    bool BeginRead(const std::array<QString, 9>& captions, const std::array<QString, 9>& texts);
    bool BeginWrite(const std::array<QString, 9>& captions, const std::array<QString, 9>& texts);
    bool IsRequestActive() const { return false; }
    void SaveQ9();
    void EnterQ9H();
    void ReadCaptionByte();
    void WriteCaptionByte();
    void ExitQ9H();
    QString SendCommandGetResponse(const QString& command);
    void SendCommandNoResponse(const QString& command);

    // --- the byte-wise path (CommandMacroWin1Bytes.cpp): the command texts of
    // macros m_ixMemory .. 8 moved one byte at a time with the radio's byte
    // commands, from character m_ixChar on; labels are not touched, texts go
    // as typed (no upper case). Nothing in the program starts it; it runs
    // only while the radio runs its main firmware and no other operation
    // has it. Macros
    // whose text could not be read keep their rows (listed in m_unread); the
    // first macro with a byte that did not read back as written is
    // m_failedWrite.
    bool IsValidZN7Macro(qint64 index) const { return index >= 0 && index <= 7; }
    // true when a well-formed reply came (its character stored by kind:
    // "TEXT" into m_rgbText, "CAPTION" into m_rgbCaption, at m_ixChar).
    bool BeginGetPromByte(qint64 bank, int address, const QString& kind);
    bool ReadProm(const QString& kind);
    // true when the byte read back as written.
    bool BeginSetPromByte(qint64 bank, int address, quint8 value);
    bool WriteProm();
    void VerifyWrite() {}
    void ReadTextByte();
    void WriteTextByte();
    // What the latest transfer could not do (see above).
    const QList<int>& unreadMacros() const { return m_unread; }
    int failedWrite() const { return m_failedWrite; }

    // True while a transfer of macros 1-8 is under way.
    bool transferRunning() const { return m_pCurrentState != m_finalstate; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    CommandMacroWin1(QWidget* parent, const MacroHandOff& handOff);
    void buildControls();
    // The link was lost, closed or opened: Read, Send and the status line follow.
    void showLink();
    // What the latest transfer must tell the user (empty: nothing).
    QString transferFailureText() const;
    bool verifyLengths(const std::array<EditorField*, kMacros>& fields, int limit,
                       const QString& title, const QString& what);
    // What the latest transfer could not do: the rows not read, the macro
    // whose write did not read back equal (-1: none).
    QList<int> m_unread;
    int m_failedWrite = -1;
    int m_unconfirmedWrite = -1; // written, but its read-back never came
    int m_sent = 0;              // macros 1 .. m_sent are in the radio
    bool m_uiReady = true;       // the wait cues are cleared
    bool m_showsLost = false;    // the status line says the link is lost
    bool m_closed = false;
    MacroHandOff m_handOff;
    static QPointer<CommandMacroWin1> s_instance;
};
