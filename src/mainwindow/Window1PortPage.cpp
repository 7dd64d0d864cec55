// The Port page's wiring: the controls handed to the firmware area's
// PortPage, their signals connected to the window's handlers, and each
// handler forwarded to the page in one line.
#include "mainwindow/Window1.h"

#include "firmware/PortPage.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "mainwindow/FieldEvents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

void Window1::attachPortPage()
{
    PortPageControls c;
    c.window = this;
    c.SerialPortMenu = SerialPortMenu;
    c.PortCheck = PortCheck;
    c.PortField = PortField;
    c.RefreshPortButton = RefreshPortButton;
    c.TestCommunicationsButton = TestCommunicationsButton;
    c.IPField = IPField;
    c.IPLabel = IPLabel;
    c.PortLabel = PortLabel;
    c.PortNumField = PortNumField;
    c.NetworkCB = NetworkCB;
    c.InvalidIPLabel = InvalidIPLabel;
    c.InvalidPortLabel = InvalidPortLabel;
    c.DataIO1 = DataIO1;
    c.NetworkSocket = NetworkSocket;
    c.mStartup = &mStartup;
    c.m_Port = &m_Port;
    c.m_PortName = &m_PortName;
    c.bPortFieldChange = &bPortFieldChange;
    m_portPage = std::make_unique<::PortPage>(c, *m_firmwarePage);
    // Every window's radio work opens the link as this page has it chosen.
    LinkOpening::install([this](QObject* over) {
        QWidget* widget = qobject_cast<QWidget*>(over);
        return m_portPage->OpenForRadio(widget ? widget->window() : this);
    });
    // ... and asks the radio what it runs as Test Communications does,
    // where that is not known.
    LinkOpening::installSenser([this](QObject* over) {
        QWidget* widget = qobject_cast<QWidget*>(over);
        return m_portPage->SenseForRadio(widget ? widget->window() : this);
    });
    LinkOpening::installChooser([this] { return m_portPage->ChosenLink(); });
    // The window hears of a lost link as every window does.
    connect(&LinkState::instance(), &LinkState::lost, this,
            [this](const QString& what) { m_portPage->LinkLost(what); });

    auto* fields = new FieldEvents(this);
    fields->onKey(PortField, [this](QKeyEvent* e) {
        // A chord types nothing (pasting, selecting all, undoing stay the
        // field's own); the handler decides only what would be typed.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return PortField_KeyDown(e->text());
    });
    fields->onKey(IPField, [this](QKeyEvent* e) {
        // As in the device field: a chord types nothing, so pasting and
        // selecting all stay the field's own.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return !e->text().isEmpty() && IPField_KeyDown(e->text());
    });
    fields->onFocusOut(PortField, [this] { PortField_LostFocus(); });
    fields->onFocusOut(IPField, [this] { IPField_LostFocus(); });
    fields->onFocusOut(PortNumField, [this] { PortNumField_LostFocus(); });

    connect(SerialPortMenu, &QComboBox::currentIndexChanged, this,
            [this](int) { SerialPortMenu_Change(); });
    connect(PortCheck, &QCheckBox::toggled, this, [this](bool) { PortCheck_Action(); });
    connect(PortField, &QLineEdit::textChanged, this, [this] { PortField_TextChange(); });
    connect(RefreshPortButton, &QPushButton::clicked, this, [this] { RefreshPortButton_Action(); });
    connect(NetworkCB, &QCheckBox::toggled, this, [this](bool) { NetworkCB_Action(); });
    connect(IPField, &QLineEdit::textChanged, this, [this] { IPField_TextChange(); });
    connect(PortNumField, &QLineEdit::textChanged, this, [this] { PortNumField_TextChange(); });
    connect(TestCommunicationsButton, &QPushButton::clicked, this,
            [this] { TestCommunicationsButton_Action(); });
}

void Window1::SerialPortMenu_Open() { m_portPage->SerialPortMenu_Open(); }
void Window1::SerialPortMenu_Change() { m_portPage->SerialPortMenu_Change(); }
void Window1::SerialPortMenu_Close() { m_portPage->SerialPortMenu_Close(); }
void Window1::PortCheck_Open() { m_portPage->PortCheck_Open(); }
void Window1::PortCheck_Action() { m_portPage->PortCheck_Action(); }
void Window1::PortField_Open() { m_portPage->PortField_Open(); }
void Window1::PortField_TextChange() { m_portPage->PortField_TextChange(); }
void Window1::PortField_LostFocus() { m_portPage->PortField_LostFocus(); }
bool Window1::PortField_KeyDown(const QString& key) { return m_portPage->PortField_KeyDown(key); }
void Window1::RefreshPortButton_Action() { m_portPage->RefreshPortButton_Action(); }
void Window1::NetworkCB_Action() { m_portPage->NetworkCB_Action(); }
void Window1::IPField_TextChange() { m_portPage->IPField_TextChange(); }
void Window1::IPField_LostFocus() { m_portPage->IPField_LostFocus(); }
bool Window1::IPField_KeyDown(const QString& key) { return m_portPage->IPField_KeyDown(key); }
void Window1::PortNumField_TextChange() { m_portPage->PortNumField_TextChange(); }
void Window1::PortNumField_LostFocus() { m_portPage->PortNumField_LostFocus(); }
void Window1::TestCommunicationsButton_Action() { m_portPage->TestCommunicationsButton_Action(); }
