// The help window: how the engine opens and replaces it, the toolbar and the
// history, link handling in the page view, the splitter, fonts and keys.
#include "ViewerFixture.h"

#include "help/HelpCanvas.h"
#include "help/HelpDocument.h"
#include "help/HelpPictures.h"
#include "help/core/HelpText.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextTable>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWindow>
#include <sys/stat.h>
#include <algorithm>
#include <functional>

namespace {

TEST_F(ViewerTest, OpensAtTheRememberedPlaceAndASecondRequestReplacesIt)
{
    QPointer<DocurioViewer> first = open("home.htm");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "ZN7 Utility Help");
    EXPECT_EQ(first->geometry(), QRect(180, 130, 800, 400));
    EXPECT_EQ(shown(first), help.path("home.htm"));
    EXPECT_EQ(first->HelpTabs->currentIndex(), 0);
    EXPECT_FALSE(first->BtnPrint->isVisible());
    // The opening page is the one history entry; Back is dim.
    EXPECT_EQ(first->history().files(), (QStringList{help.path("home.htm"), ""}));
    EXPECT_FALSE(first->history().isBack());

    first->setGeometry(300, 200, 640, 480);
    QPointer<DocurioViewer> second = open("power.htm");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first); // closed and gone
    ASSERT_TRUE(second);
    EXPECT_EQ(second->geometry(), QRect(300, 200, 640, 480));
    EXPECT_EQ(second->history().upper(), 1);
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        viewers += qobject_cast<DocurioViewer*>(w) && w->isVisible();
    EXPECT_EQ(viewers, 1);
}

