// Loads an MCU and a DSP image into the simulated radio over a paced link at
// 38400 bit/s (pty and TCP) and prints, for each load, the time it took
// against the wire time of the bytes the radio received: the bound no load
// can beat. The loaders' fixed waits for the radio (mode change, erase,
// resets) are cut short here and left out of the ratio.
//
//   bench_firmware_load [mcu-blocks] [dsp-bytes]     (default 256 and 16384;
//                                                     1003 is a full MCU image)
#include "HexImages.h"

#include "app/core/Globals.h"
#include "app/core/RevisionedFilename.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/FirmwareLoad.h"
#include "firmware/core/MCULoader.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"
#include "sim/Simulator.h"
#include "support/SimLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

constexpr int kSpeed = 38400;

struct Result {
    double seconds = 0;
    double fixedWaits = 0;
    quint64 bytes = 0;
    bool ok = false;
};

Result measure(zn7sim::Simulator& sim, double fixedWaits, const std::function<bool()>& load)
{
    const quint64 before = sim.bytesReceived();
    QElapsedTimer t;
    t.start();
    Result r;
    r.ok = load();
    r.seconds = t.nsecsElapsed() / 1e9;
    r.bytes = sim.bytesReceived() - before;
    r.fixedWaits = fixedWaits;
    return r;
}

void print(const char* route, const char* what, const Result& r)
{
    const double wire = double(r.bytes) * 10.0 / kSpeed;
    const double transfer = r.seconds - r.fixedWaits;
    std::printf("%-4s %-4s %-4s bytes %8llu  wire %7.2f s  time %7.2f s  (fixed waits %.2f s)  "
                "ratio %.2f\n",
                route, what, r.ok ? "ok" : "FAIL", static_cast<unsigned long long>(r.bytes), wire,
                r.seconds, r.fixedWaits, wire > 0 ? transfer / wire : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int mcuBlocks = argc > 1 ? std::max(1, std::min(1003, atoi(argv[1]))) : 256;
    const int dspBytes = argc > 2 ? std::max(0, atoi(argv[2])) : 16384;

    QTemporaryDir dir;
    QByteArray mcu = HexImages::randomBytes(128 * mcuBlocks, 1);
    mcu[0] = mcu[1] = 0;
    const QByteArray dsp = HexImages::randomBytes(dspBytes, 2);
    HexImages::writeFile(dir.path(), "fmcu0151.hex", HexImages::mcuHex(mcu));
    HexImages::writeFile(dir.path(), "fdsp0290.hex", HexImages::dspHex(dsp));
    const double mcuWaits = (100 + 300) / 1000.0;
    const double dspWaits = (50 + 300) / 1000.0;

    std::printf("MCU image %d blocks (%d bytes), DSP image %d bytes, paced at %d bit/s\n",
                mcuBlocks, int(mcu.size()), dspBytes, kSpeed);
    int failures = 0;
    for (const char* route : {"pty", "tcp"}) {
        SimLink link; // every module afresh; the operations report to link.report
        Globals::m_FolderPath = dir.path() + '/';
        RevisionedFilename::m_mstrPath = "fmcu0151.hex";
        RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath = "fdsp0290.hex";
        FirmwareLoad::timings = {100, 300, 50, 300, 100};
        zn7sim::Simulator& sim = link.sim;
        sim.setResetMs(200);
        sim.setRevisionAfterMcuLoad(151);
        sim.setRevisionAfterDspLoad(290);
        sim.setPacing(true);
        const Route via = QByteArray(route) == "tcp" ? Route::Tcp : Route::Pty;
        if (!link.connectAndSense(via, kSpeed)) {
            std::printf("%s: no radio\n", route);
            ++failures;
            continue;
        }
        RadioBusy::Guard guard("benchmark");
        const Result m = measure(sim, mcuWaits, [&] { return MCULoader::Load(link.report, {"01.51", {}}); });
        print(route, "MCU", m);
        const Result d = measure(sim, dspWaits, [&] { return DSPLoader::Load2(link.report, {"02.90", {}}); });
        print(route, "DSP", d);
        failures += !m.ok + !d.ok;
        if (sim.mcuMemory().mid(0x800 + 2, mcu.size() - 2) != mcu.mid(2)
            || sim.dspFlash().left(dsp.size()) != dsp) {
            std::printf("%s: the radio's memory differs from the image\n", route);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
