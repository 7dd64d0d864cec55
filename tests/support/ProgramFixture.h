// The whole program under test, for the areas that drive the main window:
// the windowless SimLink (simulated radio, StringReport, temporary folder)
// plus a private home and preferences folder with a help
// folder that passes the start-up check, no system serial ports, a scripted
// prompter, the main window opened as the program opens it, the two ways the
// user points it at the radio, and a real FTP server on loopback
// (tests/support/ftpserver.py) when a test needs one.
#pragma once

#include "app/MyMsgBoxWin.h"
#include "link/PortList.h"
#include "mainwindow/Window1.h"
#include "support/ScriptedPrompter.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <vector>

class ProgramFixture : public ::testing::Test, public SimLink {
protected:
    // A fresh program: HOME and XDG_CONFIG_HOME under the temporary folder,
    // "Help" there with its licence file, every module at its start state,
    // no serial ports but those a test adds, no message window left open.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = tmp.path() + "/home";
        QDir().mkpath(home + "/.config");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        helpFolder = tmp.path() + "/Help";
        QDir().mkpath(helpFolder);
        writeFile(helpFolder + "/License.rtf", "{\\rtf1 licence}");
        ModuleReset::runAll();
        Globals::appHelpFolder = helpFolder;
        PortList::replaceSystemPorts({});
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
    }

    void TearDown() override
    {
        w.reset();
        stopFtp();
        PortList::useSystemPorts();
    }

    // Creates the window and runs its opening, then shows it (as main() does).
    void open()
    {
        w = std::make_unique<Window1>();
        w->Event_Open();
        w->show();
        QCoreApplication::processEvents();
    }

    // A second run in the same process: fresh module state, same files,
    // same serial ports.
    void restart()
    {
        w.reset();
        const QStringList ports = PortList::names();
        ModuleReset::runAll();
        Globals::appHelpFolder = helpFolder;
        PortList::replaceSystemPorts(ports);
        open();
    }

    // Chooses the simulator's pty in the port menu, as the user does.
    void usePty()
    {
        ASSERT_TRUE(sim.startPty());
        PortList::replaceSystemPorts({sim.ptyPath()});
        w->RefreshPortButton->click();
        w->SerialPortMenu->setCurrentIndex(0);
        ASSERT_TRUE(w->Serial1->isOpen());
    }

    // The radio found as a user finds it: the simulator on the route (paced
    // at the wire rate of bitsPerSecond on a pty when paced), Test
    // Communications pressed, its box and the opening's messages put away.
    void findRadio(Route route, bool paced, int bitsPerSecond = 9600)
    {
        sim.setPacing(paced);
        if (route == Route::Tcp) {
            useTcp();
        } else {
            sim.setSpeed(bitsPerSecond);
            usePty();
        }
        w->TestCommunicationsButton->click();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        prompter.messages.clear();
        prompter.parents.clear();
        prompter.shownOver.clear();
    }

    // Switches to the network adapter route with the simulator's address.
    void useTcp()
    {
        ASSERT_TRUE(sim.startTcp());
        w->NetworkCB->setChecked(true);
        w->IPField->setText("127.0.0.1");
        w->PortNumField->setText(QString::number(sim.tcpPort()));
    }

    // Points the window at the simulated radio on route as a person does, on
    // the Port tab: on the serial route the pty (made with a link path, so a
    // device that went away comes back under the same name) is listed with
    // "Refresh Port List" and chosen in the menu with the keyboard; on the
    // network route the adapter's address and port are set (its controls
    // are hidden from the person). paced: bytes at the wire rate.
    void chooseRadio(Route route, bool paced = true)
    {
        sim.setPacing(paced);
        showPage(Window1::PortPage);
        if (route == Route::Tcp) {
            useTcp();
            return;
        }
        ASSERT_TRUE(sim.startPty(tmp.path() + "/ttyZN7"));
        PortList::replaceSystemPorts({sim.ptyLink()});
        click(w->RefreshPortButton);
        w->SerialPortMenu->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w->SerialPortMenu, Qt::Key_Down);
        ASSERT_EQ(w->SerialPortMenu->currentIndex(), 0);
        ASSERT_TRUE(w->Serial1->isOpen());
    }
    // Names a device by its path as a person does, on the Port tab: the
    // device field emptied, the box beside it ticked by a click, the path
    // pasted into the field (which takes only digits from the keyboard),
    // and the focus moved on with Tab.
    void typeDevice(const QString& path)
    {
        showPage(Window1::PortPage);
        click(w->PortField);
        QTest::keyClick(w->PortField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->PortField, Qt::Key_Delete);
        ASSERT_EQ(w->PortField->text(), "");
        if (!w->PortCheck->isChecked())
            click(w->PortCheck);
        click(w->PortField);
        QGuiApplication::clipboard()->setText(path);
        QTest::keyClick(w->PortField, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(w->PortField->text(), path);
        QTest::keyClick(w->PortField, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), w->PortField);
    }
    // Presses Test Communications with the mouse on the Port tab.
    void pressTestCommunications()
    {
        showPage(Window1::PortPage);
        click(w->TestCommunicationsButton);
    }
    // Shows a page by clicking its tab.
    void showPage(int page)
    {
        QTabBar* bar = w->TabPanel1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
        ASSERT_EQ(w->TabPanel1->currentIndex(), page);
    }
    // A click of the left button in the middle of a control.
    static void click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

    // The activity log, and its lines without their time stamps.
    QString log() const { return w->StatusField->toPlainText(); }
    QStringList logLines() const
    {
        QStringList out;
        for (const QString& l : log().split('\n', Qt::SkipEmptyParts))
            out << l.mid(9);
        return out;
    }
    // The main window's buttons that start radio work from its pages.
    std::vector<QPushButton*> radioButtons() const
    {
        return {w->SaveConfigButton, w->RestoreConfigButton, w->EditCWMemoriesButton,
                w->EditBannerButton, w->SetZN7TimeButton,    w->CalibrateButton,
                w->SendZN7Button,    w->SendZN7AllButton};
    }
    // The program's message window put away, if it is shown.
    static void closeMessageWindow()
    {
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        QCoreApplication::processEvents();
    }
    // The text of the program's message window while it is shown.
    static QString shownMessage()
    {
        MyMsgBoxWin* box = MyMsgBoxWin::existing();
        return box && box->isVisible() ? box->MyMsgBoxText->text() : QString();
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Starts the FTP server serving root; extra names are added to every
    // directory listing (names no file system would hold, such as "../x").
    // Returns the server's ftp:// URL, empty when it did not start.
    QString startFtp(const QString& root, const QStringList& extraNames = {})
    {
        QStringList args{TestEnv::sourceDir() + "/tests/support/ftpserver.py", root};
        for (const QString& name : extraNames)
            args << "--extra-name=" + name; // a name may start with "-"
        ftp = std::make_unique<QProcess>();
        ftp->setProcessChannelMode(QProcess::SeparateChannels);
        ftp->start("/usr/bin/python3", args);
        if (!ftp->waitForStarted(5000))
            return QString();
        QByteArray line;
        TestEnv::waitUntil([&] {
            ftp->waitForReadyRead(20);
            line += ftp->readAllStandardOutput();
            return line.contains('\n');
        }, 10000);
        const int port = line.trimmed().toInt();
        return port > 0 ? QStringLiteral("ftp://127.0.0.1:%1").arg(port) : QString();
    }
    void stopFtp()
    {
        if (ftp) {
            ftp->kill();
            ftp->waitForFinished(3000);
            ftp.reset();
        }
    }

    QString home;
    QString helpFolder;
    ScriptedPrompter prompter;
    std::unique_ptr<QProcess> ftp;
    std::unique_ptr<Window1> w;
};
