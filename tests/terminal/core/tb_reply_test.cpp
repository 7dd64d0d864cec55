// "TB" replies and the echo matcher: what one read shows (in order, in
// which colours), what stays expected, what waits as the tail, and what is
// dropped as malformed or too long.
#include "terminal/core/Terminal.h"

#include <gtest/gtest.h>
#include <cmath>
#include <string>

#include <QRegularExpression>

using namespace Terminal;

namespace {

constexpr Colour N = kBlack;
constexpr Colour E = kEchoGreen;

struct Shown {
    QString text;
    Colour colour;
};

struct ReplyCase {
    const char* name;
    QString echo;             // expected echo before the read
    QList<QByteArray> reads;  // one Receive each
    QList<Shown> shown;       // all runs of all reads, merged by colour
    QString echoAfter;
    QByteArray tail;
    int dropped = 0;
    bool matched = true;      // the last read reported something
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class Replies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, ShowAndConfirm)
{
    const ReplyCase& c = GetParam();
    InitializeTerminal();
    m_strInput = c.echo;
    QList<Terminal::Run> runs;
    int dropped = 0;
    bool matched = false;
    for (const QByteArray& read : c.reads) {
        const Received r = Receive(read);
        for (const Terminal::Run& run : r.runs) {
            if (!runs.isEmpty() && runs.last().colour == run.colour)
                runs.last().text += run.text;
            else
                runs << run;
        }
        dropped += int(r.dropped.size());
        matched = r.matched;
    }
    ASSERT_EQ(runs.size(), c.shown.size()) << c.name;
    for (int i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, c.shown[i].text) << c.name << " run " << i;
        EXPECT_EQ(runs[i].colour, c.shown[i].colour) << c.name << " run " << i;
    }
    EXPECT_EQ(m_strInput, c.echoAfter) << c.name;
    EXPECT_EQ(m_TBdata, c.tail) << c.name;
    EXPECT_EQ(dropped, c.dropped) << c.name;
    EXPECT_EQ(matched, c.matched) << c.name;
    EXPECT_TRUE(m_strOutput.isEmpty());
}

