// zn7link: runs one radio-link operation against a serial device or an
// "RS232 Server" address, without a window system (QCoreApplication, no
// display needed), and prints the shared radio state on one line. For people
// checking a link and for end-to-end tests.
#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/EepromCommands.h"
#include "link/OperationReport.h"
#include "link/RadioState.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QSerialPort>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {
// No windows here: what the operations report is kept in a list of lines
// and written to stderr as it comes; a question takes its default answer.
class ConsoleReport : public OperationReport {
public:
    QStringList lines;

    void log(const QString& text, bool verbose) override
    {
        // Verbose text is dropped unless Globals::m_Verbose is set; step() and failure() have no
        // such filter and always print.
        if (!verbose || Globals::m_Verbose)
            say(text);
    }
    void step(const QString& text) override { say(text); }
    void progress(int, int) override {}
    void failure(const QString& text) override { say(text); }
    // Never waits for input, so an unattended run cannot hang here. The question is still logged,
    // and the caller gets back the index it passed as default.
    int ask(const QString& question, const QStringList&, int defaultIndex, int) override
    {
        say(question);
        return defaultIndex;
    }

private:
    void say(const QString& text)
    {
        lines << text;
        // Goes to stderr so that stdout carries just the key=value result lines, which a test can
        // capture on their own.
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
};

void printState()
{
    // printf does not convert its arguments: %.0f needs a floating-point field and %lld a long
    // long, so a changed type in Globals must be matched here.
    std::printf("status=%s baud=%.0f mcu=%.0f(%s) dsp=%.0f(%s) om=%s serial=%lld\n",
                qPrintable(Globals::m_FirmwareStatus), Globals::m_dwBaudRate,
                Globals::m_dwMcuRevision, qPrintable(Globals::m_strMcuRevision),
                Globals::m_dwDspRevision, qPrintable(Globals::m_strDspRevision),
                qPrintable(RadioState::m_strOptionModules), Globals::m_SerialNumber);
}

// Returns 2 for main() to pass on as the exit code, which sets a bad call or a link that did not
// open apart from a failed operation, which gives 1.
int fail(const QString& why)
{
    std::fprintf(stderr, "zn7link: %s\n", qPrintable(why));
    return 2;
}

bool parseByte(const QString& s, int& out)
{
    bool ok = false;
    // Base 0 takes the base from the prefix: "31" and "0x1F" both give 31, while a leading zero
    // means octal, so "010" gives 8. The out value is overwritten even when the result is false.
    out = s.toInt(&ok, 0);
    return ok && out >= 0 && out <= 255;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        "Runs one radio-link operation and prints the radio state.\n\n"
        "Operations:\n"
        "  refresh                     sense speed and firmware, read revisions\n"
        "  setbaud RATE                refresh, then switch to 4800/9600/19200/38400\n"
        "  read PAGE OFFSET COUNT      refresh, then read EEPROM bytes (printed as hex)\n"
        "  write PAGE OFFSET HEX       refresh, write the bytes given as hex pairs, read them back\n"
        "  send COMMAND                refresh, then send a raw command, print the reply\n"
        "Numbers may be decimal or 0x-prefixed hex.");
    p.addHelpOption();
    QCommandLineOption serialOpt("serial", "Serial device (or pty path) to open.", "device");
    QCommandLineOption netOpt("net", "RS232 Server address as HOST:PORT.", "host:port");
    p.addOption(serialOpt);
    p.addOption(netOpt);
    p.addPositionalArgument("operation", "refresh | setbaud | read | write | send");
    // Handles --help and unknown options by printing a message and ending the process, so the code
    // below sees only options that parsed.
    p.process(app);

    const QStringList args = p.positionalArguments();
    if (args.isEmpty())
        return fail("no operation given (see --help)");
    // The two flags are equal when both options are given and when neither is, so one comparison
    // rejects both cases.
    if (p.isSet(serialOpt) == p.isSet(netOpt))
        return fail("give exactly one of --serial or --net");

