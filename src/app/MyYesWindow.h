// The program's Yes/Cancel question with a bold heading (LabelText) and a
// plainer second text (LabelText2), shown modally through the Prompter. The
// answer goes to DialogResults::m_MyYesWindowResponse: true only after "Yes".
// It shows the program's menu bar (MenuBar1) but answers none of its items.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

class MyYesWindow : public QDialog {
    Q_OBJECT
public:
    explicit MyYesWindow(QWidget* parent = nullptr);

    // Asks modally; returns DialogResults::m_MyYesWindowResponse.
    static bool Ask(const QString& heading, const QString& text, QWidget* parent = nullptr);

    // The controls live on Body, whose coordinates are the window's content
    // coordinates below the menu bar.
    QWidget* Body = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* LabelText2 = nullptr;
    QLabel* LabelText = nullptr;
    QLabel* Canvas1 = nullptr;
    QPushButton* YesButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void Event_Open();
    void Event_Activate();
    void YesButton_Action();
    void CancelButton_Action();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void placeButtons();
};
