#include "terminal/core/TerminalRadio.h"

#include "link/DataIO.h"

#include <algorithm>
#include <utility>

using namespace Terminal;

// ---------------------------------------------------------------------------
// The framer.

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the counted report that begins at `at` (its ";" included),
// 0 when the bytes there are no such report (an answer to its first ";"),
// -1 while that cannot be told yet.
qsizetype reportLength(const QByteArray& in, qsizetype at)
{
    const qsizetype left = in.size() - at;
    const auto fits = [&](qsizetype k) {
        const char c = in.at(at + k);
        if (k == 0)
            return c == 'T' || c == 't';
        if (k == 1)
            return c == 'B' || c == 'b';
        return isDigit(c);
    };
    for (qsizetype k = 0; k < std::min<qsizetype>(left, 5); ++k)
        if (!fits(k))
            return 0;
    if (left < 5)
        return -1;
    const qsizetype count = (in.at(at + 3) - '0') * 10 + (in.at(at + 4) - '0');
    const qsizetype end = at + 5 + count;
    if (end >= in.size())
        return -1;
    return in.at(end) == ';' ? 5 + count + 1 : 0;
}

} // namespace

QByteArray TbFramer::Frame(const QByteArray& raw)
{
    const QByteArray in = m_held + raw;
    m_held.clear();
    QByteArray out;
    out.reserve(in.size());
    qsizetype i = 0;
    while (i < in.size()) {
        if (m_inAnswer) {
            const qsizetype semicolon = in.indexOf(';', i);
            const qsizetype stop = semicolon < 0 ? in.size() : semicolon + 1;
            out += in.mid(i, stop - i);
            i = stop;
            m_inAnswer = semicolon < 0;
            continue;
        }
        const qsizetype n = reportLength(in, i);
        if (n < 0) {
            m_held = in.mid(i);
            break;
        }
        if (n == 0) {
            m_inAnswer = true;
            continue;
        }
        const qsizetype start = out.size();
        out += in.mid(i, 5);
        for (qsizetype k = i + 5; k < i + n - 1; ++k) {
            const char c = in.at(k);
            if (c == ';') {
                out += kEscape;
                out += 'S';
            } else if (c == kEscape) {
                out += kEscape;
                out += kEscape;
            } else {
                out += c;
            }
        }
        out += ';';
        m_reports << out.mid(start);
        i += n;
    }
    return out;
}

QByteArray TbFramer::Unframe(const QByteArray& framed)
{
    QByteArray out;
    out.reserve(framed.size());
    for (qsizetype i = 0; i < framed.size(); ++i) {
        const char c = framed.at(i);
        if (c == kEscape && i + 1 < framed.size()) {
            out += framed.at(++i) == 'S' ? ';' : kEscape;
            continue;
        }
        out += c;
    }
    return out;
}

QByteArray TbFramer::Drop()
{
    m_inAnswer = false;
    m_reports.clear();
    return std::exchange(m_held, QByteArray());
}

// ---------------------------------------------------------------------------
// The exchanges.

namespace {

bool isKy(const QByteArray& command) { return command.startsWith("KY"); }

// A whole "TB" report as the framer passes it on.
bool isReport(const QByteArray& piece)
{
    return piece.size() >= 6 && (piece.at(0) == 'T' || piece.at(0) == 't')
           && (piece.at(1) == 'B' || piece.at(1) == 'b') && isDigit(piece.at(2)) && isDigit(piece.at(3))
           && isDigit(piece.at(4)) && piece.endsWith(';');
}

// Bytes as answers: each up to its ";", the last one as far as it came.
QList<QByteArray> piecesOf(const QByteArray& bytes)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype end = bytes.indexOf(';'); end >= 0; end = bytes.indexOf(';', from)) {
        out << bytes.mid(from, end + 1 - from);
        from = end + 1;
    }
    if (from < bytes.size())
        out << bytes.mid(from);
    return out;
}

} // namespace

TerminalRadio::TerminalRadio(DataIO* link) : m_link(link), m_poll(this) {}

QByteArray TerminalRadio::read()
{
    if (!m_link || !m_link->IsOpen())
        return m_framer.Frame(QByteArray());
    return m_framer.Frame(m_link->ReadAll());
}

