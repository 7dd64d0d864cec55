// The "Terminal Options" window: the terminal's transmit idle time-out in
// milliseconds (Terminal::m_dwIdleTimeout), the font window of the two
// terminal text areas (FontPanel) and the terminal's help page. The Terminal
// page's Options button shows it within the main window; one instance at a
// time, ended by Close (or Escape), which stores a valid time-out and
// refuses anything else with a message (through the Prompter).
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class termOptionsWin : public QDialog {
public:
    // The open window, or a new one within parent; the font window it
    // opens works on the two text areas.
    static termOptionsWin* Show(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input);
    static termOptionsWin* existing();

    QLabel* Label1 = nullptr;
    QLineEdit* timeoutText = nullptr;
    QPushButton* PushButton1 = nullptr; // "Font..."
    QPushButton* PushButton2 = nullptr; // "Close"
    QPushButton* PushButton3 = nullptr; // "Help"

    void Event_Open();
    void PushButton1_Action();
    void PushButton2_Action();
    void PushButton3_Action();

    // The time-out the field's text stands for: a number of milliseconds
    // from 0 to 4294967295 (a fraction is dropped); false for anything else.
    static bool ParseTimeout(const QString& text, quint32* ms);
    static QString RefusalText();

    static constexpr int kWidth = 370;
    static constexpr int kHeight = 179;

protected:
    void reject() override; // Escape: Close
    // Any other way of closing (the program quitting) keeps a valid
    // time-out and closes whatever the field holds.
    void closeEvent(QCloseEvent* event) override;

private:
    termOptionsWin(QWidget* parent, QPlainTextEdit* output, QPlainTextEdit* input);
    void Layout();
    void CreateControls();
    QPlainTextEdit* m_output;
    QPlainTextEdit* m_input;
    bool m_stored = false; // Close took the field's value: the window may go
};
