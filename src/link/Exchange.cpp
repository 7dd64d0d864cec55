#include "link/Exchange.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/AnswerSorter.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"


namespace Exchange {

namespace {

// How often a wait looks at the link.
constexpr int kLookMs = 10;
// An answer's bytes follow one another on the wire: a pause this long ends
// the wait for the rest of one that was coming in before a command goes.
constexpr int kLateGapMs = 20;
// How long bytes that keep coming keep the wait going, after the wire time.
constexpr int kMaxWhileArrivingMs = 2000;

// Every exchange's answers are sorted by one sorter: the rest of an answer
// that came too late for its own exchange is known as late by the next.
AnswerSorter g_sorter;
// The last setter whose refusal may still come: no answer of the radio has
// shown it taken since.
QByteArray g_setterOpen;
// The answer under way (not ended), of any kind: how many bytes of it have
// come, and its first bytes when it is not a command's own answer (a "?;"
// there refuses a setter).
qsizetype g_openBytes = 0;
QByteArray g_otherAnswer;

void resetModule()
{
    g_sorter = AnswerSorter();
    g_sorter.SetOwing(true);
    g_setterOpen.clear();
    g_openBytes = 0;
    g_otherAnswer.clear();
}

// A link opened, closed or lost carries nothing of what was asked over it
// before: heard once, from the first exchange on.
void listenToTheLink()
{
    static bool listening = false;
    if (listening)
        return;
    listening = true;
    LinkState& state = LinkState::instance();
    QObject::connect(&state, &LinkState::opened, &state, [] { resetModule(); });
    QObject::connect(&state, &LinkState::closed, &state, [] { resetModule(); });
    QObject::connect(&state, &LinkState::lost, &state, [] { resetModule(); });
}

const ModuleReset::Registration g_reset(QStringLiteral("Exchange"), resetModule);

// Set up at once too, for code that runs before any reset.
const bool g_owing = [] {
    g_sorter.SetOwing(true);
    return true;
}();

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

} // namespace

// What one exchange has taken so far, piece by piece.
struct FeedState {
    bool whole = false;    // the answer of its kind has come to its ";"
    bool overflow = false; // one answer grew past the longest the radio sends
    qint64 seen = 0;       // bytes taken since the command went
};

namespace {

void feed(Result& r, FeedState& s, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    s.seen += bytes.size();
    for (const AnswerSorter::Piece& p : g_sorter.Take(bytes)) {
        g_openBytes = p.ends ? 0 : g_openBytes + p.bytes.size();
        if (g_openBytes > kLongestAnswer) {
            // No answer is that long: what comes after it is read afresh,
            // and this exchange has none to wait for.
            s.overflow = true;
            g_sorter.Forget();
            g_openBytes = 0;
            g_otherAnswer.clear();
        }
        if (p.kind == AnswerSorter::Reply) {
            // Only the first answer of its kind is its answer; the sorter
            // awaits no second one.
            r.answer += p.bytes.left(qMax<qsizetype>(0, kLongestAnswer + 1 - r.answer.size()));
            if (p.ends)
                s.whole = true;
            continue;
        }
        keepBounded(p.kind == AnswerSorter::Late ? r.late : r.unasked, p.bytes, &r.notKept);
        if (g_otherAnswer.size() < 3)
            g_otherAnswer += p.bytes.left(3 - g_otherAnswer.size());
        if (p.ends) {
            // A refusal that is no command's own answer here: the setter
            // whose window is still open is the one it may belong to.
            if (g_otherAnswer == "?;" && !g_setterOpen.isEmpty()) {
                r.refusedSetter = g_setterOpen;
                g_setterOpen.clear();
            }
            g_otherAnswer.clear();
        }
    }
}

bool tooLong(const FeedState& s) { return s.overflow; }

// Before a command goes: what is still coming in is let end (an answer
// that has begun, to its ";"; or until nothing more comes for a moment, or
// more than the longest answer has come) and everything pending is read
// and sorted. False when a setter sent before was refused: then nothing
// may follow it.
template <class ReadFn, class AwaitFn>
bool takeInBefore(Result& r, const ReadFn& read, const AwaitFn& await)
{
    FeedState s;
    feed(r, s, read());
    if (g_sorter.AnswerOpen() && !tooLong(s)) {
        LinkClock quiet;
        quiet.start();
        await([&] {
            bool quietLong = quiet.elapsed() >= kLateGapMs; // before the look
            const QByteArray more = read();
            if (!more.isEmpty()) {
                feed(r, s, more);
                quiet.restart();
                quietLong = false;
            }
            return !g_sorter.AnswerOpen() || tooLong(s) || quietLong;
        }, int(wireMs(kLongestAnswer) + kLateGapMs));
    }
    if (!r.setterRefused())
        return true;
    r.outcome = Outcome::SetterRefused;
    return false;
}

Expected expectedFor(const QByteArray& command, const Expected& given)
{
    return given.kind.isEmpty() && given.length == 0 ? AnswerOf(command) : given;
}

// The setter's window is over: a "?;" is no longer its refusal.
void setterSettled()
{
    if (!g_setterOpen.isEmpty())
        g_sorter.Forgive(QByteArrayLiteral("?;"));
    g_setterOpen.clear();
}

// The outcome of a command's wait, and what it shows of a setter before it.
void settle(Result& r, const FeedState& s, const Expected& expected, WaitEnd end)
{
    if (s.whole) {
        if (r.answer == "?;") {
            r.outcome = Outcome::Refused;
            // Whose refusal it is cannot be told while a setter's window is
            // open: both are reported, and the caller stops.
            if (!g_setterOpen.isEmpty() && r.refusedSetter.isEmpty())
                r.refusedSetter = g_setterOpen;
        } else {
            r.outcome = expected.length > 0 && r.answer.size() != expected.length
                            ? Outcome::Malformed
                            : Outcome::Answered;
        }
        // The radio answers in order: an answer after a setter shows that
        // the setter drew no refusal (or drew this one).
        setterSettled();
        return;
    }
    // An answer of its kind that has begun and not ended is no answer; its
    // beginning is kept with the other bytes.
    if (!r.answer.isEmpty())
        keepBounded(r.unasked, r.answer, &r.notKept);
    r.answer.clear();
    r.outcome = end == WaitEnd::LinkLost    ? Outcome::LinkLost
                : end == WaitEnd::Cancelled ? Outcome::Cancelled
                                            : Outcome::NoAnswer;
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
    listenToTheLink();
    Result r;
    r.command = command;
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard) {
        r.outcome = Outcome::Busy;
        return r;
    }
    DataIO& io = DataIO::instance();
    const Wait how = options.how;
    const auto read = [&io] { return io.ReadAll(); };
    const auto await = [&io, how](const std::function<bool()>& done, int ms) {
        return io.Await(done, ms, how, kLookMs);
    };
    if (!takeInBefore(r, read, await))
        return r;

