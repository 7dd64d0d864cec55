#include "config/BannerWindow.h"

#include "app/MyMsgBoxWin.h"
#include "app/ProgressWheel.h"
#include "app/Prompter.h"
#include "app/WindowKit.h"
#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "config/core/PowerOnBanner.h"
#include "link/LinkState.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

QPointer<BannerWindow> BannerWindow::s_instance;

namespace {
const QString kUnableToWrite = QStringLiteral("Unable to write to Q9");
}
QString BannerWindow::strCommand;
QString BannerWindow::strResponse;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("BannerWindow"), [] {
    BannerWindow::strCommand.clear();
    BannerWindow::strResponse.clear();
});
}

BannerWindow* BannerWindow::instance(QWidget* parent, QPushButton* launcher)
{
    if (!s_instance)
        s_instance = new BannerWindow(parent);
    s_instance->m_launcher = launcher;
    return s_instance;
}

BannerWindow* BannerWindow::existing() { return s_instance; }

BannerWindow::BannerWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName("BannerWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("ZN7 Power On Banner");
    // The window as laid out (144 high), and a status line below its buttons.
    setFixedSize(333, 190);
    setModal(true);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(13, 14, 307, 85);

    // Places are given from the window's corner, also inside the group box.
    auto inGroup = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(left - GroupBox1->x(), top - GroupBox1->y(), width, height);
    };

    StaticText1 = new QLabel("Enter Power On Banner Text", this);
    StaticText1->setObjectName("StaticText1");
    StaticText1->setGeometry(46, 22, 241, 24);
    StaticText1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    StaticText2 = new QLabel("Maximum of 22 characters", GroupBox1);
    StaticText2->setObjectName("StaticText2");
    inGroup(StaticText2, 86, 40, 160, 20);
    StaticText2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont small = StaticText2->font();
    small.setPixelSize(10);
    StaticText2->setFont(small);

    EditField1 = new QLineEdit(this);
    EditField1->setObjectName("EditField1");
    EditField1->setGeometry(65, 61, 203, 22);
    EditField1->setMaxLength(kMaxChars);
    // Up to 22 letters or digits typed (upper case by EditField1_TextChange),
    // and blanks: an input mask would drop the blanks of a banner read from
    // the radio, so an unchanged banner would be saved back altered.
    EditField1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z0-9 ]*")), EditField1));
    EditField1->hide();
    EditField1->installEventFilter(this);
    connect(EditField1, &QLineEdit::textChanged, this, &BannerWindow::EditField1_TextChange);
    connect(EditField1, &QLineEdit::textEdited, this, [this] { m_edited = true; });

    ProgressWheel1 = new ProgressWheel(GroupBox1);
    ProgressWheel1->setObjectName("ProgressWheel1");
    inGroup(ProgressWheel1, 158, 64, 16, 16);

    SaveButton = new QPushButton("Save", this);
    SaveButton->setObjectName("SaveButton");
    SaveButton->setGeometry(148, 111, 80, 20);
    SaveButton->setAutoDefault(false);
    SaveButton->setDefault(false);
    connect(SaveButton, &QPushButton::clicked, this, &BannerWindow::SaveButton_Action);

    PushButton1 = new QPushButton("Cancel", this);
    PushButton1->setObjectName("PushButton1");
    PushButton1->setGeometry(240, 111, 80, 20);
    PushButton1->setAutoDefault(false);
    PushButton1->setDefault(false);
    connect(PushButton1, &QPushButton::clicked, this, &BannerWindow::PushButton1_Action);

    setTabOrder(EditField1, SaveButton);
    setTabOrder(SaveButton, PushButton1);

    // Where the window says what keeps Save from the radio (a lost link,
    // another window holding the radio); empty otherwise.
    DisplayStatus = WindowKit::MakeStatusLine(this, "DisplayStatus", 13, 144, 307, 42);

    // A lost link shows at once: Save greyed and the status line saying so.
    LinkState& link = LinkState::instance();
    connect(&link, &LinkState::lost, this, &BannerWindow::showLink);
    connect(&link, &LinkState::closed, this, &BannerWindow::showLink);
    connect(&link, &LinkState::opened, this, &BannerWindow::showLink);

    Event_Open();
}

void BannerWindow::Event_Open()
{
    WindowKit::SetPushButtonHeights(this);
    bool busy = false;
    EditField1->setText(ReadPowerOnBanner(&m_notRead, &busy));
    if (m_notRead)
        EditField1->setPlaceholderText(QStringLiteral("Could not be read from the radio"));
    EditField1->show();
    EditField1->setFocus();
    EditField1->selectAll();
    ProgressWheel1->hide();
    showLink();
    if (busy)
        DisplayStatus->setText(LinkState::busyText());
}

QString BannerWindow::lostStatus()
{
    // The editor is modal: the Port tab is out of reach until it closes.
    return QStringLiteral("Link to the ZN7 lost (") + LinkState::linkName()
           + QStringLiteral("): close this window, then press Test Communications on the Port tab");
}

void BannerWindow::showLink()
{
    const bool down = LinkState::isDown();
    SaveButton->setEnabled(!down);
    if (down)
        DisplayStatus->setText(lostStatus());
    else if (m_showsLost)
        DisplayStatus->clear();
    m_showsLost = down;
}

