// The Port page's link choice (menu, typed device, refresh, network mode,
// the address and port checks, key filters) against a simulated radio's
// pty, and the activity log's context menu and key commands.
#include "WorkflowFixture.h"
#include "firmware/SerialDevice.h"
#include "support/NextMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSerialPort>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>

namespace {

struct Port : Workflow {
    void SetUp() override
    {
        Workflow::SetUp();
        open();
    }
};

TEST_F(Port, AddressAndPortChecksShowOnlyTheRedLabels)
{
    const struct { const char* text; bool invalid; } addresses[] = {
        {"1.2.3.4", false}, {"1.2.3", true},     {"1.2.3.4.5", true}, {"1..3.4", true},
        {"1.2.3.256", true}, {"", true},         {"1.2. 3.4", false}, {"255.0.0.1", false},
    };
    for (const auto& a : addresses) {
        w->IPField->setText(a.text);
        w->IPField_LostFocus();
        EXPECT_EQ(w->InvalidIPLabel->isVisibleTo(w.get()), a.invalid) << a.text;
        EXPECT_EQ(Globals::m_IP, a.text); // kept as typed
    }
    const struct { const char* text; bool invalid; qint64 stored; } ports[] = {
        {"8899", false, 8899}, {"65535", false, 65535}, {"0", true, 0},
        {"65536", true, 65536}, {"", true, 0},          {"0.5", false, 0},
    };
    for (const auto& p : ports) {
        w->PortNumField->setText(p.text);
        w->PortNumField_LostFocus();
        EXPECT_EQ(w->InvalidPortLabel->isVisibleTo(w.get()), p.invalid) << p.text;
        EXPECT_EQ(Globals::m_PortNum, p.stored) << p.text;
    }
    // Correcting the text without leaving the field leaves the label shown.
    w->PortNumField->setText("0");
    w->PortNumField_LostFocus();
    w->PortNumField->setText("8899");
    EXPECT_TRUE(w->InvalidPortLabel->isVisibleTo(w.get()));
}

TEST_F(Port, KeyFilters)
{
    w->NetworkCB->setChecked(true); // the address field takes keys only then
    w->IPField->clear();
    QTest::keyClicks(w->IPField, "1a.A2/-3 4");
    EXPECT_EQ(w->IPField->text(), "1.23 4");

    // The device field takes digits and refuses every other character that
    // would be typed; the keys that edit or move are the field's own.
    w->NetworkCB->setChecked(false);
    w->PortField->setText("/dev/ttyUSB0");
    QTest::keyClicks(w->PortField, "x/ a");
    EXPECT_EQ(w->PortField->text(), "/dev/ttyUSB0");
    w->PortField->setSelection(11, 1);
    QTest::keyClick(w->PortField, Qt::Key_7);
    EXPECT_EQ(w->PortField->text(), "/dev/ttyUSB7");
    EXPECT_EQ(Globals::m_PortField, "/dev/ttyUSB7");
    QTest::keyClick(w->PortField, Qt::Key_Backspace);
    EXPECT_EQ(w->PortField->text(), "/dev/ttyUSB");
    QTest::keyClick(w->PortField, Qt::Key_Home);
    QTest::keyClick(w->PortField, Qt::Key_Delete);
    EXPECT_EQ(w->PortField->text(), "dev/ttyUSB");
    QTest::keyClick(w->PortField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w->PortField, Qt::Key_Delete);
    EXPECT_EQ(w->PortField->text(), "");
    QTest::keyClicks(w->PortField, "42");
    EXPECT_EQ(w->PortField->text(), "42");
}

TEST_F(Port, MenuTypedDeviceAndRefresh)
{
    ASSERT_TRUE(sim.startPty());
    const QString pty = sim.ptyPath();
    PortList::replaceSystemPorts({"/dev/zn7-none", pty});
    w->RefreshPortButton->click();
    EXPECT_EQ(w->SerialPortMenu->currentIndex(), -1);

    // A typed device, then the menu: the menu replaces the typed device.
    w->PortField->setText(pty);
    w->PortCheck->setChecked(true);
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_TRUE(Globals::m_PortCheck);
    w->SerialPortMenu->setCurrentIndex(1);
    EXPECT_FALSE(w->PortCheck->isChecked());
    EXPECT_FALSE(Globals::m_PortCheck);
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_EQ(w->m_Port, 1);
    EXPECT_EQ(w->m_PortName, pty);

    // Refresh: no row chosen afterwards, the open link stays open.
    w->RefreshPortButton->click();
    EXPECT_EQ(w->SerialPortMenu->currentIndex(), -1);
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_EQ(w->m_PortName, pty);

    // The typed-device box on with an empty field leaves the link; off closes it.
    w->PortField->clear();
    w->PortCheck->setChecked(true);
    EXPECT_TRUE(w->Serial1->isOpen());
    w->PortCheck->setChecked(false);
    EXPECT_FALSE(w->Serial1->isOpen());

    // A port that will not open: the message, the choice kept, the link
    // closed, and the log says why in the system's words.
    w->SerialPortMenu->setCurrentIndex(0);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("Unable to open serial port /dev/zn7-none\n"));
    EXPECT_EQ(w->m_PortName, "/dev/zn7-none");
    EXPECT_FALSE(w->Serial1->isOpen());
    EXPECT_EQ(logLines(),
              QStringList{"Unable to open serial port /dev/zn7-none: No such file or directory"});
}

