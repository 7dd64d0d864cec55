// The main window's opening end to end: the missing help folder, a first
// run, the network and serial openings against the simulated radio, and the
// ways the choice of the link can end.
#include "LifecycleFixture.h"

#include "link/EepromCommands.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

const QString kVersion = QStringLiteral(ZN7_VERSION);

TEST_F(Lifecycle, MissingHelpFolderShowsTheMessageAndQuitsWithoutPreferences)
{
    QFile::remove(helpFolder + "/License.rtf");
    open();
    EXPECT_EQ(w->geometry().top(), 10000);
    EXPECT_TRUE(w->mStartup);
    EXPECT_TRUE(w->killTimer->isActive());
    EXPECT_TRUE(w->killTimer->isSingleShot());

    // The timer's action shows the message and quits the running program.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    const int rc = QCoreApplication::exec();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(prompter.messages,
              QStringList{"ERROR: The HELP folder must be in the\nsame location as the ZN7 Utility app."});

    w->close();
    EXPECT_FALSE(QFile::exists(prefsPath())) << "the preferences were touched";
    EXPECT_FALSE(QDir(home + "/Dorventa").exists());
    EXPECT_EQ(w->SerialPortMenu->count(), 0);
}

TEST_F(Lifecycle, FirstRunCreatesTheDefaultFoldersAndShowsTheDefaults)
{
    open();
    const QString fw = home + "/Dorventa/ZN7_Firmware";
    const QString cfg = home + "/Dorventa/ZN7_Configuration";
    EXPECT_TRUE(QDir(fw).exists());
    EXPECT_TRUE(QDir(cfg).exists());
    EXPECT_EQ(Globals::m_FolderPath, fw + "/");
    EXPECT_EQ(Globals::m_ConfigFolderPath, cfg + "/");
    EXPECT_EQ(w->FolderPath->text(), fw + "/");
    EXPECT_FALSE(w->mStartup);
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + kVersion);
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        "Dorventa ZN7 Utility for Linux Revision " + kVersion));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(w->CommandMacroButton[i]->text(), QString("Macro %1").arg(i + 1));
        EXPECT_EQ(w->MemButton[i]->text(), QString("Macro %1").arg(i + 1));
        EXPECT_EQ(w->CommandMacroButton[i]->height(), 30);
    }
    EXPECT_EQ(w->mPSKmemoriesCommandText.size(), 16);
    EXPECT_TRUE(w->CWButton->isChecked());
    EXPECT_FALSE(w->CWModeText->isHidden());
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    EXPECT_EQ(w->m_Port, -1);
    // No serial port and serial mode: the user is told there is no way in.
    EXPECT_EQ(prompter.messages,
              QStringList{"System has no serial ports!  No way to communicate with ZN7!"});
    for (QPushButton* b : w->centralWidget()->findChildren<QPushButton*>())
        EXPECT_EQ(b->height(), 30) << b->objectName().toStdString();
}

TEST_F(Lifecycle, SavedFirmwarePathStaysInForce)
{
    const QString saved = tmp.path() + "/fw:images/";
    QDir().mkpath(saved);
    seedPrefs({{"FolderPath", saved}});
    open();
    EXPECT_EQ(Globals::m_FolderPath, saved);
    EXPECT_EQ(w->FolderPath->text(), saved); // a native path, shown as it is
    EXPECT_TRUE(QDir(home + "/Dorventa/ZN7_Firmware").exists());
}

TEST_F(Lifecycle, NetworkOpeningAgainstTheSimulator)
{
    zn7sim::Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    seedPrefs({{"Network", "true"},
               {"NetworkIP", "127.0.0.1"},
               {"NetworkPort", QString::number(sim.tcpPort())},
               {"Tab", "4"}});
    // A system with no serial port at all still reaches the adapter.
    open();

    const QList<QByteArray> cmds = sim.commands();
    ASSERT_EQ(cmds.size(), 15) << QByteArrayList(cmds).join(' ').toStdString();
    EXPECT_EQ(cmds[0], "I;");
    EXPECT_EQ(cmds[1], ";");
    // Each revision from two pairs of answers that agree.
    EXPECT_EQ(cmds.mid(2, 8), (QList<QByteArray>{"RVM;", "RVD;", "RVM;", "RVM;", "RVM;", "RVD;",
                                                  "RVD;", "RVD;"}));
    EXPECT_EQ(cmds[10], "OM;");
    // The serial number from two replies that agree.
    for (int i : {11, 12})
        EXPECT_TRUE(QRegularExpression("^ER83FA02[0-9A-F]{2};$").match(QString(cmds[i])).hasMatch())
            << cmds[i].toStdString();
    EXPECT_EQ(cmds[13], "OM;"); // the model check
    EXPECT_EQ(cmds[14], "tt0;");

    EXPECT_EQ(w->windowTitle(), QString("Dorventa ZN7 Utility v%1 - S/N 04660 on 127.0.0.1:%2")
                                    .arg(kVersion)
                                    .arg(sim.tcpPort()));
    EXPECT_EQ(w->TabPanel1->currentIndex(), 4);
    EXPECT_TRUE(w->TabPanel1->widget(4)->isVisible());
    for (QPushButton* b : w->TabPanel1->widget(4)->findChildren<QPushButton*>())
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->EditCWMemoriesButton,
                           w->EditBannerButton, w->CalibrateButton, w->SetZN7TimeButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        QString("ZN7 MCU revision 03.83. RS-232 via 127.0.0.1:%1.").arg(sim.tcpPort())));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
}