void TerminalRadio::write(const QByteArray& bytes)
{
    m_wroteAt = Now(); // before the write: the radio may act on it at once
    if (m_link)
        m_link->Write(bytes);
}

bool TerminalRadio::await(const std::function<bool()>& done, int ms)
{
    // No handler runs meanwhile: the page's state stays as the exchange
    // left it.
    return m_link && m_link->Await(done, ms, Wait::LinkOnly, 1);
}

void TerminalRadio::giveBackUnconfirmed(Outcome* out)
{
    const qint64 n = UnconfirmedInput();
    m_inRadio.clear();
    m_strInput.clear();
    out->unsent += GiveBack(n);
}

bool TerminalRadio::refused(const Exchange::Result& r, Outcome* out)
{
    const QString text = r.refusalText();
    if (text.isEmpty())
        return false;
    if (out->refusal.isEmpty())
        out->refusal = text;
    // Whose refusal it is cannot always be told (a "KY" waits for none, so
    // a later command may have gone before it came): while text the radio
    // has not reported sent is on its way, none of it is shown as sent.
    giveBackUnconfirmed(out);
    return true;
}

bool TerminalRadio::SendSetter(const QByteArray& command, Outcome* out)
{
    // A setter never goes across a poll's exchange: the poll is finished
    // first by its caller.
    if (m_poll.active())
        return false;
    // The refusal is read before the next command goes (the next poll's or
    // setter's), or within the command's wire time: nothing waits here.
    const Exchange::Result r = Exchange::Set(command, Wait::LinkOnly, 0, this);
    const QString saidBefore = out->refusal;
    const qint64 unsentBefore = out->unsent;
    takeResult(r, out);
    // Refused, or in doubt with the text before it: this command's fate is
    // no better known, and it counts as not written.
    const bool doubt = !r.refusalText().isEmpty() || out->refusal != saidBefore
                       || out->unsent != unsentBefore;
    return !doubt && r.outcome == Exchange::Outcome::Sent;
}

void TerminalRadio::takeResult(const Exchange::Result& r, Outcome* out)
{
    if (!r.othersLine().isEmpty())
        out->others += (out->others.isEmpty() ? QString() : QStringLiteral("\n")) + r.othersLine();
    // A refusal, or bytes that may be one, first: a report that came after
    // it (its order among them is not kept) could otherwise confirm text
    // the radio never took. Taken before a report that came first, it only
    // leaves text unsent that the report would have confirmed.
    refused(r, out);
    suspect(r, out);
    takeReports(r, out);
}

void TerminalRadio::suspect(const Exchange::Result& r, Outcome* out)
{
    // Text on its way: before this exchange, or this exchange's own.
    if (UnconfirmedInput() == 0 && !isKy(r.command))
        return;
    QByteArray odd;
    for (const QByteArray* bytes : {&r.late, &r.unasked})
        for (const QByteArray& piece : piecesOf(*bytes))
            if (!isReport(piece) && odd.isEmpty())
                odd = piece;
    if (odd.isEmpty() && r.notKept == 0)
        return;
    if (out->refusal.isEmpty())
        out->refusal = odd.isEmpty()
                           ? QStringLiteral("The ZN7 sent more than it was asked for, which may hold its "
                                            "refusal of text sent to it.")
                           : QStringLiteral("The ZN7 sent \"") + Visible(odd)
                                 + QStringLiteral("\", which may be its refusal of text sent to it.");
    giveBackUnconfirmed(out);
}

bool TerminalRadio::SendText(const QString& text, DataMode mode, const QString& input, Outcome* out)
{
    if (!SendSetter(KyCommand(text), out))
        return false;
    Written(text, mode, input, m_wroteAt);
    if (text != Filler() && text != EndOfTransmission())
        m_strInput += mode == CW ? ReplaceProsigns(text) : text;
    return true;
}

