// Plain data shared by the simulated radio, its transports and the tests that
// drive it: the firmware mode, one command-log entry and one fault rule.
// Nothing here knows about threads or sockets.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

namespace zn7sim {

enum class Mode { Main, Boot, Silent };

QString modeName(Mode m);                       // "main", "boot", "silent"
bool parseMode(const QString& text, Mode* out); // accepts those three names

// What the main firmware answers to a ";" that comes alone (the speed probe,
// the ";" after the boot-loader question, a filler between DSP frames): the
// protocol does not say. Echo answers ";"; Unknown answers "?;", as the radio
// answers any command it does not know.
enum class LoneSemicolon { Echo, Unknown };

QString loneSemicolonName(LoneSemicolon a);                       // "echo", "unknown"
bool parseLoneSemicolon(const QString& text, LoneSemicolon* out); // accepts those two names

// The four speeds the radio knows, indexed by the digit of "BRn;".
constexpr int kSpeeds[4] = {4800, 9600, 19200, 38400};
bool isRadioSpeed(int bitsPerSecond);

// One unit the radio received: a ";"-ended command in the main firmware, a
// probe, handshake, block or stray byte run in the boot loader, or bytes that
// arrived on the pty at a speed other than the radio's own (heard == false:
// to the radio they were line noise and it did nothing with them).
struct LogEntry {
    qint64 elapsedMs = 0;  // since the simulator was created
    qint64 epochMs = 0;    // wall clock, for people reading a log
    int speed = 0;         // the radio's own speed when the bytes came
    int lineSpeed = 0;     // the speed the program set on the pty; 0 on TCP
    QByteArray bytes;
    bool heard = true;
    QString route;         // "tcp" or "pty"
};

// A fault injected into the radio. `match` is a regular expression searched
// in the received unit: a command (";" included; anchor it, "^ER83FA", to
// match a prefix), "." or "D" in the boot loader, "MCU block" for a block of
// the MCU image, or the header of a DSP frame ("LDF220E0;"). `block`, when 0
// or more, narrows the rule to the MCU block or DSP frame of that number (the
// number of blocks the radio had accepted in the load before it), and such a
// rule touches nothing else. `times` counts how often the rule still fires
// (-1: always); a spent rule stays in the list.
struct FaultRule {
    enum Kind {
        // what the radio answers (to a command, a probe, a block or a frame)
        Split,           // send the reply in pieces (cut at splitAt, or halves) delayMs apart
        Delay,           // send the reply delayMs late
        CorruptChecksum, // an "ER" reply whose checksum pair is off by one
        Stale,           // send `data` in front of the reply
        Drop,            // stay silent: the reply is never sent (a lost acknowledgement)
        Garble,          // flip the bits of one byte in the middle of the reply
        Refuse,          // answer "?;" instead ("?" for a block or frame)
        Replace,         // answer `data` instead (a wrong character)
        Merge,           // hold the reply back and send it in one piece with the next one;
                         // with splitAt, only its end from the first cut (the rest goes now)
        // what the radio does with a command
        Ignore,          // the command is lost on the way: logged as not heard, not acted on
        // what the radio receives of an MCU block or a DSP frame's data
        DropBytes,       // lose `count` bytes from byte `offset` on
        CorruptBytes,    // invert `count` bytes from byte `offset` on
        SilentAfter,     // acknowledge the block, then fall silent (mode silent)
        // what the radio answers, again
        Double,          // send the reply, then the same reply again delayMs later
        // on the wire, one byte at a time: of an answer (with `answer`), or
        // with `toRadio` of the bytes the radio receives (the one numbered
        // `offset` since the rule was added)
        LoseByte,        // the byte at `offset` is lost on the way
        DoubleByte,      // the byte at `offset` arrives twice
        FlipBit,         // bit `bit` of the byte at `offset` turns over
        // the radio's power switched off and on as the byte numbered
        // `offset` (since the rule was added) reaches it: that byte and
        // whatever follows while it restarts are lost, and so are the
        // answers not yet sent
        PowerCycle,
        // a foreign byte (the first of `data`) on the wire: with `toRadio`
        // in front of the byte numbered `offset`; on an answer (with
        // `answer`) at `offset`, from in front of it to behind its last byte
        InsertByte,
        // the answer comes just after the far end stopped waiting for it: a
        // port that knows the far end's waits (SyncPort) holds it until 1 ms
        // past the end of the wait in progress when it is sent (or of the
        // next one), delayMs more; the other ports delay it delayMs
        Late,
        // what the radio itself does, no fault of the wire: it refuses a
        // whole, good MCU block or DSP frame (`block`, `match` as above;
        // the end command too), as the protocol lets it ("?", nothing
        // stored), for a write it could not do
        Reject,
    };
    Kind kind = Drop;
    QString match;       // regex on the received unit; empty matches every one
    int block = -1;
    int times = -1;
    int delayMs = 0;
    QList<int> splitAt;  // byte offsets into the reply where it is cut
    QByteArray data;
    int offset = 0;      // DropBytes, CorruptBytes; the wire kinds' byte
    int count = 1;
    // When 0 or more, the rule touches only the answer of that number among
    // those the radio sends after the rule was added (0: the first), the
    // match and block filters still applying. For the wire kinds on an
    // answer, and a Split's cuts, a position beyond the answer's end wraps
    // round to it (offset modulo the length), so a count drawn without
    // knowing the answer always lands on one of its bytes.
    int answer = -1;
    bool toRadio = false; // LoseByte, DoubleByte, FlipBit: program to radio
    int bit = 0;          // FlipBit: 0 (lowest) to 7

    // Set by the radio as the rule is added: its counts at that moment.
    qint64 answersBefore = 0;
    qint64 bytesBefore = 0;
};

QString faultKindName(FaultRule::Kind k);

// One step of the digests a checker compares radios and ports by: folds v
// into h so that any difference in the sequence of values shows.
inline quint64 digestMix(quint64 h, quint64 v)
{
    quint64 z = h ^ (v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
// A run of bytes folded into h, its length with it: hashes of bytes alone
// take "?" and "?" followed by a 0x00 for the same.
inline quint64 digestBytes(quint64 h, const char* data, qsizetype size, size_t seed)
{
    return digestMix(digestMix(h, quint64(size)), quint64(qHashBits(data, size_t(size), seed)));
}
inline quint64 digestBytes(quint64 h, const QByteArray& bytes, size_t seed)
{
    return digestBytes(h, bytes.constData(), bytes.size(), seed);
}
bool parseFaultKind(const QString& text, FaultRule::Kind* out);

// "kind=split,match=^ER,times=1,delay=50,at=3:8,data=xx" → rule (the CLI form).
bool parseFaultRule(const QString& text, FaultRule* out, QString* error);
// The CLI form of a rule, the fields left at their defaults left out (data as
// hex): parseFaultRule reads it back to the same rule.
QString faultRuleText(const FaultRule& r);

} // namespace zn7sim

Q_DECLARE_METATYPE(zn7sim::LogEntry)