TEST_F(Lifecycle, NetworkAdapterMissingShowsThePortTab)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    seedPrefs({{"Network", "true"}, {"NetworkIP", "127.0.0.1"},
               {"NetworkPort", QString::number(closed)}, {"Tab", "2"}});
    // No saved port name matches: network mode takes port 0 as the link's
    // serial port all the same.
    PortList::replaceSystemPorts({"/dev/ttyA", "/dev/ttyB"});
    open();
    EXPECT_EQ(w->DataIO1->SerialPort, "/dev/ttyA");
    EXPECT_EQ(w->m_Port, -1);
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("RS232 Server not found on 127.0.0.1:"));
    EXPECT_FALSE(w->StatusField->toPlainText().contains("not responding"));
    // The box's words are in the log too, and the window shows no radio.
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        QString(prompter.messages[0]).replace('\n', ' ')));
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
}

TEST_F(Lifecycle, SerialOpeningOverASimulatorPtySensesTheSpeed)
{
    zn7sim::Simulator sim;
    sim.setSpeed(9600);
    sim.setSerialNumber(123);
    sim.setMcuRevision(151);
    ASSERT_TRUE(sim.startPty());
    PortList::replaceSystemPorts({"/dev/ttyZN7none"});
    PortList::addExtra(sim.ptyPath());
    seedPrefs({{"PortName", sim.ptyPath()}, {"Tab", "1"}});
    open();

    EXPECT_EQ(w->m_Port, 1);
    EXPECT_EQ(w->SerialPortMenu->currentIndex(), 1);
    EXPECT_EQ(w->SerialPortMenu->count(), 2);
    EXPECT_EQ(Globals::m_dwBaudRate, 9600);
    EXPECT_EQ(sim.ptyLineSpeed(), 9600);
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(w->MCUinstalledText->text(), "01.51");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    EXPECT_EQ(w->windowTitle(), QString("Dorventa ZN7 Utility v%1 - S/N 00123 on %2 at 9600 bps")
                                    .arg(kVersion, sim.ptyPath()));
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        "ZN7 MCU revision 01.51. RS-232 speed 9600 bps."));
    EXPECT_EQ(w->TabPanel1->currentIndex(), 1);
    EXPECT_TRUE(sim.commands().contains("RVM;"));
    EXPECT_EQ(sim.commands().last(), "tt0;");
}

TEST_F(Lifecycle, SerialModeWithoutTheSavedPortOpensNothingQuietly)
{
    PortList::replaceSystemPorts({"/dev/ttyA", "/dev/ttyB"});
    seedPrefs({{"PortName", "/dev/ttyGone"}, {"Tab", "5"}});
    open();
    EXPECT_EQ(w->m_Port, -1);
    EXPECT_EQ(w->SerialPortMenu->currentIndex(), -1);
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_FALSE(w->Serial1->isOpen());
    EXPECT_EQ(w->MCUinstalledText->text(), "??.??");
    // The tab in front is the one kept: the Port tab, not the saved one.
    EXPECT_EQ(Globals::m_TabPanel, 0);
    quit();
    EXPECT_EQ(prefValue("Tab"), "0");
}

TEST_F(Lifecycle, LaterOfTwoMatchingPortsIsChosenAndAFailedOpenIsReported)
{
    PortList::replaceSystemPorts({"/dev/ttyZN7x", "/dev/TTYZN7X"});
    seedPrefs({{"PortName", "/dev/ttyzn7x"}});
    open();
    EXPECT_EQ(w->m_Port, 1);
    // Neither device exists: the open fails, is reported (the log names the
    // device and the system's reason) and the window shows no radio; a
    // radio that was never asked is not said to be silent.
    EXPECT_EQ(prompter.messages,
              QStringList{"Error opening serial port\nThere is no /dev/TTYZN7X (No such file or "
                          "directory): the serial adapter is not plugged in, or the system gave "
                          "it another name. Plug the adapter in, then press Test "
                          "Communications."});
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        "Error opening serial port /dev/TTYZN7X: No such file or directory"))
        << w->StatusField->toPlainText().toStdString();
    EXPECT_FALSE(w->StatusField->toPlainText().contains("not responding"))
        << w->StatusField->toPlainText().toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_FALSE(w->SaveConfigButton->isEnabled());
}

