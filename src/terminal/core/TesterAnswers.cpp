#include "terminal/core/TesterAnswers.h"

namespace Terminal {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

enum Decision { IsReply, IsUnasked, Undecided };

// Which awaited kind an answer begun so far answers: its index, or -1 with
// the decision when it answers none (yet).
int decide(const QByteArray& begun, const QList<QByteArray>& kinds, Decision* d)
{
    if (begun == "?;" && !kinds.isEmpty()) {
        *d = IsReply;
        return 0;
    }
    const QByteArray upper = begun.toUpper();
    for (int i = 0; i < kinds.size(); ++i) {
        if (upper.startsWith(kinds.at(i))) {
            *d = IsReply;
            return i;
        }
    }
    *d = IsUnasked;
    if (begun == "?" && !kinds.isEmpty())
        *d = Undecided;
    for (const QByteArray& k : kinds)
        if (k.startsWith(upper))
            *d = Undecided;
    return -1;
}

} // namespace

QByteArray TesterAnswers::Letters(const QByteArray& command)
{
    const QByteArray c = command.trimmed();
    qsizetype n = 0;
    while (n < c.size() && isLetter(c.at(n)))
        ++n;
    return c.left(n).toUpper();
}

void TesterAnswers::Begin(const QByteArray& written)
{
    m_kinds.clear();
    const QList<QByteArray> commands = written.split(';');
    for (qsizetype i = 0; i + 1 < commands.size(); ++i) // the part after the last ";" is no command
        m_kinds.append(Letters(commands.at(i)));
    m_due = int(m_kinds.size());
    m_inExchange = true;
}

void TesterAnswers::End()
{
    m_inExchange = false;
    m_due = 0;
    m_kinds.clear();
    if (m_open == OpenReply)
        m_open = OpenLate;
    else if (m_open == OpenUndecided)
        m_openLate = true;
}

bool TesterAnswers::ReplyBegun() const
{
    return m_open == OpenReply || (m_open == OpenUndecided && !m_openLate);
}

bool TesterAnswers::LateOwed() const
{
    return m_open == OpenLate || (m_open == OpenUndecided && m_openLate);
}

void TesterAnswers::Forget()
{
    m_open = None;
    m_held.clear();
    m_openKinds.clear();
}

void TesterAnswers::put(QList<Piece>& out, Kind kind, const QByteArray& bytes)
{
    if (!out.isEmpty() && out.last().kind == kind)
        out.last().bytes += bytes;
    else
        out.append(Piece{kind, bytes});
}

QList<TesterAnswers::Piece> TesterAnswers::Take(const QByteArray& bytes)
{
    QList<Piece> out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (m_open == None) {
            // A new answer: while replies are awaited it may be one of
            // them; otherwise no command of the page asked for it.
            if (m_inExchange && m_due > 0) {
                m_open = OpenUndecided;
                m_openKinds = m_kinds;
                m_openLate = false;
            } else {
                m_open = OpenUnasked;
            }
        }
        if (m_open != OpenUndecided) {
            // The rest of an answer whose kind is known: up to its ";".
            const qsizetype semicolon = bytes.indexOf(';', i);
            const qsizetype stop = semicolon < 0 ? bytes.size() : semicolon + 1;
            put(out, m_open == OpenReply ? Reply : m_open == OpenLate ? Late : Unasked,
                bytes.mid(i, stop - i));
            i = stop;
            if (semicolon >= 0) {
                if (m_open == OpenReply)
                    --m_due;
                m_open = None;
            }
            continue;
        }
        const char b = bytes.at(i++);
        const bool ends = b == ';';
        m_held += b;
        Decision d = Undecided;
        const int kind = decide(m_held, m_openKinds, &d);
        if (d == Undecided && !ends)
            continue;
        if (d == IsReply) {
            put(out, m_openLate ? Late : Reply, m_held);
            if (!m_openLate)
                m_kinds.removeAt(kind);
            m_open = m_openLate ? OpenLate : OpenReply;
        } else {
            // An answer that ends before it can be told is none of the
            // awaited kinds either.
            put(out, Unasked, m_held);
            m_open = OpenUnasked;
        }
        m_held.clear();
        m_openKinds.clear();
        if (ends) {
            if (m_open == OpenReply)
                --m_due;
            m_open = None;
        }
    }
    return out;
}

} // namespace Terminal
