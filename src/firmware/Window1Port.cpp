// The Port page's handlers (which link the program uses, the address and
// port checks, the key filters) and Test Communications; also the wiring of
// every workflow handler to its control.
#include "mainwindow/Window1.h"

#include "app/App.h"
#include "app/core/Globals.h"
#include "app/core/MOSSEasyPrefs.h"
#include "app/Prompter.h"
#include "app/WindowReport.h"
#include "firmware/FirmwareFolderScan.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"
#include "link/PortList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

bool statusIs(const char* word)
{
    // The match ignores case, so "BOOTLOADER" and "BootLoader" count as the same status.
    return Globals::m_FirmwareStatus.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// A number typed into a field: the decimal number at the start of the text,
// 0 for an empty text.
double numericValue(const QString& text) { return FirmwareFolderScan::RevisionValue(text); }

// The key text a field's key handler is given: Return, Enter and Tab by
// their character codes, everything else as the platform typed it.
QString keyText(const QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return: return QStringLiteral("\r");
    // Qt reports the keypad's Enter apart from the main Return key, so a handler can tell
    // character 3 from "\r".
    case Qt::Key_Enter: return QString(QChar(3));
    case Qt::Key_Tab: return QStringLiteral("\t");
    default: return e->text();
    }
}

// The key of a command chord: with Control held the platform types a
// control character (Control+V gives 0x16), so letters are taken from the
// key itself.
QString commandKey(const QKeyEvent* e)
{
    // Qt numbers the letter keys in one unbroken run, so the offset from Key_A picks the letter:
    // Key_V is 21 past Key_A, and 'a' + 21 is 'v'. The result is lower case whatever Shift does.
    if (e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z)
        return QString(QChar('a' + (e->key() - Qt::Key_A)));
    return e->text().isEmpty() ? QString() : keyText(e);
}

// Hands the key and focus events of the workflow's fields to their handlers.
class WorkflowEvents : public QObject {
public:
    // The window is the filter's parent and deletes it, so m_w stays valid for as long as the
    // filter is in use.
    explicit WorkflowEvents(Window1* w) : QObject(w), m_w(w) {}

    // Returning true swallows the event, so a KeyDown handler that answers true refuses the key,
    // and false lets the field have it. Focus events fall through to the final false, because the
    // field must still see them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            if (watched == m_w->PortField) {
                // The paste chord can carry a control character as its text, which
                // PortField_KeyDown would refuse as a non-digit; it has to be let through before
                // that check.
                if (e->matches(QKeySequence::Paste) || e->text().isEmpty())
                    return false; // pasting and moving the caret stay possible
                return m_w->PortField_KeyDown(e->text());
            }
            if (watched == m_w->IPField)
                return !e->text().isEmpty() && m_w->IPField_KeyDown(e->text());
            if (watched == m_w->FolderPath)
                return m_w->FolderPath_KeyDown(keyText(e));
            if (watched == m_w->StatusField)
                return m_w->StatusField_KeyDown(commandKey(e), e->modifiers());
        } else if (event->type() == QEvent::FocusOut) {
            if (watched == m_w->PortField)
                m_w->PortField_LostFocus();
            else if (watched == m_w->IPField)
                m_w->IPField_LostFocus();
            else if (watched == m_w->PortNumField)
                m_w->PortNumField_LostFocus();
        }
        return false;
    }

private:
    Window1* m_w;
};

} // namespace

