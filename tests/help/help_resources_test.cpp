// What a help page names (pictures, backgrounds, the copy a person takes of
// it, the tips of its links) reaches the program only through the page
// view's own loader and its bounds: nothing outside the help folder is
// opened, a FIFO is never read, a picture refused stays refused however it
// is asked for again, and a picture whose decoding would cost far more than
// its pixels is not decoded. The files the program must not read lie in a
// folder beside the help folder, watched for every opening.
#include "FileWatch.h"
#include "PictureBytes.h"
#include "ViewerFixture.h"

#include "help/HelpDocument.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"

#include <QClipboard>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextDocumentFragment>
#include <QToolTip>

namespace {

QByteArray solidPng(QColor colour, int side = 4)
{
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

// The page as it is drawn, whole.
QImage drawn(QTextDocument* doc)
{
    const QSize size = doc->size().toSize().expandedTo(QSize(1, 1));
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    doc->drawContents(&p);
    return out;
}

bool shows(const QImage& img, QColor colour)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == colour)
                return true;
    return false;
}

class ResourceTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        away = QFileInfo(help.outside()).absolutePath() + "/away";
        QDir().mkpath(away);
        for (const char* name : {"secret.png", "back.png"}) {
            QFile f(away + '/' + name);
            f.open(QIODevice::WriteOnly);
            f.write(solidPng(Qt::blue));
        }
        watch = std::make_unique<OpenWatch>(away);
        ASSERT_TRUE(watch->watching());
    }
    // An address that names a file by its absolute path, as a page may write it.
    QByteArray absolute(const QString& path) const { return path.toUtf8(); }

    QString away;
    std::unique_ptr<OpenWatch> watch;
};

TEST_F(ResourceTest, EveryPictureAPageNamesComesThroughTheViewsOwnLoader)
{
    FifoWatch pipeAway(away + "/pipe.png");
    FifoWatch pipeInside(help.path("pipe.png"));
    ASSERT_TRUE(pipeAway.made() && pipeInside.made());
    // A picture of the folder with the file past the size cap (the picture
    // itself small, the rest of the file a hole that takes no disk).
    help.write("large.png", solidPng(Qt::green));
    ASSERT_TRUE(QFile::resize(help.path("large.png"), HelpFiles::kMaxPictureBytes + 1));
    help.write("shown.png", solidPng(Qt::magenta));
    help.write("late.png", solidPng(Qt::red));
    // A picture asked for past the page's count, by its absolute path: the
    // page asks for backgrounds first, as it is read (one outside, and
    // those of 245 cells, which the page's bounding does not count as
    // pictures), then for its pictures in order (four, six that are not
    // there, then the 257th).
    QByteArray cells, missing;
    for (int i = 0; i < 245; ++i)
        cells += "<td background=\"none" + QByteArray::number(i) + ".png\">c</td>";
    for (int i = 0; i < 6; ++i)
        missing += "<img src=\"gone" + QByteArray::number(i) + ".png\">";
    const QByteArray secret = absolute(away + "/secret.png");
    help.write("names.htm",
               "<html><body><p>Top</p><img src=\"shown.png\">"
               "<img src=\"" + secret + "\"><img src=\"" + absolute(away + "/pipe.png") + "\">"
               "<img src=\"" + absolute(help.path("pipe.png")) + "\">"
               "<img src=\"" + absolute(help.path("large.png")) + "\">"
               "<table background=\"" + secret + "\"><tr><td background=\"" + secret + "\">cell</td></tr></table>"
               "<p style=\"background-image: url(" + secret + ")\">styled</p>"
               "<table><tr>" + cells + "</tr></table>" + missing
               + "<img src=\"" + absolute(help.path("late.png")) + "\"><p>Bottom</p></body></html>");

    DocurioViewer* v = open("names.htm");
    ASSERT_TRUE(v);
    ASSERT_EQ(shown(v), help.path("names.htm"));
    QTextDocument* doc = v->HelpView->document();
    const QImage page = drawn(doc);
    v->HelpView->viewport()->grab();
    // Drawn again, as a scroll or a repaint draws it: still nothing read.
    drawn(doc);
    EXPECT_TRUE(shows(page, Qt::magenta)); // the picture given
    EXPECT_FALSE(shows(page, Qt::blue));   // outside the folder
    EXPECT_FALSE(shows(page, Qt::green));  // past the size cap
    EXPECT_FALSE(shows(page, Qt::red));    // past the page's count
    EXPECT_TRUE(doc->toPlainText().contains("Bottom"));
    EXPECT_EQ(watch->opened(), QStringList());
    EXPECT_EQ(pipeAway.readers(), 0);
    EXPECT_EQ(pipeInside.readers(), 0);
    for (const QString& name : {away + "/secret.png", help.path("large.png"), help.path("late.png")})
        EXPECT_TRUE(v->HelpView->missingResources().contains(QUrl::fromLocalFile(name).toString()))
            << name.toStdString();
}

