// Sorts what the radio sends into answers, each ended by its ";": an answer
// of the kind awaited (it begins with the letters of the command that went,
// or is the refusal "?;") is a reply; the rest of a reply still coming when
// its exchange ended, and an answer of a kind an exchange already over was
// still owed, is late; everything else is unasked. It only sorts bytes it
// is fed: the one exchange (Exchange) and the Command Tester page feed it
// what they read from the link and act on the pieces.
#pragma once

#include <QByteArray>
#include <QList>

class AnswerSorter {
public:
    enum Kind { Reply, Unasked, Late };
    // Bytes of one answer, of one kind; ends: they end that answer (its
    // ";"). An answer fed in several parts comes out as several pieces of
    // the same kind.
    struct Piece {
        Kind kind;
        QByteArray bytes;
        bool ends = false;
    };

    // Commands went: one answer is awaited for each ";" they hold, of the
    // kind of the command before that ";" (its letters).
    void Begin(const QByteArray& written);
    // One answer is awaited for each kind given: the bytes it begins with,
    // upper case (an empty kind takes any answer).
    void Expect(const QList<QByteArray>& kinds);
    // The exchange is over: nothing more is awaited; a reply that has begun
    // goes on as late, and with owing on, each kind still awaited is owed.
    void End();
    // Received bytes in order, sorted into pieces (in order).
    QList<Piece> Take(const QByteArray& bytes);
    // Replies still awaited.
    int Due() const { return m_due; }
    // A reply of the exchange (or what may still become one) has begun and
    // not ended.
    bool ReplyBegun() const;
    // A reply of an exchange already over (or what may still become one)
    // has begun and not ended.
    bool LateOwed() const;
    // An answer of any kind has begun and not ended.
    bool AnswerOpen() const { return m_open != None; }
    // Whatever answer was coming is forgotten (the area was cleared).
    void Forget();

    // Owing: the kinds an exchange ended without are remembered (the last
    // kMaxOwed of them), and an answer of such a kind that comes later is
    // late (it answers a question asked before), not unasked. Off unless
    // switched on.
    void SetOwing(bool on) { m_owing = on; }
    // Remembers a kind as owed (an exchange that ended elsewhere).
    void Owe(const QByteArray& kind);
    // Owed no more (the question was shown answered another way).
    void Forgive(const QByteArray& kind) { m_owed.removeOne(kind.toUpper()); }
    QList<QByteArray> Owed() const { return m_owed; }
    void ClearOwed() { m_owed.clear(); }
    static constexpr int kMaxOwed = 8;

    // The letters an answer to command begins with (upper case; empty when
    // the command has none).
    static QByteArray Letters(const QByteArray& command);

private:
    enum Open { None, OpenReply, OpenUnasked, OpenLate, OpenUndecided };
    void put(QList<Piece>& out, Kind kind, const QByteArray& bytes, bool ends);

    QList<QByteArray> m_kinds; // each awaited reply's kind
    QList<QByteArray> m_owed;  // kinds owed by exchanges already over
    bool m_owing = false;
    int m_due = 0;
    bool m_inExchange = false;
    Open m_open = None;
    QList<QByteArray> m_openKinds; // what an undecided answer may still be a reply of
    QList<QByteArray> m_openOwed;  // what owed answer it may still be
    bool m_openLate = false;       // an undecided answer began in an exchange now over
    QByteArray m_held;             // an undecided answer's bytes
};