TEST_F(Lifecycle, TypedDeviceThatIsNotThereFailsWithTheMessage)
{
    PortList::replaceSystemPorts({"/dev/ttyA"});
    seedPrefs({{"PortName", "/dev/ttyA"}, {"PortCheck", "true"}, {"PortField", "/dev/ttyNotThere"}});
    open();
    EXPECT_TRUE(w->PortCheck->isChecked());
    EXPECT_EQ(w->PortField->text(), "/dev/ttyNotThere");
    EXPECT_EQ(w->DataIO1->SerialPort, "/dev/ttyNotThere");
    EXPECT_FALSE(w->Serial1->isOpen());
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith(
        "Unable to open serial port /dev/ttyNotThere\nThere is no /dev/ttyNotThere"))
        << prompter.messages[0].toStdString();
    EXPECT_TRUE(w->StatusField->toPlainText().contains(
        "Unable to open serial port /dev/ttyNotThere: No such file or directory"))
        << w->StatusField->toPlainText().toStdString();
}

// A device typed into the device field and saved (the simulator's pty by
// a link of its own, as a /dev/serial/by-id/ name is) is opened at the
// next start although the system's port list does not name it, and the
// radio on it is found.
TEST_F(Lifecycle, SavedTypedDeviceIsOpenedAndTheRadioFound)
{
    QTemporaryDir dir;
    zn7sim::Simulator sim;
    sim.setSpeed(19200);
    ASSERT_TRUE(sim.startPty(dir.path() + "/usb-ZN7-if00"));
    PortList::replaceSystemPorts({"/dev/ttyS0"});
    seedPrefs({{"PortName", "/dev/ttyS0"}, {"PortCheck", "true"}, {"PortField", sim.ptyLink()},
               {"Tab", "1"}});
    open();

    EXPECT_TRUE(w->PortCheck->isChecked());
    EXPECT_EQ(w->PortField->text(), sim.ptyLink());
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(Globals::m_dwBaudRate, 19200);
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(w->windowTitle(), QString("Dorventa ZN7 Utility v%1 - S/N 04660 on %2 at 19200 bps")
                                    .arg(kVersion, sim.ptyLink()));
    EXPECT_EQ(w->TabPanel1->currentIndex(), 1);
    EXPECT_TRUE(sim.commands().contains("RVM;"));
    quit();
    EXPECT_EQ(prefValue("PortField"), sim.ptyLink());
    EXPECT_EQ(prefValue("PortCheck"), "true");
}

// A radio that answers everything but its serial number (every reply to
// that read damaged) is found and usable; the log says that the number
// could not be read.
TEST_F(Lifecycle, SerialNumberThatCannotBeReadLeavesTheRadioUsable)
{
    zn7sim::Simulator sim;
    zn7sim::FaultRule bad;
    bad.kind = zn7sim::FaultRule::CorruptChecksum;
    bad.match = "^ER83FA";
    sim.addFault(bad);
    ASSERT_TRUE(sim.startTcp());
    seedPrefs({{"Network", "true"},
               {"NetworkIP", "127.0.0.1"},
               {"NetworkPort", QString::number(sim.tcpPort())},
               {"Tab", "1"}});
    open();

    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    const QString log = w->StatusField->toPlainText();
    EXPECT_TRUE(log.contains("The ZN7's serial number could not be read.")) << log.toStdString();
    EXPECT_FALSE(log.contains("not responding")) << log.toStdString();
    for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->EditCWMemoriesButton,
                           w->EditBannerButton, w->CalibrateButton})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w->TabPanel1->currentIndex(), 1);
    EXPECT_TRUE(w->windowTitle().contains(" - S/N not read on 127.0.0.1:")) << w->windowTitle().toStdString();
    // Read with the bounded retries, then given up.
    int reads = 0;
    for (const QByteArray& c : sim.commands())
        reads += c.startsWith("ER83FA") ? 1 : 0;
    EXPECT_EQ(reads, SaveRestoreZN7Config::kSerialTries);
}

TEST_F(Lifecycle, PortNamedModemOpensNoLinkButTheChecksRun)
{
    PortList::replaceSystemPorts({"modem"});
    seedPrefs({{"PortName", "MODEM"}, {"Tab", "3"}});
    open();
    EXPECT_EQ(w->m_Port, 0);
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(w->TabPanel1->currentIndex(), 3);
}

} // namespace