TEST_F(ResourceTest, ACopyOfAPageReadsNothingTheViewWasNotGiven)
{
    FifoWatch pipe(away + "/pipe.png");
    ASSERT_TRUE(pipe.made());
    help.write("shown.png", solidPng(Qt::magenta));
    const QByteArray secret = absolute(away + "/secret.png");
    help.write("copied.htm",
               "<html><body><p>Copied text</p><img src=\"shown.png\">"
               "<img src=\"" + secret + "\"><img src=\"" + absolute(away + "/pipe.png") + "\">"
               "<table background=\"" + secret + "\"><tr><td background=\""
               + absolute(away + "/back.png") + "\">cell</td></tr></table>"
               "<p style=\"background-image: url(" + secret + ")\">styled <span style=\"background-image: url("
               + secret + ")\">span</span></p><p>Bottom</p></body></html>");
    DocurioViewer* v = open("copied.htm");
    ASSERT_TRUE(v);
    ASSERT_TRUE(activate(v));
    QGuiApplication::clipboard()->clear();

    // Everything, copied by the keys a person presses.
    v->HelpView->setFocus();
    QTest::keyClick(v->HelpView, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v->HelpView, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->text().contains("Copied text"));
    EXPECT_TRUE(copied->text().contains("Bottom"));
    // As a program that takes the clipboard reads it: each form it is
    // offered, and the HTML laid out and drawn by a document that reads
    // every picture it names.
    for (const QString& format : copied->formats())
        (void)copied->data(format);
    ASSERT_TRUE(copied->hasHtml());
    QTextDocument reader;
    reader.setHtml(copied->html());
    const QImage pasted = drawn(&reader);
    EXPECT_TRUE(reader.toPlainText().contains("Copied text"));
    // The picture the view showed comes along, read from the help folder.
    EXPECT_TRUE(shows(pasted, Qt::magenta));
    EXPECT_FALSE(shows(pasted, Qt::blue));
    EXPECT_FALSE(copied->html().contains(away)) << copied->html().toStdString();
    EXPECT_EQ(watch->opened(), QStringList());
    EXPECT_EQ(pipe.readers(), 0);
}

TEST_F(ResourceTest, TheTipOfALinkIsShownAsTheTextItIs)
{
    const QString title = "<img src='" + away + "/secret.png'> Power & more";
    help.write("tip.htm", "<html><body><p><a href=\"power.htm\" title=\"" + title.toHtmlEscaped().toUtf8()
                              + "\">Linked</a></p></body></html>");
    DocurioViewer* v = open("tip.htm");
    ASSERT_TRUE(v);
    ASSERT_TRUE(activate(v));
    const QTextCursor link = v->HelpView->document()->find("Linked");
    ASSERT_FALSE(link.isNull());
    QTextCursor inside(v->HelpView->document());
    inside.setPosition(link.selectionStart() + 2);
    const QPoint at = v->HelpView->cursorRect(inside).center();
    // The tip asked for where the pointer stands: over the page, and as the
    // view itself is asked (its frame around the page).
    for (QWidget* asked : {v->HelpView->viewport(), static_cast<QWidget*>(v->HelpView)}) {
        const QPoint there = asked->mapFromGlobal(v->HelpView->viewport()->mapToGlobal(at));
        QHelpEvent tip(QEvent::ToolTip, there, asked->mapToGlobal(there));
        QApplication::sendEvent(asked, &tip);
        ASSERT_TRUE(QToolTip::isVisible()) << asked->objectName().toStdString();
        EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), title);
        QToolTip::hideText();
    }
    EXPECT_EQ(watch->opened(), QStringList());
}

