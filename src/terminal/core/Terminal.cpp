#include "terminal/core/Terminal.h"

#include "base/ModuleReset.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace Terminal {

std::array<quint8, 129> m_abPermittedChars{};
Colour m_charFormatNormal = kBlack;
Colour m_charFormatEcho = kBlack;
Colour m_charFormatProtected = kBlack;
qint64 m_cpInputUnsent = 0;
QString m_inputText;
QString m_strInput;
QString m_strOutput;
QByteArray m_TBdata;
quint32 m_dwTicksLastActivity = 0;
quint32 m_dwTicksNonEmptyKyBuffer = 0;
quint32 m_dwIdleTimeout = 0;
bool m_fTransmitAllowed = false;
bool m_fCommunicating = false;
bool m_fCharsSentAfterEot = false;
bool m_fDiagnosticSpew = false;
bool m_fTxOff = false;
bool m_fTxOn = false;
QString m_termStyle;
QString m_termFont;
QList<InRadio> m_inRadio;
qint64 m_radioWritten = 0;
QList<PollMark> m_pollMarks;
quint32 m_lastReportAt = 0;
std::array<double, 3> m_fastestCps = FastestCps();

std::array<double, 3> FastestCps()
{
    // The shortest character at the fastest speed the radio offers, never
    // an average: a count that falls faster than the average is a radio
    // sending short characters, not one that lost its text.
    // CW: "E" and the gap after it are 4 dots; at the top keyer speed of 120
    // words a minute a dot lasts 10 ms, so 25 characters a second.
    constexpr double cwDotSeconds = 1.2 / 120;
    // RTTY: a start bit, five data bits and one stop bit (the fewest) at 75
    // baud.
    constexpr double rttyBits = 1 + 5 + 1;
    // PSK31: a blank is the one-bit varicode "1" and the "00" after it, at
    // 31.25 baud.
    constexpr double pskBits = 1 + 2;
    return {1.0 / (4 * cwDotSeconds), 75.0 / rttyBits, 31.25 / pskBits};
}

namespace {

std::function<quint64()> g_clock;

quint64 monotonicMicroseconds()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint64(started.nsecsElapsed() / 1000);
}

const ModuleReset::Registration g_reset(QStringLiteral("Terminal"), [] {
    m_abPermittedChars.fill(0);
    m_charFormatNormal = m_charFormatEcho = m_charFormatProtected = kBlack;
    m_cpInputUnsent = 0;
    m_inputText.clear();
    m_strInput.clear();
    m_strOutput.clear();
    m_TBdata.clear();
    m_dwTicksLastActivity = m_dwTicksNonEmptyKyBuffer = m_dwIdleTimeout = 0;
    m_fTransmitAllowed = m_fCommunicating = m_fCharsSentAfterEot = false;
    m_fDiagnosticSpew = m_fTxOff = m_fTxOn = false;
    m_termStyle.clear();
    m_termFont.clear();
    m_inRadio.clear();
    m_radioWritten = 0;
    m_pollMarks.clear();
    m_lastReportAt = 0;
    m_fastestCps = FastestCps();
    g_clock = nullptr;
});

bool isWhite(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n')
           || c == QLatin1Char('\t');
}

bool sameLetter(QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); }

