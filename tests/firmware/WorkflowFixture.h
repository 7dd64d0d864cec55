// A main window opened as the program opens it, in a private home with a
// help folder, a scripted prompter and no system serial ports; a simulated
// radio on a pty or on loopback TCP; and a real FTP server on loopback
// (Debian's pyftpdlib under /usr/bin/python3) serving a temporary folder.
#pragma once

#include "app/core/Globals.h"
#include "app/core/MOSSEasyPrefs.h"
#include "app/MenuBar1.h"
#include "app/MyMsgBoxWin.h"
#include "app/core/RevisionedFilename.h"
#include "link/RadioState.h"
#include "link/PortList.h"
#include "mainwindow/Window1.h"
#include "sim/Simulator.h"
#include "support/FreshProgram.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSerialPort>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

class Workflow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        home = FreshProgram::start(tmp.path());
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
    }

    void TearDown() override
    {
        w.reset();
        stopFtp();
        FreshProgram::finish();
    }

    // The window after its whole opening (no port chosen, so no radio check).
    void open()
    {
        w = std::make_unique<Window1>();
        w->Event_Open();
        w->show();
        QCoreApplication::processEvents();
        prompter.messages.clear();
        prompter.dialogs.clear();
        w->StatusField->clear();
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

    // Switches to the network adapter route with the simulator's address.
    void useTcp()
    {
        ASSERT_TRUE(sim.startTcp());
        w->NetworkCB->setChecked(true);
        w->IPField->setText("127.0.0.1");
        w->PortNumField->setText(QString::number(sim.tcpPort()));
    }

    QString log() const { return w->StatusField->toPlainText(); }
    // The activity log's lines without their time stamps.
    QStringList logLines() const
    {
        QStringList out;
        for (const QString& l : log().split('\n', Qt::SkipEmptyParts))
            out << l.mid(9);
        return out;
    }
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

    // A small, whole Intel HEX image.
    static QByteArray hexImage() { return ":0400000001020304F2\r\n:00000001FF\r\n"; }

    // Starts the FTP server on a free loopback port, serving root; extra
    // names are added to every directory listing (names no file system
    // would hold, such as "../x"). Returns the server's ftp:// URL.
    QString startFtp(const QString& root, const QStringList& extraNames = {})
    {
        const QString script = tmp.path() + "/ftpserver.py";
        writeFile(script, R"PY(
import sys, logging
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
from pyftpdlib.filesystems import AbstractedFS
logging.basicConfig(level=logging.WARNING)
root = sys.argv[1]
extra = sys.argv[2:]
class FS(AbstractedFS):
    def listdir(self, path):
        return list(super().listdir(path)) + extra
auth = DummyAuthorizer()
auth.add_anonymous(root)
FTPHandler.authorizer = auth
FTPHandler.abstracted_fs = FS
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
)PY");
        ftp = std::make_unique<QProcess>();
        ftp->setProcessChannelMode(QProcess::SeparateChannels);
        ftp->start("/usr/bin/python3", QStringList{script, root} + extraNames);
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

    QTemporaryDir tmp;
    QString home;
    ScriptedPrompter prompter;
    zn7sim::Simulator sim;
    std::unique_ptr<QProcess> ftp;
    std::unique_ptr<Window1> w;
};
