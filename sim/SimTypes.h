// Plain data shared by the simulated radio, its transports and the tests that
// drive it: the firmware mode, one command-log entry and one fault rule.
// Nothing here knows about threads or sockets.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

namespace zn7sim {

enum class Mode { Main, Boot, Silent };

QString modeName(Mode m);                       // "main", "boot", "silent"
bool parseMode(const QString& text, Mode* out); // accepts those three names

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

// A fault injected into the radio's answers. `match` is a regular expression
// searched in the received command (";" included); anchor it ("^ER83FA") to
// match a prefix. `times` counts how often the rule still fires (-1: always);
// a rule that has fired its last time stays in the list, spent.
struct FaultRule {
    enum Kind {
        // replies of the main firmware (and of the boot loader's ";"-commands)
        Split,           // send the reply in pieces (cut at splitAt, or halves) delayMs apart
        Delay,           // send the reply delayMs late
        CorruptChecksum, // an "ER" reply whose checksum pair is off by one
        Stale,           // send `data` in front of the reply
        Drop,            // stay silent: the reply is never sent
        Garble,          // flip the bits of one byte in the middle of the reply
        Refuse,          // answer "?;" instead
        Replace,         // answer `data` instead
    };
    Kind kind = Drop;
    QString match;       // regex on the command; empty matches every command
    int times = -1;
    int delayMs = 0;
    QList<int> splitAt;  // byte offsets into the reply where it is cut
    QByteArray data;
};

QString faultKindName(FaultRule::Kind k);
bool parseFaultKind(const QString& text, FaultRule::Kind* out);

// "kind=split,match=^ER,times=1,delay=50,at=3:8,data=xx" → rule (the CLI form).
bool parseFaultRule(const QString& text, FaultRule* out, QString* error);

} // namespace zn7sim

Q_DECLARE_METATYPE(zn7sim::LogEntry)