TerminalRadio::Step TerminalRadio::SendNext(qint64 caret, DataMode mode, Outcome* out)
{
    Step step;
    step.from = m_cpInputUnsent;
    if (m_poll.active() || m_strInput.size() >= kMaxUnconfirmed)
        return step;
    const int count = ChunkSize();
    if (count <= 0)
        return step;
    const QString chunk = TakeUnsent(count, caret);
    step.taken = chunk.size();
    if (chunk.isEmpty())
        return step;
    const QString text = SubstituteCharacters(chunk, mode);
    if (text.isEmpty()) {
        // Characters the mode does not send: they count with the text before
        // them, should that go back to the unsent text.
        if (!m_inRadio.isEmpty())
            m_inRadio.last().input = quint8(std::min<qsizetype>(m_inRadio.last().input + chunk.size(), 255));
        return step;
    }
    step.command = KyCommand(text);
    step.written = SendText(text, mode, chunk, out);
    if (!step.written) {
        // Not written, or refused: the chunk is unsent again.
        out->unsent += GiveBack(chunk.size());
        step.taken = 0;
    }
    return step;
}

bool TerminalRadio::StartPoll(Outcome* out)
{
    if (m_poll.active())
        return true;
    if (!m_poll.Start(QByteArrayLiteral("TB;"))) {
        // A "KY" before it was refused: nothing was written.
        takeResult(m_poll.result(), out);
        return false;
    }
    PollWritten(m_wroteAt);
    while (m_pollMarks.size() > kMaxPollsDue)
        m_pollMarks.removeFirst();
    return true;
}

bool TerminalRadio::TakePoll() { return m_poll.active() && m_poll.Take(); }

bool TerminalRadio::AwaitPoll(int ms) { return m_poll.AwaitAnswer(ms); }

TerminalRadio::Outcome TerminalRadio::FinishPoll()
{
    Outcome out;
    if (!m_poll.active())
        return out;
    const Exchange::Result r = m_poll.Finish();
    takeResult(r, &out);
    // The poll itself refused: no report comes for it.
    if (r.outcome == Exchange::Outcome::Refused && r.refusedSetter.isEmpty() && !m_pollMarks.isEmpty())
        m_pollMarks.removeLast();
    if (r.outcome == Exchange::Outcome::NoAnswer || r.outcome == Exchange::Outcome::LinkLost) {
        const QByteArray held = m_framer.Drop();
        if (!held.isEmpty())
            out.dropped << QStringLiteral("unterminated radio output dropped: ") + Visible(held);
    }
    return out;
}

void TerminalRadio::takeReports(const Exchange::Result& r, Outcome* out)
{
    // The reports the exchange took, as its answer or as late answers to
    // polls before (a report that came too late for its own poll); those it
    // found no poll for are no reports.
    QList<QByteArray> taken;
    qsizetype from = 0;
    for (qsizetype end = r.late.indexOf(';'); end >= 0; end = r.late.indexOf(';', from)) {
        const QByteArray one = r.late.mid(from, end + 1 - from);
        from = end + 1;
        if (isReport(one))
            taken << one;
    }
    if (r.answered() && r.command == "TB;")
        taken << r.answer;
    // Shown in the order they came.
    for (const QByteArray& report : m_framer.TakeReports()) {
        const qsizetype at = taken.indexOf(report);
        if (at < 0)
            continue;
        taken.removeAt(at);
        show(TbFramer::Unframe(report), out);
    }
    for (const QByteArray& report : std::as_const(taken))
        show(TbFramer::Unframe(report), out);
}

void TerminalRadio::show(const QByteArray& report, Outcome* out)
{
    const Received got = Receive(report);
    for (const Run& run : got.runs) {
        if (!out->runs.isEmpty() && out->runs.last().colour == run.colour)
            out->runs.last().text += run.text;
        else
            out->runs.append(run);
    }
    out->dropped += got.dropped;
    out->matched = out->matched || got.matched;
    if (got.lost) {
        // The radio restarted: what it held is unsent again.
        out->restarted = true;
        out->unsent += GiveBack(got.lostInput);
    }
}

TerminalRadio::Outcome TerminalRadio::LinkGone()
{
    Outcome out;
    if (m_poll.active())
        m_poll.Finish();
    m_framer.Drop();
    giveBackUnconfirmed(&out);
    ForgetRadio();
    m_TBdata.clear();
    return out;
}

void TerminalRadio::Forget()
{
    if (m_poll.active())
        m_poll.Finish();
    m_framer.Drop();
    m_TBdata.clear();
}
