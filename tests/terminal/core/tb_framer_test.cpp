// How the terminal's poll reads the radio's output through the one
// exchange: a "TB" report is one answer ended by its only ";", however many
// ";" the received text holds and however its bytes come apart; a report
// not as long as it announces ends at its first ";", as the Terminal reads
// it; the reports come out in the order they came; nothing else changes.
#include "terminal/core/TerminalRadio.h"

#include <gtest/gtest.h>

namespace {

// The answers the exchange would see: the framed stream cut after each ";".
QList<QByteArray> answers(const QByteArray& framed)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype end = framed.indexOf(';'); end >= 0; end = framed.indexOf(';', from)) {
        out << framed.mid(from, end + 1 - from);
        from = end + 1;
    }
    if (from < framed.size())
        out << framed.mid(from);
    return out;
}

} // namespace

TEST(TbFramer, AReportIsOneAnswerHoweverItsBytesCome)
{
    const struct {
        const char* name;
        QByteArray raw;
        QList<QByteArray> answers; // as the radio sent them
    } cases[] = {
        {"plain", "TB205HELLO;", {"TB205HELLO;"}},
        {"semicolons in the text", "TB007QTH; X;;", {"TB007QTH; X;;"}},
        {"text that looks like a report", "TB006TB000;;TB000;", {"TB006TB000;;", "TB000;"}},
        {"the escape byte in the text", "TB003a\x1B;;", {"TB003a\x1B;;"}},
        {"empty", "TB000;", {"TB000;"}},
        {"lower case", "tb102;x;", {"tb102;x;"}},
        {"not as long as it announces", "TB005ab;cd!FA1;", {"TB005ab;", "cd!FA1;"}},
        {"no count", "TBx;TB0;", {"TBx;", "TB0;"}},
        {"other answers around it", "?;TB002;;;FA00014060000;",
         {"?;", "TB002;;;", "FA00014060000;"}},
        {"an answer cut off, then a report", "FA0001", {"FA0001"}},
    };
    for (const auto& c : cases) {
        // Every way of cutting the bytes into two reads, and byte by byte.
        for (qsizetype cut = 0; cut <= c.raw.size() + 1; ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            TbFramer framer;
            QByteArray framed;
            if (cut <= c.raw.size()) {
                framed = framer.Frame(c.raw.left(cut));
                framed += framer.Frame(c.raw.mid(cut));
            } else {
                for (char b : c.raw)
                    framed += framer.Frame(QByteArray(1, b));
            }
            QList<QByteArray> got;
            for (const QByteArray& a : answers(framed))
                got << TbFramer::Unframe(a);
            EXPECT_EQ(got, c.answers);
        }
    }
}

TEST(TbFramer, AReportIsHeldUntilWholeAndTheReportsKeepTheirOrder)
{
    TbFramer framer;
    EXPECT_EQ(framer.Frame("TB003a;"), "");          // "a;" and one more to come
    EXPECT_EQ(framer.Frame("b"), "");
    EXPECT_EQ(framer.Frame(";TB000;"), "TB003a\x1BSb;TB000;");
    EXPECT_EQ(framer.TakeReports(), (QList<QByteArray>{"TB003a\x1BSb;", "TB000;"}));
    EXPECT_TRUE(framer.TakeReports().isEmpty());
    // Given up: what was held is forgotten, and the next answer is read
    // from its beginning.
    EXPECT_EQ(framer.Frame("TB010QTH"), "");
    EXPECT_EQ(framer.Drop(), "TB010QTH");
    EXPECT_EQ(framer.Frame("TB001;;"), "TB001\x1BS;");
}