// Run this once, after the controls exist. Connections to lambdas are not checked for duplicates,
// so a second call would run the click and change handlers twice for each signal.
void Window1::connectWorkflowHandlers()
{
    auto* events = new WorkflowEvents(this);
    // PortNumField is here for its loss of focus only, FolderPath and StatusField for their keys
    // only; the other two use both.
    for (QWidget* w : std::initializer_list<QWidget*>{PortField, IPField, PortNumField, FolderPath,
                                                      StatusField})
        w->installEventFilter(events);

    // Port page.
    connect(SerialPortMenu, &QComboBox::currentIndexChanged, this,
            [this](int) { SerialPortMenu_Change(); });
    // toggled also fires when code changes the box with setChecked, so PortCheck_Action runs then
    // too; SerialPortMenu_Change has to allow for that.
    connect(PortCheck, &QCheckBox::toggled, this, [this](bool) { PortCheck_Action(); });
    connect(PortField, &QLineEdit::textChanged, this, [this] { PortField_TextChange(); });
    connect(RefreshPortButton, &QPushButton::clicked, this, [this] { RefreshPortButton_Action(); });
    connect(NetworkCB, &QCheckBox::toggled, this, [this](bool) { NetworkCB_Action(); });
    connect(IPField, &QLineEdit::textChanged, this, [this] { IPField_TextChange(); });
    connect(PortNumField, &QLineEdit::textChanged, this, [this] { PortNumField_TextChange(); });
    connect(TestCommunicationsButton, &QPushButton::clicked, this,
            [this] { TestCommunicationsButton_Action(); });

    // Firmware page.
    connect(DefaultButton, &QPushButton::clicked, this, [this] { DefaultButton_Action(); });
    connect(BrowseButton, &QPushButton::clicked, this, [this] { BrowseButton_Action(); });
    connect(GetRevButton, &QPushButton::clicked, this, [this] { GetRevButton_Action(); });
    connect(CopyNewFilesButton, &QPushButton::clicked, this,
            [this] { CopyNewFilesButton_Action(); });
    connect(MCUcheck, &QCheckBox::toggled, this, [this](bool) { MCUcheck_Action(); });
    connect(DSP1check, &QCheckBox::toggled, this, [this](bool) { DSP1check_Action(); });

    // The radio check's timer ends its round with the new-revision check, so
    // that check never runs from a timer of its own in the middle of the
    // radio check's exchange; while another operation holds the radio both
    // skip their turn.
    QObject::disconnect(ZN7RevisionsTimer, &QTimer::timeout, nullptr, nullptr);
    connect(ZN7RevisionsTimer, &QTimer::timeout, this, [this] {
        // The radio check's action must return before the busy state is read, so that the choice
        // below reflects how things stand after it.
        ZN7RevisionsTimer_Action();
        if (RadioBusy::isBusy())
            GetRevButton->setEnabled(true);
        else
            CheckNewRevisions();
    });

    // Activity log.
    StatusField->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling text control such as this one, Qt gives the point in the coordinates of its
    // viewport, not of the window.
    connect(StatusField, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { StatusField_MouseDown(p.x(), p.y(), true); });
    connect(StatusField, &QPlainTextEdit::textChanged, this, [this] { StatusField_TextChange(); });
}

// ---------------------------------------------------------------------------
// Link choice.

bool Window1::openPortAt(const QString& device)
{
    // The old link is closed before the device name changes. If the new port fails to open, the
    // old one is not opened again: the link stays closed and SerialPort keeps the name that
    // failed.
    DataIO1->Close();
    DataIO1->SerialPort = device;
    WindowReport report(this);
    if (DataIO1->Open(report))
        return true;
    Prompter::instance().message(QStringLiteral("Unable to open serial port ") + device, this);
    return false;
}

void Window1::SerialPortMenu_Open()
{
    QFont f = SerialPortMenu->font();
    f.setPixelSize(11);
    SerialPortMenu->setFont(f);
    SerialPortMenu->resize(SerialPortMenu->width(), 30);
}

void Window1::SerialPortMenu_Change()
{
    // RefreshPortButton_Action raises mStartup while it fills the list; without this test, filling
    // it would open a port.
    if (mStartup)
        return;
    const int index = SerialPortMenu->currentIndex();
    const QString name = PortList::name(index);
    // No row, or a row the system no longer lists: nothing to open.
    if (index < 0 || name.isEmpty())
        return;
    // Unchecking the box runs PortCheck_Action at once, and that closes the link. This must
    // therefore come before openPortAt, or the port just opened would be closed again. The flag is
    // also cleared by hand, since setChecked signals nothing when the box is already unchecked.
    if (Globals::m_PortCheck) {
        PortCheck->setChecked(false);
        Globals::m_PortCheck = false;
    }
    // The choice is recorded before the port is tried, so it stands even when opening fails.
    m_Port = index;
    m_PortName = name;
    openPortAt(name);
}