const QByteArray kLong(104, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, Replies,
    ::testing::Values(
        ReplyCase{"empty reply, nothing expected", "", {"TB000;"}, {}, "", "", 0, false},
        ReplyCase{"all confirmed", "cq", {"TB000;"}, {{"CQ", E}}, "", ""},
        ReplyCase{"split across reads", "", {"TB0", "02HI;"}, {{"HI", N}}, "", ""},
        ReplyCase{"part still waiting", "HELLO", {"TB300;"}, {{"HE", E}}, "LLO", ""},
        ReplyCase{"the rest next time", "HELLO", {"TB300;", "TB000;"}, {{"HELLO", E}}, "", ""},
        // Received text is shown also while characters still wait.
        ReplyCase{"received while waiting", "XY", {"TB102AB;"}, {{"AB", N}, {"X", E}}, "Y", ""},
        ReplyCase{"prosign pair", "BT", {"TB100;", "TB000;"}, {{"BT", E}}, "", ""},
        // Every reply of a read is shown, in order.
        ReplyCase{"every reply in order", "", {"TB003ABC;TB002DE;"}, {{"ABCDE", N}}, "", ""},
        ReplyCase{"confirmed once", "HI", {"TB100;TB000;"}, {{"HI", E}}, "", ""},
        ReplyCase{"mismatch", "CQ", {"TB002XY;"}, {{"XY", N}, {"CQ", E}}, "", ""},
        ReplyCase{"colour stays", "Q", {"TB003A B;"}, {{"A", N}, {" BQ", E}}, "", ""},
        ReplyCase{"unreported blank", " X", {"TB001X;"}, {{"X X", E}}, "", ""},
        ReplyCase{"lower case reply", "", {"tb002hi;"}, {{"hi", N}}, "", ""},
        ReplyCase{"other replies skipped", "", {"?;AI0;TB001Z;"}, {{"Z", N}}, "", ""},
        // Received text travels as it came: a ";" in it is text, and so is
        // anything after it that looks like a reply.
        ReplyCase{"semicolon in the text", "", {"TB003A;B;"}, {{"A;B", N}}, "", ""},
        ReplyCase{"reply-like text is text", "CQ", {"TB107;TB000;;"}, {{";TB000;", N}, {"C", E}},
                  "Q", ""},
        ReplyCase{"semicolon text split", "", {"TB006QTH;", " B;TB001X;"}, {{"QTH; BX", N}}, "", ""},
        ReplyCase{"shorter than announced", "", {"TB005AB;", "TB001C;"}, {{"ABC", N}}, "", ""},
        ReplyCase{"tail kept", "", {"TB001Q;TB00"}, {{"Q", N}}, "", "TB00"},
        ReplyCase{"nothing complete yet", "", {"TB002H"}, {}, "", "TB002H", 0, false},
        // Malformed replies are dropped, never shown, and confirm nothing.
        ReplyCase{"bare TB", "CQ", {"TB;"}, {}, "CQ", "", 1, false},
        ReplyCase{"letters for digits", "CQ", {"TBx02AB;"}, {}, "CQ", "", 1, false},
        ReplyCase{"short header", "CQ", {"TB00;"}, {}, "CQ", "", 1, false},
        ReplyCase{"more than announced", "", {"TB001AB;TB001C;"}, {{"C", N}}, "", "", 1},
        ReplyCase{"overlong tail dropped", "", {kLong, "y"}, {}, "", "", 1, false},
        ReplyCase{"longest reply still taken", "",
                  {"TB099" + QByteArray(99, 'r') + ";"}, {{QString(99, 'r'), N}}, "", ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) {
        QString n = QString::fromLatin1(info.param.name);
        n.replace(QRegularExpression("[^A-Za-z0-9]"), "_");
        return n.toStdString();
    });

// However the link cuts a stream of replies into reads, the same text is
// shown: at every byte, and one byte a read.
TEST(Replies, EveryCutOfTheStreamShowsTheSame)
{
    const QByteArray stream = "TB003A;B;?;TB011QTH; BERLIN;TB000;tb002\r\n;TB005AB;TB099"
                              + QByteArray(98, 'r') + ";;TB001Z;";
    auto shown = [](const QList<QByteArray>& reads) {
        m_TBdata.clear();
        QString text;
        for (const QByteArray& read : reads)
            for (const Terminal::Run& run : Receive(read).runs)
                text += run.text;
        return text;
    };
    const QString whole = shown({stream});
    EXPECT_EQ(whole, "A;BQTH; BERLIN\r\nAB" + QString(98, 'r') + ";Z");
    for (int at = 0; at <= stream.size(); ++at)
        EXPECT_EQ(shown({stream.left(at), stream.mid(at)}), whole) << "cut at " << at;
    QList<QByteArray> bytes;
    for (char c : stream)
        bytes << QByteArray(1, c);
    EXPECT_EQ(shown(bytes), whole);
    EXPECT_TRUE(m_TBdata.isEmpty());
}

TEST(Replies, TailStaysBoundedWhateverArrives)
{
    InitializeTerminal();
    for (int i = 0; i < 1000; ++i) {
        Receive(QByteArray(97, char('a' + i % 26)));
        EXPECT_LT(m_TBdata.size(), kMaxReplyLength);
    }
    // Once dropped, a following reply is read normally.
    Receive(";TB002OK;");
    EXPECT_TRUE(m_TBdata.isEmpty());
}

TEST(Replies, DroppedRepliesAreNamedPrintably)
{
    const Received r = Receive(QByteArray("TB\x01\x02;", 5));
    ASSERT_EQ(r.dropped.size(), 1);
    EXPECT_TRUE(r.dropped[0].endsWith("TB<0x01><0x02>;")) << r.dropped[0].toStdString();
    // One form for every byte that is no plain character, "<" among them:
    // no text the radio sends reads as an escape ("\x1F" could be 1F or
    // 01 then "F").
    EXPECT_EQ(Visible(QByteArray("A\r\n\0\x7f\xff\x01" "F<0x41>\\x1F", 18)),
              "A<0x0D><0x0A><0x00><0x7F><0xFF><0x01>F<0x3C>0x41>\\x1F");
}

TEST(Replies, ColoursBeforeTheFirstStartAreBlack)
{
    m_strInput = "OK";
    const Received r = Receive("TB000;");
    ASSERT_EQ(r.runs.size(), 1);
    EXPECT_EQ(r.runs[0].colour, kBlack);
}

} // namespace

