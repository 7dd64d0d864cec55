// The About box: program icon, name, revision, copyright and credits, and a
// button that opens the licence agreement in the licence text viewer. Shown
// modeless from the Help menu; it returns nothing.
#pragma once

#include <QDialog>
#include <QPointer>

class QGroupBox;
class QLabel;
class QPushButton;

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the one About box (created when it is not open, else brought to
    // the front), centred over parent.
    static AboutWindow* ShowAbout(QWidget* parent = nullptr);
    static AboutWindow* existing();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* Canvas1 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;

    void StaticText2_Open();
    void PushButton1_Action();
    void PushButton2_Action();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    explicit AboutWindow(QWidget* parent);
    void Event_Open();

    bool m_pressed = false;
    static QPointer<AboutWindow> s_instance;
};
