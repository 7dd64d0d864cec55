#include "firmware/PortPage.h"

#include "app/BusyNotice.h"
#include "app/MyMsgBoxWin.h"
#include "app/Prompter.h"
#include "app/WindowReport.h"
#include "base/Globals.h"
#include "firmware/FirmwarePage.h"
#include "firmware/SerialDevice.h"
#include "firmware/core/FirmwareFolderScan.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/PortList.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QTcpSocket>

#include <cmath>

namespace {
// A number typed into a field: the decimal number at the start of the text,
// 0 for an empty text.
double numericValue(const QString& text) { return FirmwareFolderScan::RevisionValue(text); }

// The link choice must not change under a running radio operation: it would
// close the link the operation is using. The person is told why the choice
// did not take.
bool refusedWhileBusy(QWidget* window) { return BusyNotice::refused(window); }

// The link's own failure box, also written to the activity log (on one line).
class LoggedFailureReport : public WindowReport {
public:
    using WindowReport::WindowReport;
    void failure(const QString& text) override
    {
        WindowReport::failure(text);
        log(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
};
} // namespace

PortPage::PortPage(const PortPageControls& controls, FirmwarePage& firmware)
    : PortPageControls(controls), m_firmware(firmware)
{
}

// ---------------------------------------------------------------------------
// Link choice.

bool PortPage::OpenLink(const QString& serialFailure, bool beep, QWidget* over)
{
    if (!over)
        over = window;
    LoggedFailureReport report(over);
    if (DataIO1->Open(report))
        return true;
    if (!Globals::m_Networked) {
        if (beep)
            QApplication::beep();
        const QString device = DataIO1->SerialPort;
        // Why, and what to do: plug the adapter in, get access to the
        // device, or close the program that holds it.
        const QString message =
            serialFailure + QLatin1Char('\n')
            + SerialDevice::openFailureAdvice(device, DataIO1->serialPort()->error(),
                                              DataIO1->OpenError());
        Prompter::instance().message(message, over);
        // The log says which device and why, in the system's words.
        QString line = serialFailure;
        if (!device.isEmpty() && !line.endsWith(device))
            line += QLatin1Char(' ') + device;
        if (!DataIO1->OpenError().isEmpty())
            line += QStringLiteral(": ") + DataIO1->OpenError();
        Globals::SetStatusText(line);
    }
    ShowNoRadio();
    return false;
}

bool PortPage::openPortAt(const QString& device, bool typed, QWidget* over)
{
    DataIO1->Close();
    DataIO1->SerialPort = device;
    const QString failure = QStringLiteral("Unable to open serial port ") + device;
    if (const QString refused = typed ? SerialDevice::refusal(device) : QString();
        !refused.isEmpty()) {
        Prompter::instance().message(failure + QLatin1Char('\n') + refused, over ? over : window);
        Globals::SetStatusText(failure + QStringLiteral(": ") + refused);
        ShowNoRadio();
        return false;
    }
    return OpenLink(failure, false, over);
}

bool PortPage::OpenTypedDevice(const QString& path) { return openPortAt(path, true); }

bool PortPage::openChosenPort(QWidget* over)
{
    const bool typed = PortCheck->isChecked();
    const QString device =
        typed ? PortField->text() : PortList::name(SerialPortMenu->currentIndex());
    if (device.isEmpty()) {
        Prompter::instance().message(QString::fromLatin1(kNoPortChosen), over);
        Globals::SetStatusText(QString::fromLatin1(kNoPortChosen));
        ShowNoRadio();
        return false;
    }
    return openPortAt(device, typed, over);
}

bool PortPage::OpenForRadio(QWidget* over)
{
    if (!over)
        over = window;
    if (DataIO1->IsOpen())
        return true;
    // Opening closes and reopens the link: never under another operation,
    // which may still be ending on the link it lost.
    if (refusedWhileBusy(over))
        return false;
    if (Globals::m_Networked)
        return OpenLink(QString(), false, over);
    return openChosenPort(over);
}

bool PortPage::applyTypedDevice()
{
    if (!PortCheck->isChecked() || *mStartup) {
        DataIO1->Close();
        return true;
    }
    const QString path = PortField->text();
    if (path.isEmpty())
        return false;
    openPortAt(path, true);
    return true;
}

void PortPage::ShowNoRadio()
{
    RadioState::setStatus(QStringLiteral("Unknown"));
    m_firmware.NoRadioDisplay();
    const bool startup = *mStartup;
    *mStartup = true; // the send buttons follow, no notice is shown
    m_firmware.CheckNewRevisions();
    *mStartup = startup;
}

void PortPage::LinkLost(const QString& what)
{
    Globals::SetStatusText(what);
    // Nothing can reach the radio now: its controls are greyed at once. A
    // running operation ends on its own and reports; the window shows no
    // radio (and forgets what it found) once it has.
    m_firmware.GreyRadioControls();
    const QPointer<QWidget> alive = window;
    RadioBusy::whenIdle([this, alive] {
        if (alive && !DataIO1->IsOpen())
            ShowNoRadio();
    });
}

void PortPage::SerialPortMenu_Open()
{
    QFont f = SerialPortMenu->font();
    f.setPixelSize(11);
    SerialPortMenu->setFont(f);
    SerialPortMenu->resize(SerialPortMenu->width(), 30);
}

void PortPage::SerialPortMenu_Change()
{
    if (*mStartup) {
        m_shownPort = SerialPortMenu->currentIndex();
        return;
    }
    if (refusedWhileBusy(window)) {
        // The menu shows again the port the link is on.
        const QSignalBlocker quiet(SerialPortMenu);
        SerialPortMenu->setCurrentIndex(m_shownPort);
        return;
    }
    m_shownPort = SerialPortMenu->currentIndex();
    const int index = SerialPortMenu->currentIndex();
    const QString name = PortList::name(index);
    // No row, or a row the system no longer lists: nothing to open.
    if (index < 0 || name.isEmpty())
        return;
    if (Globals::m_PortCheck) {
        PortCheck->setChecked(false);
        Globals::m_PortCheck = false;
    }
    *m_Port = index;
    *m_PortName = name;
    openPortAt(name);
}

void PortPage::SerialPortMenu_Close() { *m_Port = SerialPortMenu->currentIndex(); }

void PortPage::PortCheck_Open() { PortCheck->setVisible(true); }

void PortPage::PortCheck_Action()
{
    if (!*mStartup && refusedWhileBusy(window)) {
        const QSignalBlocker quiet(PortCheck);
        PortCheck->setChecked(Globals::m_PortCheck);
        return;
    }
    Globals::m_PortCheck = PortCheck->isChecked();
    applyTypedDevice();
    // Unticked, the box closes the link and the typed device is no longer
    // the port chosen: the radio found over it is not reached now, and the
    // window no longer names it or offers its controls until the radio is
    // asked again.
    if (!PortCheck->isChecked() && !*mStartup)
        ShowNoRadio();
}

void PortPage::PortField_Open()
{
    PortField->setVisible(true);
    QFont f = PortField->font();
    f.setPixelSize(11);
    PortField->setFont(f);
}

void PortPage::PortField_TextChange()
{
    Globals::m_PortField = PortField->text();
    // Only the user's own edits count: the saved path the opening puts in
    // the field is the path the link was opened with.
    if (!*mStartup)
        *bPortFieldChange = true;
}

void PortPage::PortField_LostFocus()
{
    if (!*bPortFieldChange)
        return;
    if (refusedWhileBusy(window))
        return; // the change stays pending for the next departure
    if (applyTypedDevice())
        *bPortFieldChange = false;
}

bool PortPage::PortField_KeyDown(const QString& key)
{
    // Only a character that would be typed into the path is refused unless
    // it is a digit; editing and moving keys (BackSpace, Delete, Tab, the
    // control chords) have a control character or no text and pass.
    const bool types = !key.isEmpty() && key.at(0).isPrint();
    return types && !QStringLiteral("1234567890").contains(key);
}

void PortPage::RefreshPortButton_Action()
{
    if (refusedWhileBusy(window))
        return;
    SerialPortMenu->clear();
    *mStartup = true;
    const QStringList names = PortList::names();
    for (const QString& name : names)
        SerialPortMenu->addItem(name);
    SerialPortMenu->setCurrentIndex(-1); // the saved port is chosen only at the opening
    *mStartup = false;
    m_shownPort = -1;
}

void PortPage::NetworkCB_Action()
{
    Globals::m_Networked = NetworkCB->isChecked();
    const bool net = Globals::m_Networked;
    for (QWidget* w : std::initializer_list<QWidget*>{PortLabel, PortNumField, IPLabel, IPField})
        w->setEnabled(net);
    for (QWidget* w : std::initializer_list<QWidget*>{SerialPortMenu, PortCheck, PortField,
                                                      RefreshPortButton})
        w->setEnabled(!net);
}

void PortPage::IPField_TextChange() { Globals::m_IP = IPField->text(); }

void PortPage::IPField_LostFocus()
{
    const QStringList parts = IPField->text().split(QLatin1Char('.'));
    bool invalid = parts.size() != 4;
    for (const QString& part : parts) {
        const double v = numericValue(part);
        if (v > 255 || v < 0 || part.trimmed().isEmpty())
            invalid = true;
    }
    InvalidIPLabel->setVisible(invalid);
}

bool PortPage::IPField_KeyDown(const QString& key)
{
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

void PortPage::PortNumField_TextChange()
{
    Globals::m_PortNum = qint64(std::trunc(numericValue(PortNumField->text())));
}

void PortPage::PortNumField_LostFocus()
{
    const double v = numericValue(PortNumField->text());
    InvalidPortLabel->setVisible(v <= 0 || v > 65535);
}

// ---------------------------------------------------------------------------
// Test Communications.

void PortPage::TestCommunicationsButton_Action()
{
    // A click that arrives while a radio exchange runs (this test's own
    // included) must not start a second one inside it.
    RadioBusy::Guard guard(QStringLiteral("Test Communications"));
    if (!guard) {
        BusyNotice::say(window);
        return;
    }

    // The adapter's connection is made afresh; a port that is not open
    // (missing or refused when it was chosen or at the start, gone under the
    // link) is opened afresh, so the radio is found once the adapter is
    // plugged in or access is given; when it still cannot be opened the box
    // has said why, and nothing is sent.
    if (Globals::m_Networked && NetworkSocket->state() == QAbstractSocket::ConnectedState)
        DataIO1->Close();
    if (!OpenForRadio(window))
        return;

    const Sensed found = senseRadio();
    if (found.wrongModel) {
        m_firmware.WrongModelDisplay();
        return;
    }
    MyMsgBoxWin::ShowMessage(found.message, window);
    Globals::SetStatusText(found.line, false);
    showSensed(found.answered);
}

bool PortPage::SenseForRadio(QWidget* over)
{
    if (!over)
        over = window;
    RadioBusy::Guard guard(QStringLiteral("Test Communications"));
    if (!guard) {
        BusyNotice::say(over);
        return false;
    }
    const Sensed found = senseRadio();
    if (found.wrongModel) {
        m_firmware.WrongModelDisplay(over);
        return false;
    }
    // What was found goes to the log as Test Communications logs it; only
    // a radio that did not answer stops the action, and says so where the
    // person pressed.
    Globals::SetStatusText(found.line, false);
    if (!found.answered)
        Prompter::instance().message(found.message, over);
    showSensed(found.answered);
    return found.answered;
}

PortPage::Sensed PortPage::senseRadio()
{
    Sensed found;
    const bool wasUp = !LinkState::isDown();
    // A radio that answered everything but its serial number, on a link
    // that is still there, is usable; it is said that the number is not
    // known.
    const bool refreshed = RadioState::Refresh(1);
    const bool serialUnread = !refreshed && RadioState::mainAnswered() && !LinkState::isDown();
    found.answered = refreshed || serialUnread;
    if (!found.answered)
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");
    // A link that went during the test is no radio that does not answer.
    const bool lost = !found.answered && wasUp && LinkState::isDown();

    if (RadioState::isMain() && !m_firmware.isZN7()) {
        found.wrongModel = true;
        return found;
    }

    const QString address = Globals::m_IP + QLatin1Char(':') + QString::number(Globals::m_PortNum);
    const QString speed = QString::number(qint64(Globals::m_dwBaudRate));
    if (RadioState::isBootLoader()) {
        found.message = QStringLiteral("ZN7 boot loader is ready for MCU firmware load. RS-232 ")
                        + (Globals::m_Networked ? QStringLiteral("via ") + address + QLatin1Char('.')
                                                : speed + QStringLiteral(" bps."));
        found.line = found.message;
    } else if (RadioState::isMain()) {
        const QString head = QStringLiteral("ZN7 MCU revision ") + Globals::m_strMcuRevision
                             + QStringLiteral(". ");
        const QString tail = Globals::m_Networked
                                 ? QStringLiteral("RS-232 via ") + address + QLatin1Char('.')
                                 : QStringLiteral("RS-232 speed ") + speed + QStringLiteral(" bps.");
        found.message = head + QLatin1Char('\n') + tail;
        found.line = head + tail;
        if (serialUnread) {
            found.message += QLatin1Char('\n') + QString::fromLatin1(kSerialNumberUnread);
            found.line += QLatin1Char(' ') + QString::fromLatin1(kSerialNumberUnread);
        }
    } else if (lost) {
        found.message = LinkState::lostText(QStringLiteral("Test Communications"));
        found.line = QString(found.message).replace(QLatin1Char('\n'), QLatin1Char(' '));
    } else {
        // The log keeps the try too: a radio still starting up (after a cut
        // load) answers only a later one.
        found.message = QStringLiteral("ZN7 is not responding.");
        found.line = found.message;
    }
    return found;
}

void PortPage::showSensed(bool answered)
{
    if (answered) {
        m_firmware.LogUnreadRevisions();
        m_firmware.ConnectedDisplay();
    } else {
        m_firmware.NoRadioDisplay();
    }

    const bool startup = *mStartup;
    *mStartup = true; // the send buttons follow, no notice is shown
    m_firmware.CheckNewRevisions();
    *mStartup = startup;
}

QString PortPage::ChosenLink() const
{
    if (Globals::m_Networked)
        return QStringLiteral("the RS232 Server on ") + Globals::m_IP + QLatin1Char(':')
               + QString::number(Globals::m_PortNum);
    const QString device =
        PortCheck->isChecked() ? PortField->text() : PortList::name(SerialPortMenu->currentIndex());
    return device.isEmpty() ? QString() : QStringLiteral("the serial port ") + device;
}