void Window1::SerialPortMenu_Close() { m_Port = SerialPortMenu->currentIndex(); }

void Window1::PortCheck_Open() { PortCheck->setVisible(true); }

void Window1::PortCheck_Action()
{
    Globals::m_PortCheck = PortCheck->isChecked();
    if (PortCheck->isChecked() && !mStartup) {
        const QString path = PortField->text();
        // An empty path leaves the link as it is; unchecking the box, or a change during startup,
        // goes on to close it.
        if (path.isEmpty())
            return;
        openPortAt(path);
        return;
    }
    DataIO1->Close();
}

void Window1::PortField_Open()
{
    PortField->setVisible(true);
    QFont f = PortField->font();
    f.setPixelSize(11);
    PortField->setFont(f);
}

void Window1::PortField_TextChange()
{
    Globals::m_PortField = PortField->text();
    // The flag lets PortField_LostFocus act only after an edit, so just passing through the field
    // does not reopen the port.
    bPortFieldChange = true;
}

void Window1::PortField_LostFocus()
{
    if (!bPortFieldChange)
        return;
    if (PortCheck->isChecked() && !mStartup) {
        const QString path = PortField->text();
        // The change flag stays set here, so the next loss of focus looks at the path again.
        if (path.isEmpty())
            return;
        openPortAt(path);
        bPortFieldChange = false;
        return;
    }
    DataIO1->Close();
    bPortFieldChange = false;
}

bool Window1::PortField_KeyDown(const QString& key)
{
    // True refuses the key: "7" gives false and reaches the field, "a" gives true and is dropped.
    return key.isEmpty() || !QStringLiteral("1234567890").contains(key);
}

void Window1::RefreshPortButton_Action()
{
    // This runs before mStartup is raised; the change to row -1 it may signal is turned away by
    // the index test in SerialPortMenu_Change.
    SerialPortMenu->clear();
    // A combo box selects the first row added to an empty list and signals the change, so the flag
    // must be up before the rows go in and until the selection is cleared. Rows keep the order of
    // PortList::names, because SerialPortMenu_Change looks a name up by its row number.
    mStartup = true;
    const QStringList names = PortList::names();
    for (const QString& name : names)
        SerialPortMenu->addItem(name);
    SerialPortMenu->setCurrentIndex(-1); // the saved port is chosen only at the opening
    mStartup = false;
}

void Window1::NetworkCB_Action()
{
    // Only the choice and the enabled controls change here; the network link is opened later, by
    // Test Communications.
    Globals::m_Networked = NetworkCB->isChecked();
    const bool net = Globals::m_Networked;
    for (QWidget* w : std::initializer_list<QWidget*>{PortLabel, PortNumField, IPLabel, IPField})
        w->setEnabled(net);
    for (QWidget* w : std::initializer_list<QWidget*>{SerialPortMenu, PortCheck, PortField,
                                                      RefreshPortButton})
        w->setEnabled(!net);
}

void Window1::IPField_TextChange() { Globals::m_IP = IPField->text(); }

void Window1::IPField_LostFocus()
{
    // Empty parts survive the split: "10.0.0" gives three parts and fails the count, while
    // "10..0.1" gives four and fails on its blank part. A blank part would otherwise read as 0 and
    // pass the range test. The result only shows or hides the label, as m_IP already holds the
    // text.
    const QStringList parts = IPField->text().split(QLatin1Char('.'));
    bool invalid = parts.size() != 4;
    for (const QString& part : parts) {
        const double v = numericValue(part);
        if (v > 255 || v < 0 || part.trimmed().isEmpty())
            invalid = true;
    }
    InvalidIPLabel->setVisible(invalid);
}

