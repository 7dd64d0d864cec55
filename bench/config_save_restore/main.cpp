// Saves the radio's configuration to a file and restores it again, over a
// paced link (every byte takes its 10 bits at the radio's speed, both ways),
// on the pty and on TCP, and prints each operation's time against the wire
// time of the commands it sent and the replies the radio gave: the bound no
// save or restore can beat, since each command waits for its reply. The
// restore's fixed wait after the MCU reset is left out of the ratio.
//
//   bench_config_save_restore [bit/s]      (default 38400; 4800 to 38400)
#include "base/Globals.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "support/SimLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// Bytes the radio sent back for the commands it received (no faults here).
quint64 replyBytes(const QList<QByteArray>& commands)
{
    quint64 n = 0;
    for (const QByteArray& c : commands) {
        if (c.startsWith("ER") && c.size() == 11)
            n += 11 + 2 * c.mid(6, 2).toInt(nullptr, 16);
        else if (c.startsWith("EW"))
            n += 9;
        else if (c == "AI;" || c == "Q9;" || c == ";")
            n += c == ";" ? 1 : 4;
        else if (c == "RVM;" || c == "RVD;")
            n += 9;
    }
    return n;
}

struct Result {
    bool ok = false;
    double seconds = 0;
    quint64 sent = 0, received = 0;
};

Result measure(zn7sim::Simulator& sim, const std::function<bool()>& op)
{
    sim.clearLog();
    const quint64 before = sim.bytesReceived();
    QElapsedTimer t;
    t.start();
    Result r;
    r.ok = op();
    r.seconds = t.nsecsElapsed() / 1e9;
    r.sent = sim.bytesReceived() - before;
    r.received = replyBytes(sim.commands());
    return r;
}

void print(const char* route, const char* what, const Result& r, double fixed, int speed)
{
    const double wire = double(r.sent + r.received) * 10.0 / speed;
    std::printf("%-4s %-8s %-4s bytes out %6llu in %6llu  wire %6.2f s  time %6.2f s  (fixed "
                "wait %.2f s)  ratio %.2f\n",
                route, what, r.ok ? "ok" : "FAIL", static_cast<unsigned long long>(r.sent),
                static_cast<unsigned long long>(r.received), wire, r.seconds, fixed,
                wire > 0 ? (r.seconds - fixed) / wire : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int speed = argc > 1 ? atoi(argv[1]) : 38400;
    if (DataIO::codeFor(speed) == 0) {
        std::printf("speed must be 4800, 9600, 19200 or 38400\n");
        return 2;
    }
    QTemporaryDir dir;
    QByteArray image(65536, '\0');
    QRandomGenerator rng(5);
    for (auto& b : image)
        b = char(rng.bounded(256));

    std::printf("configuration save and restore, paced at %d bit/s\n", speed);
    int failures = 0;
    for (const char* route : {"pty", "tcp"}) {
        // A file of its own for each route: the save asks before it replaces
        // one, and the report answers Cancel.
        const QString path = dir.path() + "/bench-" + route + ".ZN7Config";
        SimLink link; // every module afresh; the operations report to link.report
        Globals::m_ConfigFolderPath = dir.path();
        zn7sim::Simulator& sim = link.sim;
        sim.setSpeed(speed);
        sim.setResetMs(500);
        sim.setEeprom(image);
        sim.setPacing(true);
        const Route via = QByteArray(route) == "tcp" ? Route::Tcp : Route::Pty;
        if (!link.connectAndSense(via, speed)) {
            std::printf("%s: no radio\n", route);
            ++failures;
            continue;
        }
        const auto pick = [&path] { return path; };
        const Result s = measure(sim, [&] {
            return SaveRestoreZN7Config::Save(link.report, [&](const QString&) { return pick(); });
        });
        print(route, "save", s, 0, speed);
        const Result r =
            measure(sim, [&] { return SaveRestoreZN7Config::Restore(link.report, pick); });
        print(route, "restore", r, SaveRestoreZN7Config::kResetWaitMs / 1000.0, speed);
        failures += !s.ok + !r.ok;
        if (sim.eeprom() != image) {
            std::printf("%s: the radio's EEPROM differs after the round trip\n", route);
            ++failures;
        }
        for (const QString& text : link.report.failures)
            std::printf("  message: %s\n", qPrintable(text));
    }
    return failures ? 1 : 0;
}
