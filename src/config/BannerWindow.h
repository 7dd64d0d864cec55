// The power-on banner editor: reads the banner (EEPROM page 0x83, offsets
// 0xE0 to 0xF6) when it opens, lets the user edit it (22 characters at most,
// upper case) and writes it back on Save, each write read back and compared.
// The radio work is PowerOnBanner's (config/core). Shown modally by the
// Configuration page (ConfigPage); one instance. Its closing gives the
// launching button back. It follows the link (LinkState): Save is greyed and
// its status line says so while the link is down.
#pragma once

#include "config/core/PowerOnBanner.h"

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QLineEdit;
class ProgressWheel;
class QPushButton;

class BannerWindow : public QDialog {
    Q_OBJECT
public:
    // The one banner window, created (and the banner read) when none exists.
    // launcher: the button that opened it, enabled again when it closes.
    static BannerWindow* instance(QWidget* parent = nullptr, QPushButton* launcher = nullptr);
    static BannerWindow* existing();
    // The status line's text for a lost link: the steps this modal window
    // leaves the person, in order.
    static QString lostStatus();

    // The banner in the radio, or empty text when it cannot be read;
    // notRead (optional) tells the radio was to be asked and no good reply
    // came (busy: another operation held the radio, nothing was asked).
    static QString ReadPowerOnBanner(bool* notRead = nullptr, bool* busy = nullptr);
    // Writes the text as the banner; false when the radio is not in its main
    // firmware, the text is longer than 22 characters or the radio does not
    // hold the bytes afterwards.
    static bool WritePowerOnBanner(const QString& text);
    // The banner in an accepted reply to the read command (empty otherwise).
    static QString DecodeBanner(const QString& command, const QString& reply);
    // The radio's single-byte write ("LDPW131.224.065;"); unused by the window.
    static bool writebanner(int page, int offset, int value);

    static constexpr int kMaxChars = PowerOnBanner::kMaxChars;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* EditField1 = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* PushButton1 = nullptr;
    // The window's status line: a lost link or a radio busy with another
    // window; empty otherwise.
    QLabel* DisplayStatus = nullptr;

    // Last EEPROM command sent and reply received.
    static QString strCommand;
    static QString strResponse;

    // Handlers.
    void Event_Open();
    void Event_Close();
    bool Event_KeyDown(int key, Qt::KeyboardModifiers mods);
    bool EditField1_KeyDown(int key, Qt::KeyboardModifiers mods);
    void EditField1_TextChange();
    void SaveButton_Action();
    void PushButton1_Action();

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit BannerWindow(QWidget* parent);
    // The link was lost, closed or opened: Save and the status line follow.
    void showLink();
    // The program's message window, over this window.
    void showMessage(const QString& text);
    // A failure's text: the lost link when that was the cause, else own.
    static QString failureText(const QString& own);
    bool m_closed = false;
    bool m_showsLost = false; // the status line says the link is lost
    // The radio was asked for its banner and gave no good reply: the empty
    // field is not its banner, and is written only once the user edits it.
    bool m_notRead = false;
    bool m_edited = false;
    // A save is talking to the radio (its waits let events run): a second
    // Save is not started, and a close waits for the save's end.
    bool m_saving = false;
    bool m_closeAsked = false;
    QPointer<QPushButton> m_launcher;
    static QPointer<BannerWindow> s_instance;
};
