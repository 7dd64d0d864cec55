// The one exchange: every command the program sends to the radio goes
// through here, and gets back exactly one answer of its own kind (or the
// refusal "?;"), with whatever else arrived handed back beside it, never
// joined to it. It reaches the radio through a Wire: the program's one link
// (DataIO::instance(), waited on with DataIO::Await) unless the caller hands
// in its own, and holds the radio-busy guard for Ask, Set and
// SettleLastSetter. What one exchange leaves open is what the next reads by,
// so that state is kept across exchanges, in one place: the sorter of what
// arrives (AnswerSorter), with the kinds still owed and the answer under
// way, and the last setter whose refusal may still come. The rest of an
// answer that came too late for its own exchange is thus known as late when
// the next one reads it. That state is forgotten whole when the radio is
// sensed afresh (StartAfresh) or the link is opened, closed or lost.
//
// Before a command goes, whatever is still coming in is let end (an answer
// begun is read to its ";", or until nothing more comes for a moment) and
// read: nothing is flushed unread. Then the command is written and the
// answers that arrive are sorted: the first answer of the command's kind
// (see AnswerOf) or "?;" ends the wait; an answer that has begun is never
// cut at a pause. A command that draws no answer of its kind is given up by
// silence (about 210 ms without a byte after the command's wire time, the
// wait going on while bytes keep arriving, up to about 2 s, so that long
// answers work at 4800 bit/s), or when one answer grows past the longest
// the radio sends.
//
// Setters (commands the radio answers only to refuse, "AI0;", "Q9H;",
// "LDD20000;") go through Set: it writes and waits a short window for a
// refusal. A refusal that comes later is still that setter's: the next
// exchange reads what came back before its own command goes, and a "?;"
// there stops it (SetterRefused, nothing sent); a "?;" that comes after its
// command went, while no answer of the radio has yet shown the setter
// taken, may be either one's and is reported as both (Refused, with
// refusedSetter). A caller that meets refusedSetter stops with words, as
// for a failed read. The setter's window closes once an answer shows it
// taken, a later setter's window has passed, or SettleLastSetter has waited
// it out.
//
// What a caller does with late and unasked bytes: at least a verbose log
// line (LogOthers, or othersLine() in its own log); it never drops them
// silently and never takes them for its answer.
#pragma once

#include "link/DataIO.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class OperationReport;

namespace Exchange {

enum class Outcome {
    Answered,      // answer: the command's one answer, whole (";" included) and of its length
    Refused,       // answer: "?;" (with refusedSetter: it may be the setter's)
    Malformed,     // answer: an answer of the command's kind, whole, but not of its length
    NoAnswer,      // no whole answer of its kind came (answer: empty)
    Sent,          // Set: the setter went, and no refusal came within its window
    SetterRefused, // nothing sent: the setter before this command was refused
                   // (refusedSetter names it)
    Busy,          // nothing sent: another operation holds the radio
    LinkLost,      // the link was lost (or was never open) during the exchange
    Cancelled,     // a Cancel button ended the wait
};

struct Result {
    Outcome outcome = Outcome::NoAnswer;
    QByteArray command;       // as given
    bool sent = false;        // the command was written to the link
    QByteArray answer;        // see Outcome; never holds anything but that one answer
    // What else arrived, in order of arrival, each whole answer with its
    // ";" (a part of one as it came):
    QByteArray late;          // the rest of an answer begun before this command went, and
                              // answers of a kind an earlier exchange was still owed
    QByteArray unasked;       // answers no command asked for (and, after a wait that ended
                              // inside one, its beginning)
    QByteArray refusedSetter; // a setter sent before this command that the radio refused
                              // (or may have: see Outcome::Refused); the caller stops
    int notKept = 0;          // bytes beyond what late and unasked keep (kOthersKept each)

