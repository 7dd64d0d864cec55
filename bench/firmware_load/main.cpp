// Loads an MCU and a DSP image into the simulated radio over a paced link
// (pty and TCP) and prints, for each load, the time it took against the wire
// time of the bytes that crossed the line both ways (the blocks and commands
// the radio received, the acknowledgements and answers it sent): the bound
// no load can beat, since every block waits for its answer. The ratio to the
// bytes the radio received alone is printed beside it. The loaders' fixed
// waits for the radio (mode change, the boot-loader probe's sleep, erase,
// resets) are cut short here and left out of the ratio.
//
//   bench_firmware_load [mcu-blocks] [dsp-bytes] [bit/s]
//       defaults 256, 16384 and 38400; 1003 blocks is a full MCU image. The
//       MCU boot loader always runs at 38400 bit/s, and over a serial port
//       the load sequence switches the radio to 38400 before either load:
//       only behind a network adapter does a load run at another speed, the
//       adapter's. So at another speed only the DSP load runs, over TCP
//       (default 4096 bytes there).
#include "HexImages.h"

#include "base/Globals.h"
#include "base/RevisionedFilename.h"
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
#include <QList>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

struct Result {
    double seconds = 0;
    double fixedWaits = 0;
    quint64 received = 0; // bytes the radio received
    quint64 answered = 0; // bytes the radio sent back
    bool ok = false;
};

Result measure(zn7sim::Simulator& sim, double fixedWaits, const std::function<bool()>& load)
{
    const quint64 received = sim.bytesReceived();
    const quint64 answered = sim.bytesAnswered();
    QElapsedTimer t;
    t.start();
    Result r;
    r.ok = load();
    r.seconds = t.nsecsElapsed() / 1e9;
    r.received = sim.bytesReceived() - received;
    r.answered = sim.bytesAnswered() - answered;
    r.fixedWaits = fixedWaits;
    return r;
}

void print(const char* route, const char* what, const Result& r, int speed)
{
    const double toRadio = double(r.received) * 10.0 / speed;
    const double wire = double(r.received + r.answered) * 10.0 / speed;
    const double transfer = r.seconds - r.fixedWaits;
    std::printf("%-4s %-4s %-4s bytes %7llu + %5llu  wire %7.2f s  time %7.2f s  (fixed waits "
                "%.2f s)  ratio %.3f  (to the radio alone %.3f)\n",
                route, what, r.ok ? "ok" : "FAIL", static_cast<unsigned long long>(r.received),
                static_cast<unsigned long long>(r.answered), wire, r.seconds, r.fixedWaits,
                wire > 0 ? transfer / wire : 0.0, toRadio > 0 ? transfer / toRadio : 0.0);
}

// The floor that the simulated line and the system set on this route: bare
// frames, each written and its "A" awaited with nothing else done, timed one
// by one against the wire time of the frame and its answer. A DSP load
// whose ratio is near this one adds next to nothing of its own.
void bareFrames(DataIO& io, const char* route, int speed)
{
    io.Write(QByteArray("LDF2;"));
    io.Pause(100, Wait::LinkOnly);
    io.Flush();
    const QByteArray data = HexImages::randomBytes(32, 3);
    const QByteArray header = DSPLoader::FrameHeader(QStringLiteral("LDF2;"), data);
    const int frames = 200;
    double total = 0;
    for (int i = 0; i < frames; ++i) {
        QElapsedTimer t;
        t.start();
        io.Write(header);
        io.Write(data);
        QByteArray got;
        io.Await([&] {
            got += io.ReadAll();
            return got.contains('A');
        }, 2000, Wait::LinkOnly);
        total += double(t.nsecsElapsed()) / 1e9;
    }
    const double wire = double(header.size() + data.size() + 1) * 10.0 / speed;
    std::printf("%-4s bare DSP frames: %.2f ms each against %.2f ms of wire, ratio %.3f\n", route,
                total / frames * 1000, wire * 1000, total / frames / wire);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int mcuBlocks = argc > 1 ? std::max(1, std::min(1003, atoi(argv[1]))) : 256;
    const int speed = argc > 3 ? atoi(argv[3]) : 38400;
    if (DataIO::codeFor(speed) == 0) {
        std::printf("speed must be 4800, 9600, 19200 or 38400\n");
        return 2;
    }
    const bool mcuToo = speed == 38400;
    const int dspBytes = argc > 2 ? std::max(0, atoi(argv[2])) : mcuToo ? 16384 : 4096;

    QTemporaryDir dir;
    QByteArray mcu = HexImages::randomBytes(128 * mcuBlocks, 1);
    mcu[0] = mcu[1] = 0;
    const QByteArray dsp = HexImages::randomBytes(dspBytes, 2);
    HexImages::writeFile(dir.path(), "fmcu0151.hex", HexImages::mcuHex(mcu));
    HexImages::writeFile(dir.path(), "fdsp0290.hex", HexImages::dspHex(dsp));
    const FirmwareLoad::Timings waits{100, 300, 50, 300, 100};
    // The mode change, one probe's sleep (the first probe is echoed) and the
    // reset; the erase and the reset; and in each the pause that keeps the
    // answers a load is decided by from being read back to back only.
    const double mcuWaits =
        (waits.modeChangeMs + MCULoader::kProbeMs + waits.mcuResetMs + waits.revisionRetryMs) / 1000.0;
    const double dspWaits = (waits.dspEraseMs + waits.dspResetMs + waits.revisionRetryMs) / 1000.0;

    if (mcuToo)
        std::printf("MCU image %d blocks (%d bytes), ", mcuBlocks, int(mcu.size()));
    std::printf("DSP image %d bytes, paced at %d bit/s\n", dspBytes, speed);
    int failures = 0;
    const QList<const char*> routes = mcuToo ? QList<const char*>{"pty", "tcp"}
                                             : QList<const char*>{"tcp"};
    for (const char* route : routes) {
        SimLink link; // every module afresh; the operations report to link.report
        Globals::m_FolderPath = dir.path() + '/';
        RevisionedFilename::m_mstrPath = "fmcu0151.hex";
        RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath = "fdsp0290.hex";
        FirmwareLoad::timings = waits;
        zn7sim::Simulator& sim = link.sim;
        sim.setSpeed(speed);
        sim.setResetMs(200);
        sim.setRevisionAfterMcuLoad(151);
        sim.setRevisionAfterDspLoad(290);
        sim.setPacing(true);
        const Route via = QByteArray(route) == "tcp" ? Route::Tcp : Route::Pty;
        if (!link.connectAndSense(via, speed)) {
            std::printf("%s: no radio\n", route);
            ++failures;
            continue;
        }
        RadioBusy::Guard guard("benchmark");
        if (mcuToo) {
            const Result m = measure(sim, mcuWaits,
                                     [&] { return MCULoader::Load(link.report, {"01.51", {}}); });
            print(route, "MCU", m, speed);
            failures += !m.ok;
            if (sim.mcuMemory().mid(0x800 + 2, mcu.size() - 2) != mcu.mid(2)) {
                std::printf("%s: the radio's MCU memory differs from the image\n", route);
                ++failures;
            }
        }
        const Result d = measure(sim, dspWaits,
                                 [&] { return DSPLoader::Load2(link.report, {"02.90", {}}); });
        print(route, "DSP", d, speed);
        failures += !d.ok;
        if (sim.dspFlash().left(dsp.size()) != dsp) {
            std::printf("%s: the radio's DSP flash differs from the image\n", route);
            ++failures;
        }
        bareFrames(link.io, route, speed);
    }
    return failures ? 1 : 0;
}
