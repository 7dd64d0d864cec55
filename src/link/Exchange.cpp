#include "link/Exchange.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/AnswerSorter.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"

namespace Exchange {

// What one exchange has taken so far, piece by piece.
struct FeedState {
    bool whole = false;    // the answer of its kind has come to its ";"
    bool overflow = false; // one answer grew past the longest the radio sends
    qint64 seen = 0;       // bytes taken since the command went
};

namespace {

// How often a wait looks at the link.
constexpr int kLookMs = 10;
// An answer's bytes follow one another on the wire: a pause this long ends
// the wait for the rest of one that was coming in before a command goes.
constexpr int kLateGapMs = 20;
// How long bytes that keep coming keep the wait going, after the wire time.
constexpr int kMaxWhileArrivingMs = 2000;

// What a setter draws when it draws anything.
const Expected kRefusal{QByteArrayLiteral("?;"), 0};

int bitsPerSecond() { return Globals::m_dwBaudRate > 0 ? int(Globals::m_dwBaudRate) : 4800; }

// How long bytes take on the wire at the link's speed (the slowest when it
// is unknown, as behind an adapter).
qint64 wireMs(qsizetype bytes) { return qint64(bytes) * 10 * 1000 / bitsPerSecond(); }

// The rule for an answer that does not come: the radio is silent once
// nothing new has come for silenceMs after the command's wire time; bytes
// that keep coming extend the wait (a long answer at a slow speed), though
// only within kMaxWhileArrivingMs of the wire time.
class ReplyWatch {
public:
    ReplyWatch(qint64 wireMs, int silenceMs) : m_wireMs(wireMs), m_silenceMs(silenceMs)
    {
        m_sinceWrite.start();
    }
    // The time on the watch; taken before the link is looked at, so that
    // what came by then is counted however late the look runs.
    qint64 now() const { return m_sinceWrite.elapsed(); }
    // True once the radio counts as silent at now; seen: every byte taken
    // since the command went, as counted after now was taken.
    bool givesUp(qint64 seen, qint64 now)
    {
        if (now < m_wireMs)
            return false;
        if (seen > m_seen && now < m_wireMs + kMaxWhileArrivingMs) {
            m_seen = seen; // still arriving: a long answer, not a silent radio
            m_quietFrom = now;
        }
        return now - qMax(m_quietFrom, m_wireMs) >= m_silenceMs;
    }
    int boundMs() const { return int(m_wireMs + kMaxWhileArrivingMs + m_silenceMs); }

private:
    LinkClock m_sinceWrite;
    qint64 m_wireMs;
    qint64 m_silenceMs;
    qint64 m_seen = 0;
    qint64 m_quietFrom = 0;
};

void keepBounded(QByteArray& into, const QByteArray& bytes, int* notKept)
{
    const qsizetype room = qMax<qsizetype>(0, kOthersKept - into.size());
    into += bytes.left(room);
    *notKept += int(bytes.size() - qMin(room, bytes.size()));
}

Expected expectedFor(const QByteArray& command, const Expected& given)
{
    return given.kind.isEmpty() && given.length == 0 ? AnswerOf(command) : given;
}

// The program's one link as a wire, waited on under one policy. It keeps
// nothing of its own: each call goes to the link as it is then. Before any
// link is set up nothing arrives and nothing goes.
class ProgramLink final : public Wire {
public:
    explicit ProgramLink(Wait how) : m_how(how) {}
    QByteArray read() override
    {
        return DataIO::hasInstance() ? DataIO::instance().ReadAll() : QByteArray();
    }
    void write(const QByteArray& bytes) override
    {
        if (DataIO::hasInstance())
            DataIO::instance().Write(bytes);
    }
    bool await(const std::function<bool()>& done, int ms) override
    {
        return DataIO::hasInstance() && DataIO::instance().Await(done, ms, m_how, kLookMs);
    }
    WaitEnd lastEnd() const override
    {
        return DataIO::hasInstance() ? DataIO::instance().lastWaitEnd() : WaitEnd::LinkLost;
    }
    bool down() const override { return DataIO::hasInstance() && !DataIO::instance().IsOpen(); }

private:
    Wait m_how;
};

Wire& programLink(Wait how)
{
    static ProgramLink linkOnly(Wait::LinkOnly);
    static ProgramLink runEvents(Wait::RunEvents);
    return how == Wait::LinkOnly ? linkOnly : runEvents;
}

// What every exchange over the link leaves the next, and the rules that
// read what arrives by it: the sorter (answers owed, the answer under way),
// how far the answer under way has come, and the last setter whose window
// is still open (no answer of the radio has shown it taken since). The
// exchanges themselves only say what goes, when to read and how long to
// wait.
class Conversation {
public:
    // An answer an exchange gave up on is owed: it is late when it comes.
    Conversation() { m_sorter.SetOwing(true); }