    bool answered() const { return outcome == Outcome::Answered; }
    bool refused() const { return outcome == Outcome::Refused || outcome == Outcome::SetterRefused; }
    bool setterRefused() const { return !refusedSetter.isEmpty(); }
    // One line for the log about what else arrived, empty when nothing did:
    // 'With "RVM;" the ZN7 also sent: late "LDPR009.022.195;"'.
    QString othersLine() const;
    // What a person is told when the radio refused a command of this
    // exchange (the setter before it, or the command itself); empty when
    // it refused none: 'The ZN7 refused the command "Q9H;" (it answered
    // "?;")'.
    QString refusalText() const;
};

// What an answer to a command looks like: the bytes it begins with (upper
// case; empty: any answer) and its exact length with its ";" (0: any).
struct Expected {
    QByteArray kind;
    int length = 0;
};
// The radio's known answers: an "ER" read answers its eight-character echo
// with 2 x count + 11 characters, "RVM;"/"RVD;" 9, "OM;" 16, "AI;", "Q9;",
// "TT;" 4, a byte read "LDPRbbb.aaa;" its eleven-character echo with 16;
// any other command an answer that begins with its letters.
Expected AnswerOf(const QByteArray& command);

// How long a command waits for its answer without a byte coming, after
// its wire time.
constexpr int kSilenceMs = 210;

struct Options {
    Expected expected;        // empty kind and 0 length: AnswerOf(command)
    Wait how = Wait::RunEvents;
    int silenceMs = kSilenceMs;
};

// The bytes of an exchange: the program's one link, or a caller's own layer
// (the request engine's, a calibration run's clock, a stream that marks the
// text of a report, a test's script), which sees every byte the exchange
// reads and writes.
class Wire {
public:
    virtual ~Wire() = default;
    virtual QByteArray read() = 0; // everything that has arrived, taken
    virtual void write(const QByteArray& bytes) = 0;
    // Waits up to ms until done() holds; true if it did. A caller's wire
    // runs no handler; the program's link runs painting and Cancel buttons
    // where the caller asked for Wait::RunEvents.
    virtual bool await(const std::function<bool()>& done, int ms) = 0;
    // How the latest await ended, where the wire can tell more than its
    // result: WaitEnd::LinkLost or WaitEnd::Cancelled (a Cancel button) when
    // either cut it short. A wire that is never lost nor cancelled keeps the
    // default.
    virtual WaitEnd lastEnd() const { return WaitEnd::TimedOut; }
    // The wire is closed or lost now: an answer still awaited will not come.
    virtual bool down() const { return false; }
};

// Sends a command that the radio answers, and takes its answer. Ask, Set
// and SettleLastSetter each hold the radio-busy guard (Busy, nothing sent,
// from a handler that another operation's wait lets run); a poller that
// holds a RadioBusy::Hold uses Pending instead, since a guard taken under its
// own Hold would first end the Hold's exchange.
Result Ask(const QByteArray& command, const Options& options = {});
// Sends a setter: Sent, or Refused when "?;" came within windowMs of its
// wire time (SetterRefused when the setter before it was refused). The
// window is short: a refusal that comes later is still caught by the next
// exchange, and a run of setters is best followed by a question, whose
// answer the radio gives only after any refusal of what went before. With a
// wire, the bytes go through it and its await is the wait (how is unused).
constexpr int kSetterWindowMs = 20;
Result Set(const QByteArray& command, Wait how = Wait::RunEvents,
           int windowMs = kSetterWindowMs, Wire* wire = nullptr);
// For the last setter of a run that no question follows: reads what came
// back after it, waiting up to windowMs for a refusal still on its way
// (SetterRefused when one came, else Sent; LinkLost when the link's latest
// wait ended with its loss). Its window is closed afterwards: a later "?;"
// refuses it no more.
constexpr int kLastSetterWindowMs = 100;
Result SettleLastSetter(Wait how = Wait::RunEvents, int windowMs = kLastSetterWindowMs,
                        Wire* wire = nullptr);

// What an exchange that spans turns of the event loop (a poller's command
// written on one timer tick, its answer taken on a later one) does with
// the same rules. Start reads what is pending and writes the command
// (nothing sent when the setter before was refused: result().outcome is
// SetterRefused); Take reads what has arrived, true once the answer is
// whole; AwaitAnswer waits up to ms, running no handler (an operation takes
// the radio); Finish ends it and gives the result (NoAnswer while the
// answer has not come whole: its kind is owed, so that it is late when it
// comes; LinkLost when the wire is down by then). The caller holds the radio
// (RadioBusy::Hold) from Start to Finish. The bytes go through the program's
// one link, or through a Wire of the caller's (the request engine's, which
// tests stand in for).
struct FeedState;

class Pending {
public:
    Pending();
    explicit Pending(Wire* wire);
    ~Pending();
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    bool Start(const QByteArray& command, const Expected& expected = {});
    // Writes the command of the exchange in hand once more (its answer cut
    // at a pause has not come whole): the rest of that answer, or the
    // answer to either send, ends it; one more answer of its kind is owed,
    // so that the second is late when it comes.
    void Again();
    // An answer of its kind has begun and not ended.
    bool answerBegun() const;
    bool Take();
    bool AwaitAnswer(int ms);
    Result Finish();
    // Drops the exchange without reading the link (the caller's state is
    // being reset).
    void Forget();
    bool active() const { return m_active; }
    // As far as it has come (the late bytes Start read, the answer once whole).
    const Result& result() const { return m_result; }

private:
    Wire* m_wire;
    std::unique_ptr<FeedState> m_state;
    Result m_result;
    Expected m_expected;
    bool m_active = false;
};

// Forgets what earlier exchanges left open (a setter whose refusal may
// still come, answers owed, an answer under way): the radio is sensed
// afresh, or the link was opened, closed or lost (which the exchange hears
// from LinkState itself). What arrives from then on answers nothing asked
// before it.
void StartAfresh();

// Remembers that an answer of this kind is still owed to a question asked
// elsewhere (the request engine's, given up between two of its turns), so
// that it is known as late when it comes.
void Owe(const QByteArray& kind);

// Writes othersLine() as a verbose line: to the report when given, else to
// the activity log (Globals::SetStatusText). Nothing when nothing else came.
void LogOthers(const Result& result, OperationReport* report = nullptr);

// What late and unasked keep at most, each.
constexpr int kOthersKept = 2 * (2 * 255 + 11);
// The longest answer the radio sends.
constexpr int kLongestAnswer = 2 * 255 + 11;

} // namespace Exchange
