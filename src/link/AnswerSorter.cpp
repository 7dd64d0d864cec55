#include "link/AnswerSorter.h"

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

enum Decision { IsReply, IsLate, IsUnasked, Undecided };

// What an answer begun so far is: a reply of one of the awaited kinds (its
// index in awaited), a late answer of an owed kind (its index in owed), or
// none (yet). An awaited kind goes before an owed one: the question just
// asked is the one its answer most likely belongs to.
Decision decide(const QByteArray& begun, const QList<QByteArray>& awaited,
                const QList<QByteArray>& owed, int* index)
{
    *index = 0;
    if (begun == "?;") {
        if (!awaited.isEmpty())
            return IsReply;
        if (!owed.isEmpty())
            return IsLate;
        return IsUnasked;
    }
    const QByteArray upper = begun.toUpper();
    for (int i = 0; i < awaited.size(); ++i) {
        if (upper.startsWith(awaited.at(i))) {
            *index = i;
            return IsReply;
        }
    }
    if (begun == "?" && (!awaited.isEmpty() || !owed.isEmpty()))
        return Undecided;
    // While it may still become the reply, an owed kind it already matches
    // does not decide it ("Q" owed, "Q9" awaited, "Q90;" arriving).
    for (const QByteArray& k : awaited)
        if (k.startsWith(upper))
            return Undecided;
    for (int i = 0; i < owed.size(); ++i) {
        if (upper.startsWith(owed.at(i))) {
            *index = i;
            return IsLate;
        }
    }
    for (const QByteArray& k : owed)
        if (k.startsWith(upper))
            return Undecided;
    return IsUnasked;
}

} // namespace

QByteArray AnswerSorter::Letters(const QByteArray& command)
{
    const QByteArray c = command.trimmed();
    qsizetype n = 0;
    while (n < c.size() && isLetter(c.at(n)))
        ++n;
    return c.left(n).toUpper();
}

void AnswerSorter::Begin(const QByteArray& written)
{
    QList<QByteArray> kinds;
    const QList<QByteArray> commands = written.split(';');
    for (qsizetype i = 0; i + 1 < commands.size(); ++i) // the part after the last ";" is no command
        kinds.append(Letters(commands.at(i)));
    Expect(kinds);
}

void AnswerSorter::Expect(const QList<QByteArray>& kinds)
{
    m_kinds.clear();
    for (const QByteArray& k : kinds)
        m_kinds.append(k.toUpper());
    m_due = int(m_kinds.size());
    m_inExchange = true;
}

void AnswerSorter::End()
{
    if (m_owing) {
        for (const QByteArray& k : m_kinds)
            Owe(k);
    }
    m_inExchange = false;
    m_due = 0;
    m_kinds.clear();
    if (m_open == OpenReply)
        m_open = OpenLate;
    else if (m_open == OpenUndecided)
        m_openLate = true;
}

void AnswerSorter::Owe(const QByteArray& kind)
{
    m_owed.append(kind.toUpper());
    while (m_owed.size() > kMaxOwed)
        m_owed.removeFirst();
}

bool AnswerSorter::ReplyBegun() const
{
    return m_open == OpenReply || (m_open == OpenUndecided && !m_openLate && !m_openKinds.isEmpty());
}

bool AnswerSorter::LateOwed() const
{
    return m_open == OpenLate || (m_open == OpenUndecided && m_openLate);
}

void AnswerSorter::Forget()
{
    m_open = None;
    m_held.clear();
    m_openKinds.clear();
    m_openOwed.clear();
}

void AnswerSorter::put(QList<Piece>& out, Kind kind, const QByteArray& bytes, bool ends)
{
    if (!out.isEmpty() && out.last().kind == kind && !out.last().ends) {
        out.last().bytes += bytes;
        out.last().ends = ends;
    } else {
        out.append(Piece{kind, bytes, ends});
    }
}

QList<AnswerSorter::Piece> AnswerSorter::Take(const QByteArray& bytes)
{
    QList<Piece> out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (m_open == None) {
            // A new answer: while replies are awaited it may be one of them,
            // and while answers are owed one of those; otherwise no command
            // asked for it.
            const bool awaiting = m_inExchange && m_due > 0;
            if (awaiting || (m_owing && !m_owed.isEmpty())) {
                m_open = OpenUndecided;
                m_openKinds = awaiting ? m_kinds : QList<QByteArray>();
                m_openOwed = m_owing ? m_owed : QList<QByteArray>();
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
                bytes.mid(i, stop - i), semicolon >= 0);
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
        int index = 0;
        const Decision d = decide(m_held, m_openKinds, m_openOwed, &index);
        if (d == Undecided && !ends)
            continue;
        if (d == IsReply) {
            const QByteArray kind = m_openKinds.at(index);
            if (m_openLate) {
                // Its exchange ended while it could not yet be told: it
                // answered that question, late; the kind is owed no more.
                put(out, Late, m_held, ends);
                m_owed.removeOne(kind);
                m_open = OpenLate;
            } else {
                put(out, Reply, m_held, ends);
                m_kinds.removeOne(kind);
                m_open = OpenReply;
            }
        } else if (d == IsLate) {
            put(out, Late, m_held, ends);
            m_owed.removeOne(m_openOwed.at(index));
            m_open = OpenLate;
        } else {
            // An answer that ends before it can be told is none of the
            // awaited kinds either.
            put(out, Unasked, m_held, ends);
            m_open = OpenUnasked;
        }
        m_held.clear();
        m_openKinds.clear();
        m_openOwed.clear();
        if (ends) {
            if (m_open == OpenReply)
                --m_due;
            m_open = None;
        }
    }
    return out;
}