    // Lets what is still coming in end and reads everything pending, then
    // writes the command, awaiting one answer of kind. False, with nothing
    // written, when a setter sent before was refused: nothing may follow it.
    bool send(Result& r, Wire& link, const QByteArray& command, const QByteArray& kind)
    {
        takeInBefore(r, link);
        if (r.setterRefused()) {
            r.outcome = Outcome::SetterRefused;
            return false;
        }
        m_sorter.Expect({kind});
        link.write(command);
        r.sent = true;
        return true;
    }

    // Sorts bytes as they arrive: the command's answer, the rest beside it.
    void take(Result& r, FeedState& s, const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        s.seen += bytes.size();
        for (const AnswerSorter::Piece& p : m_sorter.Take(bytes)) {
            if (grewTooLong(p))
                s.overflow = true;
            if (p.kind == AnswerSorter::Reply)
                takeReply(r, s, p);
            else
                takeOther(r, p);
        }
    }

    // The wait for a command's answer is over: its outcome, by what came
    // (waitEnd: why the wait ended, when no whole answer came). An answer
    // still awaited is owed from now on.
    void endExchange(Result& r, const FeedState& s, const Expected& expected, WaitEnd waitEnd)
    {
        m_sorter.End();
        if (s.whole) {
            if (r.answer == "?;") {
                r.outcome = Outcome::Refused;
                // Whose refusal it is cannot be told while a setter's window
                // is open: both are reported, and the caller stops.
                if (!m_setterOpen.isEmpty() && r.refusedSetter.isEmpty())
                    r.refusedSetter = m_setterOpen;
            } else {
                r.outcome = expected.length > 0 && r.answer.size() != expected.length
                                ? Outcome::Malformed
                                : Outcome::Answered;
            }
            // The radio answers in order: an answer after a setter shows
            // that the setter drew no refusal (or drew this one).
            closeSetterWindow();
            return;
        }
        // An answer of its kind that has begun and not ended is no answer;
        // its beginning is kept with the other bytes.
        if (!r.answer.isEmpty())
            keepBounded(r.unasked, r.answer, &r.notKept);
        r.answer.clear();
        r.outcome = waitEnd == WaitEnd::LinkLost    ? Outcome::LinkLost
                    : waitEnd == WaitEnd::Cancelled ? Outcome::Cancelled
                                                    : Outcome::NoAnswer;
    }

    // A setter's window is over: Refused, or Sent when no refusal came in it.
    void endSetterExchange(Result& r, const FeedState& s, WaitEnd waitEnd)
    {
        endExchange(r, s, kRefusal, waitEnd);
        if (r.outcome == Outcome::NoAnswer) {
            // Only the last setter's refusal is looked for: one before it
            // that was never shown taken is closed by this one's window.
            closeSetterWindow();
            m_setterOpen = r.command;
            r.outcome = Outcome::Sent;
        } else if (!s.whole) {
            // Cut short (the link lost, a Cancel): no refusal is awaited.
            m_sorter.Forgive(kRefusal.kind);
        }
    }