TEST_F(ViewerTest, KeysAndFocusAsAPersonGivesThem)
{
    QPointer<DocurioViewer> v = open("home.htm");
    ASSERT_TRUE(v);
    ASSERT_TRUE(activate(v));
    // Losing the focus to another window keeps the window's place and size
    // for the next help window.
    v->setGeometry(320, 210, 650, 420);
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    ASSERT_TRUE(activate(&other));
    EXPECT_EQ(DocurioGlobals::DQWinLeft, 320);
    EXPECT_EQ(DocurioGlobals::DQWinTop, 210);
    EXPECT_EQ(DocurioGlobals::DQWinWidth, 650);
    EXPECT_EQ(DocurioGlobals::DQWinHeight, 420);

    // Keys go to the control with the focus: W alone does nothing, Ctrl+W
    // closes the window, whichever control has the focus.
    ASSERT_TRUE(activate(v));
    clickRow(v->HelpList, v->HelpList->topLevelItem(0));
    ASSERT_EQ(QApplication::focusWidget(), v->HelpList);
    QTest::keyClick(v->windowHandle(), Qt::Key_W);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isVisible());
    v->move(330, 220);
    const QRect place = v->geometry();
    QTest::keyClick(v->windowHandle(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(v && v->isVisible());
    EXPECT_EQ(DocurioGlobals::DQWinLeft, place.x());
    EXPECT_EQ(DocurioGlobals::DQWinTop, place.y());

    // From the search field too.
    v = open("home.htm");
    ASSERT_TRUE(v);
    ASSERT_TRUE(activate(v));
    click(v->BtnSearch);
    ASSERT_EQ(QApplication::focusWidget(), v->SearchField);
    QTest::keyClick(v->windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(v && v->isVisible());
}

TEST_F(ViewerTest, StartErrorsKeepTheWindowShut)
{
    help.write("dqtoc.xml", "<helpbook><chapter name='x'>");
    open("home.htm");
    EXPECT_EQ(engine->viewer(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("The Help System encounted a problem."));
    EXPECT_TRUE(prompter.messages[0].contains("valid XML file that is compatible with Docurio's TOC"));

    // Both files missing: both messages, then no window.
    prompter.messages.clear();
    QFile::remove(help.path("dqtoc.xml"));
    QFile::remove(help.path("dqindex.xml"));
    open("home.htm");
    EXPECT_EQ(engine->viewer(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 2);
    EXPECT_TRUE(prompter.messages[0].contains("dqtoc.xml"));
    EXPECT_TRUE(prompter.messages[1].contains("dqindex.xml"));

    prompter.messages.clear();
    engine->HelpFolder = help.folder() + "/Gone";
    open("home.htm");
    EXPECT_EQ(engine->viewer(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(
        "The \"Gone\" folder is missing! This folder must remain in the same directory as the application."));
}

TEST_F(ViewerTest, BackNextHomeAndTheHistoryMenu)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const QString home = help.path("home.htm"), power = help.path("power.htm"),
                  notes = help.path("notes.txt");
    auto centre = [&](QWidget* w) { return w->mapTo(v, w->rect().center()); };
    // Nothing to walk yet: presses do nothing, no hover frame, no menu.
    click(v->BtnBack);
    click(v->BtnNext);
    click(v->BtnHistory);
    EXPECT_EQ(v->DQRecentMenu(), nullptr);
    pointTo(v, centre(v->BtnBack));
    EXPECT_FALSE(v->BtnBack->frame().has_value());
    pointTo(v, centre(v->HelpView));

    clickLink(v->HelpView, "Power"); // a link followed in the page
    EXPECT_EQ(shown(v), power);
    EXPECT_EQ(v->history().files(), (QStringList{power, home, ""}));
    EXPECT_TRUE(v->history().isBack());
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Power supply");
    pointTo(v, centre(v->BtnBack));
    EXPECT_EQ(v->BtnBack->frame(), v->LightShade);
    pointTo(v, centre(v->HelpView));
    EXPECT_EQ(v->BtnBack->frame(), QApplication::palette().color(QPalette::Dark));

    click(v->BtnBack);
    EXPECT_EQ(shown(v), home);
    EXPECT_FALSE(v->BtnBack->frame().has_value()); // repainted from scratch
    EXPECT_EQ(v->history().current(), 1);
    EXPECT_TRUE(v->history().isNext());
    EXPECT_FALSE(v->history().isBack());
    EXPECT_EQ(v->history().upper(), 2); // walking adds nothing

    // A page opened from the contents while walked back lands in between.
    clickRow(v->HelpList, row(v->HelpList, "Notes"));
    EXPECT_EQ(shown(v), notes);
    EXPECT_EQ(v->history().files(), (QStringList{power, notes, home, ""}));
    EXPECT_EQ(v->history().current(), 1);

    click(v->BtnNext);
    EXPECT_EQ(shown(v), power);
    EXPECT_FALSE(v->history().isNext());
    click(v->BtnHome);
    EXPECT_EQ(shown(v), home);
    EXPECT_EQ(v->history().files().first(), home);

    click(v->BtnHistory);
    QMenu* menu = v->DQRecentMenu();
    ASSERT_TRUE(menu);
    QStringList titles;
    QAction* notesEntry = nullptr;
    for (QAction* a : menu->actions()) {
        titles << a->text();
        if (a->text() == "Notes")
            notesEntry = a;
    }
    EXPECT_EQ(titles, (QStringList{"Home", "Power supply", "Notes", "Home"}));
    EXPECT_TRUE(menu->actions().first()->isChecked());
    // Reopening from the menu records the page again at the position shown.
    ASSERT_TRUE(notesEntry);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    click(menu, menu->actionGeometry(notesEntry).center());
    EXPECT_EQ(shown(v), notes);
    EXPECT_EQ(v->history().files().first(), notes);
    EXPECT_EQ(v->history().upper(), 5);
    // A history entry whose file went away does nothing.
    click(v->BtnHistory);
    menu = v->DQRecentMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QFile::remove(power);
    for (QAction* a : menu->actions())
        if (a->text() == "Power supply")
            click(menu, menu->actionGeometry(a).center());
    EXPECT_EQ(shown(v), notes);
    EXPECT_EQ(v->history().upper(), 5);
    menu->close();
}

TEST_F(ViewerTest, LinksInThePage)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const int entries = v->history().upper();
    // An anchor of the page on show stays on it.
    v->HelpView->followLink(QUrl("#top"));
    EXPECT_EQ(shown(v), help.path("home.htm"));
    // Web and mail addresses go to the desktop, as they are; the page stays.
    v->HelpView->followLink(QUrl("HTTPS://example.com/a?b=c"));
    v->HelpView->followLink(QUrl("mailto:me@example.com"));
    EXPECT_EQ(opened, (QStringList{"https://example.com/a?b=c", "mailto:me@example.com"}));
    // Script links reach the engine's hook only; other schemes, and files
    // outside the help folder, open nothing (a file out there that the
    // link names is said to be out of bounds).
    v->HelpView->followLink(QUrl("DQScript:say%20hi%26'bye'"));
    EXPECT_EQ(engine->scripts, QStringList{"say hi&\"bye\""});
    const struct {
        QUrl url;
        bool told;
    } refused[] = {{QUrl("javascript:alert(1)"), false},
                   {QUrl("../outside.htm"), true},
                   {QUrl::fromLocalFile(help.outside()), true},
                   {QUrl("file:///etc/passwd"), true},
                   {QUrl("file:///etc/passwd?u=http://example.com"), false},
                   {QUrl("../nosuch.htm"), false}};
    for (const auto& r : refused) {
        v->HelpView->followLink(r.url);
        EXPECT_EQ(shown(v), help.path("home.htm")) << r.url.toString().toStdString();
        EXPECT_EQ(prompter.messages.size(), r.told ? 1 : 0) << r.url.toString().toStdString();
        if (r.told)
            EXPECT_TRUE(prompter.messages.value(0).endsWith(" lies outside the help folder."));
        prompter.messages.clear();
    }
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(v->history().upper(), entries);

    // A link to a picture shows it without a history entry.
    v->HelpView->followLink(QUrl("pic.png"));
    EXPECT_EQ(shown(v), help.path("pic.png"));
    EXPECT_EQ(v->history().upper(), entries);

    // The status line shows outside addresses and the script hint only.
    v->HelpView_StatusChanged("http://example.com");
    EXPECT_EQ(v->StatusLabel->text(), "http://example.com");
    v->HelpView_StatusChanged("DQScript:x");
    EXPECT_EQ(v->StatusLabel->text(), "Click to Run Script");
    v->HelpView_StatusChanged(QUrl::fromLocalFile(help.path("power.htm")).toString());
    EXPECT_EQ(v->StatusLabel->text(), "");

    // A page too large to show is reported by the page view's error box.
    help.write("huge.htm", QByteArray(3 << 20, 'x'));
    v->HelpView->followLink(QUrl("huge.htm"));
    EXPECT_EQ(shown(v), help.path("pic.png"));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains("HTMLViewer.Error (1): "));
}

TEST_F(ViewerTest, LinksClickedInThePage)
{
    QByteArray filler;
    for (int i = 0; i < 200; ++i)
        filler += "<p>line " + QByteArray::number(i) + "</p>";
    help.write("links.htm", "<html><body><p>"
                            "<a href=\"http://example.com/radio%20manual.pdf\">Web manual</a> "
                            "<a href=\"mailto:me@example.com?subject=ZN7%20help\">Mail us</a> "
                            "<a href=\"DQScript:say%20hi%26'bye'\">Run script</a> "
                            "<a href=\"#end\">Down to the end</a> "
                            "<a href=\"sub/deep%20page.htm\">Deep page link</a></p>"
                            + filler + "<p><a name=\"end\"></a>The end</p></body></html>");
    DocurioViewer* v = open("links.htm");
    ASSERT_TRUE(v);
    const int entries = v->history().upper();
    // Web and mail addresses reach the desktop encoded as the page wrote
    // them, so an escaped blank is still a valid address.
    clickLink(v->HelpView, "Web manual");
    clickLink(v->HelpView, "Mail us");
    EXPECT_EQ(opened, (QStringList{"http://example.com/radio%20manual.pdf",
                                   "mailto:me@example.com?subject=ZN7%20help"}));
    clickLink(v->HelpView, "Run script");
    EXPECT_EQ(engine->scripts, QStringList{"say hi&\"bye\""});
    EXPECT_EQ(shown(v), help.path("links.htm"));
    EXPECT_EQ(v->HelpView->verticalScrollBar()->value(), 0);
    clickLink(v->HelpView, "Down to the end");
    EXPECT_GT(v->HelpView->verticalScrollBar()->value(), 0);
    EXPECT_EQ(shown(v), help.path("links.htm"));
    EXPECT_EQ(v->history().upper(), entries);
    // A page of the folder opens with a history entry.
    clickLink(v->HelpView, "Deep page link");
    EXPECT_EQ(shown(v), help.path("sub/deep page.htm"));
    EXPECT_EQ(v->history().upper(), entries + 1);
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST_F(ViewerTest, APageThatCannotBeReadSaysSo)
{
    // A FIFO (which no read may wait on) and a link that leads out of the
    // folder, each reached from the contents, from a link in a page and as
    // the page a help request asks for.
    ASSERT_EQ(mkfifo(help.path("fifo.htm").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(help.outside(), help.path("away.htm")));
    help.write("dqtoc.xml", "<helpbook><page name='Home' source='home.htm'/>"
                            "<page name='Pipe' source='fifo.htm'/><page name='Away' source='away.htm'/>"
                            "<page name='Gone' source='gone.htm'/></helpbook>");
    help.write("bad links.htm", "<html><body><p><a href=\"fifo.htm\">To the pipe</a> "
                                "<a href=\"away.htm\">Far away</a> <a href=\"gone.htm\">Not there</a>"
                                "</p></body></html>");
    const QString pipe = "HTMLViewer.Error (2): The page cannot be read: " + help.path("fifo.htm")
                         + " is not a regular file.";
    const QString away = "HTMLViewer.Error (2): The page cannot be read: " + help.path("away.htm")
                         + " lies outside the help folder.";
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    auto told = [&](const QString& what) {
        const bool said = prompter.messages.size() == 1 && prompter.messages[0].endsWith(what)
                          && prompter.parents.value(0) == v;
        prompter.messages.clear();
        prompter.parents.clear();
        return said;
    };
    const int entries = v->history().upper();
    clickRow(v->HelpList, row(v->HelpList, "Pipe"));
    EXPECT_TRUE(told(pipe));
    clickRow(v->HelpList, row(v->HelpList, "Away"));
    EXPECT_TRUE(told(away));
    // A page that is not there is passed over, as ever.
    clickRow(v->HelpList, row(v->HelpList, "Gone"));
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(shown(v), help.path("home.htm"));
    EXPECT_EQ(v->history().upper(), entries);

    v->HelpView->followLink(QUrl::fromLocalFile(help.path("bad links.htm")));
    ASSERT_EQ(shown(v), help.path("bad links.htm"));
    clickLink(v->HelpView, "To the pipe");
    EXPECT_TRUE(told(pipe));
    clickLink(v->HelpView, "Far away");
    EXPECT_TRUE(told(away));
    clickLink(v->HelpView, "Not there");
    EXPECT_TRUE(prompter.messages.isEmpty());
    EXPECT_EQ(shown(v), help.path("bad links.htm"));

    v = open("fifo.htm");
    ASSERT_TRUE(v);
    EXPECT_TRUE(told(pipe));
    EXPECT_EQ(v->history().upper(), 0);
}

TEST_F(ViewerTest, LongRunsAreBrokenBeforeTheyAreLaidOut)
{
    // Pages whose text offers no place to break a line for far longer than
    // a line: the view shows all of it, with a place to break at least
    // every so many characters.
    const QString word(20000, QLatin1Char('x'));
    // The page the contents call "O'Brien's page", so that the search finds it.
    help.write("o'brien.htm", "<html><body><p>Before " + word.toLatin1() + " after</p></body></html>");
    help.write("amp.htm", "<html><body>" + QByteArray("&a").repeated(10000) + "</body></html>");
    help.write("tags.htm", "<html><body>" + QByteArray("<b>y</b>z").repeated(5000) + "</body></html>");
    // A list item far longer than a paragraph the view lays out in one piece.
    help.write("item.htm", "<html><body><ul><li>" + QByteArray("word ").repeated(8000) + "</li></ul></body></html>");
    const struct {
        const char* page;
        QString text;
    } pages[] = {
        {"o'brien.htm", "Before " + word + " after"},
        {"amp.htm", QStringLiteral("&a").repeated(10000)},
        {"tags.htm", QStringLiteral("yz").repeated(5000)},
        {"item.htm", QStringLiteral("word ").repeated(8000).trimmed()},
    };
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    for (const auto& p : pages) {
        v->HelpView->followLink(QUrl(p.page));
        ASSERT_EQ(shown(v), help.path(p.page));
        QString text;
        int items = 0;
        for (QTextBlock b = v->HelpView->document()->begin(); b.isValid(); b = b.next()) {
            EXPECT_TRUE(HelpText::runBreaks(b.text()).isEmpty()) << p.page;
            EXPECT_LE(b.length(), HelpText::kMaxBlockChars + 1) << p.page;
            items += b.textList() != nullptr;
            text += b.text();
        }
        EXPECT_EQ(items, p.page == QLatin1String("item.htm") ? 1 : 0); // one bullet, as written
        // All of it is there, in the paragraphs it was cut into.
        text.remove(QChar(0x200B));
        EXPECT_TRUE(text.trimmed() == p.text) << p.page << ": " << text.size() << " characters";
    }
    // A search hit on such a page is shown highlighted and broken the same.
    click(v->BtnSearch);
    typeInto(v->SearchField, "after");
    click(v->SearchBtn);
    ASSERT_EQ(v->SearchList->topLevelItemCount(), 1);
    clickRow(v->SearchList, v->SearchList->topLevelItem(0));
    EXPECT_EQ(shown(v), help.path("o'brien.htm"));
    EXPECT_TRUE(v->HelpView->toPlainText().endsWith("after"));
    EXPECT_EQ(marked(v->HelpView), QStringList{"after"});
    for (QTextBlock b = v->HelpView->document()->begin(); b.isValid(); b = b.next()) {
        EXPECT_TRUE(HelpText::runBreaks(b.text()).isEmpty());
        EXPECT_LE(b.length(), HelpText::kMaxBlockChars + 1);
    }
}

// Tables nested in tables, and pictures by the ten thousand: the view shows
// such a page with its tables nested no deeper than its bound (the text of
// the deeper ones kept in the deepest cell) and asks for no more pictures
// than its bound, and lays it out whole.
TEST_F(ViewerTest, DeepTablesAndManyPicturesAreBoundedBeforeTheyAreLaidOut)
{
    auto nested = [](int levels) {
        return "<html><body><p>Top</p>" + QByteArray("<table><tr><td>").repeated(levels)
               + "Deep text" + QByteArray("</td><td>cell</td></tr></table>").repeated(levels)
               + "<p>Bottom</p></body></html>";
    };
    QByteArray pictures = "<html><body><p>Pictures</p>";
    for (int i = 0; i < 90000; ++i)
        pictures += "<img src=p" + QByteArray::number(i) + ".png>";
    pictures += "<p>Bottom</p></body></html>";
    help.write("deep20.htm", nested(20));
    help.write("deep3000.htm", nested(3000));
    help.write("pictures.htm", pictures);
    help.write("shallow.htm", nested(HelpText::kMaxTableDepth));

    auto depthOf = [](QTextDocument* doc) {
        int deepest = 0;
        QList<QPair<QTextFrame*, int>> todo{{doc->rootFrame(), 0}};
        while (!todo.isEmpty()) {
            const auto [frame, depth] = todo.takeLast();
            for (QTextFrame* child : frame->childFrames()) {
                const int d = depth + (qobject_cast<QTextTable*>(child) ? 1 : 0);
                deepest = std::max(deepest, d);
                todo.append({child, d});
            }
        }
        return deepest;
    };
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    const struct {
        const char* page;
        int depth;
        int asked; // pictures the view asked for (all of them missing)
    } pages[] = {
        {"shallow.htm", HelpText::kMaxTableDepth, 0},
        {"deep20.htm", HelpText::kMaxTableDepth, 0},
        {"deep3000.htm", HelpText::kMaxTableDepth, 0},
        {"pictures.htm", 0, HelpText::kMaxPictures},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        v->HelpView->followLink(QUrl(p.page));
        ASSERT_EQ(shown(v), help.path(p.page));
        QTextDocument* doc = v->HelpView->document();
        EXPECT_EQ(depthOf(doc), p.depth);
        // Laid out to its end, every picture asked for that it will ask for.
        EXPECT_GT(doc->size().height(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(v->HelpView->missingResources().size(), p.asked);
        const QString text = v->HelpView->toPlainText();
        EXPECT_TRUE(text.contains("Bottom"));
        if (p.depth > 0) {
            EXPECT_TRUE(text.contains("Top"));
            EXPECT_TRUE(text.contains("Deep text"));
        }
    }
}

// Pages whose mark-up alone kept the window from answering for minutes (the
// time grows with the square of the nesting, of the named places, of a
// list's items, with a style rule's climb through deep nesting or its walk
// along siblings, with the cells of a table, those its cells span too), or
// crashed it (style blocks nested twenty thousand deep), are shown as their
// plain text, and pages within the bounds, an ordinary wide table among
// them, as mark-up. Should a bound fail, the case hangs until the test's
// time limit.
TEST_F(ViewerTest, PagesTooCostlyToReadAsMarkupAreShownAsPlainText)
{
    auto page = [](const QByteArray& head, const QByteArray& body) {
        return "<html><head>" + head + "</head><body><h1>Top</h1>" + body
               + "<p>Bottom</p></body></html>";
    };
    auto anchors = [](int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out += "<a name=n" + QByteArray::number(i) + ">t</a> ";
        return out;
    };
    auto rows = [](int count, const QByteArray& row) {
        QByteArray out = "<table>";
        for (int i = 0; i < count; ++i)
            out += row;
        return out + "</table>";
    };
    // Rules that look up through every level around each element.
    QByteArray climbing;
    for (int i = 0; i < 200; ++i)
        climbing += "p div.x" + QByteArray::number(i % 3) + " div { margin-left: "
                    + QByteArray::number(i) + "px }\n";
    const QByteArray style = "<style>" + climbing + "</style>";
    const QByteArray plainRules = "<style>div { margin-left: 2px } .x1 { color: red }</style>";
    auto divs = [](int chains, int depth) {
        QByteArray chain = QByteArray("<div class=x1>").repeated(depth) + "d"
                           + QByteArray("</div>").repeated(depth);
        return chain.repeated(chains);
    };
    help.write("spans.htm", page("", QByteArray("<span>x ").repeated(100000)));
    help.write("spans-within.htm", page("", QByteArray("<span>x ").repeated(90)));
    help.write("anchors.htm", page("", anchors(90000)));
    help.write("anchors-within.htm", page("", anchors(1000)));
    help.write("style-deep.htm", page(style, divs(1, 1000)));
    help.write("style-chains.htm", page(style, divs(10, 100)));
    auto link = [](const char* sheet) {
        return "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + QByteArray(sheet) + "\">";
    };
    help.write("style-linked.htm", page(link("first.css"), divs(10, 100)));
    help.write("first.css", "@import url(\"climbing.css\");\n");
    help.write("climbing.css", climbing);
    help.write("style-within.htm", page(plainRules, divs(10, 90)));
    // Within the bounds, a linked sheet and the sheet it imports apply.
    help.write("linked-within.htm", page(link("plain.css"), "<p><span class=m>marked</span></p>"));
    help.write("plain.css", "@import url(\"bold.css\");\n");
    help.write("bold.css", ".m { font-weight: bold }\n");
    // Pages made to stop the view's reading.
    help.write("media-nested.htm", page("<style>" + QByteArray("@media{").repeated(20000) + "</style>", "<p>x</p>"));
    help.write("semicolons.htm", page("<style>" + QByteArray(1000000, ';') + "</style>", "<p>x</p>"));
    help.write("siblings.htm",
               page("<style>q ~ .x { color: red }</style>", QByteArray("<p class=x>x</p>").repeated(10000)));
    help.write("slash-open.htm", page("", QByteArray("<span a=b/ >").repeated(100000)));
    help.write("wide-table.htm", page("", rows(20, "<tr>" + QByteArray("<td>x</td>").repeated(5000) + "</tr>")));
    help.write("open-cells.htm", page("", rows(3900, "<tr>" + QByteArray("<td>x").repeated(100) + "</tr>\n")));
    help.write("long-list.htm", page("", "<ul>" + QByteArray("<li>x\n").repeated(40000) + "</ul>"));
    help.write("spanned.htm", page("", rows(1, "<tr>" + QByteArray("<td colspan=20000>x</td>").repeated(100) + "</tr>")));
    help.write("columns.htm",
               page("", "<table><colgroup>" + QByteArray("<col width=20>").repeated(100) + "</colgroup>"
                            + rows(20, "<tr>" + QByteArray("<td><input type=checkbox> on</td>").repeated(100)
                                           + "</tr>\n")
                                  .mid(7)));
    ASSERT_LT(QFileInfo(help.path("anchors.htm")).size(), HelpFiles::kMaxPageBytes);
    ASSERT_LT(QFileInfo(help.path("open-cells.htm")).size(), HelpFiles::kMaxPageBytes);

    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    // The nested "@media" blocks never reach the view (its sheet is written
    // out again without them), and the list is cut to the lines the view is
    // handed before its cost is reckoned.
    const struct {
        const char* page;
        bool markup;
        bool cut = false;
    } pages[] = {
        {"spans.htm", false},         {"spans-within.htm", true},  {"anchors.htm", false},
        {"anchors-within.htm", true}, {"style-deep.htm", false},   {"style-chains.htm", false},
        {"style-linked.htm", false},  {"style-within.htm", true},  {"linked-within.htm", true},
        {"media-nested.htm", true},   {"semicolons.htm", true},    {"siblings.htm", false},
        {"slash-open.htm", false},    {"wide-table.htm", false},   {"open-cells.htm", false},
        {"long-list.htm", true, true}, {"spanned.htm", false},     {"columns.htm", true},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        v->HelpView->followLink(QUrl(p.page));
        ASSERT_EQ(shown(v), help.path(p.page));
        QTextDocument* doc = v->HelpView->document();
        EXPECT_TRUE(doc->firstBlock().text().trimmed().startsWith("Top"));
        // Read as mark-up, the first line is a heading.
        EXPECT_EQ(doc->firstBlock().blockFormat().headingLevel(), p.markup ? 1 : 0);
        EXPECT_EQ(doc->toPlainText().contains("Bottom"), !p.cut);
        EXPECT_EQ(doc->lastBlock().text() == HelpText::cutNotice(), p.cut);
        // Shown as plain text, the page says so where it ends.
        EXPECT_EQ(doc->lastBlock().text() == HelpText::plainTextNotice(), !p.markup);
    }
    v->HelpView->followLink(QUrl("linked-within.htm"));
    const QTextCursor marked = v->HelpView->document()->find("marked");
    ASSERT_FALSE(marked.isNull());
    EXPECT_GE(marked.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(v->HelpView->missingResources().isEmpty())
        << v->HelpView->missingResources().join(", ").toStdString();
    // The wide table is a table of 100 columns.
    v->HelpView->followLink(QUrl("columns.htm"));
    bool table = false;
    for (QTextFrame* f : v->HelpView->document()->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            table = t->columns() == 100 && t->rows() == 20;
    EXPECT_TRUE(table);
}

class OddFolderTest : public ViewerTest {
protected:
    OddFolderTest() : ViewerTest(QStringLiteral("my help #1 %20 & more")) {}
};

TEST_F(OddFolderTest, AFolderWithBlanksAndSignsStillRecordsHistory)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    v->HelpView->followLink(QUrl("power.htm"));
    EXPECT_EQ(shown(v), help.path("power.htm"));
    EXPECT_EQ(v->history().files().first(), help.path("power.htm"));
    EXPECT_EQ(v->history().titles().first(), "Power supply");
    EXPECT_TRUE(v->HelpView->missingResources().isEmpty());
    // A file whose name has an apostrophe is titled from the contents too.
    v->HelpView->followLink(QUrl("o'brien.htm"));
    EXPECT_EQ(v->history().titles().first(), "O'Brien's page");
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "O'Brien's page");
}

TEST_F(ViewerTest, SplitterDragAndCursor)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    ASSERT_TRUE(activate(v));
    v->resize(700, 400);
    EXPECT_EQ(v->HelpList->width(), 231);
    EXPECT_EQ(v->HelpView->geometry(), QRect(240, 0, 460, 370));
    EXPECT_EQ(v->StatusLabel->geometry(), QRect(243, 375, 442, 20));
    QWindow* w = v->windowHandle();
    // A drag that starts beside the column, or above it, moves nothing.
    for (const QPoint from : {QPoint(240, 100), QPoint(235, 44)}) {
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(w, QPoint(400, 150));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(400, 150));
        EXPECT_EQ(v->HelpList->width(), 231);
    }
    // From the column, the splitter follows the pointer.
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(235, 45));
    QTest::mouseMove(w, QPoint(600, 300));
    EXPECT_EQ(v->HelpList->width(), 481);
    EXPECT_EQ(v->IndexList->width(), 481);
    EXPECT_EQ(v->SearchField->width(), 440);
    EXPECT_EQ(v->SearchBtn->x() - 1, 450); // in window coordinates
    EXPECT_EQ(v->HelpTabs->width(), 482);
    EXPECT_EQ(v->VertGrabber->x(), 483);
    EXPECT_EQ(v->HelpView->geometry(), QRect(490, 0, 210, 370));
    EXPECT_EQ(v->TopNavSpacer->width(), 490);
    EXPECT_EQ(v->TopNavBar->width(), 382);
    EXPECT_EQ(v->StatusLabel->geometry(), QRect(493, 375, 191, 20));
    QTest::mouseMove(w, QPoint(100, 300));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    EXPECT_EQ(v->HelpList->width(), 231);
    // A move with no button held drags nothing.
    QTest::mouseMove(w, QPoint(300, 200));
    EXPECT_EQ(v->HelpList->width(), 231);
    EXPECT_TRUE(v->IsCursorGrabbing(231, 100));

    // Resizing keeps the boundary; controls follow their edges.
    v->resize(400, 200);
    EXPECT_EQ(v->HelpList->width(), 231);
    EXPECT_EQ(v->HelpList->height(), 126);
    EXPECT_EQ(v->VertGrabber->y(), 100);
    EXPECT_EQ(v->BtnUp->y(), 176);
    EXPECT_EQ(v->HelpView->geometry(), QRect(240, 0, 160, 170));
}

TEST_F(ViewerTest, TheResizePointerStaysOnTheSplitterColumn)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    ASSERT_TRUE(activate(v));
    v->resize(700, 400);
    auto grabberCentre = [&] { return v->VertGrabber->geometry().center(); };
    // The pointer over the column, then over the lists, buttons and fields
    // it passes to: only the column (and the handle in it) shows the resize
    // pointer, whichever way the pointer came.
    const struct {
        const char* where;
        std::function<QPoint()> at;
        bool resize;
    } path[] = {
        {"column", [] { return QPoint(235, 100); }, true},
        {"contents list", [] { return QPoint(120, 100); }, false},
        {"column, low", [] { return QPoint(238, 390); }, true},
        {"list button", [&] { return v->BtnUp->geometry().center(); }, false},
        {"handle", grabberCentre, true},
        {"page view", [] { return QPoint(400, 100); }, false},
        {"column, top", [] { return QPoint(231, 45); }, true},
        {"tab button", [&] { return v->BtnIndex->geometry().center(); }, false},
        {"column", [] { return QPoint(239, 300); }, true},
        {"status line", [&] { return v->StatusLabel->geometry().center(); }, false},
        {"toolbar", [] { return QPoint(200, 10); }, false},
        {"beside the list", [] { return QPoint(230, 100); }, false},
    };
    for (const auto& step : path) {
        const QPoint p = step.at();
        pointTo(v, p);
        EXPECT_EQ(pointerShape(v, p) == Qt::SizeHorCursor, step.resize) << step.where;
        EXPECT_EQ(v->IsCursorGrabbing(p.x(), p.y()), step.resize) << step.where;
    }
    // After a drag the column has moved with the splitter.
    QTest::mousePress(v->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(235, 100));
    QTest::mouseMove(v->windowHandle(), QPoint(400, 100));
    QTest::mouseRelease(v->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 100));
    EXPECT_EQ(pointerShape(v, QPoint(405, 100)), Qt::SizeHorCursor);
    EXPECT_NE(pointerShape(v, QPoint(235, 100)), Qt::SizeHorCursor);
    EXPECT_NE(pointerShape(v, QPoint(395, 100)), Qt::SizeHorCursor);
}

TEST_F(ViewerTest, FontButtonsAndTabs)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    auto size = [&](QWidget* w) { return w->font().pointSize(); };
    EXPECT_EQ(size(v->StatusLabel), 11);
    for (int i = 0; i < 3; ++i)
        click(v->BtnSmaller);
    for (QWidget* w : std::initializer_list<QWidget*>{v->HelpList, v->IndexList, v->SearchList,
                                                      v->IndexField, v->SearchField, v->StatusLabel})
        EXPECT_EQ(size(w), 9) << w->objectName().toStdString();
    for (int i = 0; i < 9; ++i)
        click(v->BtnLarger);
    EXPECT_EQ(size(v->IndexList), 16);
    v->SetFontSize(17);
    EXPECT_EQ(size(v->HelpList), 11);
    v->SetFontName("NoSuchFontAnywhere");
    EXPECT_EQ(v->HelpList->font().family(), QApplication::font().family());

    click(v->BtnIndex);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 1);
    EXPECT_TRUE(v->BtnCollapse->isHidden());
    v->StatusLabel->setText("x");
    click(v->BtnSearch);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
    EXPECT_EQ(v->StatusLabel->text(), ""); // a change of tab empties the status line
    v->TabSelected(5);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
    click(v->BtnContents);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 0);
    EXPECT_FALSE(v->BtnExpand->isHidden());
}

