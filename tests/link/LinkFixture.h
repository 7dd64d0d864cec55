// A link to an in-process simulated radio, over TCP or over a pty, installed
// as the program's one DataIO; Globals start afresh for every test.
#pragma once

#include "app/Globals.h"
#include "link/DataIO.h"
#include "sim/Simulator.h"
#include "support/ScriptedPrompter.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

enum class Route { Tcp, Pty };

inline const char* routeName(Route r) { return r == Route::Tcp ? "tcp" : "pty"; }

class LinkFixture {
public:
    zn7sim::Simulator sim;
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io{&serial, &socket};
    ScriptedPrompter prompter;

    // Starts the simulator's transport and opens the link to it.
    void connect(Route route)
    {
        Globals::resetForTests();
        DataIO::setInstance(&io);
        if (route == Route::Tcp) {
            ASSERT_TRUE(sim.startTcp());
            Globals::m_Networked = true;
            Globals::m_IP = "127.0.0.1";
            Globals::m_PortNum = sim.tcpPort();
        } else {
            ASSERT_TRUE(sim.startPty());
            Globals::m_Networked = false;
            io.SerialPort = sim.ptyPath();
        }
        ASSERT_TRUE(io.Open());
    }

    ~LinkFixture()
    {
        io.Close();
        DataIO::setInstance(nullptr);
    }
};