// Removes every occurrence of macro (letter case ignored), also one that
// the removal itself brings together; true when there was one.
bool removeAll(QString& text, const QString& macro)
{
    bool found = false;
    for (;;) {
        const qsizetype before = text.size();
        text.remove(macro, Qt::CaseInsensitive);
        if (text.size() == before)
            return found;
        found = true;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// State and character rules.

void InitializeTerminal()
{
    m_charFormatNormal = kBlack;
    m_charFormatEcho = kEchoGreen;
    m_charFormatProtected = kProtectedGrey;
    m_fCharsSentAfterEot = false;
    m_fDiagnosticSpew = false;
    m_fTransmitAllowed = false;
    InitializePermittedCharacters();
}

void InitializePermittedCharacters()
{
    std::array<quint8, 128> table{};
    auto set = [&](quint8 flags, int code) { table[size_t(code)] = flags; };
    // Sent as itself in every mode.
    for (int c = 'A'; c <= 'Z'; ++c)
        set(7, c);
    for (int c = 'a'; c <= 'z'; ++c)
        set(7, c);
    for (int c = '0'; c <= '9'; ++c)
        set(7, c);
    for (char c : QByteArray(" !(+,-./=?"))
        set(7, c);
    set(7, 127);
    // RTTY and PSK31.
    for (int c : std::initializer_list<int>{7, 10, '#', '$', '&', '\'', ')', ':'})
        set(6, c);
    // CW and PSK31.
    for (int c : std::initializer_list<int>{'%', '*', '@', '_'})
        set(5, c);
    // PSK31 only.
    for (int c = 1; c <= 6; ++c)
        set(4, c);
    for (int c : std::initializer_list<int>{8, 9, 11, 12})
        set(4, c);
    for (int c = 14; c <= 31; ++c)
        set(4, c);
    for (int c : std::initializer_list<int>{'"', '<', '>', '[', '\\', ']', '^', '`', '{', '|', '}',
                                            '~'})
        set(4, c);
    set(16, '\r');
    set(32, ';');
    // Every entry is written each time; entry 128 is left alone.
    for (int code = 0; code < 128; ++code)
        m_abPermittedChars[size_t(code)] = table[size_t(code)];
}

QString ReplaceBracketMacros(const QString& text)
{
    // Transmit on and off are switches of the memory as a whole, wherever
    // they stand: a repeated one switches the same way again. Line ends go
    // where they stand, every one of them.
    QString out = text;
    for (;;) {
        const bool off = removeAll(out, QStringLiteral("[TXOFF]"));
        const bool on = removeAll(out, QStringLiteral("[TXON]"));
        m_fTxOff = m_fTxOff || off;
        m_fTxOn = m_fTxOn || on;
        if (!off && !on)
            break; // nor one that the removals brought together
    }
    out.replace(QStringLiteral("[CRLF]"), QStringLiteral("\r"), Qt::CaseInsensitive);
    out.replace(QStringLiteral("[NL]"), QStringLiteral("\r"), Qt::CaseInsensitive);
    return out;
}

QString SubstituteCharacters(const QString& text, DataMode mode)
{
    const quint8 bit = mode == CW ? 1 : mode == RTTY ? 2 : 4;
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c.unicode() > 255)
            continue;
        const quint8 f = m_abPermittedChars[size_t(c.unicode() & 127)];
        if (f == 32)
            out += QLatin1Char(',');
        else if (f & bit)
            out += c;
        else if (f == 16)
            out += mode == CW ? QStringLiteral(" ") : mode == RTTY ? QStringLiteral("\r\n")
                                                                   : QStringLiteral("\n");
    }
    return out;
}

QString ReplaceProsigns(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        switch (c.unicode()) {
        case '_': out += QLatin1String("AA"); break;
        case '+': out += QLatin1String("AR"); break;
        case '%': out += QLatin1String("AS"); break;
        case '=': out += QLatin1String("BT"); break;
        case '(': out += QLatin1String("KN"); break;
        case '*': out += QLatin1String("SK"); break;
        case '!': out += QLatin1String("VE"); break;
        default: out += c; break;
        }
    }
    return out;
}

quint32 Now()
{
    const quint64 us = g_clock ? g_clock() : monotonicMicroseconds();
    return quint32(us / 1000); // modulo 2^32 by the conversion
}

quint32 ElapsedTicks(quint32 stamp) { return Now() - stamp; }

void setMicrosecondClock(const std::function<quint64()>& clock) { g_clock = clock; }

// ---------------------------------------------------------------------------
// Sending.

int ChunkSize()
{
    const int unconfirmed = int(m_strInput.size());
    if (unconfirmed >= kMaxUnconfirmed)
        return 0;
    return std::max(0, kChunk - unconfirmed);
}

QString EndOfTransmission() { return QString(QChar(4)); }

QString Filler() { return QStringLiteral(" ") + QChar(127); }

QByteArray KyCommand(const QString& text)
{
    return QByteArrayLiteral("KY ") + text.toLatin1() + ';';
}

// ---------------------------------------------------------------------------
// Receiving.

bool operator==(const Run& a, const Run& b) { return a.text == b.text && a.colour == b.colour; }