// A help document alone, with a loader that gives nothing: whatever its
// HTML names (pictures by any address, backgrounds, style sheets linked and
// imported, a FIFO), laying it out, drawing it and writing it out reads
// nothing, and every picture it holds is the empty one.
TEST_F(ResourceTest, AHelpDocumentReadsNothingItsLoaderDoesNotGive)
{
    FifoWatch pipe(away + "/pipe.png");
    ASSERT_TRUE(pipe.made());
    QFile sheet(away + "/out.css");
    sheet.open(QIODevice::WriteOnly);
    sheet.write("p { color: red }");
    sheet.close();
    watch->forget();
    const QByteArray secret = absolute(away + "/secret.png");
    const QByteArray secretUrl = QUrl::fromLocalFile(away + "/secret.png").toEncoded();
    QStringList asked;
    HelpDocument doc([&](int, const QUrl& name) {
        asked << name.toString();
        return QVariant();
    });
    doc.setBaseUrl(QUrl::fromLocalFile(help.path("page.htm")));
    doc.setHtml("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"" + absolute(away + "/out.css")
                + "\"><style>@import url(\"" + absolute(away + "/out.css") + "\");</style></head><body>"
                "<p>Top</p><img src=\"" + secret + "\"><img src=\"" + secretUrl + "\"><img src=\""
                + absolute(away + "/pipe.png") + "\"><table background=\"" + secret + "\"><tr><td background=\""
                + absolute(away + "/back.png") + "\">c</td></tr></table><p style=\"background-image: url("
                + secret + ")\">x</p></body></html>");
    const QImage page = drawn(&doc);
    (void)doc.toHtml();
    EXPECT_FALSE(shows(page, Qt::blue));
    EXPECT_EQ(watch->opened(), QStringList());
    EXPECT_EQ(pipe.readers(), 0);
    // Its loader was asked for each, as the document met it.
    for (const QString& name : {away + "/secret.png", away + "/pipe.png", away + "/back.png", away + "/out.css"})
        EXPECT_TRUE(asked.contains(QUrl::fromLocalFile(name).toString())) << name.toStdString();
    for (const QString& name : {QString::fromUtf8(secret), QString::fromUtf8(secretUrl), away + "/pipe.png"})
        EXPECT_TRUE(HelpDocument::isEmptyPicture(doc.resource(QTextDocument::ImageResource, QUrl(name))))
            << name.toStdString();
}

