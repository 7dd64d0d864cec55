// The Command Tester's sorting of radio output: only an answer of the
// command's kind (its letters, or "?;") is its reply; everything else is
// output nobody asked for, and a reply's rest after its exchange is late.
#include "terminal/core/TesterAnswers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Terminal::TesterAnswers;

namespace {

struct Step {
    enum Op { Begin, Take, End } op;
    QByteArray bytes;
};
Step begin(const char* written) { return {Step::Begin, written}; }
Step take(const char* bytes) { return {Step::Take, bytes}; }
Step end() { return {Step::End, {}}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* shown; // R[reply] U[unasked] L[late], in order
    int due;           // replies still awaited at the end
};

std::string run(const std::vector<Step>& steps, int* due)
{
    TesterAnswers a;
    std::string out;
    char last = 0;
    for (const Step& s : steps) {
        if (s.op == Step::Begin) {
            a.Begin(s.bytes);
        } else if (s.op == Step::End) {
            a.End();
        } else {
            for (const TesterAnswers::Piece& p : a.Take(s.bytes)) {
                const char k = p.kind == TesterAnswers::Reply ? 'R' : p.kind == TesterAnswers::Late ? 'L' : 'U';
                if (k == last) {
                    out.insert(out.size() - 1, p.bytes.toStdString());
                } else {
                    out += std::string(1, k) + "[" + p.bytes.toStdString() + "]";
                    last = k;
                }
            }
        }
    }
    *due = a.Due();
    return out;
}

TEST(TesterAnswers, OnlyAnAnswerOfTheCommandsKindIsItsReply)
{
    const Case cases[] = {
        {"its reply", {begin("RVM;"), take("RVM03.83;")}, "R[RVM03.83;]", 0},
        {"the end of someone else's answer first",
         {begin("FA;"), take("2;FA00014060000;")}, "U[2;]R[FA00014060000;]", 0},
        {"split inside its letters", {begin("FA;"), take("F"), take("A0001;")}, "R[FA0001;]", 0},
        {"ends before it can be told", {begin("FA;"), take("F;FA1;")}, "U[F;]R[FA1;]", 0},
        {"refused", {begin("FA;"), take("?;")}, "R[?;]", 0},
        {"a question mark that is not a refusal", {begin("FA;"), take("?X;")}, "U[?X;]", 1},
        {"letter case", {begin("fa;"), take("Fa1;")}, "R[Fa1;]", 0},
        {"two commands, answered in any order",
         {begin("FA;FB;"), take("FB2;IF0;FA1;")}, "R[FB2;]U[IF0;]R[FA1;]", 0},
        {"a setter answers nothing", {begin("AI0;"), take("IF0;")}, "U[IF0;]", 1},
        {"a command without letters", {begin(";"), take(";")}, "R[;]", 0},
        {"nothing awaited", {take("RVM03.83;")}, "U[RVM03.83;]", 0},
        {"more than was asked", {begin("RVM;"), take("RVM03.83;RVM03.83;")},
         "R[RVM03.83;]U[RVM03.83;]", 0},
        {"the rest after its exchange is late",
         {begin("RVM;"), take("RVM0"), end(), take("3.83;RVD1;")}, "R[RVM0]L[3.83;]U[RVD1;]", 0},
        {"late before the next command's reply",
         {begin("RVM;"), take("RVM0"), end(), begin("RVD;"), take("3.83;RVD02.84;")},
         "R[RVM0]L[3.83;]R[RVD02.84;]", 0},
        {"still undecided when its exchange ended",
         {begin("RVM;"), take("RV"), end(), take("M03.83;")}, "L[RVM03.83;]", 0},
        // What came before the command went is no part of its reply, even
        // without its ";".
        {"unended output before the command",
         {take("IF0"), begin("RVM;"), take("RVM03.83;")}, "U[IF0]R[RVM03.83;]", 0},
        // Line ends between answers begin none: a reply behind them is one.
        {"line ends around the reply", {begin("RVM;"), take("\r\nRVM03.83;\r\n")},
         "U[\r\n]R[RVM03.83;]U[\r\n]", 0},
        {"line ends arriving after the next command went",
         {begin("RVM;"), take("RVM03.83;"), end(), begin("RVD;"), take("\r"), take("\nRVD02.84;")},
         "R[RVM03.83;]U[\r\n]R[RVD02.84;]", 0},
        {"a line end inside an answer is part of it",
         {begin("RVM;"), take("RVM\r\n;")}, "R[RVM\r\n;]", 0},
    };
    for (const Case& c : cases) {
        int due = -1;
        EXPECT_EQ(run(c.steps, &due), c.shown) << c.name;
        EXPECT_EQ(due, c.due) << c.name;
    }
}

} // namespace
