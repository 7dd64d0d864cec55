// The Command Tester page: a typed radio command or one of the sixteen
// stored commands goes to the radio as it stands, is echoed in green in the
// echo area, and the radio's raw output is shown there with control bytes
// made visible. It works on the main window's controls that
// CommandTesterPageControls hands it and writes through the link (DataIO);
// the Terminal page (TerminalPage) routes received bytes here while this
// page is in front. The main window owns this object and forwards its
// handlers here.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

class DataIO;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The main window's controls and properties the Command Tester page works
// on, by their given names.
struct CommandTesterPageControls {
    QWidget* window = nullptr;
    QLineEdit* TesterField = nullptr;
    QPlainTextEdit* TesterTermField = nullptr;
    QPushButton* ClearTextButton = nullptr;
    std::array<QPushButton*, 16> CommandMacroButton{};
    DataIO* DataIO1 = nullptr;
    // The commands of the sixteen macros (the command macro editor keeps them).
    const QStringList* mCommandMacroCommandText = nullptr;
};

class CommandTesterPage : private CommandTesterPageControls {
public:
    explicit CommandTesterPage(const CommandTesterPageControls& controls);

    // ";", Return or Enter sends the field's text with the key; true when
    // the key was taken.
    bool TesterField_KeyDown(const QString& key);
    void CommandMacroButton_Action(int index);
    void ProcessCommandMacro(int index);
    void ClearTextButton_Action();
    // Select all, copy, cut and paste with Control; every other Control
    // chord is swallowed. True when the key was taken.
    bool TesterTermField_KeyDown(const QString& key, bool control);
    // The echo area's context menu (true: the click was taken).
    bool TesterTermField_MouseDown(int x, int y, bool contextClick);

    // The page came to the front: its macro buttons follow the radio's
    // status, and in "Main" the command field takes the keyboard.
    void PageShown();
    // Radio output while the page is in front: readAll takes what is
    // pending; it is appended in black, control bytes as "\x" and hex.
    void ShowReceived(const std::function<QByteArray()>& readAll);

    // A line of radio output this long ends after its next ";".
    static constexpr int kLongestLine = 1024;

private:
    // Puts text in at the echo area's insertion point in green (the line
    // end before it in green too when greenLineEnd).
    void echo(const QString& text, bool greenLineEnd);
};
