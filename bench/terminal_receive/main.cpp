// 100,000 received characters through "TB" replies into the Terminal page,
// with the main window offscreen and its link on the simulated radio over
// TCP: each reply's handling (read, parse, match, append to the output
// area, scroll) is timed on its own, and the mean of the first and last
// tenth of the replies is printed. Flat means the cost of a reply does not
// grow with what the output area already holds. Two texts: lines ended by
// CR LF (RTTY, PSK31) and text with blanks and no line end at all (CW).
// Then the same number of characters as the radio's replies on the Command
// Tester page with no command of the user's between them (the radio
// reporting on its own): 20 replies a read. Both areas keep a scrollback of
// about their last 256 Ki characters: with more characters than that, the
// ratio shows what trimming the oldest lines costs.
//
//   bench_terminal_receive [characters]      (default 100000)
#include "base/Globals.h"
#include "mainwindow/Window1.h"
#include "sim/Simulator.h"
#include "support/StringReport.h"
#include "terminal/TerminalPage.h"
#include "terminal/TextAreas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace {

QByteArray makeText(int size, bool lines)
{
    static const char* const kWords[] = {"CQ", "DE", "ZN7", "TEST", "UR", "RST", "599",
                                         "NAME", "QTH", "TNX", "FER", "QSO", "73"};
    QByteArray t;
    int word = 0, column = 0;
    while (t.size() < size) {
        const QByteArray w = kWords[word++ % 13];
        t += w;
        column += int(w.size()) + 1;
        if (lines && column > 60) {
            t += "\r\n";
            column = 0;
        } else {
            t += ' ';
        }
    }
    return t.left(size);
}

// What an area holds of size characters received: all of them, or its
// scrollback once they are more (trimmed down to three quarters at a time).
qsizetype kept(int size)
{
    return std::min<qsizetype>(size, TextAreas::kScrollbackChars * 3 / 4 - 2048);
}

struct Run {
    int replies = 0;
    double firstUs = 0, lastUs = 0, worstUs = 0;
    qsizetype shown = 0;
};

// The mean time of the first and of the last tenth of the reads, and the worst.
Run summary(const std::vector<double>& us, qsizetype shown)
{
    Run r;
    r.replies = int(us.size());
    const size_t tenth = std::max<size_t>(1, us.size() / 10);
    for (size_t i = 0; i < tenth && i < us.size(); ++i) {
        r.firstUs += us[i] / tenth;
        r.lastUs += us[us.size() - 1 - i] / tenth;
    }
    for (double u : us)
        r.worstUs = std::max(r.worstUs, u);
    r.shown = shown;
    return r;
}

Run measure(zn7sim::Simulator& sim, Window1& w, const QByteArray& text)
{
    w.OutputText->clear();
    sim.injectReceived(text);
    std::vector<double> us;
    QElapsedTimer t;
    while (sim.receivedPending().size() > 0) {
        w.TerminalTBtimer_Action(); // "TB;"
        QTcpSocket* s = w.NetworkSocket;
        while (!s->peek(s->bytesAvailable()).endsWith(';'))
            s->waitForReadyRead(100);
        t.start();
        w.NetworkSocket_DataAvailable();
        us.push_back(t.nsecsElapsed() / 1000.0);
        QCoreApplication::processEvents(); // painting, and the queued events find nothing
    }
    return summary(us, w.OutputText->toPlainText().size());
}

// The Command Tester page: 20 "FA" replies a read, each read's handling
// (read, make visible, append) timed on its own.
Run measureTester(Window1& w, int size)
{
    w.TabPanel1->setCurrentIndex(Window1::CommandTesterPage);
    w.TesterTermField->clear();
    const QByteArray commands = QByteArrayLiteral("FA;").repeated(20);
    const int replyBytes = 20 * 14; // "FA" + 11 digits + ";"
    std::vector<double> us;
    QElapsedTimer t;
    QTcpSocket* s = w.NetworkSocket;
    for (int shown = 0; shown < size; shown += replyBytes) {
        w.DataIO1->Write(commands);
        while (s->bytesAvailable() < replyBytes)
            s->waitForReadyRead(100);
        t.start();
        w.NetworkSocket_DataAvailable();
        us.push_back(t.nsecsElapsed() / 1000.0);
        QCoreApplication::processEvents();
    }
    return summary(us, w.TesterTermField->toPlainText().size());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int size = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;

    zn7sim::Simulator sim;
    if (!sim.startTcp()) {
        std::printf("the simulator did not start\n");
        return 1;
    }
    Window1 w;
    w.mStartup = false;
    w.resize(Window1::kDesignWidth, 700);
    w.show();
    Globals::m_Networked = true;
    Globals::m_IP = QStringLiteral("127.0.0.1");
    Globals::m_PortNum = sim.tcpPort();
    StringReport report;
    if (!w.DataIO1->Open(report)) {
        std::printf("no link to the simulator\n");
        return 1;
    }
    Globals::m_FirmwareStatus = QStringLiteral("Main");
    w.TabPanel1->setCurrentIndex(Window1::TerminalPage);
    // The polls come from this program, one at a time.
    w.TerminalTBtimer->setInterval(24 * 3600 * 1000);
    w.TerminalTBtimer->start();

    std::printf("%d received characters, %d at most per reply\n", size, 99);
    std::printf("%-28s %8s %12s %12s %8s %12s\n", "text", "replies", "first 10 %", "last 10 %",
                "ratio", "slowest");
    for (const bool lines : {true, false}) {
        const QByteArray text = makeText(size, lines);
        const Run r = measure(sim, w, text);
        std::printf("%-28s %8d %9.1f us %9.1f us %8.2f %9.1f us%s\n",
                    lines ? "lines of 60 (RTTY, PSK31)" : "no line ends (CW)", r.replies,
                    r.firstUs, r.lastUs, r.firstUs > 0 ? r.lastUs / r.firstUs : 0.0, r.worstUs,
                    r.shown >= kept(size - size / 30) ? "" : "  (text missing!)");
    }
    const Run r = measureTester(w, size);
    std::printf("%-28s %8d %9.1f us %9.1f us %8.2f %9.1f us%s\n", "Command Tester, 20 a read",
                r.replies, r.firstUs, r.lastUs, r.firstUs > 0 ? r.lastUs / r.firstUs : 0.0,
                r.worstUs, r.shown >= kept(size) ? "" : "  (text missing!)");
    return 0;
}
