// The terminal memories editor: the sixteen memories of one mode (CW, RTTY
// or PSK31), each a label (the caption of its memory button on the Terminal
// page) and a text (what the button sends). It copies between its rows and
// the main window's memory arrays, which TerminalMemories hands it, and
// nothing else: no check, no change, no radio. It remembers the mode its
// rows were loaded for and saves into that mode, and captions the memory
// buttons only when that mode is the terminal's current one. One instance
// at a time; the Terminal page (TerminalPage) opens it, and closing ends it.
#pragma once

#include <QDialog>
#include <QStringList>
#include <array>

class EditorField;
class QLabel;
class QPushButton;

// The main window's memory arrays and what the editor touches beside them.
struct TerminalMemories {
    QWidget* mainWindow = nullptr; // the editor stands below its top left corner
    int* m_editmode = nullptr;     // the mode to load: 1 CW, 2 RTTY, 3 PSK31
    const int* m_DataMode = nullptr; // the terminal's mode: 0 CW, 1 RTTY, 2 PSK31
    QStringList* mCWmemoriesButtonText = nullptr;
    QStringList* mCWmemoriesCommandText = nullptr;
    QStringList* mRTTYmemoriesButtonText = nullptr;
    QStringList* mRTTYmemoriesCommandText = nullptr;
    QStringList* mPSKmemoriesButtonText = nullptr;
    QStringList* mPSKmemoriesCommandText = nullptr;
    std::array<QPushButton*, 16> MemButton{};
};

class CommandMacroWin : public QDialog {
public:
    // Builds the window (its menu bar attached, every control at its place),
    // then its opening loads the rows for *m_editmode.
    CommandMacroWin(const TerminalMemories& memories, QWidget* parent);

    // The open editor, if any.
    static CommandMacroWin* existing();

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    std::array<EditorField*, 16> MacroField{};   // labels, row 0-15
    std::array<EditorField*, 16> MacroCommand{}; // texts, row 0-15
    QPushButton* PushButton1 = nullptr; // "Save"
    QPushButton* PushButton2 = nullptr; // "Cancel"
    QLabel* Label1 = nullptr;           // the heading, set by the opener

    // The mode whose memories the rows hold (1 CW, 2 RTTY, 3 PSK31).
    int loadedMode() const { return m_mode; }

    void Event_Open();
    // Control with a, c, x or v selects all, copies, cuts or pastes (line
    // ends becoming blanks); every other Control chord is swallowed. True
    // when the key was taken.
    bool MacroField_KeyDown(EditorField* field, const QString& key, Qt::KeyboardModifiers mods);
    bool MacroCommand_KeyDown(EditorField* field, const QString& key, Qt::KeyboardModifiers mods);
    // The fields' context menu ("Select All" also on an empty text field).
    bool MacroField_MouseDown(EditorField* field, int x, int y, bool contextClick);
    bool MacroCommand_MouseDown(EditorField* field, int x, int y, bool contextClick);
    void PushButton1_Action(); // Save
    void PushButton2_Action(); // Cancel

    static constexpr int kWidth = 594;
    static constexpr int kHeight = 527;

protected:
    void reject() override; // Escape: Cancel
    void closeEvent(QCloseEvent* event) override; // the close box: Cancel

private:
    void Layout();
    void CreateControls();
    QStringList* labels(int mode) const;
    QStringList* texts(int mode) const;

    TerminalMemories m_memories;
    int m_mode = 2;
};