namespace {

// Every poll brings one reply: with a count of polls waiting, no more
// replies are taken than that, and the rest of a stream is dropped unread.
TEST(Replies, NoMoreRepliesThanPollsWaiting)
{
    const struct {
        const char* name;
        int due;
        QList<QByteArray> reads;
        QString shown;
        int dueAfter;
        qsizetype unasked;
    } rows[] = {
        {"one of a stream", 1, {"TB002AB;TB002CD;TB0"}, "AB", 0, 11},
        {"merged answers to merged polls", 3, {"TB001A;TB001B;TB001C;TB001D;"}, "ABC", 0, 7},
        {"none asked", 0, {"TB002AB;"}, "", 0, 8},
        {"split answer stays due", 1, {"TB00", "2AB;TB001X;"}, "AB", 0, 7},
        {"other replies are not answers", 1, {"?;FA00014060000;TB001Z;"}, "Z", 0, 0},
        {"a malformed reply answers its poll", 1, {"TBx02AB;TB001Z;"}, "", 0, 7},
        {"fewer than due", 2, {"TB001A;"}, "A", 1, 0},
    };
    for (const auto& r : rows) {
        InitializeTerminal();
        m_strInput.clear();
        m_TBdata.clear();
        int due = r.due;
        QString shown;
        qsizetype unasked = 0;
        for (const QByteArray& read : r.reads) {
            const Received got = Receive(read, &due);
            for (const Terminal::Run& run : got.runs)
                shown += run.text;
            unasked += got.unasked;
        }
        EXPECT_EQ(shown, QString(r.shown)) << r.name;
        EXPECT_EQ(due, r.dueAfter) << r.name;
        EXPECT_EQ(unasked, r.unasked) << r.name;
        EXPECT_TRUE(r.dueAfter > 0 || m_TBdata.isEmpty()) << r.name;
    }
}

} // namespace

namespace {

// What the radio holds: each poll's reply confirms only what went before
// the poll, counted in the radio's characters; a count that falls faster
// than the mode can send means the text was lost, not sent.
struct Step {
    enum Kind { Send, Poll, Reply, Wait } kind;
    QString text;      // Send: what went in one "KY"; Reply: the reply's bytes
    DataMode mode = CW;
};
struct HoldCase {
    const char* name;
    QList<Step> steps;
    QString confirmed; // shown in the echo colour, in all
    QString expected;  // still expected afterwards
    int lostInput = -1; // -1: nothing lost
};
void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

Step send(const QString& text, DataMode mode = CW) { return {Step::Send, text, mode}; }
Step poll() { return {Step::Poll, {}}; }
Step reply(const char* bytes) { return {Step::Reply, QString::fromLatin1(bytes)}; }
Step seconds(int s) { return {Step::Wait, QString::number(s)}; }

class RadioHolds : public ::testing::TestWithParam<HoldCase> {};

TEST_P(RadioHolds, RepliesConfirmWhatWentBeforeTheirPoll)
{
    const HoldCase& c = GetParam();
    quint64 nowUs = 5000000;
    setMicrosecondClock([&] { return nowUs; });
    InitializeTerminal();
    m_fastestCps = {2.0, 2.0, 2.0};
    QString confirmed;
    int lostInput = -1;
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Send:
            Written(s.text, s.mode, s.text, Now());
            if (s.text != Filler() && s.text != EndOfTransmission())
                m_strInput += s.mode == CW ? ReplaceProsigns(s.text) : s.text;
            break;
        case Step::Poll:
            PollWritten(Now());
            break;
        case Step::Wait:
            nowUs += quint64(s.text.toInt()) * 1000000;
            break;
        case Step::Reply: {
            const Received r = Receive(s.text.toLatin1());
            for (const Terminal::Run& run : r.runs)
                if (run.colour == kEchoGreen)
                    confirmed += run.text;
            if (r.lost)
                lostInput = r.lostInput;
            break;
        }
        }
    }
    EXPECT_EQ(confirmed, c.confirmed);
    EXPECT_EQ(m_strInput, c.expected);
    EXPECT_EQ(lostInput, c.lostInput);
    setMicrosecondClock({});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadioHolds,
    ::testing::Values(
        HoldCase{"text after the poll is not in its count",
                 {send("CQ"), poll(), send("DE"), seconds(1), reply("TB000;")}, "CQ", "DE"},
        HoldCase{"a late reply of an earlier poll",
                 {send("AB"), poll(), poll(), send("CD"), seconds(1), reply("TB000;"),
                  reply("TB200;")},
                 "AB", "CD"},
        HoldCase{"a prosign is one character in the radio",
                 {send("=K"), poll(), seconds(1), reply("TB100;")}, "BT", "K"},
        HoldCase{"an end mark among what waits is not counted",
                 {send("AB", RTTY), send(EndOfTransmission(), RTTY), poll(), seconds(1),
                  reply("TB100;")},
                 "A", "B"},
        HoldCase{"a filler before the text",
                 {send(Filler(), PSK31), send("HI", PSK31), poll(), seconds(1), reply("TB200;")},
                 "", "HI"},
        HoldCase{"sent at the mode's pace",
                 {send("HELLO"), poll(), reply("TB500;"), poll(), seconds(2), reply("TB000;")},
                 "HELLO", ""},
        HoldCase{"gone faster than the mode sends",
                 {send("HELLO"), poll(), reply("TB500;"), poll(), seconds(1), reply("TB000;")},
                 "", "", 5},
        HoldCase{"a reply of a poll not known grants the radio no less time",
                 {send("HELLO"), seconds(2), reply("TB500;"), poll(), reply("TB000;")},
                 "HELLO", ""},
        HoldCase{"what went before stays confirmed",
                 {send("HE"), poll(), seconds(1), reply("TB000;"), send("LLO"), poll(),
                  reply("TB300;"), poll(), reply("TB000;")},
                 "HE", "", 3}));