    // The last setter's window is over: a "?;" is no longer its refusal.
    void closeSetterWindow()
    {
        if (!m_setterOpen.isEmpty())
            m_sorter.Forgive(kRefusal.kind);
        m_setterOpen.clear();
    }
    const QByteArray& openSetter() const { return m_setterOpen; }

    void owe(const QByteArray& kind) { m_sorter.Owe(kind); }
    bool replyBegun() const { return m_sorter.ReplyBegun(); }

private:
    // Before a command goes: what is still coming in is let end (an answer
    // that has begun, to its ";"; or until nothing more comes for a moment,
    // or more than the longest answer has come) and everything pending is
    // read and sorted.
    void takeInBefore(Result& r, Wire& link)
    {
        FeedState s;
        take(r, s, link.read());
        if (!m_sorter.AnswerOpen() || s.overflow)
            return;
        LinkClock quiet;
        quiet.start();
        link.await([&] {
            bool quietLong = quiet.elapsed() >= kLateGapMs; // before the look
            const QByteArray more = link.read();
            if (!more.isEmpty()) {
                take(r, s, more);
                quiet.restart();
                quietLong = false;
            }
            return !m_sorter.AnswerOpen() || s.overflow || quietLong;
        }, int(wireMs(kLongestAnswer) + kLateGapMs));
    }

    // No answer is longer than kLongestAnswer: what comes after one that
    // grew past it is read afresh, and the exchange has none to wait for.
    bool grewTooLong(const AnswerSorter::Piece& p)
    {
        m_openBytes = p.ends ? 0 : m_openBytes + p.bytes.size();
        if (m_openBytes <= kLongestAnswer)
            return false;
        m_sorter.Forget();
        m_openBytes = 0;
        m_otherAnswer.clear();
        return true;
    }

    // Only the first answer of its kind is the command's answer; the sorter
    // awaits no second one.
    static void takeReply(Result& r, FeedState& s, const AnswerSorter::Piece& p)
    {
        r.answer += p.bytes.left(qMax<qsizetype>(0, kLongestAnswer + 1 - r.answer.size()));
        if (p.ends)
            s.whole = true;
    }

    // A late or unasked answer goes beside the command's; a refusal that is
    // no command's own answer refuses the setter whose window is open.
    void takeOther(Result& r, const AnswerSorter::Piece& p)
    {
        keepBounded(p.kind == AnswerSorter::Late ? r.late : r.unasked, p.bytes, &r.notKept);
        if (m_otherAnswer.size() < 3)
            m_otherAnswer += p.bytes.left(3 - m_otherAnswer.size());
        if (!p.ends)
            return;
        if (m_otherAnswer == kRefusal.kind && !m_setterOpen.isEmpty()) {
            r.refusedSetter = m_setterOpen;
            m_setterOpen.clear();
        }
        m_otherAnswer.clear();
    }