void BannerWindow::showMessage(const QString& text)
{
    // Over this window, where the user is; over the main window when this
    // one is about to close, so that the message outlives it.
    QWidget* owner = m_closeAsked ? parentWidget() : this;
    if (text != kUnableToWrite) {
        // A longer text than the program's small message window holds.
        Prompter::instance().message(text, owner);
        return;
    }
    // The one message window left open by another window is taken over.
    if (MyMsgBoxWin* box = MyMsgBoxWin::existing(); box && box->parentWidget() != owner)
        delete box;
    MyMsgBoxWin::ShowMessage(text, owner);
}

void BannerWindow::done(int r)
{
    if (m_saving) {
        // Closed while the banner is being written: the window goes once
        // the writes have ended, and their outcome is still told.
        m_closeAsked = true;
        return;
    }
    if (!m_closed) {
        m_closed = true;
        Event_Close();
    }
    QDialog::done(r);
}

void BannerWindow::Event_Close()
{
    if (m_launcher)
        m_launcher->setEnabled(true);
}

QString BannerWindow::DecodeBanner(const QString& command, const QString& reply)
{
    return PowerOnBanner::Decode(command, reply);
}

QString BannerWindow::ReadPowerOnBanner(bool* notRead, bool* busy)
{
    const PowerOnBanner::Read r = PowerOnBanner::ReadBanner();
    if (!r.command.isEmpty()) {
        strCommand = r.command;
        strResponse = r.reply;
    }
    if (notRead)
        *notRead = (!r.command.isEmpty() && !r.read) || r.busy;
    if (busy)
        *busy = r.busy;
    return r.text;
}

bool BannerWindow::WritePowerOnBanner(const QString& text)
{
    return PowerOnBanner::WriteBanner(text, &strCommand);
}

bool BannerWindow::writebanner(int page, int offset, int value)
{
    return PowerOnBanner::WriteByte(page, offset, value);
}

void BannerWindow::EditField1_TextChange()
{
    const QString upper = EditField1->text().toUpper();
    if (upper == EditField1->text())
        return;
    const int at = EditField1->cursorPosition(); // typing in the middle stays there
    EditField1->setText(upper);
    EditField1->setCursorPosition(at);
}

void BannerWindow::SaveButton_Action()
{
    if (m_saving)
        return; // Control+S again while the first save runs
    if (m_notRead && !m_edited) {
        // The banner could not be read and the user has not typed: the
        // empty field would erase the radio's banner, which nobody asked.
        accept();
        return;
    }
    QPointer<BannerWindow> self(this);
    m_saving = true;
    DisplayStatus->clear();
    const PowerOnBanner::WriteEnd end = PowerOnBanner::Write(EditField1->text(), &strCommand);
    if (!self)
        return;
    m_saving = false;
    switch (end) {
    case PowerOnBanner::WriteEnd::Written:
        Globals::SetStatusText(QStringLiteral("Banner sent"));
        if (self)
            accept();
        return;
    case PowerOnBanner::WriteEnd::Busy:
        // Another window has the radio: said here, nothing was sent.
        DisplayStatus->setText(LinkState::busyText());
        break;
    case PowerOnBanner::WriteEnd::NotConfirmed: {
        // Sent, and only its read-back lost: the radio may well hold the new
        // banner, so it is not said to be unsaved, whatever took the answer.
        const QString head = QStringLiteral("The new banner was sent, but could not be confirmed");
        const QString lost = LinkState::lostTextIfDown(head);
        showMessage(lost.isEmpty()
                        ? head + QStringLiteral(": the ZN7 did not answer when it was read back.")
                        : lost);
        break;
    }
    case PowerOnBanner::WriteEnd::Unsent:
    case PowerOnBanner::WriteEnd::NotHeld:
    case PowerOnBanner::WriteEnd::Refused:
        showMessage(failureText(kUnableToWrite));
        break;
    }
    showLink();
    if (m_closeAsked)
        reject();
}

QString BannerWindow::failureText(const QString& own)
{
    const QString lost = LinkState::lostTextIfDown(QStringLiteral("The banner was not saved"));
    return lost.isEmpty() ? own : lost;
}

void BannerWindow::PushButton1_Action() { reject(); }

bool BannerWindow::Event_KeyDown(int key, Qt::KeyboardModifiers mods)
{
    if (!(mods & Qt::ControlModifier))
        return false;
    if (key == Qt::Key_S)
        SaveButton->click();
    else if (key == Qt::Key_A)
        EditField1->selectAll(); // the banner is replaced as a whole more often than edited
    return true; // every Control key ends here
}

bool BannerWindow::EditField1_KeyDown(int key, Qt::KeyboardModifiers mods)
{
    return Event_KeyDown(key, mods);
}

bool BannerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditField1
        && WindowKit::RouteKeysToHandler(event, [this](int key, Qt::KeyboardModifiers mods) {
               return EditField1_KeyDown(key, mods);
           }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void BannerWindow::keyPressEvent(QKeyEvent* event)
{
    if (Event_KeyDown(event->key(), event->modifiers()))
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return; // Return does not save
    QDialog::keyPressEvent(event);
}
