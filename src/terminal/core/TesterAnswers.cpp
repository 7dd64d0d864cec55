#include "terminal/core/TesterAnswers.h"

namespace Terminal {

QList<TesterAnswers::Piece> TesterAnswers::Take(const QByteArray& bytes)
{
    QList<Piece> out;
    for (const AnswerSorter::Piece& p : m_sorter.Take(bytes)) {
        if (!out.isEmpty() && out.last().kind == p.kind)
            out.last().bytes += p.bytes;
        else
            out.append(Piece{p.kind, p.bytes});
    }
    return out;
}

} // namespace Terminal
