// The unsaved-changes question of the editors: "Cancel" (stay) or "Yes"
// (leave). Shown modally through the Prompter; the answer goes to
// DialogResults::m_ChoicePressed, which the caller reads once it has closed.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class MessageChoice : public QDialog {
    Q_OBJECT
public:
    explicit MessageChoice(QWidget* parent = nullptr);

    // Shows the question modally; returns DialogResults::m_ChoicePressed.
    static int Ask(QWidget* parent = nullptr);

    QLabel* Canvas1 = nullptr;
    QPushButton* YesButton = nullptr;
    QLabel* MessageText = nullptr;
    QPushButton* CancelButton = nullptr;

    void YesButton_Action();
    void CancelButton_Action();

    // Escape and the close box: the user did not agree to leave, so the
    // answer is Cancel (stay) and the unsaved edits survive.
    void reject() override;
};
