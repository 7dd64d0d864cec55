/*
 * Builds a fixed-size notice with two buttons: one runs a function the caller handed in, the other
 * closes the dialog. The function is kept from construction on and receives the notice at each
 * press, so this class needs to know nothing of the window behind it. Escape is caught before
 * QDialog acts on it, which leaves Close and the title bar's close box to the user.
 */
#include "app/MessageWindow.h"

#include "app/WindowKit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

MessageWindow::MessageWindow(QWidget* parent, std::function<void(QWidget*)> showReleaseNotes)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      m_showReleaseNotes(std::move(showReleaseNotes))
{
    setObjectName("MessageWindow");
    setWindowTitle("ZN7 New Firmware");
    setFixedSize(333, 120);

    StaticText1 = new QLabel(this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(36, 35, 261, 20);
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setText("New firmware is available for your ZN7.");

    PushButton1 = new QPushButton("View Release Notes", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setGeometry(20, 86, 163, 20);

    PushButton2 = new QPushButton("Close", this);
    PushButton2->setObjectName("PushButton2");
    PushButton2->setGeometry(244, 86, 69, 20);

    // Buttons in a dialog are auto-default from the start, so that is switched off too; otherwise
    // Return could press one.
    for (QPushButton* b : {PushButton1, PushButton2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(PushButton1, PushButton2);

    connect(PushButton1, &QPushButton::clicked, this, &MessageWindow::PushButton1_Action);
    connect(PushButton2, &QPushButton::clicked, this, &MessageWindow::PushButton2_Action);

    Event_Open();
}

void MessageWindow::Event_Open() { WindowKit::SetPushButtonHeights(this); }

// The function may be empty, as it is by default; calling an empty std::function would throw, so
// the button then does nothing.
void MessageWindow::PushButton1_Action()
{
    // The notice stays open whatever became of the notes; what is said of
    // them comes over the notice, which holds the person's attention.
    if (m_showReleaseNotes)
        m_showReleaseNotes(this);
}

void MessageWindow::PushButton2_Action() { done(QDialog::Rejected); }

void MessageWindow::keyPressEvent(QKeyEvent* e)
{
    // Neither button is the cancel button: Escape closes nothing.
    if (e->matches(QKeySequence::Cancel)) {
        // QDialog::keyPressEvent would call reject() for this key.
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
