// zn7sim: the simulated ZN7 as a program, for trying the utility without a
// radio and for tests that want the radio in a process of its own.
#include "sim/Control.h"
#include "sim/Simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSaveFile>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace zn7sim;

namespace {
// Global because a signal handler is given no context of its own. onSignal() writes to [1] and the
// notifier in main() watches [0]; both are -1 until main() makes the pair.
int g_signalPipe[2] = {-1, -1};

// Calls nothing but write(), which is allowed in a signal handler, while Qt functions are not.
// What the byte holds does not matter; its arrival wakes the event loop. A signal that comes
// before app.exec() leaves its byte waiting, so the stop is not lost.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Returns the exit code instead of calling exit(), so "return fail(...)" leaves main() the normal
// way and the destructors of its locals run.
int fail(const QString& text)
{
    std::fprintf(stderr, "zn7sim: %s\n", qPrintable(text));
    return 2;
}

QString printable(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        // Without the cast a byte from 0x80 up could be negative as a char and would be widened
        // with its sign. As it is, 0xB1 prints as "\xb1" and a line end as "\x0a", which keeps a
        // logged command on one line.
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) out += QChar(u);
        else out += QString("\\x%1").arg(u, 2, 16, QChar('0'));
    }
    return out;
}
}

// Works in a fixed order: options are parsed, the state file and then the options shape the
// simulator, the signals are caught, the pty and TCP routes open, and the event loop runs until a
// signal ends it. The state is dumped last. Any failure on the way returns 2 through fail().
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zn7sim");

    QCommandLineParser p;
    p.setApplicationDescription(
        "Simulated Dorventa ZN7 radio. It answers the radio's command protocol over a\n"
        "loopback TCP port (the \"RS232 Server\" route) and/or a pseudo-terminal that a\n"
        "program opens as the radio's serial port. On the pty it only understands bytes\n"
        "sent at its own speed, as a real serial port does. It runs until it is\n"
        "interrupted (Ctrl-C or SIGTERM).\n"
        "\n"
        "Fault rules (--fault, repeatable) are comma-separated key=value fields:\n"
        "  kind=KIND     required; on the radio's answer: split, delay, corrupt-checksum,\n"
        "                stale, drop, garble, refuse, replace, merge (held back and sent\n"
        "                with the next answer; with at=N only from byte N on); on a\n"
        "                command: ignore (lost on the way, never acted on); on what it\n"
        "                receives of an MCU block or DSP frame: drop-bytes,\n"
        "                corrupt-bytes, silent-after; double (the answer sent once\n"
        "                more, delay ms later); on one byte on the\n"
        "                wire: lose-byte, double-byte, flip-bit (of an answer, or with\n"
        "                dir=in of what the radio receives), insert-byte (a foreign byte,\n"
        "                hex=HH, in front of byte offset=N); late (an answer delay ms\n"
        "                late); power-cycle (the radio switched off and on as byte\n"
        "                offset=N reaches it); the radio's own: reject (a whole, good\n"
        "                block or frame refused, nothing stored)\n"
        "  match=REGEX   searched in the received unit: a command (\";\" included), \".\" or\n"
        "                \"D\" in the boot loader, \"MCU block\", or a DSP frame header\n"
        "                such as \"LDF220E0;\" (default: every unit)\n"
        "  block=N       only the MCU block / DSP frame that follows N accepted ones\n"
        "  times=N       fire N times, then stay quiet (default: every time)\n"
        "  delay=MS      delay before the reply (delay), or between pieces (split)\n"
        "  at=A:B:...    split the reply at these byte offsets (default: in half)\n"
        "  data=TEXT     bytes for stale (sent in front) or replace (sent instead)\n"
        "  hex=HEX       the same, given in hex\n"
        "  offset=N,count=N  the bytes of the block that drop-bytes/corrupt-bytes hit;\n"
        "                the wire kinds' byte: in an answer (wrapping at its end), or\n"
        "                with dir=in the Nth byte the radio hears from now (0 first)\n"
        "  answer=N      only the Nth answer the radio sends from now on (0 first)\n"
        "  dir=in|out    the wire kinds: program to radio (in) or its answers (out)\n"
        "  bit=B         flip-bit: the bit turned over, 0-7\n"
        "e.g. --fault kind=corrupt-checksum,match=^ER83FA,times=1\n"
        "     --fault kind=split,match=^OM,at=4,delay=60\n"
        "     --fault kind=replace,match=^RVM,data=RVM1.5;\n"
        "     --fault kind=drop-bytes,block=3,offset=10,count=2,times=1\n"
        "     --fault kind=drop,block=5,times=1          (a lost acknowledgement)\n"
        "     --fault kind=merge,match=^TB;$,times=1     (two \"TB\" replies arrive as one)\n"
        "     --fault kind=ignore,match=^SWH16;$         (TUNE never starts)\n"
        "     --fault kind=flip-bit,answer=4,offset=0,bit=2 (\"?\" of the 5th answer becomes \";\")\n"
        "     --fault kind=lose-byte,dir=in,offset=700   (the 701st byte the radio hears)\n"
        "     --fault kind=split,answer=3,at=1,delay=800 (the 4th answer in two, 800 ms apart)\n"
        "     --fault kind=power-cycle,offset=5000\n"
        "\n"
        "Beyond the link, the radio has a front panel and transmitter (band, VFO A per band,\n"
        "VFO B, RIT/XIT, antenna, power, menus, TUNE via \"SWH16;\", \"RX;\", a power meter\n"
        "read with \"DB;\" and an SWR shown by \"DS;\"), a data terminal (\"KY \" text \";\" into a\n"
        "transmit buffer that drains character by character at the data mode's speed, \"TB;\"\n"
        "for its state and the received text), a clock shown by \"DS;\" in menu entry 73 and set by \"SWT19;\",\n"
        "\"SWT27;\", \"SWT20;\", \"UP;\" and \"DN;\", and the EEPROM byte commands \"LDPR\" and\n"
        "\"LDPW\". sim/README.md lists every command and answer.\n"
        "\n" + controlHelp());
    p.addHelpOption();
    const QCommandLineOption tcp("tcp", "Listen on 127.0.0.1:PORT (0 picks a free port).", "PORT");
    const QCommandLineOption portFile("port-file", "Write the TCP port chosen to FILE (then a line end).", "FILE");
    const QCommandLineOption pty("pty", "Open a pseudo-terminal and print its slave path.");
    const QCommandLineOption link("link", "Also make a symbolic link at PATH to the pty slave (implies --pty; never replaces a regular file).", "PATH");
    const QCommandLineOption baud("baud", "The radio's speed in bit/s: 4800, 9600, 19200 or 38400 (default 38400).", "BPS");
    const QCommandLineOption mode("mode", "Firmware mode: main (default), boot (the MCU boot loader) or silent (answers nothing).", "MODE");
    const QCommandLineOption serial("serial", "Serial number 0-65535 (EEPROM 0x83FA/0x83FB; default 4660).", "N");
    const QCommandLineOption mcuRev("mcu-rev", "MCU firmware revision as nn.nn (default 03.83).", "REV");
    const QCommandLineOption dspRev("dsp-rev", "DSP firmware revision as nn.nn (default 02.84).", "REV");
    const QCommandLineOption options("options", "Option modules: the 12 characters between \"OM\" and the model character of the \"OM;\" reply (default --------B---; \"B\" at the 9th is the clock module).", "TEXT");
    const QCommandLineOption model("model", "Model character of the \"OM;\" reply (default 2, the ZN7).", "C");
    const QCommandLineOption mcuRevAfter("mcu-rev-after", "MCU revision the radio reports after a completed MCU load (default: unchanged).", "REV");
    const QCommandLineOption dspRevAfter("dsp-rev-after", "DSP revision the radio reports after a completed DSP load (default: unchanged).", "REV");
    const QCommandLineOption resetMs("reset-ms", "How long a restart (\"LDD20000;\", the end of a firmware load) keeps the radio deaf, in ms (default 2000).", "MS");
    const QCommandLineOption ignoreEw("ignore-ew", "Acknowledge \"EW\" writes but store nothing (an EEPROM that does not take writes).");
    const QCommandLineOption state("state", "Load the radio's state from FILE (JSON) before starting; the options above override it.", "FILE");
    const QCommandLineOption dump("dump", "Write the radio's state to FILE (JSON) when the simulator exits.", "FILE");
    const QCommandLineOption log("log", "Print every command received (time, speed, bytes) to standard error.");
    const QCommandLineOption pace("pace", "Carry bytes at the wire rate of the radio's speed (10 bits a byte), both ways.");
    const QCommandLineOption loneSemicolon("lone-semicolon", "What the main firmware answers to a \";\" that comes alone: echo (\";\", the default) or unknown (\"?;\", as to any command it does not know).", "ANSWER");
    const QCommandLineOption fault("fault", "Add a fault rule (see above); may be repeated.", "RULE");
    const QCommandLineOption dataMode("data-mode", "The radio's data mode for \"KY\" text: cw (default), rtty or psk31.", "MODE");
    const QCommandLineOption rate("rate", "Characters per second the transmit buffer sends in a mode, every character alike, as MODE=CPS; may be repeated (default: each character in its own time, see --wpm and --rtty-baud).", "MODE=CPS");
    const QCommandLineOption wpm("wpm", "CW keyer speed in words a minute, 5 to 120 (default 20): dots, dashes and gaps in their own time.", "WPM");
    const QCommandLineOption rttyBaud("rtty-baud", "RTTY speed in baud, with the stop bits after a slash, e.g. 45.45/1.5 (default) or 75/1; a character is a start bit, five data bits and the stop bits.", "BAUD[/STOP]");
    const QCommandLineOption hangMs("hang-ms", "How long a RTTY or PSK31 transmission stays keyed on an empty buffer (default 5000).", "MS");
    const QCommandLineOption clock("clock", "Set the clock to hh:mm:ss (default: the machine's UTC time).", "TIME");
    const QCommandLineOption clockManual("clock-manual", "The clock stands still except when a control line advances it.");
    const QCommandLineOption txTest("tx-test", "The radio is in TX TEST: it keys but sends no power.");
    const QCommandLineOption bandOff("band-off", "Band N (0-10) lies outside the radio's bands: \"BND END\" and no power; may be repeated.", "N");
    const QCommandLineOption swr("swr", "The SWR on antenna 1 of every band, e.g. 1.1 (default; antenna 2 shows 4.5).", "SWR");
    const QCommandLineOption powerGain("power-gain", "The power meter reads the power set times G (default 1; e.g. 1.05 settles at a wrong power).", "G");
    const QCommandLineOption powerSettle("power-settle", "The power meter climbs for N readings after each key-down before it reads steady.", "N");
    const QCommandLineOption powerUnsteady("power-unsteady", "The power meter never reads the same four times in a row.");
    const QCommandLineOption control("control", "Read control lines from standard input (see above) and answer each on standard output.");
    // An option declared above but left out of this list is unknown to the parser, and process()
    // would refuse it on the command line.
    for (const auto& o : {tcp, portFile, pty, link, baud, mode, serial, mcuRev, dspRev, options,
                          model, mcuRevAfter, dspRevAfter, resetMs, ignoreEw, state, dump, log, pace,
                          loneSemicolon, fault, dataMode, rate, wpm, rttyBaud, hangMs, clock, clockManual, txTest, bandOff, swr,
                          powerGain, powerSettle, powerUnsteady, control})
        p.addOption(o);
    // Prints the help, or reports an unknown option or a missing value, and ends the program
    // itself in those cases.
    p.process(app);

    // Without a route the simulator could not be reached at all. --link counts as one because it
    // implies --pty.
    if (!p.isSet(tcp) && !p.isSet(pty) && !p.isSet(link))
        return fail("give --tcp PORT and/or --pty (see --help)");

    Simulator sim;
    QString error;
    // Must stay ahead of the option setters, so that an option given on the command line replaces
    // what the file holds. Setters guarded by isSet() leave the loaded value alone when their
    // option is missing.
    if (p.isSet(state) && !sim.loadState(p.value(state), &error))
        return fail(error);
    if (p.isSet(baud)) {
        // No ok flag is taken here: text that is not a number becomes 0 and has to pass
        // isRadioSpeed() like any other value.
        const int b = p.value(baud).toInt();
        if (!isRadioSpeed(b)) return fail("--baud must be 4800, 9600, 19200 or 38400");
        sim.setSpeed(b);
    }
    if (p.isSet(mode)) {
        Mode m;
        // m has no initial value and is read only after parseMode() has returned true.
        if (!parseMode(p.value(mode), &m)) return fail("--mode must be main, boot or silent");
        sim.setMode(m);
    }
    if (p.isSet(serial)) {
        bool ok = false;
        // toUInt() refuses a minus sign and hex text such as "0x1234". The limit makes the cast to
        // quint16 below lossless; 65536 would otherwise wrap to 0.
        const uint n = p.value(serial).toUInt(&ok);
        if (!ok || n > 0xFFFF) return fail("--serial must be 0-65535");
        sim.setSerialNumber(quint16(n));
    }
    // Packs "03.83" as 3 * 100 + 83 = 383. The part after the dot is read as a whole number, not
    // as a fraction, so "3.8" gives 308. *out is written only on success.
    auto revision = [&](const QCommandLineOption& o, int* out) {
        const QStringList parts = p.value(o).split('.');
        bool ok1 = false, ok2 = false;
        if (parts.size() != 2) return false;
        const int major = parts[0].toInt(&ok1), minor = parts[1].toInt(&ok2);
        if (!ok1 || !ok2 || major < 0 || major > 99 || minor < 0 || minor > 99) return false;
        *out = major * 100 + minor;
        return true;
    };
    // Shared by the four revision options below; each one reads it right after its own successful
    // call.
    int rev = 0;
    if (p.isSet(mcuRev)) {
        if (!revision(mcuRev, &rev)) return fail("--mcu-rev must look like 03.83");
        sim.setMcuRevision(rev);
    }
    if (p.isSet(dspRev)) {
        if (!revision(dspRev, &rev)) return fail("--dsp-rev must look like 02.84");
        sim.setDspRevision(rev);
    }
    if (p.isSet(mcuRevAfter)) {
        if (!revision(mcuRevAfter, &rev)) return fail("--mcu-rev-after must look like 03.83");
        sim.setRevisionAfterMcuLoad(rev);
    }
    if (p.isSet(dspRevAfter)) {
        if (!revision(dspRevAfter, &rev)) return fail("--dsp-rev-after must look like 02.84");
        sim.setRevisionAfterDspLoad(rev);
    }
    if (p.isSet(resetMs)) {
        bool ok = false;
        const int ms = p.value(resetMs).toInt(&ok);
        // Zero is accepted; a negative time is not, and neither is text that is not a whole
        // number.
        if (!ok || ms < 0) return fail("--reset-ms must be a number of milliseconds");
        sim.setResetMs(ms);
    }
    // Called with false as well when the flag is missing, unlike the setters guarded by isSet().
    sim.setIgnoreEepromWrites(p.isSet(ignoreEw));
    if (p.isSet(options)) sim.setOptionModules(p.value(options).toLatin1());
    if (p.isSet(model)) {
        // The size test also turns away an empty value, for which at(0) would have no character to
        // read.
        if (p.value(model).size() != 1) return fail("--model must be one character");
        sim.setModel(p.value(model).at(0).toLatin1());
    }
    sim.setPacing(p.isSet(pace));
    if (p.isSet(loneSemicolon)) {
        LoneSemicolon a;
        if (!parseLoneSemicolon(p.value(loneSemicolon), &a))
            return fail("--lone-semicolon must be echo or unknown");
        sim.setLoneSemicolon(a);
    }
    if (p.isSet(dataMode)) {
        DataMode m;
        if (!parseDataMode(p.value(dataMode), &m)) return fail("--data-mode must be cw, rtty or psk31");
        sim.setDataMode(m);
    }
    for (const QString& text : p.values(rate)) {
        const QStringList parts = text.split('=');
        DataMode m;
        bool ok = false;
        // value(1) gives an empty string when there is no "=", which leaves ok false instead of
        // reading past the list. Written as a negated range, the test below also refuses "nan",
        // since every comparison with it is false.
        const double cps = parts.value(1).toDouble(&ok);
        if (parts.size() != 2 || !parseDataMode(parts[0], &m) || !ok || !(cps > 0 && cps <= 1000))
            return fail("--rate must look like rtty=6 (above 0, at most 1000 characters a second)");
        sim.setCharsPerSecond(m, cps);
    }
    if (p.isSet(wpm)) {
        bool ok = false;
        const double v = p.value(wpm).toDouble(&ok);
        if (!ok || v < 5 || v > 120) return fail("--wpm must be a keyer speed from 5 to 120 words a minute");
        sim.setCwWpm(v);
    }
    if (p.isSet(rttyBaud)) {
        const QStringList parts = p.value(rttyBaud).split('/');
        // okStop starts true because the stop bits may be left out: "75" gives 75 baud with 1.5
        // stop bits, "75/1" gives one stop bit, and "75/1/2" is refused for its third part.
        bool okBaud = false, okStop = true;
        const double baud = parts.value(0).toDouble(&okBaud);
        const double stop = parts.size() > 1 ? parts[1].toDouble(&okStop) : 1.5;
        if (parts.size() > 2 || !okBaud || !okStop || baud < 10 || baud > 1000 || stop < 1 || stop > 2)
            return fail("--rtty-baud must look like 45.45/1.5 (10 to 1000 baud, 1 to 2 stop bits)");
        sim.setRttyBaud(baud, stop);
    }
    // A number within [lo, hi] from an option's text; false when it is not one.
    const auto number = [](const QString& text, double lo, double hi, double* out) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || v < lo || v > hi) return false;
        *out = v;
        return true;
    };
    // Scratch value for the options below; each reads it only after its own call of number() has
    // succeeded.
    double v = 0;
    if (p.isSet(hangMs)) {
        // The upper limit of 3600000 ms, one hour, keeps the cast to int in range; a fraction of a
        // millisecond is cut off.
        if (!number(p.value(hangMs), 0, 3600000, &v)) return fail("--hang-ms must be a number of milliseconds");
        sim.setTerminalHangMs(int(v));
    }
    if (p.isSet(clock)) {
        // An hour of 24 or a minute or second of 60 gives an invalid time, so "24:00:00" is
        // refused.
        const QTime t = QTime::fromString(p.value(clock), "HH:mm:ss");
        if (!t.isValid()) return fail("--clock must look like 23:59:30");
        sim.setClockTime(t);
    }
    if (p.isSet(clockManual)) sim.setClockManual(true);
    if (p.isSet(txTest)) sim.setTxTest(true);
    for (const QString& text : p.values(bandOff)) {
        // The range is tested first, so the cast is well defined. The comparison then refuses
        // fractions: 2.5 lies in range but differs from 2.
        if (!number(text, 0, kBandCount - 1, &v) || v != int(v))
            return fail("--band-off must be a band number 0-10");
        sim.setBandAvailable(int(v), false);
    }
    if (p.isSet(swr)) {
        if (!number(p.value(swr), 1.0, 99.9, &v)) return fail("--swr must be a ratio from 1.0 to 99.9");
        // Adding 0.5 rounds to the nearest tenth: 1.18 becomes 11.8 + 0.5 and is stored as 12,
        // where a plain cast would give 11.
        sim.setSwr(-1, int(v * 10 + 0.5));
    }
    // Collects all three meter options and is handed over once, so that they combine: a profile
    // set per option would replace the one before it. With none given, the defaults go in: gain 1,
    // no settling, steady.
    PowerProfile meter;
    // number() runs only when the option is set and writes straight into the profile; otherwise
    // the gain keeps its default of 1.
    if (p.isSet(powerGain) && !number(p.value(powerGain), 0, 10, &meter.gain))
        return fail("--power-gain must be a factor from 0 to 10");
    if (p.isSet(powerSettle)) {
        if (!number(p.value(powerSettle), 0, 1000, &v)) return fail("--power-settle must be a number of readings");
        meter.settleReadings = int(v);
    }
    meter.steady = !p.isSet(powerUnsteady);
    sim.setPowerProfile(-1, meter);
    for (const QString& text : p.values(fault)) {
        // A fresh rule for each option, so no field carries over from the rule before. The first
        // bad rule ends the program with the parser's own reason.
        FaultRule r;
        if (!parseFaultRule(text, &r, &error)) return fail("--fault " + text + ": " + error);
        sim.addFault(r);
    }
    if (p.isSet(log)) {
        // With app as the context object, an entry emitted on another thread is queued to the main
        // thread and printed from its event loop.
        QObject::connect(&sim, &Simulator::logged, &app, [](const LogEntry& e) {
            std::fprintf(stderr, "%s %5d %-3s%s %s\n",
                         qPrintable(QDateTime::fromMSecsSinceEpoch(e.epochMs).toString("HH:mm:ss.zzz")),
                         e.speed, qPrintable(e.route), e.heard ? "" : " (noise)",
                         qPrintable(printable(e.bytes)));
        });
    }

    // The signals are taken before anything says the simulator is up: a
    // script may stop it the moment the port file or the first line is there,
    // and the radio answers on its own thread before the event loop runs.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return fail("socketpair");
    // Must exist before the handlers are installed, as must the socket pair, so that onSignal()
    // never writes to descriptor -1. The byte is not read back, because the first activation
    // already ends the loop.
    QSocketNotifier sn(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&sn, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Closing the terminal then ends the program by the same path as Ctrl-C, so --dump is still
    // carried out.
    std::signal(SIGHUP, onSignal);

    if (p.isSet(pty) || p.isSet(link)) {
        // The link path is empty when only --pty was given. The link line is printed only if
        // ptyLink() names one.
        if (!sim.startPty(p.value(link), &error)) return fail("pty: " + error);
        std::printf("pty %s\n", qPrintable(sim.ptyPath()));
        if (!sim.ptyLink().isEmpty()) std::printf("link %s\n", qPrintable(sim.ptyLink()));
    }
    if (p.isSet(tcp)) {
        bool ok = false;
        const uint port = p.value(tcp).toUInt(&ok);
        if (!ok || port > 65535) return fail("--tcp must be a port number (0 picks a free one)");
        if (!sim.startTcp(quint16(port), &error)) return fail("tcp: " + error);
        // Prints the port the simulator reports, not the one asked for, because 0 leaves the
        // choice open.
        std::printf("tcp 127.0.0.1:%u\n", sim.tcpPort());
        if (p.isSet(portFile)) {
            // QSaveFile writes to a temporary file and renames it on commit(), so a script waiting
            // for the file never reads it empty or half written. TCP has already started by then,
            // so the port is in use when the file appears.
            QSaveFile f(p.value(portFile));
            if (!f.open(QIODevice::WriteOnly)) return fail(p.value(portFile) + ": " + f.errorString());
            f.write(QByteArray::number(sim.tcpPort()) + '\n');
            if (!f.commit()) return fail(p.value(portFile) + ": " + f.errorString());
        }
    }
    // Standard output is block buffered when it goes to a pipe or file; without the flush a parent
    // process waiting for the "pty" or "tcp" line would not see it yet.
    std::fflush(stdout);

    // Control lines: read as they come, each answered on standard output.
    std::unique_ptr<QSocketNotifier> controlIn;
    // Holds what has arrived of a line until its end comes. The lambda captures it by reference,
    // which works because it lives in main() beyond app.exec().
    QByteArray controlPending;
    if (p.isSet(control)) {
        controlIn = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(controlIn.get(), &QSocketNotifier::activated, &app, [&] {
            char buf[4096];
            // One read per activation is enough: the notifier fires again while input is left.
            // Reading in a loop could block the event loop, and with it the handling of signals.
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) { // the other end closed: no more control lines
                // A closed input stays readable, so the notifier would fire without end if left
                // enabled. The simulator itself runs on.
                controlIn->setEnabled(false);
                return;
            }
            controlPending.append(buf, int(n));
            int nl;
            // One read may bring several lines or part of one: "a\nb\nc" answers a and b and keeps
            // c for the next read.
            while ((nl = controlPending.indexOf('\n')) >= 0) {
                QByteArray line = controlPending.left(nl);
                controlPending.remove(0, nl + 1);
                // Accepts lines that end in CR LF as well; the CR would otherwise become part of
                // the command.
                if (line.endsWith('\r')) line.chop(1);
                std::printf("%s\n", qPrintable(controlCommand(sim, QString::fromLatin1(line))));
            }
            // Complete lines have been taken out above, so only an unfinished one is measured.
            // This bounds the memory used when a sender never ends its line.
            if (controlPending.size() > kMaxControlLine) {
                controlPending.clear();
                std::printf("error: control line too long\n");
            }
            // Sends the answers of this batch at once, for a program that waits for each before it
            // writes its next line.
            std::fflush(stdout);
        });
    }

    app.exec();

    // Reached only once the loop has ended, so the file shows the state at exit. A start that
    // failed returns earlier and writes none, and a failed dump makes the exit code 2.
    if (p.isSet(dump) && !sim.saveState(p.value(dump), &error))
        return fail("dump: " + error);
    // Being stopped by a signal is the normal end, so a script that sends SIGTERM sees exit code
    // 0.
    return 0;
}