TbReply ParseTbField(const QByteArray& field)
{
    TbReply r;
    if (field.size() < 2 || (field[0] != 'T' && field[0] != 't')
        || (field[1] != 'B' && field[1] != 'b'))
        return r;
    r.isReply = true;
    auto digit = [&](int at) { return at < field.size() && field[at] >= '0' && field[at] <= '9'; };
    if (!digit(2) || !digit(3) || !digit(4))
        return r;
    r.waiting = field[2] - '0';
    const int count = (field[3] - '0') * 10 + (field[4] - '0');
    const QByteArray received = field.mid(5);
    // Fewer characters than announced: a ";" among them ended the field.
    if (received.size() > count)
        return r;
    r.received = QString::fromLatin1(received);
    r.valid = true;
    return r;
}

QList<Run> Match()
{
    QList<Run> runs;
    Colour colour = m_charFormatNormal;
    auto show = [&](QChar g) {
        if (!runs.isEmpty() && runs.last().colour == colour)
            runs.last().text += g;
        else
            runs.append(Run{QString(g), colour});
    };
    qsizetype expected = 0; // front of m_strInput, removed in one piece at the end
    for (QChar g : std::as_const(m_strOutput)) {
        for (;;) {
            if (expected >= m_strInput.size())
                break; // no expected echo: nothing changes
            const QChar o = m_strInput.at(expected);
            if (sameLetter(o, g)) {
                colour = m_charFormatEcho;
                ++expected;
                break;
            }
            const bool oWhite = isWhite(o);
            const bool gWhite = isWhite(g);
            if (oWhite && gWhite) {
                colour = m_charFormatEcho;
                ++expected;
                break;
            }
            if (gWhite) {
                colour = m_charFormatEcho; // the radio reports a blank we did not send
                break;
            }
            if (oWhite) {
                ++expected; // a blank the radio does not report: skip it, same G
                continue;
            }
            break; // both other characters and different
        }
        show(g);
    }
    m_strInput.remove(0, expected);
    m_strOutput.clear();
    return runs;
}

void Written(const QString& radioText, DataMode mode, const QString& input, quint32 writtenAt)
{
    const qsizetype first = m_inRadio.size();
    for (QChar c : radioText) {
        InRadio r;
        if (radioText != Filler() && c != QChar(4))
            r.echo = quint8(mode == CW ? ReplaceProsigns(QString(c)).size() : 1);
        r.writtenAt = writtenAt;
        r.mode = quint8(mode == CW ? 0 : mode == RTTY ? 1 : 2);
        m_inRadio.append(r);
    }
    m_radioWritten += radioText.size();
    if (radioText.isEmpty())
        return;
    // Each character of the input area goes with the first radio character
    // made of it (a carriage return in RTTY makes two): it goes back only
    // while none of them has been reported sent, so nothing reported sent
    // goes again. Characters the mode drops go with the next character
    // made, or with the last one when none follows.
    const qsizetype last = m_inRadio.size() - 1;
    qsizetype at = first;
    int waiting = 0;
    for (QChar c : input) {
        ++waiting;
        const qsizetype made = SubstituteCharacters(QString(c), mode).size();
        if (made == 0)
            continue;
        InRadio& r = m_inRadio[std::min(at, last)];
        r.input = quint8(std::min(r.input + waiting, 255));
        waiting = 0;
        at += made;
    }
    InRadio& r = m_inRadio[last];
    r.input = quint8(std::min(r.input + waiting, 255));
}

void PollWritten(quint32 writtenAt) { m_pollMarks.append(PollMark{m_radioWritten, writtenAt}); }

qint64 UnconfirmedInput()
{
    qint64 n = 0;
    for (const InRadio& r : std::as_const(m_inRadio))
        n += r.input;
    return n;
}

qint64 GiveBack(qint64 n)
{
    const qint64 back = std::clamp<qint64>(n, 0, m_cpInputUnsent);
    m_cpInputUnsent -= back;
    return back;
}

void ForgetRadio()
{
    m_inRadio.clear();
    m_pollMarks.clear();
}

