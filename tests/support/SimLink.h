// The one way tests and benchmarks reach a radio: an in-process simulated
// radio (its own thread, its command log in sim.commands()) on loopback TCP
// or on a pty, the program's one link to it, a StringReport that the
// operations report to, and a temporary folder. Windowless: the radio tests
// of the core libraries use it as it is; ProgramFixture adds the main window
// on top.
//
//   SimLink link;                       // modules at their start, link installed
//   link.connect(Route::Pty, 9600);     // simulator started, link opened
//   RadioState::Refresh(1);  link.sim.commands();  link.report.failures;
//   SimLink::kSensePasses: passes for a test that only needs the radio found
#pragma once

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/DataIO.h"
#include "link/RadioState.h"
#include "sim/Simulator.h"
#include "support/StringReport.h"
#include "support/SyncPeer.h"
#include "support/TestRadio.h"

#include <QDir>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

enum class Route { Tcp, Pty };

inline const char* routeName(Route r) { return r == Route::Tcp ? "tcp" : "pty"; }

class SimLink {
public:
    zn7sim::Simulator sim;
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io{&serial, &socket};
    StringReport report;
    QTemporaryDir tmp;

    // Every module at its start state, this link the program's one link,
    // the simulator the radio of this test run.
    SimLink()
    {
        ModuleReset::runAll();
        DataIO::setInstance(&io);
        asTheTestRadio(sim);
    }

    // Makes a simulator the radio this test run is for (TestRadio): how its
    // main firmware answers a lone ";", and whether it is paced.
    static void asTheTestRadio(zn7sim::Simulator& radio)
    {
        if (TestRadio::answersUnknown())
            radio.setLoneSemicolon(zn7sim::LoneSemicolon::Unknown);
        if (TestRadio::paced())
            radio.setPacing(true);
    }
    ~SimLink()
    {
        io.Close();
        io.setPeer(nullptr);
        if (DataIO::hasInstance() && &DataIO::instance() == &io)
            DataIO::setInstance(nullptr);
    }
    SimLink(const SimLink&) = delete;
    SimLink& operator=(const SimLink&) = delete;

    // Starts the simulator's transport for the route (once) and opens the
    // link to it as the program would: the network link to its loopback
    // port, or its pty at bitsPerSecond (0: the link's speed as it is).
    bool connect(Route route, int bitsPerSecond = 0)
    {
        if (route == Route::Tcp) {
            if (!sim.tcpPort() && !sim.startTcp())
                return false;
            Globals::m_Networked = true;
            Globals::m_IP = QStringLiteral("127.0.0.1");
            Globals::m_PortNum = sim.tcpPort();
        } else {
            if (sim.ptyPath().isEmpty() && !sim.startPty())
                return false;
            Globals::m_Networked = false;
            io.SerialPort = sim.ptyPath();
            if (bitsPerSecond)
                io.Baud = DataIO::codeFor(bitsPerSecond);
        }
        return io.Open(report);
    }

    // Opens the link as over the route (Pty: a serial line at bitsPerSecond,
    // 0 for the link's speed as it is), but to the simulator's radio in this
    // process on a clock the link drives (SyncPeer): no real time passes in
    // any wait, and the radio's restarts pass on that clock too.
    bool connectSync(Route like, int bitsPerSecond = 0)
    {
        if (!syncPeer)
            syncPeer = std::make_unique<SyncPeer>(sim.startSync());
        io.setPeer(syncPeer.get());
        Globals::m_Networked = like == Route::Tcp;
        if (like == Route::Tcp) {
            Globals::m_IP = QStringLiteral("127.0.0.1");
            Globals::m_PortNum = 8899;
        } else {
            io.SerialPort = QStringLiteral("/dev/zn7sync");
            if (bitsPerSecond)
                io.Baud = DataIO::codeFor(bitsPerSecond);
        }
        return io.Open(report);
    }
    std::unique_ptr<SyncPeer> syncPeer;

    // Sensing passes for a test that needs the radio found and is about
    // something else: the sensing's own retries, so that one probe answered
    // late on a busy machine fails no test.
    static constexpr int kSensePasses = 3;

    // Opens the network link to a server of the test's own, listening on
    // loopback (an adapter that misbehaves), and returns the server's end of
    // the connection; nullptr when either side failed.
    QTcpSocket* connectToOwnServer(QTcpServer& server)
    {
        if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
            return nullptr;
        Globals::m_Networked = true;
        Globals::m_IP = QStringLiteral("127.0.0.1");
        Globals::m_PortNum = server.serverPort();
        if (!io.Open(report) || !server.waitForNewConnection(5000))
            return nullptr;
        return server.nextPendingConnection();
    }

    // connect(), then the radio sensed as the program finds it.
    bool connectAndSense(Route route, int bitsPerSecond = 0)
    {
        return connect(route, bitsPerSecond) && RadioState::Refresh(kSensePasses);
    }

    // A folder of this name in the temporary folder (made when missing).
    QString folder(const QString& name) const
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
};
