/*
 * Turns one line of text into a call on the simulator and a printable answer. controlCommand
 * splits off the first word, ignoring its case, and returns from the first branch that matches, so
 * the unknown-line error is reached only once all of them have failed. Received text comes in
 * through unescape, and bytes go out through escaped, which keeps them printable on one line.
 * Nothing is remembered here between lines: lasting state is in the Simulator passed in.
 */
#include "sim/Control.h"

#include "sim/Simulator.h"

#include <QStringList>

#include <cctype>

namespace zn7sim {

QString controlHelp()
{
    return QStringLiteral(
        "control lines (one a line on standard input):\n"
        "  rx TEXT          received text for the next \"TB\" replies (\\r \\n \\t \\\\ \\xHH escapes)\n"
        "  pause | resume   hold or release the terminal's transmit buffer\n"
        "  step [N]         send N (default 1) waiting characters now\n"
        "  waiting | sent   the transmit buffer, what went on the air\n"
        "  mode cw|rtty|psk31\n"
        "  clock [hh:mm:ss] read or set the clock\n"
        "  clock manual|real  stand the clock still (advance moves it) or let it run\n"
        "  advance MS       move a manual clock on\n"
        "  tune on|off | txtest on|off\n"
        "  keyed | timeline | state\n"
        "  help");
}

// Collects into a local buffer and assigns *out only at the end, so a bad escape returns false
// with the caller's bytes untouched.
bool unescape(const QString& text, QByteArray* out)
{
    // One byte per character up to U+00FF; characters beyond that have no Latin-1 byte and do not
    // survive.
    const QByteArray in = text.toLatin1();
    QByteArray bytes;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            bytes += in[i];
            continue;
        }
        // Steps onto the character after the backslash; a backslash ending the text has none and
        // is refused.
        if (++i >= in.size()) return false;
        switch (in[i]) {
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case '\\': bytes += '\\'; break;
        case 'x': {
            // Exactly two digits are taken: "\x0D5" gives byte 0x0D, then a plain "5". The casts
            // matter because isxdigit is undefined for negative char values.
            if (i + 2 >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
                return false;
            bytes += char(in.mid(i + 1, 2).toInt(nullptr, 16));
            // Leaves i on the second digit; the loop's own increment moves past it.
            i += 2;
            break;
        }
        default: return false;
        }
    }
    *out = bytes;
    return true;
}

// Writes control characters in hex only, so CR comes out as "\x0d", not "\r". Doubling the
// backslash lets unescape read the result back to the same bytes.
QString escaped(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') out += "\\\\";
        else if (u >= 0x20 && u < 0x7F) out += QChar(u);
        else out += QString("\\x%1").arg(u, 2, 16, QChar('0'));
    }
    return out;
}

QString controlCommand(Simulator& sim, const QString& line)
{
    const QString trimmed = line.trimmed();
    // Only a space separates word and argument; a tab between them stays in the word, which then
    // matches nothing.
    const int blank = trimmed.indexOf(' ');
    const QString word = (blank < 0 ? trimmed : trimmed.left(blank)).toLower();
    const QString arg = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
    // Leaves *on alone when it returns false. The argument keeps its case, so "TUNE on" works but
    // "tune ON" is refused.
    const auto onOff = [&](bool* on) {
        if (arg == "on") *on = true;
        else if (arg == "off") *on = false;
        else return false;
        return true;
    };
    bool on = false;

    if (word == "help" || word.isEmpty()) return controlHelp();
    if (word == "rx") {
        // The text follows the one blank after the word, blanks included.
        QByteArray text;
        // Cuts from the untrimmed line, past "rx" and one blank: "rx  A " yields " A ". A bare
        // "rx" yields empty text.
        if (!unescape(line.mid(line.indexOf("rx", 0, Qt::CaseInsensitive) + 3), &text))
            return "error: bad escape in received text";
        return QString("ok %1").arg(sim.injectReceived(text));
    }
    if (word == "pause" || word == "resume") {
        sim.setTerminalPaused(word == "pause");
        return "ok";
    }
    if (word == "step") {
        // Starts true because an absent argument skips toInt and means 1.
        bool ok = true;
        const int n = arg.isEmpty() ? 1 : arg.toInt(&ok);
        if (!ok || n < 0) return "error: step takes a number of characters";
        return "sent " + escaped(sim.stepTerminal(n));
    }
    if (word == "waiting") return escaped(sim.terminalWaiting());
    if (word == "sent") return escaped(sim.terminalSent());
    if (word == "mode") {
        DataMode m;
        if (!parseDataMode(arg, &m)) return "error: mode is cw, rtty or psk31";
        sim.setDataMode(m);
        return "ok";
    }
    if (word == "clock") {
        if (arg == "manual" || arg == "real") {
            sim.setClockManual(arg == "manual");
            return "ok";
        }
        // A given time is set first, then read back below, so setting and asking give the same
        // kind of answer.
        if (!arg.isEmpty()) {
            const QTime t = QTime::fromString(arg, "HH:mm:ss");
            if (!t.isValid()) return "error: clock takes hh:mm:ss, manual or real";
            sim.setClockTime(t);
        }
        return sim.clockTime().toString("HH:mm:ss");
    }
    if (word == "advance") {
        // Unlike step there is no default: an empty argument fails to convert and gives the error.
        bool ok = false;
        const qint64 ms = arg.toLongLong(&ok);
        if (!ok) return "error: advance takes milliseconds";
        sim.advanceClock(ms);
        return sim.clockTime().toString("HH:mm:ss");
    }
    if (word == "tune" || word == "txtest") {
        if (!onOff(&on)) return "error: " + word + " takes on or off";
        if (word == "tune") sim.setTune(on);
        else sim.setTxTest(on);
        return "ok";
    }
    if (word == "keyed") return sim.keyed() ? "keyed" : "unkeyed";
    if (word == "timeline") {
        QStringList lines;
        // Escaping the cause keeps a line end inside it from splitting one event over two lines.
        for (const KeyEvent& e : sim.keyTimeline())
            lines << QString("%1 %2 %3").arg(e.elapsedMs).arg(e.keyed ? "down" : "up",
                                                             escaped(e.cause));
        return lines.isEmpty() ? QString("(none)") : lines.join('\n');
    }
    if (word == "state") return QString::fromLatin1(sim.stateJson()).trimmed();
    return "error: unknown control line (try help): " + word;
}

} // namespace zn7sim