    // Every argument is checked before the link opens: a mistyped call never
    // reaches the radio.
    const QString op = args[0];
    // The count includes the operation name itself, so "read 0 16 8" is 4. An unknown name gives
    // -1, which no list size equals, and so fails the same check as a wrong count.
    const int wanted = op == "refresh" ? 1 : op == "setbaud" || op == "send" ? 2
                     : op == "read" || op == "write"     ? 4
                                                         : -1;
    if (args.size() != wanted)
        return fail("unknown operation or wrong arguments (see --help)");
    int page = 0, offset = 0, count = 0;
    QByteArray data;
    if (op == "read"
        && (!parseByte(args[1], page) || !parseByte(args[2], offset) || !parseByte(args[3], count)))
        return fail("read wants PAGE OFFSET COUNT, each 0..255");
    if (op == "write") {
        // fromHex() skips what is not a digit: a typo must not become data.
        const QByteArray hex = args[3].toLatin1();
        const bool allHex = std::all_of(hex.begin(), hex.end(), [](char c) {
            // The cast matters because isxdigit() is undefined for negative values, which a plain
            // char can hold for non-ASCII input.
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
        data = QByteArray::fromHex(hex);
        // The length comparison catches an odd digit count: "0A1F" is 4 digits and 2 bytes and
        // passes, but "ABC" decodes to 2 bytes, and 3 is not 4. The 255 limit is the same one that
        // read puts on COUNT.
        if (!parseByte(args[1], page) || !parseByte(args[2], offset) || !allHex || data.isEmpty()
            || data.size() > 255 || hex.size() != data.size() * 2)
            return fail("write wants PAGE OFFSET HEXBYTES");
        count = int(data.size());
    }

    ConsoleReport report;
    QSerialPort serial;
    QTcpSocket socket;
    // Declared after the port and the socket it points to, so it is destroyed before them.
    DataIO io(&serial, &socket);
    // Has to come before the RadioState and SaveRestoreZN7Config calls below, which are handed no
    // DataIO of their own.
    DataIO::setInstance(&io);

    if (p.isSet(netOpt)) {
        const QString hp = p.value(netOpt);
        // Splits at the last colon: "host:4001" gives "host" and 4001. A missing colon (-1) or an
        // empty host (0) leaves ok false and is refused.
        const int colon = hp.lastIndexOf(':');
        bool ok = false;
        const int port = colon > 0 ? hp.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port < 1 || port > 65535)
            return fail("--net wants HOST:PORT");
        Globals::m_Networked = true;
        Globals::m_IP = hp.left(colon);
        Globals::m_PortNum = port;
    } else {
        io.SerialPort = p.value(serialOpt);
    }
    if (!io.Open(report))
        return fail("cannot open the link");

    const bool refreshed = RadioState::Refresh(1);
    // A failed refresh does not stop the run; the operation is still tried. For read, write and
    // send the 1 set here stays even if the operation itself succeeds, while setbaud replaces it
    // with its own result.
    int rc = refreshed ? 0 : 1;

    if (op == "refresh") {
        // nothing more
    } else if (op == "setbaud") {
        rc = RadioState::SetBaudRate(args[1].toInt(), report) ? 0 : 1;
    } else if (op == "read") {
        const QString cmd = SaveRestoreZN7Config::FormatERCommand(page, offset, count);
        const QString reply = SaveRestoreZN7Config::SendCommandGetResponse(cmd);
        // ResponseData() is called only on a reply that ParseResponse() accepted for this command;
        // otherwise the raw reply is printed so the user can see what came back.
        if (SaveRestoreZN7Config::ParseResponse(page, count, offset, cmd, reply)) {
            std::printf("data=%s\n",
                        SaveRestoreZN7Config::ResponseData(reply, count).toHex().toUpper().constData());
        } else {
            std::printf("data=? reply=%s\n", qPrintable(reply));
            rc = 1;
        }
    } else if (op == "write") {
        const QString cmd = SaveRestoreZN7Config::FormatEWCommand(page, offset, count, data);
        // The reply is printed for information and does not affect the exit code; the read-back
        // below decides that.
        std::printf("reply=%s\n", qPrintable(SaveRestoreZN7Config::SendCommandGetResponse(cmd)));
        // The write counts as done only once the bytes read back the same.
        const QString er = SaveRestoreZN7Config::FormatERCommand(page, offset, count);
        const QString back = SaveRestoreZN7Config::SendCommandGetResponse(er);
        const bool same = SaveRestoreZN7Config::ParseResponse(page, count, offset, er, back)
            && SaveRestoreZN7Config::ResponseData(back, count) == data;
        std::printf("verify=%s\n", same ? "ok" : "failed");
        if (!same)
            rc = 1;
    } else if (op == "send") {
        // A raw command has no known reply format, so nothing is checked and the exit code
        // reflects the refresh alone.
        std::printf("reply=%s\n", qPrintable(SaveRestoreZN7Config::SendCommandGetResponse(args[1])));
    }
    // Reached after failed operations too, so the state line appears whenever the link was opened.
    printState();
    io.Close();
    return rc;
}