namespace {

// How many characters of the expected echo a reply confirms, from what the
// radio held when its poll reached it: of the characters written before the
// poll, all but the last `waiting` ones have been sent. Fillers and end
// marks between them are not counted as waiting (a radio may leave them out
// of its count; counting them would confirm text early). Returns -1 when the
// count fell further than the mode can send: the radio lost what it held.
int confirmedEcho(int waiting, const PollMark& mark, Received& out)
{
    const qint64 before = mark.written - (m_radioWritten - m_inRadio.size());
    qsizetype j = std::clamp<qint64>(before, 0, m_inRadio.size());
    for (int left = waiting; j > 0 && left > 0; --j)
        if (m_inRadio.at(j - 1).echo > 0)
            --left;
    int echo = 0;
    int text = 0;
    int others = 0;
    for (qsizetype i = 0; i < m_inRadio.size(); ++i) {
        if (i < j) {
            echo += m_inRadio.at(i).echo;
            text += m_inRadio.at(i).echo > 0 ? 1 : 0;
        }
        others += m_inRadio.at(i).echo > 0 ? 0 : 1;
    }
    if (text > 0) {
        // The radio can have sent them only after the previous report and
        // after the oldest was written, and before this reply came: a late
        // reply or a slow program only lengthens that time, so a sending
        // radio is never taken for one that lost its text.
        const quint32 from = std::max(m_lastReportAt, m_inRadio.first().writtenAt);
        const double seconds = double(quint32(Now() - from)) / 1000.0;
        double cps = 0;
        for (qsizetype i = 0; i < j; ++i)
            cps = std::max(cps, m_fastestCps[m_inRadio.at(i).mode]);
        if (std::isfinite(cps) && text > std::floor(cps * seconds) + 1 + others) {
            out.lost = true;
            for (const InRadio& r : std::as_const(m_inRadio))
                out.lostInput += r.input;
            m_inRadio.clear();
            return -1;
        }
    }
    m_inRadio.remove(0, j);
    return echo;
}

// Shows one reply: its received characters, then the part of the expected
// echo it confirms, through the matcher. asked: the poll it answers, when
// known (else it answers one written now).
void takeReply(const TbReply& reply, const std::optional<PollMark>& asked, Received& out)
{
    m_strOutput = reply.received;
    const PollMark mark = asked ? *asked : PollMark{m_radioWritten, Now()};
    if (m_inRadio.isEmpty()) {
        // No record of what went (an expected echo set by hand): the count
        // is taken against the expected echo as a whole.
        if (reply.waiting == 0) {
            m_strOutput += m_strInput.toUpper();
        } else {
            const qsizetype confirmed = m_strInput.size() - reply.waiting;
            if (confirmed > 0)
                m_strOutput += m_strInput.left(confirmed).toUpper();
        }
    } else {
        const int echo = confirmedEcho(reply.waiting, mark, out);
        if (echo < 0)
            m_strInput.clear(); // none of it will come
        else if (echo > 0)
            m_strOutput += m_strInput.left(echo).toUpper();
    }
    // The next reply's time runs from this one's poll; when that poll is not
    // known, from the last one known (its own may have gone long before now).
    if (asked)
        m_lastReportAt = mark.at;
    if (m_strOutput.isEmpty())
        return;
    out.matched = true;
    for (Run& run : Match()) {
        if (!out.runs.isEmpty() && out.runs.last().colour == run.colour)
            out.runs.last().text += run.text;
        else
            out.runs.append(std::move(run));
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

Received Receive(const QByteArray& data, int* repliesDue)
{
    Received out;
    m_TBdata += data;
    const QByteArray& buffer = m_TBdata;
    qsizetype start = 0;
    // A reply nobody asked for is not taken, nor anything after it: every
    // poll brings one reply, so more can only come from a peer gone wrong.
    auto unasked = [&] {
        if (!repliesDue || *repliesDue > 0)
            return false;
        out.unasked += buffer.size() - start;
        start = buffer.size();
        return true;
    };
    // Each reply answers the oldest poll still waiting for one.
    auto answered = [&] {
        if (repliesDue)
            --*repliesDue;
        std::optional<PollMark> mark;
        if (!m_pollMarks.isEmpty())
            mark = m_pollMarks.takeFirst();
        return mark;
    };
    while (start < buffer.size()) {
        // A reply says how many received characters it carries, and those
        // travel as they came, ";" among them: it is read by its count, so
        // that a ";" in the text neither cuts it short nor makes the rest of
        // the text look like replies of their own.
        const qsizetype left = buffer.size() - start;
        if (left >= 5 && (buffer[start] == 'T' || buffer[start] == 't')
            && (buffer[start + 1] == 'B' || buffer[start + 1] == 'b') && isDigit(buffer[start + 2])
            && isDigit(buffer[start + 3]) && isDigit(buffer[start + 4])) {
            const int count = (buffer[start + 3] - '0') * 10 + (buffer[start + 4] - '0');
            const qsizetype end = start + 5 + count;
            if (unasked())
                break;
            if (end >= buffer.size())
                break; // not all there yet
            if (buffer[end] == ';') {
                const std::optional<PollMark> mark = answered();
                TbReply reply;
                reply.isReply = reply.valid = true;
                reply.waiting = buffer[start + 2] - '0';
                reply.received = QString::fromLatin1(buffer.mid(start + 5, count));
                takeReply(reply, mark, out);
                start = end + 1;
                continue;
            }
            // Not as long as announced: the first ";" ends it, as below.
        }
        const qsizetype semicolon = buffer.indexOf(';', start);
        if (semicolon < 0)
            break;
        const QByteArray field = buffer.mid(start, semicolon - start);
        start = semicolon + 1;
        const TbReply reply = ParseTbField(field);
        if (!reply.isReply)
            continue;
        if (unasked())
            break;
        const std::optional<PollMark> mark = answered();
        if (!reply.valid) {
            out.dropped << QStringLiteral("malformed reply dropped: ") + Visible(field + ';');
            continue;
        }
        takeReply(reply, mark, out);
    }
    m_TBdata.remove(0, start);
    if (m_TBdata.size() >= kMaxReplyLength) {
        out.dropped << QStringLiteral("unterminated radio output dropped: ")
                           + Visible(m_TBdata.left(kMaxReplyLength)) + QStringLiteral("...");
        m_TBdata.clear();
    }
    return out;
}

QString Visible(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const uchar b = uchar(ch);
        if (b < 32 || b > 126 || b == '<')
            out += QStringLiteral("<0x") + QString::number(b, 16).toUpper().rightJustified(2, u'0')
                   + QLatin1Char('>');
        else
            out += QLatin1Char(ch);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The input area's model.

QString OneBreakEach(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\r');
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator
                   || c == QChar::LineSeparator) {
            out += QLatin1Char('\r');
        } else {
            out += c;
        }
    }
    return out;
}

QString LineEndsToBlanks(const QString& text)
{
    return OneBreakEach(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

void EditInputExactly(qint64 pos, qint64 removed, const QString& inserted)
{
    const qint64 size = m_inputText.size();
    pos = std::clamp<qint64>(pos, 0, size);
    removed = std::clamp<qint64>(removed, 0, size - pos);
    m_inputText.replace(pos, removed, inserted);

    qint64& b = m_cpInputUnsent;
    if (pos < b)
        b -= std::min(b, pos + removed) - pos; // sent characters that went
    if (pos < b)
        b += inserted.size(); // put in among the sent text: counts as sent
    b = std::clamp<qint64>(b, 0, m_inputText.size());
}

bool EditInput(qint64 pos, qint64 removed, const QString& inserted)
{
    const qint64 size = m_inputText.size();
    pos = std::clamp<qint64>(pos, 0, size);
    removed = std::clamp<qint64>(removed, 0, size - pos);
    const QStringView before = QStringView(m_inputText).mid(pos, removed);
    const QStringView after(inserted);
    // Narrow the reported range to what changed: common beginning, then
    // common end (never overlapping the beginning).
    qint64 head = 0;
    const qint64 shorter = std::min<qint64>(before.size(), after.size());
    while (head < shorter && before[head] == after[head])
        ++head;
    qint64 tail = 0;
    while (tail < shorter - head
           && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    const qint64 gone = before.size() - head - tail;
    const qint64 added = after.size() - head - tail;
    if (gone == 0 && added == 0)
        return false;
    EditInputExactly(pos + head, gone, inserted.mid(head, added));
    return true;
}

qint64 InsertionPoint(qint64 pos, qint64 length)
{
    if (pos >= m_cpInputUnsent)
        return pos;
    const qint64 sentGone = std::min(m_cpInputUnsent, pos + length) - pos;
    return m_cpInputUnsent - sentGone;
}

QString TakeUnsent(qint64 count, qint64 caret)
{
    const qint64 n = std::min(count, caret - m_cpInputUnsent);
    if (n <= 0)
        return QString();
    const QString taken = m_inputText.mid(m_cpInputUnsent, n);
    m_cpInputUnsent += taken.size();
    return taken;
}

void ResetInput(const QString& text)
{
    m_inputText = OneBreakEach(text);
    m_cpInputUnsent = std::clamp<qint64>(m_cpInputUnsent, 0, m_inputText.size());
}

} // namespace Terminal
