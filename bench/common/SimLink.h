// Opens the program's link to an in-process simulated radio over a pty or
// loopback TCP and senses it, as the benchmarks need before they measure.
#pragma once

#include "app/core/Globals.h"
#include "link/DataIO.h"
#include "link/RadioState.h"
#include "sim/Simulator.h"
#include "support/StringReport.h"

inline bool connectToSim(zn7sim::Simulator& sim, DataIO& io, bool tcp, int speed)
{
    DataIO::setInstance(&io);
    Globals::m_Networked = tcp;
    if (tcp) {
        if (!sim.startTcp())
            return false;
        Globals::m_IP = "127.0.0.1";
        Globals::m_PortNum = sim.tcpPort();
    } else {
        if (!sim.startPty())
            return false;
        io.SerialPort = sim.ptyPath();
        io.Baud = DataIO::codeFor(speed);
    }
    StringReport report;
    return io.Open(report) && RadioState::Refresh(1);
}
