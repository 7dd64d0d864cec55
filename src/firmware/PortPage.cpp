#include "firmware/PortPage.h"

#include "app/MyMsgBoxWin.h"
#include "app/Prompter.h"
#include "app/WindowReport.h"
#include "app/core/Globals.h"
#include "firmware/FirmwarePage.h"
#include "firmware/core/FirmwareFolderScan.h"
#include "link/DataIO.h"
#include "link/PortList.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>

#include <cmath>

namespace {
// A number typed into a field: the decimal number at the start of the text,
// 0 for an empty text.
double numericValue(const QString& text) { return FirmwareFolderScan::RevisionValue(text); }
} // namespace

PortPage::PortPage(const PortPageControls& controls, FirmwarePage& firmware)
    : PortPageControls(controls), m_firmware(firmware)
{
}

// ---------------------------------------------------------------------------
// Link choice.

bool PortPage::openPortAt(const QString& device)
{
    DataIO1->Close();
    DataIO1->SerialPort = device;
    WindowReport report(window);
    if (DataIO1->Open(report))
        return true;
    Prompter::instance().message(QStringLiteral("Unable to open serial port ") + device, window);
    return false;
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
    if (*mStartup)
        return;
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
    Globals::m_PortCheck = PortCheck->isChecked();
    if (PortCheck->isChecked() && !*mStartup) {
        const QString path = PortField->text();
        if (path.isEmpty())
            return;
        openPortAt(path);
        return;
    }
    DataIO1->Close();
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
    *bPortFieldChange = true;
}

void PortPage::PortField_LostFocus()
{
    if (!*bPortFieldChange)
        return;
    if (PortCheck->isChecked() && !*mStartup) {
        const QString path = PortField->text();
        if (path.isEmpty())
            return;
        openPortAt(path);
        *bPortFieldChange = false;
        return;
    }
    DataIO1->Close();
    *bPortFieldChange = false;
}

bool PortPage::PortField_KeyDown(const QString& key)
{
    return key.isEmpty() || !QStringLiteral("1234567890").contains(key);
}

void PortPage::RefreshPortButton_Action()
{
    SerialPortMenu->clear();
    *mStartup = true;
    const QStringList names = PortList::names();
    for (const QString& name : names)
        SerialPortMenu->addItem(name);
    SerialPortMenu->setCurrentIndex(-1); // the saved port is chosen only at the opening
    *mStartup = false;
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
    if (!guard)
        return;

    if (Globals::m_Networked) {
        if (NetworkSocket->state() == QAbstractSocket::ConnectedState)
            NetworkSocket->close();
        WindowReport report(window);
        if (!DataIO1->Open(report))
            return;
    }

    const bool sensed = RadioState::Refresh(1);
    if (!sensed)
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    if (RadioState::isMain() && !m_firmware.isZN7()) {
        m_firmware.WrongModelDisplay();
        return;
    }

    const QString address = Globals::m_IP + QLatin1Char(':') + QString::number(Globals::m_PortNum);
    const QString speed = QString::number(qint64(Globals::m_dwBaudRate));
    QString message;
    QString line;
    if (RadioState::isBootLoader()) {
        message = QStringLiteral("ZN7 boot loader is ready for MCU firmware load. RS-232 ")
                  + (Globals::m_Networked ? QStringLiteral("via ") + address + QLatin1Char('.')
                                          : speed + QStringLiteral(" bps."));
        line = message;
    } else if (RadioState::isMain()) {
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
    MyMsgBoxWin::ShowMessage(message, window);
    Globals::SetStatusText(line, false);

    if (sensed)
        m_firmware.ConnectedDisplay();
    else
        m_firmware.NoRadioDisplay();

    *mStartup = true;
    m_firmware.CheckNewRevisions();
    *mStartup = false;
}
