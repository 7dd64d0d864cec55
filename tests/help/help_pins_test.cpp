// Each bound of the page view at its value: a page just past it is bounded,
// so that a bound moved even four times further fails here (the other cases
// lie far past their bounds, where a moved bound still holds). The values
// are written out as numbers: what a person is promised (the notices say
// them) and what the bench measured the view's costs against.
#include "ViewerFixture.h"

#include "help/HelpDocument.h"
#include "help/core/HelpText.h"

#include <QRegularExpression>

#include <cmath>
#include <QTextBlock>
#include <QTextDocument>

#include "BlankPng.h"

namespace {

constexpr int kUnbrokenRun = 1024;     // characters a line may not break in
constexpr int kParagraph = 4096;       // characters of a paragraph
constexpr int kPictures = 256;         // pictures of a page
constexpr double kMarkupWork = 1.5e9;  // what reading a page's mark-up is reckoned to cost

QByteArray page(const QByteArray& head, const QByteArray& body)
{
    return "<html><head>" + head + "</head><body><h1>Top</h1>" + body + "<p>Bottom</p></body></html>";
}

// What reading a page is reckoned to cost, its style elements with it, as
// the view reckons it.
double reckoned(const QByteArray& html)
{
    HelpText::PageShape shape;
    HelpText::boundPage(QString::fromUtf8(html), HelpText::kMaxTableDepth, HelpText::kMaxPictures, &shape);
    QVector<HelpText::SheetRules> sheets;
    for (const HelpText::PageShape::Sheet& style : std::as_const(shape.sheets))
        for (int i = 0; i < style.reads; ++i)
            sheets.append(HelpText::sheetRules(style.text));
    return HelpText::markupWork(shape, sheets);
}

// The smallest n in [low, high] for which the page made of n is reckoned
// past the bound (the reckoning grows with n).
int firstPast(int low, int high, const std::function<QByteArray(int)>& make)
{
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (reckoned(make(mid)) > kMarkupWork)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

TEST_F(ViewerTest, ARunJustPastItsBoundIsBrokenAndAParagraphJustPastItsBoundIsCut)
{
    // A word of 1,100 letters, and a paragraph of 4,200 characters.
    help.write("run.htm", page("", "<p>" + QByteArray(1100, 'x') + "</p>"));
    help.write("paragraph.htm", page("", "<p>" + QByteArray("word ").repeated(840) + "</p>"));
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    for (const char* name : {"run.htm", "paragraph.htm"}) {
        SCOPED_TRACE(name);
        v->HelpView->followLink(QUrl(name));
        ASSERT_EQ(shown(v), help.path(name));
        int longestRun = 0, longestParagraph = 0, elements = 0;
        for (QTextBlock b = v->HelpView->document()->begin(); b.isValid(); b = b.next()) {
            ++elements;
            longestParagraph = std::max(longestParagraph, int(b.text().size()));
            for (const QString& run : b.text().split(QRegularExpression(QStringLiteral("[ \\x{200B}]"))))
                longestRun = std::max(longestRun, int(run.size()));
        }
        EXPECT_LE(longestRun, kUnbrokenRun);
        EXPECT_LE(longestParagraph, kParagraph);
        // The heading, the page's paragraph (in two for the long one), the last line.
        EXPECT_EQ(elements, name == QLatin1String("run.htm") ? 3 : 4);
    }
}

TEST_F(ViewerTest, PicturesJustPastTheirCountAreNotAskedFor)
{
    // 257 pictures, each a file of its own; then 257 backgrounds, which the
    // page's bounding does not see as pictures, but the view counts.
    const QByteArray picture = BlankPng::make(2, 2);
    QByteArray pictures, backgrounds;
    for (int i = 0; i <= kPictures; ++i) {
        const QByteArray name = "p" + QByteArray::number(i) + ".png";
        help.write(name, picture);
        pictures += "<img src=\"" + name + "\">";
        backgrounds += "<td background=\"" + name + "\">c</td>";
    }
    help.write("pictures.htm", page("", pictures));
    help.write("backgrounds.htm", page("", "<table><tr>" + backgrounds + "</tr></table>"));
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    for (const char* name : {"pictures.htm", "backgrounds.htm"}) {
        SCOPED_TRACE(name);
        v->HelpView->followLink(QUrl(name));
        ASSERT_EQ(shown(v), help.path(name));
        QTextDocument* doc = v->HelpView->document();
        doc->size();
        int given = 0;
        for (int i = 0; i <= kPictures; ++i) {
            const QVariant r = doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("p%1.png").arg(i)));
            given += HelpDocument::isEmptyPicture(r) ? 0 : 1;
        }
        EXPECT_EQ(given, kPictures);
    }
    // The picture left out of the page is said to be.
    v->HelpView->followLink(QUrl("pictures.htm"));
    EXPECT_TRUE(v->HelpView->document()->lastBlock().text().startsWith(
        "1 picture of this page is not shown: the help window shows at most 256 pictures"))
        << v->HelpView->document()->lastBlock().text().toStdString();
}

