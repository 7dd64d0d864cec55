// The RTF reader: what reaches the screen from each construct, as a table of
// small documents (its styled result in a QTextDocument: rtf_fill_test).
#include "base/RtfReader.h"

#include <gtest/gtest.h>

#include <QFile>

#include "support/TestEnv.h"

namespace {

// Parses small documents from memory and compares three strings drawn from each result: the plain
// text, the bold text and the italic text. A row of the table holds the input with those three
// strings, and one parameterized test checks them all against a single parse. The parser returns
// paragraphs made of runs, and a helper collects the runs that carry a given style. A separate
// test parses a licence file from the source folder and checks general properties instead of exact
// text.
struct RtfCase {
    const char* name;
    QByteArray rtf;
    QString text;   // paragraphs joined by '\n'
    QString bold;   // the bold runs' text, in order
    QString italic; // the italic runs' text, in order
};

void PrintTo(const RtfCase& c, std::ostream* os) { *os << c.name; }

// The member pointer chooses the style, so one function serves bold and italic. Matching runs are
// joined with nothing between them, across paragraphs too: "{\b y{\i z}}" gives "yz" for bold
// although the style changes inside it. Run boundaries are therefore not checked here.
QString styled(const RtfReader::Document& doc, bool RtfReader::Run::*flag)
{
    QString s;
    for (const auto& p : doc)
        for (const auto& r : p.runs)
            if (r.*flag)
                s += r.text;
    return s;
}

const RtfCase kCases[] = {
    {"paragraphs", "{\\rtf1\\ansi Hello\\par World}", "Hello\nWorld", "", ""},
    {"empty paragraph kept", "{\\rtf1 a\\par\\par b}", "a\n\nb", "", ""},
    {"final par opens nothing", "{\\rtf1 a\\par }", "a", "", ""},
    {"line, sect and page end paragraphs", "{\\rtf1 a\\line b\\sect c\\page d}",
     "a\nb\nc\nd", "", ""},
    {"backslash newline is a paragraph", "{\\rtf1 a\\\nb}", "a\nb", "", ""},
    {"source line breaks mean nothing", "{\\rtf1 one\r\ntwo}", "onetwo", "", ""},
    {"bold on and off", "{\\rtf1 a \\b bold\\b0  c}", "a bold c", "bold", ""},
    {"group restores style", "{\\rtf1 x{\\b y{\\i z}}w}", "xyzw", "yz", "z"},
    {"plain resets", "{\\rtf1\\b\\i x\\plain y}", "xy", "x", "x"},
    {"italic", "{\\rtf1 {\\i it}s}", "its", "", "it"},
    {"tables skipped",
     "{\\rtf1{\\fonttbl{\\f0\\fswiss Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
     "{\\stylesheet{\\s0 Normal;}}\\f0\\cf1 Text}",
     "Text", "", ""},
    {"info skipped, its par too", "{\\rtf1{\\info{\\title T\\par}{\\author A}}B}", "B", "", ""},
    {"starred destination skipped", "{\\rtf1{\\*\\generator Writer 1.0;}{\\*\\foo x{y}}A}", "A",
     "", ""},
    {"unknown word dropped, its text kept", "{\\rtf1{\\foo shown}}", "shown", "", ""},
    {"picture skipped", "{\\rtf1 {\\pict\\pngblip 89504e470d0a}T}", "T", "", ""},
    {"field shows its result only",
     "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}}", "link", "", ""},
    {"hex escapes are Windows-1252", "{\\rtf1 caf\\'e9 \\'93q\\'94 \\'80}",
     QString::fromUtf8("café “q” €"), "", ""},
    {"unicode with one fallback char", "{\\rtf1 \\u8364?x}", QString::fromUtf8("€x"), "", ""},
    {"unicode fallback of two hex chars", "{\\rtf1\\uc2 \\u8364\\'80\\'80y}",
     QString::fromUtf8("€y"), "", ""},
    {"unicode fallback ends at a group", "{\\rtf1\\uc3 {\\u233 a}b}", QString::fromUtf8("éb"), "",
     ""},
    {"negative unicode, surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}",
     QString::fromUtf8("😀"), "", ""},
    {"lone surrogate replaced", "{\\rtf1 \\u-10179?x}", QString::fromUtf8("\xEF\xBF\xBDx"), "",
     ""},
    {"escaped braces and backslash", "{\\rtf1 a\\\\b\\{c\\}}", "a\\b{c}", "", ""},
    {"special characters",
     "{\\rtf1 a\\~b\\emdash c\\endash d\\bullet\\lquote e\\rquote\\ldblquote f\\rdblquote}",
     QString::fromUtf8("a\u00A0b—c–d•‘e’“f”"), "", ""},
    {"tab", "{\\rtf1 a\\tab b}", "a\tb", "", ""},
    {"optional hyphen hidden", "{\\rtf1 co\\-op}", "coop", "", ""},
    {"binary data never read", "{\\rtf1 a{\\bin5 \\par}}b}", "ab", "", ""},
    {"binary length past the end", "{\\rtf1 a\\bin999 xyz", "a", "", ""},
    {"control characters dropped", "{\\rtf1 a\\'00\\'07\\u7?b}", "ab", "", ""},
    {"huge parameter", "{\\rtf1\\fs99999999999999999 x}", "x", "", ""},
    {"bad hex escape shows no markup", "{\\rtf1 \\'zqA}", "zqA", "", ""},
    {"trailing backslash", "{\\rtf1 x\\", "x", "", ""},
    {"unterminated group", "{\\rtf1 {\\b x", "x", "x", ""},
    {"nothing after the document's group", "{\\rtf1 a}}}b", "a", "", ""},
    {"leading blanks before the header", "  \r\n{\\rtf1 z}", "z", "", ""},
    {"not RTF: plain text lines", "line1\r\n\\par {x}\nline3\n", "line1\n\\par {x}\nline3", "",
     ""},
    {"not RTF: control characters dropped", "a\x0b\x01" "b\tc\r\n", "ab\tc", "", ""},
    {"word processor output",
     "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
     "{\\colortbl;\\red255\\green255\\blue255;}{\\*\\expandedcolortbl;;}\n"
     "\\margl1440\\margr1440\\pard\\tx720\\pardirnatural\\partightenfactor0\n"
     "\\f0\\b\\fs28 \\cf0 Title\\\n\\b0\\fs24 It\\uc0\\u8217 s here.}",
     QString::fromUtf8("Title\nIt’s here."), "Title", ""},
    {"empty input", "", "", "", ""},
};

// Adds nothing of its own; it gives the suite its name and ties it to the row type.
class RtfReaderTable : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfReaderTable, ShowsOnlyText)
{
    const RtfCase& c = GetParam();
    const RtfReader::Document doc = RtfReader::Parse(c.rtf);
    EXPECT_EQ(RtfReader::PlainText(doc), c.text) << c.name;
    // The plain text cannot show a style fault: for "plain resets" it is "xy" whether or not
    // \plain works, and only the bold and italic strings, "x" each, tell the difference.
    EXPECT_EQ(styled(doc, &RtfReader::Run::bold), c.bold) << c.name;
    EXPECT_EQ(styled(doc, &RtfReader::Run::italic), c.italic) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfReaderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RtfCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "not RTF: plain text lines" becomes
                             // "not_RTF__plain_text_lines". Names have to stay different after
                             // this step; two rows that differ only in punctuation would clash.
                             std::string n = info.param.name;
                             // The cast below matters because isalnum is undefined for negative
                             // values other than EOF, which a plain char can hold.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(RtfReader, ShippedLicenceReadsAsTextWithBold)
{
    QFile f(TestEnv::sourceDir() + "/Help/License.rtf");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const RtfReader::Document doc = RtfReader::Parse(f.readAll());
    const QString text = RtfReader::PlainText(doc);
    EXPECT_TRUE(text.contains("ZN7 Utility"));
    // Markup that leaked through would show a backslash or a brace. This holds only while the
    // licence's own text has neither; an escaped one would be read correctly and still fail here.
    EXPECT_FALSE(text.contains('\\'));
    EXPECT_FALSE(text.contains('{'));
    EXPECT_FALSE(styled(doc, &RtfReader::Run::bold).isEmpty());
    // The size counts paragraphs, so this fails if the paragraph breaks are lost and the text runs
    // together into a few.
    EXPECT_GT(doc.size(), 5);
}

} // namespace
