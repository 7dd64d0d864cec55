// The loaders against the simulated radio without a main window: the
// shared SimLink (TCP or pty) as the program's one link, its StringReport
// for what the loads say, the page's labels as plain strings, short fixed
// waits, and image files written into a temporary firmware folder.
#pragma once

#include "HexImages.h"
#include "base/Globals.h"
#include "base/RevisionedFilename.h"
#include "firmware/core/FirmwareLoad.h"
#include "firmware/core/MCULoader.h"
#include "link/RadioState.h"
#include "support/SimLink.h"

#include <gtest/gtest.h>

class LoaderSim : public ::testing::Test, public SimLink {
protected:
    void SetUp() override
    {
        Globals::m_Verbose = true;
        Globals::m_FolderPath = folder("firmware") + '/';
        FirmwareLoad::timings = {300, 400, 100, 400, 100};
        sim.setResetMs(200);
        sim.setRevisionAfterMcuLoad(151);
        sim.setRevisionAfterDspLoad(290);
    }

    // Opens the link (a pty at 38400 bit/s) and senses the radio as the
    // program finds it.
    void connect(Route r)
    {
        ASSERT_TRUE(SimLink::connectAndSense(r, 38400));
        report.clear();
    }

    QString file(const QString& name, const QByteArray& hex)
    {
        EXPECT_TRUE(HexImages::writeFile(Globals::m_FolderPath, name, hex));
        return name;
    }

    bool logged(const QString& line) const { return lines.contains(line); }

    // Between two loads of one table: the late and doubled answers of the
    // last load have come and been read, and the radio is restarted, so a
    // frame or command it was left in the middle of is forgotten (the
    // program's own load sequence starts from a fresh sensing).
    void quiesce()
    {
        io.Pause(700, Wait::LinkOnly);
        sim.switchOffAndOn();
        io.Pause(sim.resetMs() + 100, Wait::LinkOnly);
        io.ReadAll();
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

    QStringList& lines = report.lines; // what the loads wrote to the activity log
    // The Firmware page's labels: the revisions it offers, and the installed
    // labels as the loads set them.
    QString mcuInstalled;
    QString dspInstalled;
    FirmwareLoad::Labels mcuLabels{"01.51", [this](const QString& t) { mcuInstalled = t; }};
    FirmwareLoad::Labels dspLabels{"02.90", [this](const QString& t) { dspInstalled = t; }};
};
