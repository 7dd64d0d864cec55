// The program's own message box: icon, one bold text and "OK". Shown without
// waiting; a further message while it is open replaces the text in the same
// window (messages are not queued). The main window's MyMsgBox(text) is a
// call of ShowMessage.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

class MyMsgBoxWin : public QDialog {
    Q_OBJECT
public:
    // The one message window, created on first use (and after it closed).
    static MyMsgBoxWin* instance(QWidget* parent = nullptr);
    static MyMsgBoxWin* existing();

    // Puts text into the one window (replacing what it showed) and shows it;
    // returns at once.
    static void ShowMessage(const QString& text, QWidget* parent = nullptr);

    QLabel* Canvas1 = nullptr;
    QLabel* MyMsgBoxText = nullptr;
    QPushButton* PushButton1 = nullptr;

    void PushButton1_Action();

private:
    explicit MyMsgBoxWin(QWidget* parent);
    void Event_Open();
    // The window as laid out for a text of a few lines; taller, with OK
    // under the text, for one that needs more.
    void fitText();

    static QPointer<MyMsgBoxWin> s_instance;
};