// What goes back to the unsent text when the radio has reported part of a
// command sent: exactly the characters of the input area none of whose
// radio characters it has reported (a prosign is one radio character, a
// carriage return two in RTTY; a character the mode drops goes with the
// next one made, or the last).
TEST(WhatGoesBack, OnlyTheInputTheRadioHasNotReportedSent)
{
    const struct {
        DataMode mode;
        QString input;
        const char* reply; // what the radio reports of it
        qint64 back;       // input characters that go back
    } cases[] = {
        {CW, "KLMNOP", "TB500;", 5},
        {CW, "KLMNOP", "TB000;", 0},
        {CW, "KLMNOP", "TB600;", 6},
        {CW, "=KLM", "TB300;", 3},   // the prosign went
        {RTTY, "AB\rCD", "TB300;", 2}, // A, B and the CR went, its LF not
        {RTTY, "AB\rCD", "TB400;", 3}, // the carriage return goes back whole
        {RTTY, "AB\rCD", "TB200;", 2}, // its line feed went too: C and D go back, C not lost
        {RTTY, "A@B", "TB100;", 2},   // "@" is not sent in RTTY: it goes with B
        {RTTY, "AB@", "TB100;", 2},   // ... or with the last
        {PSK31, "AB\rC", "TB200;", 2},
        {PSK31, "PSK", "TB100;", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + " " + c.input.toStdString() + " " + c.reply);
        ForgetRadio();
        m_strInput.clear();
        InitializeTerminal();
        m_fastestCps.fill(std::numeric_limits<double>::infinity());
        const QString radio = SubstituteCharacters(c.input, c.mode);
        Written(radio, c.mode, c.input, Now());
        m_strInput = c.mode == CW ? ReplaceProsigns(radio) : radio;
        EXPECT_EQ(UnconfirmedInput(), c.input.size());
        PollWritten(Now());
        Receive(c.reply);
        EXPECT_EQ(UnconfirmedInput(), c.back);
    }
}

// A radio sending its shortest character at its top speed empties its
// buffer faster than an average character would let it: that is sending,
// never a loss; the same count in half the time still is one.
TEST(FastestRadio, ItsShortestCharactersAtItsTopSpeedAreSentNotLost)
{
    const struct {
        DataMode mode;
        QString text;
        double msEach; // the shortest character at the fastest speed
    } modes[] = {
        {CW, QString(40, 'E'), 40},          // a dot and three dots of gap at 120 words a minute
        {RTTY, QString(40, 'E'), 7000 / 75.0}, // start, five bits, one stop bit at 75 baud
        {PSK31, QString(40, ' '), 96},       // varicode "1" and "00" at 31.25 baud
    };
    for (const auto& m : modes) {
        for (const bool inTime : {true, false}) {
            SCOPED_TRACE(std::to_string(int(m.mode)) + (inTime ? " in time" : " in half the time"));
            quint64 nowUs = 5000000;
            setMicrosecondClock([&] { return nowUs; });
            ForgetRadio();
            m_lastReportAt = 0;
            m_strInput.clear();
            InitializeTerminal();
            m_fastestCps = FastestCps();
            Written(m.text, m.mode, m.text, Now());
            m_strInput = m.text;
            PollWritten(Now());
            nowUs += quint64(std::ceil(m.text.size() * m.msEach * 1000 / (inTime ? 1 : 2)));
            const Received r = Receive("TB000;");
            EXPECT_EQ(r.lost, !inTime);
            QString confirmed;
            for (const Terminal::Run& run : r.runs)
                if (run.colour == kEchoGreen)
                    confirmed += run.text;
            EXPECT_EQ(confirmed, inTime ? m.text : QString());
            setMicrosecondClock({});
        }
    }
}

} // namespace
