// What the radio sends on the Command Tester page, sorted into answers (each
// ended by its ";"): the reply of the command that went is an answer of its
// kind (it begins with the command's letters, or is "?;"); every other
// answer is output no command of the page asked for, and the rest of a reply
// still coming when its exchange ended is late. The sorting is the link's
// own (AnswerSorter); here the pieces of one kind in a row come as one, as
// the page (CommandTesterPage) shows them. Two things of the page's own: a
// line end between answers (a radio that ends its answers with CR LF)
// begins no answer, and output left without its ";" when a command goes is
// ended there, so neither carries the command's reply into output nobody
// asked for.
#pragma once

#include "link/AnswerSorter.h"

#include <QByteArray>
#include <QList>

namespace Terminal {

class TesterAnswers {
public:
    using Kind = AnswerSorter::Kind;
    static constexpr Kind Reply = AnswerSorter::Reply;
    static constexpr Kind Unasked = AnswerSorter::Unasked;
    static constexpr Kind Late = AnswerSorter::Late;
    struct Piece {
        Kind kind;
        QByteArray bytes;
    };

    // A command went: one answer is awaited for each ";" it holds, of the
    // kind of the command before that ";". Unasked output not yet ended by
    // its ";" ends here: what came before the command is no part of its
    // reply.
    void Begin(const QByteArray& written);
    // Its exchange is over: nothing more is awaited; a reply that has begun
    // goes on as late.
    void End() { m_sorter.End(); }
    // Received bytes in order, sorted into pieces (one kind each, in order).
    QList<Piece> Take(const QByteArray& bytes);
    // Replies still awaited.
    int Due() const { return m_sorter.Due(); }
    // A reply of the exchange (or what may still become one) has begun and
    // not ended.
    bool ReplyBegun() const { return m_sorter.ReplyBegun(); }
    // A reply of an exchange already over (or what may still become one)
    // has begun and not ended.
    bool LateOwed() const { return m_sorter.LateOwed(); }
    // Whatever answer was coming is forgotten (the area was cleared).
    void Forget()
    {
        m_sorter.Forget();
        m_openUnasked = false;
    }

    // The letters an answer to command begins with (upper case; empty when
    // the command has none).
    static QByteArray Letters(const QByteArray& command) { return AnswerSorter::Letters(command); }

private:
    AnswerSorter m_sorter;
    bool m_openUnasked = false; // the last answer begun is unasked and has not ended
};

} // namespace Terminal