bool Window1::IPField_KeyDown(const QString& key)
{
    // The set is built at the first call and holds the letters and the printable punctuation
    // except the period (46). Digits, the period, the space and control characters such as
    // Backspace are not in it and so pass; capitals are caught by the case-insensitive search.
    static const QString refused = [] {
        QString s;
        for (char c = 'a'; c <= 'z'; ++c)
            s += QLatin1Char(c);
        for (int c = 33; c <= 126; ++c) {
            const bool punct = (c <= 45) || c == 47 || (c >= 58 && c <= 64)
                               || (c >= 91 && c <= 96) || c >= 123;
            if (punct)
                s += QChar(c);
        }
        return s;
    }();
    return !key.isEmpty() && refused.contains(key, Qt::CaseInsensitive);
}

void Window1::PortNumField_TextChange()
{
    // The fraction is dropped, so "8080.9" is stored as 8080. The range is not checked here.
    Globals::m_PortNum = qint64(std::trunc(numericValue(PortNumField->text())));
}

void Window1::PortNumField_LostFocus()
{
    const double v = numericValue(PortNumField->text());
    // An empty field reads as 0 and so shows the label; 65535 is the highest TCP port number.
    InvalidPortLabel->setVisible(v <= 0 || v > 65535);
}

// ---------------------------------------------------------------------------
// Test Communications.

void Window1::TestCommunicationsButton_Action()
{
    // A click that arrives while a radio exchange runs (this test's own
    // included) must not start a second one inside it.
    RadioBusy::Guard guard(QStringLiteral("Test Communications"));
    // The guard lasts until the function returns, so the radio counts as busy through the message
    // box and the revision check at the end.
    if (!guard)
        return;

    if (Globals::m_Networked) {
        // A connection left from before is closed so that Open starts afresh. In serial mode
        // nothing is opened here: the test uses the port already chosen.
        if (NetworkSocket->state() == QAbstractSocket::ConnectedState)
            NetworkSocket->close();
        WindowReport report(this);
        if (!DataIO1->Open(report))
            return;
    }

    const bool sensed = RadioState::Refresh(1);
    // Overwriting the status keeps an earlier "Main" or "BootLoader" from being reported for a
    // radio that did not answer.
    if (!sensed)
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    if (statusIs("Main") && !isZN7()) {
        // Returning here skips the message box, the status line and the new-revision check.
        WrongModelDisplay();
        return;
    }

    const QString address = Globals::m_IP + QLatin1Char(':') + QString::number(Globals::m_PortNum);
    const QString speed = QString::number(qint64(Globals::m_dwBaudRate));
    QString message;
    // The box and the status line differ: for main firmware the box breaks after the revision,
    // while the line runs on. With no response the line stays empty, so only the box reports it.
    QString line;
    if (statusIs("BootLoader")) {
        message = QStringLiteral("ZN7 boot loader is ready for MCU firmware load. RS-232 ")
                  + (Globals::m_Networked ? QStringLiteral("via ") + address + QLatin1Char('.')
                                          : speed + QStringLiteral(" bps."));
        line = message;
    } else if (statusIs("Main")) {
        const QString head = QStringLiteral("ZN7 MCU revision ") + Globals::m_strMcuRevision
                             + QStringLiteral(". ");
        const QString tail = Globals::m_Networked
                                 ? QStringLiteral("RS-232 via ") + address + QLatin1Char('.')
                                 : QStringLiteral("RS-232 speed ") + speed + QStringLiteral(" bps.");
        message = head + QLatin1Char('\n') + tail;
        line = head + tail;
    } else {
        message = QStringLiteral("ZN7 is not responding.");
    }
    MyMsgBox(message);
    Globals::SetStatusText(line, false);

    if (sensed)
        ConnectedDisplay();
    else
        NoRadioDisplay();

    // While the flag is up, a change of row in SerialPortMenu opens nothing. It is lowered
    // afterwards whatever it was before.
    mStartup = true;
    CheckNewRevisions();
    mStartup = false;
}
