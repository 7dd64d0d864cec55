// What the help window's page view is handed is bounded whatever shape a
// page has: its style sheets (rules, tests in a selector), its lines (as
// mark-up, as a text file, as the plain text a costly page falls back to)
// and its pictures (one decoding per file, a bound on them together). Each
// page here once froze the window or took a gigabyte; each is now shown,
// or shown cut with a line that says so. Should a bound fail, a case hangs
// until the test's time limit or fails on what the view holds; no case
// times anything. The shipped pages are shown whole and as they are.
#include "ViewerFixture.h"

#include "help/HelpDocument.h"
#include "help/core/HelpText.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include "BlankPng.h"

namespace {

// A page with a heading first (read as mark-up, its first line is a
// heading) and a last line.
QByteArray page(const QByteArray& head, const QByteArray& body)
{
    return "<html><head>" + head + "</head><body><h1>Top</h1>" + body + "<p>Bottom</p></body></html>";
}

// The lines the view is handed: its paragraphs, and the line breaks in them.
int linesIn(QTextDocument* doc)
{
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += 1 + int(b.text().count(QChar::LineSeparator));
    return lines;
}

TEST_F(ViewerTest, LongPagesAreShownCutWithALineThatSaysSo)
{
    // A page of named places, costly enough to read as mark-up that it
    // falls back to its plain text, and that text far longer than the bound.
    QByteArray places;
    for (int i = 0; i < 12000; ++i)
        places += "<a name=n" + QByteArray::number(i) + ">t</a> ";
    places += QByteArray(1800000, '\n');
    help.write("pre.htm", page("", "<pre>" + QByteArray(1990000, '\n') + "</pre>"));
    help.write("lines.txt", QByteArray("x\n").repeated(1000000));
    help.write("places.htm", page("", places));
    help.write("within.htm", page("", "<pre>" + QByteArray("line\n").repeated(HelpText::kMaxLines - 10) + "</pre>"));
    for (const char* name : {"pre.htm", "lines.txt", "places.htm"})
        ASSERT_LE(QFileInfo(help.path(name)).size(), HelpFiles::kMaxPageBytes) << name;

    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const struct {
        const char* page;
        const char* first; // how the first line shown begins
        bool markup, cut;
        bool plain; // a page shown as its plain text
    } pages[] = {
        {"pre.htm", "Top", true, true, false},
        {"lines.txt", "x", false, true, false},
        {"places.htm", "Top", false, true, true},
        {"within.htm", "Top", true, false, false},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        v->HelpView->followLink(QUrl(p.page));
        ASSERT_EQ(shown(v), help.path(p.page));
        QTextDocument* doc = v->HelpView->document();
        QStringList notices;
        if (p.cut)
            notices << HelpText::cutNotice();
        if (p.plain)
            notices << HelpText::plainTextNotice();
        // The notices are the lines past the bound (and a paragraph longer
        // than the layout takes in one piece goes on in another).
        EXPECT_LE(linesIn(doc), HelpText::kMaxLines + int(notices.size())
                                    + doc->characterCount() / HelpText::kMaxBlockChars);
        EXPECT_TRUE(doc->firstBlock().text().trimmed().startsWith(p.first));
        EXPECT_EQ(doc->firstBlock().blockFormat().headingLevel(), p.markup ? 1 : 0);
        EXPECT_EQ(lastLines(doc, int(notices.size())), notices);
        EXPECT_EQ(doc->toPlainText().contains("Bottom"), !p.cut);
        if (notices.isEmpty())
            EXPECT_EQ(doc->lastBlock().text(), "Bottom");
        // And laid out to its end.
        EXPECT_GT(doc->size().height(), 0);
    }
}

TEST_F(ViewerTest, StyleSheetsAreCutToTheirBoundsAndWhatIsKeptApplies)
{
    // A hundred spans nested, each of two hundred classes, and a selector
    // that tests the last class twenty thousand times (or an attribute):
    // every test of it reads the whole class list of every span and of
    // every span around it. Beside it, an ordinary rule.
    QByteArray classes;
    for (int i = 0; i < 200; ++i)
        classes += (i ? " c" : "c") + QByteArray::number(i);
    auto spans = [&](const QByteArray& attributes) {
        return ("<span " + attributes + "class=\"" + classes + "\">").repeated(100) + "deep"
               + QByteArray("</span>").repeated(100);
    };
    const QByteArray ordinary = " .c199 { font-weight: bold }";
    const QByteArray byClass = "span" + QByteArray(".c199").repeated(20000) + " { color: red }" + ordinary;
    const QByteArray byAttribute = "span" + QByteArray("[title=\"t\"]").repeated(20000) + " { color: red }" + ordinary;
    help.write("classes.htm", page("<style>" + byClass + "</style>", spans("")));
    help.write("attributes.htm", page("<style>" + byAttribute + "</style>", spans("title=\"t\" ")));
    help.write("sheet.css", byClass);
    help.write("linked.htm", page("<link rel=\"stylesheet\" type=\"text/css\" href=\"sheet.css\">", spans("")));
    help.write("plain.htm", page("<style>" + ordinary + "</style>", spans("")));
    EXPECT_EQ(QFileInfo(help.path("classes.htm")).size() / 1000, 191);

    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const struct {
        const char* page;
        bool leftOut;
    } pages[] = {{"classes.htm", true}, {"attributes.htm", true}, {"linked.htm", true}, {"plain.htm", false}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        v->HelpView->followLink(QUrl(p.page));
        ASSERT_EQ(shown(v), help.path(p.page));
        QTextDocument* doc = v->HelpView->document();
        EXPECT_EQ(doc->firstBlock().blockFormat().headingLevel(), 1);
        const QTextCursor deep = doc->find("deep");
        ASSERT_FALSE(deep.isNull());
        EXPECT_GE(deep.charFormat().fontWeight(), QFont::Bold);
        EXPECT_NE(deep.charFormat().foreground().color(), QColor(Qt::red));
        EXPECT_EQ(doc->lastBlock().text() == HelpText::styleNotice(), p.leftOut)
            << doc->lastBlock().text().toStdString();
        EXPECT_TRUE(doc->toPlainText().contains("Bottom"));
    }
}

TEST_F(ViewerTest, EachPictureFileIsDecodedOnceAndAPagesPicturesAreBounded)
{
    // One picture named eight times through queries: one decoding. The
    // same of a picture of a hundred kilobytes that decodes to 128 MB: a
    // page of 201 bytes once took a gigabyte; past the page's bound, it is
    // not decoded at all. Five pictures that pass the bound together: the
    // last is not decoded.
    help.write("small.png", BlankPng::make(40, 30));
    help.write("big.png", BlankPng::make(8192, 4096));
    const int side = 2000;
    const int fit = int(HelpText::kMaxPicturePixels / (qint64(side) * side));
    for (int i = 0; i <= fit; ++i)
        help.write(QStringLiteral("p%1.png").arg(i), BlankPng::make(side, side));
    auto eightTimes = [](const QByteArray& file) {
        QByteArray out = "<html><body>";
        for (int i = 1; i <= 8; ++i)
            out += "<img src=\"" + file + "?" + QByteArray::number(i) + "\">";
        return out + "</body></html>";
    };
    help.write("eight.htm", eightTimes("small.png"));
    help.write("big.htm", eightTimes("big.png"));
    QByteArray together = "<html><body>";
    for (int i = 0; i <= fit; ++i)
        together += "<img src=\"p" + QByteArray::number(i) + ".png\">";
    help.write("together.htm", together + "</body></html>");
    EXPECT_LE(QFileInfo(help.path("big.htm")).size(), 201);
    EXPECT_LT(QFileInfo(help.path("big.png")).size(), 100 * 1000);

    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    auto given = [&](const QString& name) {
        return v->HelpView->document()->resource(QTextDocument::ImageResource, QUrl(name));
    };
    auto pictureOf = [&](const QString& name) { return qvariant_cast<QPixmap>(given(name)); };
    // Not decoded: the page holds the empty picture in its place.
    auto refused = [&](const QString& name) { return HelpDocument::isEmptyPicture(given(name)); };
    auto lastLine = [&] { return v->HelpView->document()->lastBlock().text(); };

    v->HelpView->followLink(QUrl("eight.htm"));
    ASSERT_EQ(shown(v), help.path("eight.htm"));
    const QPixmap first = pictureOf("small.png?1");
    EXPECT_EQ(first.size(), QSize(40, 30));
    for (int i = 2; i <= 8; ++i)
        EXPECT_EQ(pictureOf(QStringLiteral("small.png?%1").arg(i)).cacheKey(), first.cacheKey()) << i;
    EXPECT_TRUE(v->HelpView->missingResources().isEmpty());
    EXPECT_FALSE(lastLine().contains("not shown"));

    v->HelpView->followLink(QUrl("big.htm"));
    ASSERT_EQ(shown(v), help.path("big.htm"));
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(refused(QStringLiteral("big.png?%1").arg(i))) << i;
    EXPECT_EQ(v->HelpView->missingResources().size(), 8);
    EXPECT_EQ(lastLine(), HelpText::pictureNotice(1));

    v->HelpView->followLink(QUrl("together.htm"));
    ASSERT_EQ(shown(v), help.path("together.htm"));
    for (int i = 0; i <= fit; ++i)
        EXPECT_EQ(refused(QStringLiteral("p%1.png").arg(i)), i == fit) << i;
    EXPECT_EQ(lastLine(), HelpText::pictureNotice(1));
    // Laid out and painted with what it holds.
    EXPECT_GT(v->HelpView->document()->size().height(), fit * side);
    EXPECT_FALSE(v->HelpView->viewport()->grab().isNull());
}

// The pages the program ships are shown as the view reads them, whole:
// nothing cut, left out or said at their end.
TEST(ShippedHelpPages, AreShownWholeAndAsTheyAre)
{
    const QString folder = TestEnv::sourceDir() + "/Help";
    HelpPageView view(nullptr);
    view.setHelpFolder(folder);
    const QStringList pages = QDir(folder).entryList({"*.htm", "*.html"}, QDir::Files);
    ASSERT_GE(pages.size(), 10);
    for (const QString& name : pages) {
        SCOPED_TRACE(name.toStdString());
        const QString path = folder + '/' + name;
        ASSERT_TRUE(view.loadFile(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QTextDocument as;
        as.setDefaultFont(view.document()->defaultFont());
        as.setBaseUrl(QUrl::fromLocalFile(path));
        as.setHtml(QString::fromUtf8(f.readAll()));
        EXPECT_EQ(view.document()->toHtml(), as.toHtml());
        EXPECT_TRUE(view.missingResources().isEmpty());
    }
}

} // namespace