// The box says why a port did not open and what to do about it: an
// adapter that is not there is to be plugged in (no word of groups), one
// that another program holds is to be let go; the log keeps the system's
// own words.
TEST_F(Port, TheBoxSaysWhyThePortDidNotOpenAndWhatToDo)
{
    ASSERT_TRUE(sim.startPty(tmp.path() + "/ttyZN7"));
    const QString there = sim.ptyLink();
    const QString gone = tmp.path() + "/ttyUSB7";
    QSerialPort other; // another program's hold on the device
    const struct {
        const char* name;
        QString device;
        bool held;
        QString box;
        QString logged;
    } cases[] = {
        {"not plugged in", gone, false,
         "There is no " + gone + " (No such file or directory): the serial adapter is not "
         "plugged in, or the system gave it another name. Plug the adapter in, then press Test "
         "Communications.",
         "No such file or directory"},
        {"held by another program", there, true,
         "Another program is using " + there + " (Permission error while locking the device). "
         "Close that program, then press Test Communications.",
         "Permission error while locking the device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        w->StatusField->clear();
        if (c.held) {
            other.setPortName(c.device);
            ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
        }
        PortList::replaceSystemPorts({c.device});
        w->RefreshPortButton->click();
        w->SerialPortMenu->setCurrentIndex(0);
        EXPECT_FALSE(w->Serial1->isOpen());
        EXPECT_EQ(prompter.messages,
                  QStringList{"Unable to open serial port " + c.device + "\n" + c.box});
        EXPECT_FALSE(prompter.messages.join("").contains("group"));
        EXPECT_EQ(logLines(),
                  QStringList{"Unable to open serial port " + c.device + ": " + c.logged});
        other.close();
    }
    // Let go, the same choice opens.
    w->RefreshPortButton->click();
    w->SerialPortMenu->setCurrentIndex(0);
    EXPECT_TRUE(w->Serial1->isOpen());
}

TEST_F(Port, LeavingTheDeviceFieldActsOnAChangedPath)
{
    ASSERT_TRUE(sim.startPty());
    w->PortCheck->setChecked(true);
    w->PortField->clear();
    w->PortField->setFocus();
    QApplication::setActiveWindow(w.get());
    w->PortField_LostFocus(); // empty: nothing happens, the change stays pending
    EXPECT_TRUE(w->bPortFieldChange);
    EXPECT_FALSE(w->Serial1->isOpen());

    w->PortField->setText(sim.ptyPath());
    w->TestCommunicationsButton->setFocus(); // focus really leaves the field
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_FALSE(w->bPortFieldChange);

    w->PortCheck->blockSignals(true); // off without its own handler
    w->PortCheck->setChecked(false);
    w->PortCheck->blockSignals(false);
    w->PortField->setText(sim.ptyPath() + "0");
    w->PortField_LostFocus();
    EXPECT_FALSE(w->Serial1->isOpen());
}

// After an opening that chose the saved port, a keyboard user walks the
// page with Tab: the device field lets Tab through, and the focus leaving
// the field (whose text the opening set, not the user) keeps the link open.
struct PortAfterOpening : ProgramFixture {};

TEST_F(PortAfterOpening, TabWalksThePageAndLeavingTheDeviceFieldKeepsTheLink)
{
    ASSERT_TRUE(sim.startPty());
    PortList::replaceSystemPorts({sim.ptyPath()});
    writeFile(home + "/.config/.ZN7UtilPrefs", "PortName\n" + sim.ptyPath().toUtf8() + "\nTab\n0\n");
    open();
    ASSERT_EQ(w->m_Port, 0);
    ASSERT_TRUE(w->Serial1->isOpen());
    ASSERT_EQ(w->TabPanel1->currentIndex(), Window1::PortPage);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    w->SerialPortMenu->setFocus(Qt::TabFocusReason);
    for (QWidget* next : std::initializer_list<QWidget*>{w->PortCheck, w->PortField,
                                                        w->RefreshPortButton,
                                                        w->TestCommunicationsButton}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
    }
    EXPECT_TRUE(w->Serial1->isOpen());

    // The same with the focus taken away by a click elsewhere.
    w->PortField->setFocus(Qt::MouseFocusReason);
    w->TestCommunicationsButton->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_FALSE(w->bPortFieldChange);
    w->TestCommunicationsButton->click();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

TEST_F(Port, NetworkModeSwitchesTheControlsAndNothingElse)
{
    ASSERT_TRUE(sim.startPty());
    PortList::replaceSystemPorts({sim.ptyPath()});
    w->RefreshPortButton->click();
    w->SerialPortMenu->setCurrentIndex(0);
    ASSERT_TRUE(w->Serial1->isOpen());

    w->NetworkCB->setChecked(true);
    EXPECT_TRUE(Globals::m_Networked);
    for (QWidget* c : std::initializer_list<QWidget*>{w->PortLabel, w->PortNumField, w->IPLabel,
                                                      w->IPField})
        EXPECT_TRUE(c->isEnabled());
    for (QWidget* c : std::initializer_list<QWidget*>{w->SerialPortMenu, w->PortCheck,
                                                      w->PortField, w->RefreshPortButton})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(w->TestCommunicationsButton->isEnabled());
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_FALSE(w->NetworkCB->isVisible()); // hidden, and nothing shows it

    w->NetworkCB->setChecked(false);
    EXPECT_FALSE(Globals::m_Networked);
    EXPECT_TRUE(w->SerialPortMenu->isEnabled());
    EXPECT_FALSE(w->IPField->isEnabled());
}

// ---------------------------------------------------------------------------
// Activity log.

struct ActivityLog : Port {
    // Opens the context menu, lets inspect() look at it and pick an item by
    // its text (empty: dismiss); returns the handler's answer.
    bool contextMenu(const std::function<void(QMenu*)>& inspect, const QString& pick)
    {
        NextMenu menu(pick, inspect);
        const bool handled = w->StatusField_MouseDown(5, 5, true);
        EXPECT_TRUE(menu.shown());
        return handled;
    }
    static QStringList enabledItems(QMenu* m)
    {
        QStringList out;
        for (QAction* a : m->actions())
            if (!a->isSeparator() && a->isEnabled())
                out << a->text();
        return out;
    }
};

TEST_F(ActivityLog, ContextMenuItemsFollowSelectionAndClipboard)
{
    QGuiApplication::clipboard()->clear();
    QStringList items;
    QStringList enabled;
    EXPECT_TRUE(contextMenu([&](QMenu* m) {
        for (QAction* a : m->actions())
            items << (a->isSeparator() ? QString("-") : a->text());
        enabled = enabledItems(m);
    }, QString()));
    EXPECT_EQ(items, (QStringList{"Cut", "Copy", "Paste", "Delete", "-", "Select All"}));
    EXPECT_TRUE(enabled.isEmpty());
    EXPECT_TRUE(w->StatusField->hasFocus() || QApplication::focusWidget() == w->StatusField);

    Globals::SetStatusText("first line");
    Globals::SetStatusText("second line");
    QTextCursor c = w->StatusField->textCursor();
    c.setPosition(9);
    c.setPosition(14, QTextCursor::KeepAnchor); // "first"
    w->StatusField->setTextCursor(c);
    contextMenu([&](QMenu* m) { enabled = enabledItems(m); }, "Cut");
    EXPECT_EQ(enabled, (QStringList{"Cut", "Copy", "Delete", "Select All"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first");
    EXPECT_FALSE(w->StatusField->toPlainText().contains("first"));
    EXPECT_TRUE(w->StatusField->textCursor().atEnd());

    contextMenu([&](QMenu* m) { enabled = enabledItems(m); }, "Paste");
    EXPECT_TRUE(enabled.contains("Paste"));
    EXPECT_TRUE(w->StatusField->toPlainText().endsWith("first"));
}

TEST_F(ActivityLog, ControlKeysAreConsumedAndActOnTheSelection)
{
    Globals::SetStatusText("alpha");
    Globals::SetStatusText("beta");
    QGuiApplication::clipboard()->setText("keep");

    EXPECT_FALSE(w->StatusField_KeyDown("c", Qt::NoModifier));
    EXPECT_TRUE(w->StatusField_KeyDown("z", Qt::ControlModifier));
    EXPECT_TRUE(w->StatusField_KeyDown("c", Qt::ControlModifier)); // nothing selected
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "keep");

    EXPECT_TRUE(w->StatusField_KeyDown("A", Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(w->StatusField_KeyDown("C", Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("alpha\n"));
    EXPECT_TRUE(w->StatusField_KeyDown("x", Qt::ControlModifier));
    EXPECT_TRUE(w->StatusField->toPlainText().isEmpty());
    EXPECT_TRUE(w->StatusField_KeyDown("v", Qt::ControlModifier));
    EXPECT_TRUE(w->StatusField->toPlainText().endsWith("beta\n"));

    // A line written while text is selected goes to the end.
    w->StatusField->selectAll();
    Globals::SetStatusText("gamma");
    EXPECT_TRUE(w->StatusField->toPlainText().endsWith("gamma\n"));
    EXPECT_TRUE(w->StatusField->textCursor().atEnd());
}

// The keys as the platform delivers them: with Control held a letter key
// types a control character, not the letter.
TEST_F(ActivityLog, ControlChordsWorkWithThePlatformsKeyText)
{
    Globals::m_TabPanel = Window1::FirmwarePage;
    Globals::SetStatusText("alpha");
    QApplication::setActiveWindow(w.get());
    w->StatusField->setFocus();
    auto chord = [&](Qt::Key key, char typed) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar(typed)));
        QApplication::sendEvent(w->StatusField, &press);
    };

    QGuiApplication::clipboard()->setText("pasted");
    chord(Qt::Key_V, 0x16);
    EXPECT_TRUE(w->StatusField->toPlainText().endsWith("pasted"))
        << w->StatusField->toPlainText().toStdString();

    chord(Qt::Key_A, 0x01);
    chord(Qt::Key_X, 0x18);
    EXPECT_TRUE(w->StatusField->toPlainText().isEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("alpha"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().endsWith("pasted"));
}

} // namespace

// The advice for a device this user may not open names a group only when
// the group's members may read and write it; joining any other group would
// not help.
TEST(AccessAdvice, NamesAGroupOnlyWhenItsMembersMayReadAndWrite)
{
    const QString join = "This user may not use /dev/ttyS0, which belongs to the group \"%1\". "
                         "Add yourself to that group (for example: sudo usermod -aG %1 $USER), "
                         "then log out and log in again.";
    const QString admin = "This user may not use /dev/ttyS0%1. An administrator can let a group "
                          "read and write the device (for example with a udev rule giving it "
                          "GROUP=\"dialout\", MODE=\"0660\") and add this user to that group; "
                          "then log out and log in again.";
    const QString onlyRoot = admin.arg(": only its owner \"root\" may read and write it");
    const struct {
        SerialDevice::DeviceAccess access;
        QString advice;
    } cases[] = {
        {{true, "root", "dialout", 0660}, join.arg("dialout")},
        {{true, "root", "uucp", 0670}, join.arg("uucp")},
        {{true, "root", "root", 0660}, join.arg("root")},
        {{true, "root", "root", 0600}, onlyRoot},
        {{true, "root", "dialout", 0640}, onlyRoot}, // the group may only read
        {{true, "root", "tty", 0620}, onlyRoot},     // the group may only write
        {{true, "root", "dialout", 0}, onlyRoot},
        {{false, {}, {}, 0}, admin.arg("")},         // nothing known of the device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access.group.toStdString() + " " + std::to_string(c.access.mode));
        EXPECT_EQ(SerialDevice::accessAdvice("/dev/ttyS0", c.access), c.advice);
    }
}

// Kinds of failure no test can make a device give here: a device the
// system calls busy is taken, not forbidden, and a failure of any other
// kind is said in the system's words without advice that may not fit.
TEST(OpenFailureAdvice, BusyIsTakenAndOtherFailuresAreSaidAsTheyAre)
{
    const QString busy = QString::fromLocal8Bit(std::strerror(EBUSY));
    EXPECT_EQ(SerialDevice::openFailureAdvice("/dev/ttyUSB0", QSerialPort::PermissionError, busy),
              "Another program is using /dev/ttyUSB0 (" + busy
                  + "). Close that program, then press Test Communications.");
    EXPECT_EQ(SerialDevice::openFailureAdvice("/dev/ttyUSB0", QSerialPort::ResourceError,
                                              "Input/output error"),
              "The system would not open it (Input/output error). Check the adapter and its "
              "cable, then press Test Communications.");
}