// Style sheets a page links that cannot be read (a FIFO, a folder, one
// past the size cap, one outside the help folder, one not there) are left
// out and named where the page ends; none is opened; a sheet that can be
// read applies.
TEST_F(ResourceTest, StyleSheetsThatCannotBeReadAreNamed)
{
    FifoWatch pipe(help.path("pipe.css"));
    ASSERT_TRUE(pipe.made());
    QDir().mkpath(help.path("folder.css"));
    help.write("large.css", "p { color: red }");
    ASSERT_TRUE(QFile::resize(help.path("large.css"), HelpFiles::kMaxPageBytes + 1));
    QFile outside(away + "/out.css");
    outside.open(QIODevice::WriteOnly);
    outside.write("p { color: red }");
    outside.close();
    watch->forget();
    help.write("bold.css", ".m { font-weight: bold }");
    QByteArray links;
    for (const char* sheet : {"bold.css", "pipe.css", "folder.css", "large.css", "../away/out.css", "gone.css"})
        links += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + QByteArray(sheet) + "\">";
    help.write("sheets.htm", "<html><head>" + links + "</head><body><p><span class=m>marked</span></p>"
                             "<p>Bottom</p></body></html>");
    DocurioViewer* v = open("sheets.htm");
    ASSERT_TRUE(v);
    ASSERT_EQ(shown(v), help.path("sheets.htm"));
    QTextDocument* doc = v->HelpView->document();
    const QStringList said = {
        "The style sheet \"pipe.css\" is left out: it is not a regular file.",
        "The style sheet \"folder.css\" is left out: it is not a regular file.",
        "The style sheet \"large.css\" is left out: it is too large: the help window reads at most 2,097,152 "
        "bytes of a style sheet.",
        "The style sheet \"../away/out.css\" is left out: it lies outside the help folder.",
        "The style sheet \"gone.css\" is left out: it is not there.",
    };
    EXPECT_EQ(lastLines(doc, int(said.size())), said);
    const QTextCursor marked = doc->find("marked");
    ASSERT_FALSE(marked.isNull());
    EXPECT_GE(marked.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(watch->opened(), QStringList());
    EXPECT_EQ(pipe.readers(), 0);

    // Sheets that cannot be read count among the page's sheets: a page of
    // such addresses names no more than the sheets a page may have.
    QByteArray many;
    QStringList named{HelpText::styleNotice()};
    for (int i = 0; i < 20; ++i) {
        const QByteArray sheet = "g" + QByteArray::number(i) + ".css";
        many += "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + sheet + "\">";
        if (i < HelpText::kMaxStyleSheets)
            named << "The style sheet \"" + sheet + "\" is left out: it is not there.";
    }
    help.write("many.htm", "<html><head>" + many + "</head><body><p>Bottom</p></body></html>");
    v->HelpView->followLink(QUrl("many.htm"));
    ASSERT_EQ(shown(v), help.path("many.htm"));
    EXPECT_EQ(lastLines(v->HelpView->document(), int(named.size())), named);
}

// Pictures whose decoding costs far more than their pixels (scans repeated
// over the whole picture, text that unpacks to megabytes, codes that expand
// past the frame), and kinds the view does not read, are not decoded;
// pictures of the same kinds within the bounds are shown.
TEST_F(ResourceTest, PicturesWhoseDecodingCostsPastTheirPixelsAreNotDecoded)
{
    using namespace PictureBytes;
    QByteArray someTexts;
    for (int i = 0; i < 4; ++i)
        someTexts += text("Comment", "small") + zText("Note", 1000);
    QByteArray manyTexts;
    for (int i = 0; i < 20; ++i)
        manyTexts += zText("Note", 20000);
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(&buffer, "BMP");
    }
    const QByteArray progressive = jpeg(16, 16, true);
    ASSERT_GT(scans(progressive), 1);
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size; // empty: not shown
    } pictures[] = {
        {"plain.png", png(40, 30), {40, 30}},
        {"texts.png", png(2, 2, someTexts + profile(3000)), {2, 2}},
        {"many-texts.png", png(2, 2, manyTexts), {}},
        {"packed.png", png(2, 2, zText("a", 600000) + iText("b", 600000)), {}},
        {"profile.png", png(2, 2, profile(2 << 20)), {}},
        {"baseline.jpg", jpeg(16, 16, false), {16, 16}},
        {"progressive.jpg", progressive, {16, 16}},
        {"rescanned.jpg", withScans(progressive, 100), {}},
        {"small.gif", gif(2, 2, 2, 2, 2, {4, 0, 1, 1, 0, 5}), {2, 2}},
        {"expanding.gif", gif(2, 2, 2, 2, 2, growingCodes(2, 2000)), {}},
        {"picture.bmp", bmp, {}},
    };
    QByteArray page = "<html><body><p>Top</p>";
    for (const auto& p : pictures) {
        help.write(p.name, p.bytes);
        page += "<img src=\"" + QByteArray(p.name) + "\">";
    }
    help.write("pictures.htm", page + "<p>Bottom</p></body></html>");
    DocurioViewer* v = open("pictures.htm");
    ASSERT_TRUE(v);
    ASSERT_EQ(shown(v), help.path("pictures.htm"));
    QTextDocument* doc = v->HelpView->document();
    drawn(doc);
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        const QVariant given = doc->resource(QTextDocument::ImageResource, QUrl(p.name));
        const QPixmap picture = qvariant_cast<QPixmap>(given);
        if (p.size.isEmpty()) {
            EXPECT_TRUE(picture.isNull() || picture.size() == QSize(1, 1)) << picture.width();
            EXPECT_TRUE(v->HelpView->missingResources().contains(QUrl::fromLocalFile(help.path(p.name)).toString()));
        } else {
            EXPECT_EQ(picture.size(), p.size);
        }
    }
}

} // namespace