    const Expected expected = expectedFor(command, options.expected);
    g_sorter.Expect({expected.kind});
    io.Write(command);
    r.sent = true;

    // The radio answers only once the whole command has reached it: a long
    // write at a slow speed spends longer on the wire than the wait for the
    // answer itself, so the silence is counted from its wire time on.
    ReplyWatch watch(wireMs(command.size()), options.silenceMs);
    FeedState s;
    // Whole only at the ";" of an answer of its kind: an answer that has
    // begun is never cut at a pause.
    io.Await([&] {
        const qint64 now = watch.now();
        feed(r, s, io.ReadAll());
        return s.whole || tooLong(s) || watch.givesUp(s.seen, now);
    }, watch.boundMs(), how, kLookMs);
    const WaitEnd end = io.lastWaitEnd();
    if (s.whole)
        feed(r, s, io.ReadAll()); // what already waits behind it, sorted now
    g_sorter.End();
    settle(r, s, expected, end);
    return r;
}

namespace {

// The bytes of Set and Settle: the program's link, or the caller's wire.
struct Port {
    Wire* wire;
    Wait how;
    WaitEnd lastEnd = WaitEnd::Done;
    QByteArray read()
    {
        if (wire)
            return wire->read();
        return DataIO::instance().ReadAll();
    }
    void write(const QByteArray& bytes)
    {
        if (wire)
            wire->write(bytes);
        else
            DataIO::instance().Write(bytes);
    }
    bool await(const std::function<bool()>& done, int ms)
    {
        if (wire) {
            const bool ok = wire->await(done, ms);
            lastEnd = ok ? WaitEnd::Done : WaitEnd::TimedOut;
            return ok;
        }
        DataIO& io = DataIO::instance();
        const bool ok = io.Await(done, ms, how, kLookMs);
        lastEnd = io.lastWaitEnd();
        return ok;
    }
};

} // namespace

Result Set(const QByteArray& command, Wait how, int windowMs, Wire* wire)
{
    listenToTheLink();
    Result r;
    r.command = command;
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard) {
        r.outcome = Outcome::Busy;
        return r;
    }
    Port port{wire, how};
    const auto read = [&port] { return port.read(); };
    const auto await = [&port](const std::function<bool()>& done, int ms) {
        return port.await(done, ms);
    };
    if (!takeInBefore(r, read, await))
        return r;

