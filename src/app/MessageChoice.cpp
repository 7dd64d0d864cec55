/*
 * Builds a small fixed-size question and turns the way it closes into a number in
 * DialogResults::m_ChoicePressed: 0 for Yes, 1 for Cancel, Escape or the close box. Ask runs the
 * dialog through the Prompter and then reads that shared value. Each closing path therefore has to
 * store its answer before it ends the dialog.
 */
#include "app/MessageChoice.h"

#include "app/DialogResults.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"

#include <QLabel>
#include <QPushButton>

MessageChoice::MessageChoice(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName("MessageChoice");
    setWindowTitle(QString());
    setFixedSize(296, 119);

    Canvas1 = WindowKit::MakeIconCanvas(this, "Canvas1", 15, 14, 50, 50);

    YesButton = new QPushButton("Yes", this);
    YesButton->setObjectName("YesButton");
    YesButton->setGeometry(196, 86, 80, 20);

    MessageText = new QLabel(this);
    MessageText->setObjectName("MessageText");
    MessageText->setGeometry(77, 14, 208, 53);
    MessageText->setTextFormat(Qt::PlainText);
    MessageText->setWordWrap(true);
    MessageText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MessageText->setText("You have unsaved changes. Do you really want to leave?");

    CancelButton = new QPushButton("Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(98, 86, 80, 20);

    // Neither button is the default: Return must not answer the question.
    for (QPushButton* b : {YesButton, CancelButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(YesButton, CancelButton);

    connect(YesButton, &QPushButton::clicked, this, &MessageChoice::YesButton_Action);
    connect(CancelButton, &QPushButton::clicked, this, &MessageChoice::CancelButton_Action);
}

// Yes is 0, so the result must not be tested as a truth value: a non-zero answer means stay.
int MessageChoice::Ask(QWidget* parent)
{
    MessageChoice dlg(parent);
    Prompter::instance().exec(&dlg);
    return DialogResults::m_ChoicePressed;
}

void MessageChoice::YesButton_Action()
{
    DialogResults::m_ChoicePressed = 0;
    done(QDialog::Accepted);
}

void MessageChoice::CancelButton_Action()
{
    // done() does not pass through reject(), so the answer is stored here as well.
    DialogResults::m_ChoicePressed = 1;
    done(QDialog::Rejected);
}

void MessageChoice::reject()
{
    // QDialog sends both Escape and the close box here.
    DialogResults::m_ChoicePressed = 1;
    QDialog::reject();
}
