// The new-firmware notice: tells the user that the firmware folder holds a
// newer image than the radio runs and offers the release notes. Shown
// modally through the Prompter; it has no result. The caller hands in what
// "View Release Notes" does (the main window's ShowReleaseNotes), given the
// notice itself to put its boxes over.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(QWidget* parent = nullptr,
                           std::function<void(QWidget* over)> showReleaseNotes = {});

    QLabel* StaticText1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;

    void PushButton1_Action();
    void PushButton2_Action();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Event_Open();
    std::function<void(QWidget*)> m_showReleaseNotes;
};
