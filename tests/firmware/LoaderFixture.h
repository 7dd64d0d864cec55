// The loaders against the simulated radio without a main window: a link of
// the test's own (TCP or pty) as the program's one link, a scripted
// prompter, the activity log captured line by line, short fixed waits, and
// image files written into a temporary firmware folder.
#pragma once

#include "HexImages.h"
#include "app/core/Globals.h"
#include "app/ProgressWin.h"
#include "app/core/RevisionedFilename.h"
#include "firmware/FirmwareLoadUi.h"
#include "firmware/MCULoader.h"
#include "link/DataIO.h"
#include "link/RadioState.h"
#include "sim/Simulator.h"
#include "support/ScriptedPrompter.h"
#include "support/StringReport.h"

#include <gtest/gtest.h>

#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

class LoaderSim : public ::testing::Test {
protected:
    enum class Route { Tcp, Pty };

    void SetUp() override
    {
        Globals::resetForTests();
        Globals::m_Verbose = true;
        Globals::m_FolderPath = dir.path() + '/';
        Globals::StatusSink sink;
        sink.appendLine = [this] { lines << Globals::m_StatusMsg; };
        Globals::setStatusSink(sink);
        FirmwareLoad::timings = {300, 400, 100, 400, 100};
        FirmwareLoadUi::fallbackMcuAvailable = "01.51";
        FirmwareLoadUi::fallbackDspAvailable = "02.90";
        FirmwareLoadUi::fallbackMcuInstalled.clear();
        FirmwareLoadUi::fallbackDspInstalled.clear();
        sim.setResetMs(200);
        FirmwareLoadUi::progressLines.clear();
        sim.setRevisionAfterMcuLoad(151);
        sim.setRevisionAfterDspLoad(290);
        io = std::make_unique<DataIO>(&serial, &socket);
        DataIO::setInstance(io.get());
    }

    void TearDown() override
    {
        io->Close();
        Globals::m_Networked = false;
        io->Close();
        DataIO::setInstance(nullptr);
        Globals::clearStatusSink();
        FirmwareLoad::timings = {};
        if (ProgressWin* p = ProgressWin::existing())
            delete p;
    }

    // Opens the link and senses the radio as the program finds it.
    void connect(Route r)
    {
        if (r == Route::Tcp) {
            ASSERT_TRUE(sim.tcpPort() || sim.startTcp());
            Globals::m_Networked = true;
            Globals::m_IP = "127.0.0.1";
            Globals::m_PortNum = sim.tcpPort();
        } else {
            ASSERT_TRUE(!sim.ptyPath().isEmpty() || sim.startPty());
            Globals::m_Networked = false;
            io->SerialPort = sim.ptyPath();
            io->Baud = DataIO::codeFor(38400);
        }
        ASSERT_TRUE(io->Open(openReport));
        ASSERT_TRUE(RadioState::Refresh(1));
        lines.clear();
        prompter.messages.clear();
    }

    QString file(const QString& name, const QByteArray& hex)
    {
        EXPECT_TRUE(HexImages::writeFile(dir.path(), name, hex));
        return name;
    }

    bool logged(const QString& line) const { return lines.contains(line); }

    // Bytes the radio heard in the log, joined.
    QByteArray heard() const
    {
        QByteArray all;
        for (const auto& e : sim.log())
            all += e.bytes;
        return all;
    }

    // memory with its first word replaced so that all its big-endian words
    // sum to 0: what the radio holds after a load whose first word was 0.
    static QByteArray withChecksumWord(QByteArray memory)
    {
        quint16 s = 0;
        for (int i = 2; i + 1 < memory.size(); i += 2)
            s = quint16(s + ((quint8(memory[i]) << 8) | quint8(memory[i + 1])));
        const quint16 w = quint16(0x10000 - s);
        memory[0] = char(w >> 8);
        memory[1] = char(w & 0xFF);
        return memory;
    }

    // An MCU image of n blocks from 0x800 whose first word is 0.
    static QByteArray mcuMemory(int blocks, quint32 seed)
    {
        QByteArray m = HexImages::randomBytes(128 * blocks, seed);
        m[0] = 0;
        m[1] = 0;
        return m;
    }

    QByteArray radioMcu(int size) const { return sim.mcuMemory().mid(0x800, size); }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    zn7sim::Simulator sim;
    QSerialPort serial;
    QTcpSocket socket;
    std::unique_ptr<DataIO> io;
    QStringList lines;
    StringReport openReport;
};