    g_sorter.Expect({QByteArrayLiteral("?;")});
    port.write(command);
    r.sent = true;
    FeedState s;
    // Nothing but a refusal answers a setter: the window ends early only at
    // a whole "?;".
    port.await([&] {
        feed(r, s, port.read());
        return s.whole;
    }, int(wireMs(command.size()) + qMax(0, windowMs)));
    const WaitEnd end = port.lastEnd;
    if (s.whole)
        feed(r, s, port.read());
    // A refusal still owed: a "?;" that comes later is this setter's, late.
    g_sorter.End();
    if (s.whole) {
        r.outcome = Outcome::Refused;
        if (!g_setterOpen.isEmpty() && r.refusedSetter.isEmpty())
            r.refusedSetter = g_setterOpen;
        setterSettled();
        return r;
    }
    if (!r.answer.isEmpty())
        keepBounded(r.unasked, r.answer, &r.notKept);
    r.answer.clear();
    if (end == WaitEnd::LinkLost || end == WaitEnd::Cancelled) {
        g_sorter.Forgive(QByteArrayLiteral("?;"));
        r.outcome = end == WaitEnd::LinkLost ? Outcome::LinkLost : Outcome::Cancelled;
        return r;
    }
    // Only the last setter's refusal is looked for; one before it that was
    // never shown taken is settled by this one's window.
    setterSettled();
    r.outcome = Outcome::Sent;
    g_setterOpen = command;
    return r;
}

Result Settle(Wait how, int windowMs, Wire* wire)
{
    listenToTheLink();
    Result r;
    r.outcome = Outcome::Sent;
    RadioBusy::Guard guard(QStringLiteral("command"));
    if (!guard) {
        r.outcome = Outcome::Busy;
        return r;
    }
    Port port{wire, how};
    FeedState s;
    feed(r, s, port.read());
    if (!g_setterOpen.isEmpty() && !r.setterRefused()) {
        r.command = g_setterOpen;
        port.await([&] {
            feed(r, s, port.read());
            return r.setterRefused();
        }, qMax(0, windowMs));
    }
    if (r.setterRefused())
        r.outcome = Outcome::SetterRefused;
    else if ((wire ? port.lastEnd : DataIO::instance().lastWaitEnd()) == WaitEnd::LinkLost)
        r.outcome = Outcome::LinkLost;
    setterSettled();
    return r;
}

// --- An exchange across turns ---

Pending::Pending() : m_state(std::make_unique<FeedState>()) {}
Pending::Pending(Wire* wire) : m_wire(wire), m_state(std::make_unique<FeedState>()) {}
Pending::~Pending() = default;

QByteArray Pending::read()
{
    if (m_wire)
        return m_wire->read();
    return DataIO::hasInstance() ? DataIO::instance().ReadAll() : QByteArray();
}

bool Pending::await(const std::function<bool()>& done, int ms)
{
    if (m_wire)
        return m_wire->await(done, ms);
    return DataIO::hasInstance() && DataIO::instance().Await(done, ms, Wait::LinkOnly, kLookMs);
}

bool Pending::Start(const QByteArray& command, const Expected& expected)
{
    if (!m_wire)
        listenToTheLink();
    if (m_active)
        Finish();
    m_result = Result();
    m_result.command = command;
    *m_state = FeedState();
    m_expected = expectedFor(command, expected);
    const auto read = [this] { return this->read(); };
    const auto await = [this](const std::function<bool()>& done, int ms) {
        return this->await(done, ms);
    };
    if (!takeInBefore(m_result, read, await))
        return false;
    g_sorter.Expect({m_expected.kind});
    if (m_wire)
        m_wire->write(command);
    else if (DataIO::hasInstance())
        DataIO::instance().Write(command);
    m_result.sent = true;
    m_active = true;
    return true;
}

void Pending::Again()
{
    if (!m_active)
        return;
    Take();
    g_sorter.Owe(m_expected.kind);
    if (m_wire)
        m_wire->write(m_result.command);
    else if (DataIO::hasInstance())
        DataIO::instance().Write(m_result.command);
}

bool Pending::answerBegun() const
{
    // A beginning that may still become its answer counts too ("LDPR004.2"
    // of "LDPR004.250.204;").
    return m_active && !m_state->whole && (!m_result.answer.isEmpty() || g_sorter.ReplyBegun());
}

bool Pending::Take()
{
    if (m_active && !m_state->whole && !tooLong(*m_state))
        feed(m_result, *m_state, read());
    return m_state->whole;
}

bool Pending::AwaitAnswer(int ms)
{
    if (!m_active)
        return m_state->whole;
    if (Take() || ms <= 0)
        return m_state->whole;
    // Whole only at the ";" of an answer of its kind.
    await([this] { return Take() || tooLong(*m_state); }, ms);
    return m_state->whole;
}

Result Pending::Finish()
{
    if (!m_active)
        return m_result;
    // What has arrived by now is its answer's, or sorted beside it.
    feed(m_result, *m_state, read());
    g_sorter.End();
    const WaitEnd end = !m_wire && DataIO::hasInstance() && !DataIO::instance().IsOpen()
                            ? WaitEnd::LinkLost
                            : WaitEnd::TimedOut;
    settle(m_result, *m_state, m_expected, end);
    m_active = false;
    return m_result;
}

void Pending::Forget()
{
    m_active = false;
    m_result = Result();
    *m_state = FeedState();
}

void StartAfresh() { resetModule(); }

void Owe(const QByteArray& kind) { g_sorter.Owe(kind); }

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
