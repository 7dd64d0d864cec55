// The licence text viewer: a resizable window that shows one RTF document of
// the help folder (Globals::fileToDisplay, "License.rtf") as read-only styled
// text, through our own RTF reader. The About box opens it.
#pragma once

#include <QDialog>
#include <QPointer>

class ProgressWheel;
class QPushButton;
class QTextEdit;

class LicenseView : public QDialog {
    Q_OBJECT
public:
    // The open viewer, or a new one that has just loaded its file. A new
    // viewer whose file is missing reports it in one message box and is
    // gone again: then the result is nullptr.
    static LicenseView* Obtain();
    static LicenseView* existing();

    QTextEdit* TextArea1 = nullptr;
    ProgressWheel* ProgressWheel1 = nullptr;
    QPushButton* PushButton1 = nullptr;

    void PushButton1_Action();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    LicenseView();
    // Sets the window up and loads the file; false when the file is missing
    // (reported) and the viewer must close again.
    bool Event_Open();

    static QPointer<LicenseView> s_instance;
};
