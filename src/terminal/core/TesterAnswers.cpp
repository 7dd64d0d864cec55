/*
 * Cuts received bytes after each ";" and around line ends between answers, has the sorter name the
 * kind of each cut, and joins neighbours of one kind. Whether unasked output is still open is
 * remembered from one Take to the next Begin.
 */
#include "terminal/core/TesterAnswers.h"

namespace Terminal {

namespace {
bool lineEnd(char b) { return b == '\r' || b == '\n'; }
} // namespace

void TesterAnswers::Begin(const QByteArray& written)
{
    // Forget resets the sorter as well, so it has to run before the sorter learns of the new
    // command.
    if (m_openUnasked)
        Forget();
    m_sorter.Begin(written);
}

QList<TesterAnswers::Piece> TesterAnswers::Take(const QByteArray& bytes)
{
    QList<Piece> out;
    auto put = [&](AnswerSorter::Kind kind, const QByteArray& piece) {
        if (!out.isEmpty() && out.last().kind == kind)
            out.last().bytes += piece;
        else
            out.append(Piece{kind, piece});
    };
    qsizetype i = 0;
    while (i < bytes.size()) {
        // With an "FA;" awaited, "FA1;" CR LF gives a Reply "FA1;" and then an Unasked CR LF.
        if (!m_sorter.AnswerOpen() && lineEnd(bytes.at(i))) {
            qsizetype n = 1;
            while (i + n < bytes.size() && lineEnd(bytes.at(i + n)))
                ++n;
            put(Unasked, bytes.mid(i, n));
            m_openUnasked = false;
            i += n;
            continue;
        }
        // One answer at a time (to its ";"), so that line ends after it are
        // seen between answers.
        const qsizetype semicolon = bytes.indexOf(';', i);
        const qsizetype stop = semicolon < 0 ? bytes.size() : semicolon + 1;
        for (const AnswerSorter::Piece& p : m_sorter.Take(bytes.mid(i, stop - i))) {
            put(p.kind, p.bytes);
            m_openUnasked = p.kind == Unasked && !p.ends;
        }
        i = stop;
    }
    return out;
}

} // namespace Terminal