    AnswerSorter m_sorter;
    QByteArray m_setterOpen;
    // The answer under way (not ended), of any kind: how many bytes of it
    // have come, and its first bytes when it is not a command's own answer.
    qsizetype m_openBytes = 0;
    QByteArray m_otherAnswer;
};

// The one conversation; StartAfresh is the one place it starts afresh.
Conversation g_conversation;

const ModuleReset::Registration g_reset(QStringLiteral("Exchange"), StartAfresh);

// A link opened, closed or lost carries nothing of what was asked over it
// before: heard from the first exchange on.
Conversation& conversation()
{
    static ForgetOnLinkChange linkChange(StartAfresh);
    linkChange.listen();
    return g_conversation;
}

QString shown(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        const auto b = quint8(c);
        if (b >= 0x20 && b < 0x7F && b != '\\')
            out += QChar(b);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace

Expected AnswerOf(const QByteArray& command)
{
    const QByteArray upper = command.toUpper();
    auto hexByte = [&](int at) {
        bool ok = false;
        const int v = upper.mid(at, 2).toInt(&ok, 16);
        return ok ? v : -1;
    };
    if (upper.size() == 11 && upper.startsWith("ER") && upper.endsWith(';') && hexByte(6) >= 0)
        return {upper.left(8), 2 * hexByte(6) + 11};
    if (upper == "RVM;" || upper == "RVD;")
        return {upper.left(3), 9};
    if (upper == "OM;")
        return {"OM", 16};
    if (upper == "AI;" || upper == "Q9;" || upper == "TT;")
        return {upper.left(2), 4};
    if (upper.size() == 12 && upper.startsWith("LDPR") && upper.endsWith(';'))
        return {upper.left(11), 16};
    return {AnswerSorter::Letters(command), 0};
}

QString Result::othersLine() const
{
    if (late.isEmpty() && unasked.isEmpty())
        return QString();
    QString line = command.isEmpty() ? QStringLiteral("The ZN7 sent, unread:")
                                     : QStringLiteral("With \"") + shown(command)
                                           + QStringLiteral("\" the ZN7 also sent:");
    if (!late.isEmpty())
        line += QStringLiteral(" late \"") + shown(late) + QLatin1Char('"');
    if (!unasked.isEmpty())
        line += (late.isEmpty() ? QString() : QStringLiteral(";"))
                + QStringLiteral(" unasked \"") + shown(unasked) + QLatin1Char('"');
    if (notKept > 0)
        line += QStringLiteral(" and %1 bytes more").arg(notKept);
    return line;
}

QString Result::refusalText() const
{
    const auto refusal = [](const QByteArray& command) {
        return QStringLiteral("The ZN7 refused the command \"") + shown(command)
               + QStringLiteral("\" (it answered \"?;\")");
    };
    if (outcome == Outcome::SetterRefused)
        return refusal(refusedSetter) + QStringLiteral(", so \"") + shown(command)
               + QStringLiteral("\" was not sent.");
    if (outcome == Outcome::Refused && setterRefused())
        return QStringLiteral("The ZN7 answered \"?;\" after \"") + shown(refusedSetter)
               + QStringLiteral("\" and \"") + shown(command)
               + QStringLiteral("\": it refused one of them, and which cannot be told.");
    if (outcome == Outcome::Refused)
        return refusal(command) + QLatin1Char('.');
    if (setterRefused())
        return refusal(refusedSetter) + QLatin1Char('.');
    return QString();
}

Result Ask(const QByteArray& command, const Options& options)
{
    Conversation& talk = conversation();
    Result r;
    r.command = command;
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard) {
        r.outcome = Outcome::Busy;
        return r;
    }
    Wire& link = programLink(options.how);
    const Expected expected = expectedFor(command, options.expected);
    if (!talk.send(r, link, command, expected.kind))
        return r;

    // The radio answers only once the whole command has reached it: a long
    // write at a slow speed spends longer on the wire than the wait for the
    // answer itself, so the silence is counted from its wire time on.
    ReplyWatch watch(wireMs(command.size()), options.silenceMs);
    FeedState s;
    // Whole only at the ";" of an answer of its kind: an answer that has
    // begun is never cut at a pause.
    link.await([&] {
        const qint64 now = watch.now();
        talk.take(r, s, link.read());
        return s.whole || s.overflow || watch.givesUp(s.seen, now);
    }, watch.boundMs());
    const WaitEnd end = link.lastEnd();
    if (s.whole)
        talk.take(r, s, link.read()); // what already waits behind it, sorted now
    talk.endExchange(r, s, expected, end);
    return r;
}

Result Set(const QByteArray& command, Wait how, int windowMs, Wire* wire)
{
    Conversation& talk = conversation();
    Result r;
    r.command = command;
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard) {
        r.outcome = Outcome::Busy;
        return r;
    }
    Wire& link = wire ? *wire : programLink(how);
    if (!talk.send(r, link, command, kRefusal.kind))
        return r;
    FeedState s;
    // Nothing but a refusal answers a setter: the window ends early only at
    // a whole "?;".
    link.await([&] {
        talk.take(r, s, link.read());
        return s.whole;
    }, int(wireMs(command.size()) + qMax(0, windowMs)));
    const WaitEnd end = link.lastEnd();
    if (s.whole)
        talk.take(r, s, link.read());
    // A refusal still owed: a "?;" that comes later is this setter's, late.
    talk.endSetterExchange(r, s, end);
    return r;
}

Result SettleLastSetter(Wait how, int windowMs, Wire* wire)
{
    Conversation& talk = conversation();
    Result r;
    r.outcome = Outcome::Sent;
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard) {
        r.outcome = Outcome::Busy;
        return r;
    }
    Wire& link = wire ? *wire : programLink(how);
    FeedState s;
    talk.take(r, s, link.read());
    if (!talk.openSetter().isEmpty() && !r.setterRefused()) {
        r.command = talk.openSetter();
        link.await([&] {
            talk.take(r, s, link.read());
            return r.setterRefused();
        }, qMax(0, windowMs));
    }
    if (r.setterRefused())
        r.outcome = Outcome::SetterRefused;
    else if (link.lastEnd() == WaitEnd::LinkLost)
        r.outcome = Outcome::LinkLost;
    talk.closeSetterWindow();
    return r;
}