TEST_F(ViewerTest, APageReckonedJustPastTheWorkBoundIsShownAsPlainText)
{
    // Named places: their cost grows with their number squared. Rules that
    // climb through nested elements: with the rules.
    auto places = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += "<a name=n" + QByteArray::number(i) + ">t</a> ";
        return page("", out);
    };
    auto climbing = [](int n) {
        QByteArray rules;
        for (int i = 0; i < n; ++i)
            rules += "p div.x" + QByteArray::number(i % 3) + " div { margin-left: " + QByteArray::number(i) + "px }\n";
        const QByteArray chain = QByteArray("<div class=x1>").repeated(30) + "d" + QByteArray("</div>").repeated(30);
        return page("<style>" + rules + "</style>", chain.repeated(20));
    };
    const int placesPast = firstPast(1, 40000, places);
    const int rulesPast = firstPast(1, 4000, climbing);
    // Each lies where its reckoning first passes the bound, well inside
    // the range searched.
    ASSERT_GT(reckoned(places(placesPast)), kMarkupWork);
    ASSERT_LE(reckoned(places(placesPast - 1)), kMarkupWork);
    ASSERT_LT(placesPast, 40000);
    ASSERT_GT(reckoned(climbing(rulesPast)), kMarkupWork);
    ASSERT_LE(reckoned(climbing(rulesPast - 1)), kMarkupWork);
    ASSERT_LT(rulesPast, 4000);
    // The page past the bound is read no further: not even the style
    // sheet it links is looked for.
    const QByteArray placesPage = places(placesPast).replace(
        "<head>", "<head><link rel=\"stylesheet\" type=\"text/css\" href=\"gone.css\">");
    ASSERT_GT(reckoned(placesPage), kMarkupWork);
    help.write("places.htm", placesPage);
    help.write("climbing.htm", climbing(rulesPast));
    // Thousands of characters the page cannot name, in one quoted value: a
    // letter each, no structure; the page is read as mark-up.
    help.write("replaced.htm", page("<style>p { font-family: \"" + QByteArray(3000, char(0xFF)) + "\" }</style>",
                                    QByteArray("<p>line</p>\n").repeated(2000)));
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const struct {
        const char* page;
        bool markup;
    } pages[] = {{"places.htm", false}, {"climbing.htm", false}, {"replaced.htm", true}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        v->HelpView->followLink(QUrl(p.page));
        ASSERT_EQ(shown(v), help.path(p.page));
        QTextDocument* doc = v->HelpView->document();
        EXPECT_EQ(doc->firstBlock().blockFormat().headingLevel(), p.markup ? 1 : 0);
        EXPECT_EQ(doc->lastBlock().text() == HelpText::plainTextNotice(), !p.markup);
        EXPECT_TRUE(v->HelpView->missingResources().isEmpty())
            << v->HelpView->missingResources().join(", ").toStdString();
    }
}

// A page's reckoning stops where it first passes the bound: read no
// further, the page is reckoned at no cost that could be told.
TEST(HelpText, TheReckoningStopsJustPastTheBound)
{
    // Elements among words (each costs the view about 20 µs; no line ends).
    auto elements = [](int n) { return page("", QByteArray("<b>x</b> ").repeated(n)); };
    auto work = [](const QByteArray& html) {
        HelpText::PageShape shape;
        const QString kept = HelpText::boundPage(QString::fromUtf8(html), HelpText::kMaxTableDepth,
                                                 HelpText::kMaxPictures, &shape);
        return std::make_pair(shape.work, kept.isEmpty());
    };
    const int past = firstPast(1, 150000, elements);
    ASSERT_LT(past, 150000);
    const auto [within, keptWithin] = work(elements(past - 1));
    EXPECT_LE(within, kMarkupWork);
    EXPECT_FALSE(keptWithin);
    const auto [beyond, keptBeyond] = work(elements(past));
    EXPECT_TRUE(std::isinf(beyond));
    EXPECT_TRUE(keptBeyond);
}

} // namespace
