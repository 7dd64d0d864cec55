// The keyboard terminal's exchanges with the radio, without widgets: its
// "KY" commands (setters, answered only by a refusal) and its "TB;" poll
// (one exchange across turns of the event loop) go through the program's
// one exchange (Exchange), on a wire over the link that marks the text of a
// "TB" report, so that the exchange takes a report whole however many ";"
// the radio received (TbFramer). It keeps the Terminal module's record of
// what the radio holds true under refusals, late reports and a lost link:
// text the radio refused, or whose fate cannot be known, goes back to the
// unsent text of the input area (the caller shows it so), never shown as
// sent. The Terminal page drives it and shows what it reports; the
// campaign drives it the same way without a window.
#pragma once

#include "link/Exchange.h"
#include "terminal/core/Terminal.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

class DataIO;

// The radio's output as the exchange is to read it: a "TB" report ("TB",
// its count of waiting characters, two digits counting the received
// characters, those characters, ";") carries received text that may hold
// ";", read by its count; the framer marks such text (";" as ESC "S", ESC
// as ESC ESC) so that the report's only ";" is its end. A report is framed
// only once it is whole (held until then, at most kMaxReplyLength bytes);
// one not as long as it announces is an answer to its first ";", as the
// Terminal reads it. Everything else passes as it came.
class TbFramer {
public:
    QByteArray Frame(const QByteArray& raw);
    // The report as the radio sent it.
    static QByteArray Unframe(const QByteArray& framed);
    // Bytes held for a report not yet whole, given up (and forgotten).
    QByteArray Drop();
    // The reports framed since the last call, framed, in the order they
    // came: the radio answers in order, so this is the order to show them
    // in, whichever of them the exchange took for its answer.
    QList<QByteArray> TakeReports() { return std::exchange(m_reports, {}); }
    static constexpr char kEscape = 0x1B;

private:
    QByteArray m_held;
    bool m_inAnswer = false; // inside an answer that is no counted report
    QList<QByteArray> m_reports;
};

class TerminalRadio final : public Exchange::Wire {
public:
    explicit TerminalRadio(DataIO* link);

    // What an exchange brought, for the caller to show.
    struct Outcome {
        QList<Terminal::Run> runs; // received and confirmed text, in order
        QStringList dropped;       // reports that broke their form, printable
        bool matched = false;      // a report reported something: the sender may go on
        // Input characters that went back to the unsent text (the boundary
        // moved back by that many): text the radio refused, lost in a
        // restart, or whose fate is unknown.
        qint64 unsent = 0;
        QString refusal;           // the radio refused a command: in words
        bool restarted = false;    // the radio lost what it held (it restarted)
        QString others;            // what else came, for the log (verbose)
    };

    // --- sending
    // One send step: up to Terminal::ChunkSize() unsent characters before
    // the caret, in the mode's characters, as one "KY" command.
    struct Step {
        qint64 from = 0;    // the characters of the input area taken (shown
        qint64 taken = 0;   // sent): from, and how many
        QByteArray command; // the command tried, empty when none
        bool written = false;
    };
    // Nothing is taken while a poll waits for its report (the caller
    // finishes it first) or while too much waits for its echo. A command
    // not written or refused leaves its characters unsent (taken 0; out
    // says what else went back).
    Step SendNext(qint64 caret, Terminal::DataMode mode, Outcome* out);
    // One "KY" text (text, filler or end mark) made of the characters input
    // of the input area (none for a filler or an end mark); true when
    // written and not refused.
    bool SendText(const QString& text, Terminal::DataMode mode, const QString& input, Outcome* out);
    // A setter of the terminal's ("AI0;", a "KY" command): true when
    // written and not refused.
    bool SendSetter(const QByteArray& command, Outcome* out);

    // --- the poll
    // Polls whose reports may still come (a later one answers the oldest).
    static constexpr int kMaxPollsDue = 4;
    // Reads what is pending and writes "TB;" (false: nothing written, out
    // says why).
    bool StartPoll(Outcome* out);
    bool PollActive() const { return m_poll.active(); }
    // Reads what has arrived: true once the report is whole.
    bool TakePoll();
    // Waits up to ms, running no handler, for the report.
    bool AwaitPoll(int ms);
    // The poll's end: the report shown (and any late one before it), the
    // radio's record brought up to date.
    Outcome FinishPoll();

    // The link went: no report will come, and what the radio had not
    // reported sent may or may not have gone on the air. It goes back to
    // the unsent text (out.unsent), to go again when sending resumes.
    Outcome LinkGone();
    // The terminal stops: nothing of the radio's output is held any more.
    void Forget();

    // Wire
    QByteArray read() override;
    void write(const QByteArray& bytes) override;
    bool await(const std::function<bool()>& done, int ms) override;

private:
    // A refusal in r (of its command or of a setter before it): said in
    // out, and every character the radio had not reported sent goes back
    // to the unsent text, since whose refusal it is, and so which of them
    // the radio took, cannot always be told. True when there was one.
    bool refused(const Exchange::Result& r, Outcome* out);
    // Reports in the late bytes of r, and r's answer, shown in the order
    // they came.
    void takeReports(const Exchange::Result& r, Outcome* out);
    // What else came with r that is no report (an answer damaged on its
    // way, a refusal too late to be told whose): while text the radio has
    // not reported sent is on its way, it may be that text's refusal, so
    // the text's fate is unknown and it goes back to the unsent text, said
    // in out.
    void suspect(const Exchange::Result& r, Outcome* out);
    // All of an exchange's result: its reports, a refusal, what else came.
    void takeResult(const Exchange::Result& r, Outcome* out);
    void show(const QByteArray& report, Outcome* out);
    void giveBackUnconfirmed(Outcome* out);

    DataIO* m_link;
    quint32 m_wroteAt = 0; // when the last write began (the Terminal time base)
    TbFramer m_framer;
    Exchange::Pending m_poll;
};