// --- An exchange across turns ---

Pending::Pending() : Pending(nullptr) {}
Pending::Pending(Wire* wire)
    : m_wire(wire ? wire : &programLink(Wait::LinkOnly)), m_state(std::make_unique<FeedState>())
{
}
Pending::~Pending() = default;

bool Pending::Start(const QByteArray& command, const Expected& expected)
{
    Conversation& talk = conversation();
    if (m_active)
        Finish();
    m_result = Result();
    m_result.command = command;
    *m_state = FeedState();
    m_expected = expectedFor(command, expected);
    if (!talk.send(m_result, *m_wire, command, m_expected.kind))
        return false;
    m_active = true;
    return true;
}

void Pending::Again()
{
    if (!m_active)
        return;
    Take();
    conversation().owe(m_expected.kind);
    m_wire->write(m_result.command);
}

bool Pending::answerBegun() const
{
    // A beginning that may still become its answer counts too ("LDPR004.2"
    // of "LDPR004.250.204;").
    return m_active && !m_state->whole
           && (!m_result.answer.isEmpty() || conversation().replyBegun());
}

bool Pending::Take()
{
    if (m_active && !m_state->whole && !m_state->overflow)
        conversation().take(m_result, *m_state, m_wire->read());
    return m_state->whole;
}

bool Pending::AwaitAnswer(int ms)
{
    if (!m_active)
        return m_state->whole;
    if (Take() || ms <= 0)
        return m_state->whole;
    // Whole only at the ";" of an answer of its kind.
    m_wire->await([this] { return Take() || m_state->overflow; }, ms);
    return m_state->whole;
}

Result Pending::Finish()
{
    if (!m_active)
        return m_result;
    // What has arrived by now is its answer's, or sorted beside it.
    Conversation& talk = conversation();
    talk.take(m_result, *m_state, m_wire->read());
    talk.endExchange(m_result, *m_state, m_expected,
                     m_wire->down() ? WaitEnd::LinkLost : WaitEnd::TimedOut);
    m_active = false;
    return m_result;
}

void Pending::Forget()
{
    m_active = false;
    m_result = Result();
    *m_state = FeedState();
}

void StartAfresh() { g_conversation = Conversation(); }

void Owe(const QByteArray& kind) { conversation().owe(kind); }

void LogOthers(const Result& result, OperationReport* report)
{
    const QString line = result.othersLine();
    if (line.isEmpty())
        return;
    if (report)
        report->log(line, true);
    else
        Globals::SetStatusText(line, true);
}

} // namespace Exchange
