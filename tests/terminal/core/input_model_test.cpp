// The input area's model: the boundary between sent and unsent text under
// every kind of edit the area can report, exact or coarse, and the taking
// of unsent text for sending.
#include "terminal/core/Terminal.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Terminal;

namespace {

struct Edit {
    qint64 pos, removed;
    QString inserted;
};

struct EditCase {
    const char* name;
    QString text;       // before
    qint64 boundary;    // before
    Edit edit;
    bool exact;         // reported exactly (the page's own edits) or as a range
    QString textAfter;
    qint64 boundaryAfter;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class Edits : public ::testing::TestWithParam<EditCase> {};

TEST_P(Edits, KeepTheBoundaryTrue)
{
    const EditCase& c = GetParam();
    m_inputText = c.text;
    m_cpInputUnsent = c.boundary;
    if (c.exact)
        EditInputExactly(c.edit.pos, c.edit.removed, c.edit.inserted);
    else
        EditInput(c.edit.pos, c.edit.removed, c.edit.inserted);
    EXPECT_EQ(m_inputText, c.textAfter) << c.name;
    EXPECT_EQ(m_cpInputUnsent, c.boundaryAfter) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Edits,
    ::testing::Values(
        // sent "CQ " | unsent "DE"
        EditCase{"type at the end", "CQ DE", 3, {5, 0, "X"}, true, "CQ DEX", 3},
        EditCase{"type at the boundary", "CQ DE", 3, {3, 0, "X"}, true, "CQ XDE", 3},
        EditCase{"delete unsent", "CQ DE", 3, {3, 2, ""}, true, "CQ ", 3},
        EditCase{"cut across the boundary", "CQ DE", 3, {1, 3, ""}, true, "CE", 1},
        EditCase{"cut sent only", "CQ DE", 3, {0, 2, ""}, true, " DE", 1},
        EditCase{"cut everything", "CQ DE", 3, {0, 5, ""}, true, "", 0},
        EditCase{"paste over a selection into sent", "CQ DE", 3, {1, 3, "xy"}, true, "CxyE", 1},
        EditCase{"text put among sent counts as sent", "CQ DE", 3, {1, 0, "z"}, true, "CzQ DE", 4},
        // Coarse reports: a style change reports its range with the same
        // text; a merged edit reports more than changed.
        EditCase{"style change", "CQ DE", 3, {0, 5, "CQ DE"}, false, "CQ DE", 3},
        EditCase{"coarse insert after boundary", "CQ DE", 3, {0, 5, "CQ DXE"}, false, "CQ DXE", 3},
        EditCase{"coarse delete of sent", "CQ DE", 3, {0, 5, "Q DE"}, false, "Q DE", 2},
        EditCase{"report past the end", "CQ", 2, {0, 3, "CQX"}, false, "CQX", 2},
        EditCase{"replace with equal text", "AB", 1, {0, 2, "AB"}, false, "AB", 1}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
        QString n = QString::fromLatin1(info.param.name);
        n.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
        return n.toStdString();
    });

TEST(Edits, InsertionGoesToTheBoundaryWhenAimedAtSentText)
{
    m_inputText = "CQ DE";
    m_cpInputUnsent = 3;
    EXPECT_EQ(InsertionPoint(5, 0), 5); // unsent: where aimed
    EXPECT_EQ(InsertionPoint(3, 0), 3);
    EXPECT_EQ(InsertionPoint(1, 0), 3); // inside sent: at the boundary
    EXPECT_EQ(InsertionPoint(0, 2), 1); // selection of sent text, gone first
    EXPECT_EQ(InsertionPoint(1, 3), 1); // selection across: boundary moves to it
}

TEST(Taking, OnlyBetweenBoundaryAndCaret)
{
    m_inputText = "HELLO WORLD";
    m_cpInputUnsent = 0;
    EXPECT_EQ(TakeUnsent(4, 11), "HELL");
    EXPECT_EQ(m_cpInputUnsent, 4);
    EXPECT_EQ(TakeUnsent(6, 6), "O ");   // caret moved back into the unsent text
    EXPECT_EQ(TakeUnsent(6, 6), "");     // caret at the boundary
    EXPECT_EQ(TakeUnsent(6, 3), "");     // caret before it
    EXPECT_EQ(m_cpInputUnsent, 6);
    EXPECT_EQ(TakeUnsent(0, 11), "");
    EXPECT_EQ(TakeUnsent(100, 11), "WORLD");
    EXPECT_EQ(m_cpInputUnsent, 11);
}

TEST(Taking, NothingTypedIsLostOrSentTwiceUnderMixedEdits)
{
    // Type, send part, cut across the boundary, type again, send: every
    // character typed goes out once unless it was cut before it went.
    m_inputText.clear();
    m_cpInputUnsent = 0;
    QString sent;
    auto type = [](const QString& t) {
        EditInputExactly(InsertionPoint(m_inputText.size(), 0), 0, t);
    };
    type("CQ CQ");
    sent += TakeUnsent(4, m_inputText.size()); // "CQ C" went
    type(" DE");                                // "CQ CQ DE"
    EditInputExactly(2, 4, QString());          // cut " CQ " (two sent, two not)
    EXPECT_EQ(m_inputText, "CQDE");
    sent += TakeUnsent(6, m_inputText.size());
    EditInputExactly(InsertionPoint(1, 0), 0, "Z"); // aimed into the sent text
    sent += TakeUnsent(6, m_inputText.size());
    EXPECT_EQ(sent, "CQ CDEZ");
    EXPECT_EQ(m_inputText, "CQDEZ");
    EXPECT_EQ(m_cpInputUnsent, m_inputText.size());
}

TEST(Breaks, OneCarriageReturnEach)
{
    const QString in = QStringLiteral("a\r\nb\rc\nd") + QChar::ParagraphSeparator + "e"
                       + QChar::LineSeparator + "f\r\r\n";
    EXPECT_EQ(OneBreakEach(in), "a\rb\rc\rd\re\rf\r\r");
    EXPECT_EQ(LineEndsToBlanks(in), "a b c d e f  ");
    EXPECT_EQ(LineEndsToBlanks("one line"), "one line");
    m_cpInputUnsent = 99;
    ResetInput(QStringLiteral("x\r\ny"));
    EXPECT_EQ(m_inputText, "x\ry");
    EXPECT_EQ(m_cpInputUnsent, 3);
}

} // namespace
