// What the radio sends on the Command Tester page, sorted into answers (each
// ended by its ";"): the reply of the command that went is an answer of its
// kind (it begins with the command's letters, or is "?;"); every other
// answer is output no command of the page asked for, and the rest of a reply
// still coming when its exchange ended is late. The page (CommandTesterPage)
// feeds it the bytes it reads and shows each piece where it belongs.
#pragma once

#include <QByteArray>
#include <QList>

namespace Terminal {

class TesterAnswers {
public:
    enum Kind { Reply, Unasked, Late };
    struct Piece {
        Kind kind;
        QByteArray bytes;
    };

    // A command went: one answer is awaited for each ";" it holds, of the
    // kind of the command before that ";".
    void Begin(const QByteArray& written);
    // Its exchange is over: nothing more is awaited; a reply that has begun
    // goes on as late.
    void End();
    // Received bytes in order, sorted into pieces (one kind each, in order).
    QList<Piece> Take(const QByteArray& bytes);
    // Replies still awaited.
    int Due() const { return m_due; }
    // A reply of the exchange (or what may still become one) has begun and
    // not ended.
    bool ReplyBegun() const;
    // A reply of an exchange already over (or what may still become one)
    // has begun and not ended.
    bool LateOwed() const;
    // Whatever answer was coming is forgotten (the area was cleared).
    void Forget();

    // The letters an answer to command begins with (upper case; empty when
    // the command has none).
    static QByteArray Letters(const QByteArray& command);

private:
    enum Open { None, OpenReply, OpenUnasked, OpenLate, OpenUndecided };
    void put(QList<Piece>& out, Kind kind, const QByteArray& bytes);

    QList<QByteArray> m_kinds; // letters of each awaited reply
    int m_due = 0;
    bool m_inExchange = false;
    Open m_open = None;
    QList<QByteArray> m_openKinds; // what an undecided answer may still be
    bool m_openLate = false;       // an undecided answer began in an exchange now over
    QByteArray m_held;             // an undecided answer's bytes
};

} // namespace Terminal