TEST(HelpPictures, EveryPictureIsThereAndShared)
{
    for (const QString& name : HelpPictures::fileNames())
        EXPECT_FALSE(HelpPictures::picture(name).isNull()) << name.toStdString();
    EXPECT_EQ(&_x_navback(), &HelpPictures::picture("navback.bmp"));
    EXPECT_TRUE(HelpPictures::picture("nosuch.bmp").isNull());
    // A toolbar face drawn through its mask keeps the face's size and is
    // transparent outside the shape.
    const QImage composed =
        HelpPictures::compose(_x_navbackcr(), _x_navbackmask(), _x_navback().size()).toImage();
    EXPECT_EQ(composed.size(), _x_navback().size());
    EXPECT_EQ(qAlpha(composed.pixel(composed.width() - 1, 0)), 0);
    EXPECT_EQ(qAlpha(composed.pixel(composed.width() / 2, composed.height() / 2)), 255);
}

} // namespace

namespace {

TEST_F(ViewerTest, APageReadsNothingFromOutsideTheFolder)
{
    QImage img(3, 3, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString outsidePicture = QFileInfo(help.outside()).absolutePath() + "/secret.png";
    ASSERT_TRUE(img.save(outsidePicture));
    help.write("peek.htm", "<html><body><img src=\"../secret.png\"><img src=\""
                               + QUrl::fromLocalFile(outsidePicture).toEncoded()
                               + "\"><img src=\"pic.png\"></body></html>");
    DocurioViewer* v = open("peek.htm");
    ASSERT_TRUE(v);
    v->HelpView->document()->size(); // lays the page out, pictures and all
    // Both name the same file, which the document asks for once.
    ASSERT_FALSE(v->HelpView->missingResources().isEmpty());
    for (const QString& m : v->HelpView->missingResources())
        EXPECT_TRUE(m.endsWith("secret.png")) << m.toStdString();
    for (const QString& src : {QStringLiteral("../secret.png"),
                               QUrl::fromLocalFile(outsidePicture).toString()}) {
        const QVariant r = v->HelpView->document()->resource(QTextDocument::ImageResource, QUrl(src));
        EXPECT_TRUE(HelpDocument::isEmptyPicture(r)) << src.toStdString();
    }
    const QVariant inside =
        v->HelpView->document()->resource(QTextDocument::ImageResource, QUrl("pic.png"));
    EXPECT_FALSE(qvariant_cast<QImage>(inside).isNull());
}

} // namespace

namespace {

TEST_F(ViewerTest, PackedVolumeStandInCopiesItsTreeIntoAFreshFolder)
{
    // The packed volume is a folder standing in for the file; it is never
    // switched on in the program, but its copy must be whole and fresh.
    QTemporaryDir volume;
    QDir().mkpath(volume.filePath("sub"));
    QFile(volume.filePath("sub/a.htm")).open(QIODevice::WriteOnly);
    QFile top(volume.filePath("dqtoc.xml"));
    ASSERT_TRUE(top.open(QIODevice::WriteOnly));
    top.write("<helpbook/>");
    top.close();
    ASSERT_TRUE(engine->VVInitialize(volume.path()));
    const QString copy = engine->HelpFolder;
    EXPECT_NE(copy, help.folder());
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("Help"));
    EXPECT_TRUE(QFileInfo(copy + "/sub/a.htm").isFile());
    EXPECT_TRUE(QFileInfo(copy + "/dqtoc.xml").isFile());
    EXPECT_TRUE(prompter.messages.isEmpty());
    QDir(copy).removeRecursively();

    // Not a volume: the help folder is cleared and the user told.
    EXPECT_FALSE(engine->VVInitialize(volume.filePath("dqtoc.xml")));
    EXPECT_TRUE(engine->HelpFolder.isEmpty());
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_TRUE(prompter.messages.last().contains("VirtualVolume"));
}

} // namespace
