// The widget-free help core: links, splitter and font rules, the history,
// the contents and index files, the search with its page-text cache, page
// text extraction and highlighting.
#include <gtest/gtest.h>

#include "HelpFixture.h"
#include "help/core/HelpContents.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpGeometry.h"
#include "help/core/HelpHistory.h"
#include "help/core/HelpIndex.h"
#include "help/core/HelpLinks.h"
#include "help/core/HelpSearch.h"
#include "help/core/HelpText.h"
#include "help/core/SearchMark.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QTextCursor>
#include <QTextDocument>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <random>
#include <sys/stat.h>

namespace {

TEST(HelpLinks, EntryKinds)
{
    using K = HelpLinks::EntryKind;
    const struct {
        const char* source;
        K kind;
    } cases[] = {
        {"#top", K::Anchor},
        {"http://example.com/a", K::Address},
        {"MAILTO:me@example.com", K::Address},
        {"http://example.com/a b", K::PagePath}, // a blank: tried as a path
        {"see mailto:me", K::PagePath},
        {"DQScript:run", K::Script},
        {"page.htm", K::PagePath},
        {"sub/page%20two.htm", K::PagePath},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpLinks::classifyEntry(c.source), c.kind) << c.source;
}

TEST(HelpLinks, UrlKindsStatusAndScriptText)
{
    using K = HelpLinks::UrlKind;
    EXPECT_EQ(HelpLinks::classifyUrl("HTTP://EXAMPLE.COM"), K::Outside);
    EXPECT_EQ(HelpLinks::classifyUrl("file:///x?u=http://e"), K::Outside);
    EXPECT_EQ(HelpLinks::classifyUrl("x mailto:a"), K::Other);
    EXPECT_EQ(HelpLinks::classifyUrl("http://e/DQScript:x"), K::Outside);
    EXPECT_EQ(HelpLinks::classifyUrl("dqscript:x"), K::Script);
    EXPECT_EQ(HelpLinks::classifyUrl("javascript:alert(1)"), K::Other);

    EXPECT_EQ(HelpLinks::scriptText("before DQScript:a%20b%26c 'q'DQScript:dropped"), "a b&c \"q\"");
    EXPECT_EQ(HelpLinks::scriptText("DQScript:"), "");

    EXPECT_EQ(HelpLinks::statusText("https://example.com"), "https://example.com");
    EXPECT_EQ(HelpLinks::statusText("DQScript:x"), "Click to Run Script");
    EXPECT_EQ(HelpLinks::statusText("file:///help/page.htm"), "");
}

TEST(HelpLinks, OnlyWebAndMailAddressesReachTheDesktop)
{
    for (const char* yes : {"http://example.com", "https://example.com/a?b=c", "ftp://ftp.example.com/f",
                            "mailto:me@example.com"})
        EXPECT_TRUE(HelpLinks::isWebAddress(yes)) << yes;
    for (const char* no : {"file:///etc/passwd", "file:///x?u=http://e", "javascript:alert(1)",
                           "smb://host/share", "page.htm", "-http://x", ""})
        EXPECT_FALSE(HelpLinks::isWebAddress(no)) << no;
}

TEST(HelpGeometry, SplitterBoundaryAndLayout)
{
    const struct {
        int pointer, width, boundary;
    } cases[] = {
        {100, 700, 230}, {230, 700, 230}, {480, 700, 480}, {600, 700, 480}, {300, 700, 300},
        {100, 400, 230}, {300, 400, 180}, // the limits cross in the narrowest window
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpGeometry::boundary(c.pointer, c.width), c.boundary)
            << c.pointer << " in " << c.width;

    const HelpGeometry::Split s = HelpGeometry::split(480, 700, 108);
    EXPECT_EQ(s.listWidth, 481);
    EXPECT_EQ(s.searchFieldWidth, 440);
    EXPECT_EQ(s.searchButtonLeft, 450);
    EXPECT_EQ(s.indexFieldWidth, 475);
    EXPECT_EQ(s.tabsWidth, 482);
    EXPECT_EQ(s.grabberLeft, 483);
    EXPECT_EQ(s.viewLeft, 490);
    EXPECT_EQ(s.viewWidth, 210);
    EXPECT_EQ(s.spacerWidth, 490);
    EXPECT_EQ(s.navBarWidth, 382);
    EXPECT_EQ(s.statusLeft, 493);
    EXPECT_EQ(s.statusWidth, 191);
    // A window made narrower after a drag gives empty controls, not negative ones.
    EXPECT_EQ(HelpGeometry::split(480, 400, 108).viewWidth, 0);
}

TEST(HelpGeometry, HitTestFontSizesAndShades)
{
    // Design layout: list 231 wide from top 44, page view at 240, window 400 high.
    const struct {
        int x, y;
        bool hit;
    } hits[] = {{231, 100, true}, {239, 100, true}, {230, 100, false}, {240, 100, false},
                {235, 44, false}, {235, 45, true},  {235, 399, true},  {235, 400, false}};
    // The column that shows the resize pointer is exactly the hit area.
    const HelpGeometry::Rect column = HelpGeometry::grabColumn(231, 44, 240, 400);
    const QRect area(column.x, column.y, column.w, column.h);
    for (const auto& h : hits) {
        EXPECT_EQ(HelpGeometry::isCursorGrabbing(h.x, h.y, 231, 44, 240, 400), h.hit)
            << h.x << "," << h.y;
        EXPECT_EQ(area.contains(h.x, h.y), h.hit) << h.x << "," << h.y;
    }

    const int sizes[][2] = {{9, 9}, {16, 16}, {8, 11}, {17, 11}, {0, 11}, {-3, 11}, {12, 12}};
    for (const auto& s : sizes)
        EXPECT_EQ(HelpGeometry::fontSize(s[0]), s[1]) << s[0];
    EXPECT_EQ(HelpGeometry::smallerFont(11), 10);
    EXPECT_EQ(HelpGeometry::smallerFont(9), 9);
    EXPECT_EQ(HelpGeometry::largerFont(15.5), 16);
    EXPECT_EQ(HelpGeometry::largerFont(16), 16);

    using C = HelpGeometry::Rgb;
    EXPECT_EQ(HelpGeometry::lightShade(C{255, 255, 255}), (C{205, 205, 205}));
    EXPECT_EQ(HelpGeometry::lightShade(C{30, 60, 10}), (C{0, 10, 0})); // clamped, never below 0
    EXPECT_EQ(HelpGeometry::darkShade(C{128, 128, 128}), (C{88, 88, 88}));
    EXPECT_EQ(HelpGeometry::darkShade(C{40, 40, 40}), (C{0, 0, 0}));
    EXPECT_EQ(HelpGeometry::darkShade(C{39, 200, 200}), (C{39, 200, 200}));
    EXPECT_EQ(HelpGeometry::darker(C{10, 100, 19}, 20), (C{0, 80, 0}));
    EXPECT_EQ(HelpGeometry::grabberTop(401), 200);
}

TEST(HelpHistory, WalkedSequenceAndMenu)
{
    HelpHistory h;
    EXPECT_EQ(h.upper(), 0);
    EXPECT_EQ(h.back(), ""); // not live yet
    h.add("home", "Home"); // the opening page: flags untouched
    EXPECT_FALSE(h.isBack());
    EXPECT_TRUE(h.menu().isEmpty());
    h.add("A", "A");
    h.setBack();
    EXPECT_EQ(h.back(), "home");
    EXPECT_EQ(h.current(), 1);
    EXPECT_TRUE(h.isNext());
    EXPECT_FALSE(h.isBack());
    h.add("B", "B"); // inserted at the position shown: A, B, home
    h.setBack();
    EXPECT_EQ(h.files(), (QStringList{"A", "B", "home", ""}));
    EXPECT_EQ(h.next(), "A");
    EXPECT_FALSE(h.isNext());
    EXPECT_TRUE(h.isBack());
    EXPECT_EQ(h.back(), "B");
    EXPECT_EQ(h.back(), "home");
    EXPECT_EQ(h.back(), ""); // at the oldest Back is no longer live

    // The only entry, added by a press: Back shows it again and goes dim.
    HelpHistory one;
    one.add("P", "P");
    one.setBack();
    EXPECT_EQ(one.back(), "P");
    EXPECT_FALSE(one.isBack());
    EXPECT_FALSE(one.isNext());

    // Twenty pages: the menu holds entries 0 to 14, the current one checked.
    HelpHistory many;
    for (int i = 0; i < 20; ++i)
        many.add(QString::number(i), QString::number(i));
    many.setBack();
    const auto menu = many.menu();
    ASSERT_EQ(menu.size(), 15);
    EXPECT_EQ(menu.first().file, "19");
    EXPECT_TRUE(menu.first().checked);
    EXPECT_FALSE(menu.at(1).checked);
}

TEST(HelpContents, LevelsPathsAndLookupsByVariable)
{
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.loadText(R"(<helpbook>
        <Chapter name="A"><page name="a1" source="a1.htm"/><page name="a2" source="x'y&quot;.htm"/>
          <chapter name="Sub"><page name="deep" source="d.htm"/></chapter></Chapter>
        text <other/> <!-- c -->
        <page name="p" source="p.htm" key="k" desc="d"/>
        <chapter name="B"/><PAGE name="caps" source="caps.htm"/></helpbook>)",
                             &message));
    const auto top = toc.topLevel();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0].path, "helpbook/chapter[1]");
    EXPECT_EQ(top[1].path, "helpbook/page[1]");
    EXPECT_EQ(top[2].path, "helpbook/chapter[2]");
    EXPECT_EQ(top[3].path, "helpbook/page[2]");
    const auto a = toc.children(top[0].node, top[0].path);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[2].path, "helpbook/chapter[1]/chapter[1]");
    EXPECT_EQ(a[1].path, "helpbook/chapter[1]/page[2]");
    EXPECT_TRUE(toc.children(top[2].node, top[2].path).isEmpty());

    // A source with an apostrophe and a double quote is found: the value
    // goes into the query as a variable.
    bool found = false;
    EXPECT_EQ(toc.title("x'y\".htm", &found), "a2");
    EXPECT_TRUE(found);
    EXPECT_EQ(toc.namePath("d.htm"), (QStringList{"A", "Sub", "deep"}));
    EXPECT_TRUE(toc.namePath("nowhere.htm").isEmpty());
    // An upper-case element gets a row but is never located or searched.
    EXPECT_TRUE(toc.namePath("caps.htm").isEmpty());
    EXPECT_EQ(toc.pages().size(), 4);
    // A query-breaking value finds nothing instead of failing.
    EXPECT_TRUE(toc.namePath("'] | //page[@source='").isEmpty());
}

TEST(HelpContents, BadFilesGiveAMessageAndNothing)
{
    HelpFolderFixture help;
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.load(help.folder(), &message));

    help.write("dqtoc.xml", "<helpbook><page name='x'");
    EXPECT_FALSE(toc.load(help.folder(), &message));
    EXPECT_EQ(message, HelpContents::invalidMessage());
    EXPECT_TRUE(toc.topLevel().isEmpty());

    // Over the size cap, or not a regular file: located message, nothing read.
    help.write("dqtoc.xml", "<helpbook>" + QByteArray(HelpFiles::kMaxXmlBytes, ' ') + "</helpbook>");
    EXPECT_FALSE(toc.load(help.folder(), &message));
    EXPECT_EQ(message, HelpContents::locatedMessage());
    QFile::remove(help.path("dqtoc.xml"));
    ASSERT_EQ(::mkfifo(help.path("dqtoc.xml").toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(toc.load(help.folder(), &message)); // would block forever if opened
    EXPECT_EQ(message, HelpContents::locatedMessage());
    EXPECT_FALSE(toc.load(help.folder() + "/missing", &message));

    // Nesting: up to the bound (the root counting as one) the file is read,
    // one level more is refused like a malformed file.
    auto nested = [](int depth) {
        const int chapters = depth - 2; // below the root, above the page
        return "<helpbook>" + QByteArray("<chapter name='c'><!-- x -->").repeated(chapters)
               + "<page name='p' source='p.htm'/>" + QByteArray("</chapter>").repeated(chapters)
               + "<page name='last' source='l.htm'/></helpbook>";
    };
    ASSERT_TRUE(toc.loadText(nested(HelpFiles::kMaxXmlDepth), &message));
    EXPECT_EQ(toc.namePath("p.htm").size(), HelpFiles::kMaxXmlDepth - 1);
    EXPECT_EQ(toc.pages().size(), 2);
    message.clear();
    EXPECT_FALSE(toc.loadText(nested(HelpFiles::kMaxXmlDepth + 1), &message));
    EXPECT_EQ(message, HelpContents::invalidMessage());
    EXPECT_TRUE(toc.topLevel().isEmpty());

    QVector<HelpIndex::Topic> topics;
    EXPECT_TRUE(HelpIndex::parse(R"(<helpindex><topic name="a" source="1"/><!--c--><Topic name="b"/>
        <other><topic name="nested"/></other><topic name="c" source="3"/></helpindex>)",
                                 &topics, &message));
    ASSERT_EQ(topics.size(), 3);
    EXPECT_EQ(topics[2].path, "helpindex/topic[3]");
    EXPECT_EQ(topics[1].source, "");
    EXPECT_FALSE(HelpIndex::parse("<helpindex>", &topics, &message));
    EXPECT_EQ(message, HelpIndex::invalidMessage());
    EXPECT_TRUE(topics.isEmpty());
    EXPECT_FALSE(HelpIndex::load(help.folder() + "/missing", &topics, &message));
    EXPECT_EQ(message, HelpIndex::locatedMessage());
}

TEST(HelpFiles, SourcesStayInsideTheFolder)
{
    HelpFolderFixture help;
    EXPECT_EQ(HelpFiles::resolveSource(help.folder(), "sub/deep%20page.htm"),
              help.path("sub/deep page.htm"));
    EXPECT_EQ(HelpFiles::resolveSource(help.folder(), "../outside.htm"), "");
    EXPECT_EQ(HelpFiles::resolveSource(help.folder(), "sub/../../outside.htm"), "");
    EXPECT_EQ(HelpFiles::resolveSource(help.folder(), help.outside()), "");
    EXPECT_FALSE(HelpFiles::isHelpFile(help.folder(), help.outside()));
    // A link inside the folder that points out of it is outside.
    ASSERT_TRUE(QFile::link(help.outside(), help.path("link.htm")));
    EXPECT_FALSE(HelpFiles::isHelpFile(help.folder(), help.path("link.htm")));
    EXPECT_TRUE(HelpFiles::isHelpFile(help.folder(), help.path("home.htm")));
    EXPECT_EQ(HelpFiles::relativeSource(help.folder(), help.path("sub/deep page.htm")),
              "sub/deep page.htm");
    EXPECT_EQ(HelpFiles::readBounded(help.path("sub"), 100).error, HelpFiles::ReadError::NotRegular);
    EXPECT_EQ(HelpFiles::readBounded(help.path("home.htm"), 10).error, HelpFiles::ReadError::TooLarge);
}

TEST(HelpFiles, AFileThatCannotBeShownSaysWhy)
{
    HelpFolderFixture help;
    ASSERT_EQ(mkfifo(help.path("fifo.htm").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(help.outside(), help.path("link.htm")));
    ASSERT_TRUE(QFile::link(help.path("gone.htm"), help.path("dangling.htm")));
    using E = HelpFiles::ReadError;
    const struct {
        const char* name;
        E error;
        const char* says;
    } cases[] = {
        {"home.htm", E::None, ""},
        {"nosuch.htm", E::Missing, ""},
        {"dangling.htm", E::Missing, ""},
        {"fifo.htm", E::NotRegular, " is not a regular file."},
        {"sub", E::NotRegular, " is not a regular file."},
        {"link.htm", E::Outside, " lies outside the help folder."},
        {"../outside.htm", E::Outside, " lies outside the help folder."},
    };
    for (const auto& c : cases) {
        const QString path = help.path(c.name);
        EXPECT_EQ(HelpFiles::checkHelpFile(help.folder(), path), c.error) << c.name;
        // Read whole, the FIFO is never opened (that would wait for a writer).
        const HelpFiles::ReadResult r = HelpFiles::readHelpFile(help.folder(), path, 1 << 20);
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.data.isEmpty(), c.error != E::None) << c.name;
        if (*c.says)
            EXPECT_EQ(HelpFiles::unreadableText(path, c.error),
                      "The page cannot be read: " + path + c.says);
    }
    EXPECT_EQ(HelpFiles::readHelpFile(help.folder(), help.path("home.htm"), 10).error, E::TooLarge);
    EXPECT_EQ(HelpFiles::unreadableText("/h/x.htm", E::TooLarge), "The page is too large to be shown: /h/x.htm");
}

TEST(HelpText, FileKinds)
{
    using K = HelpText::FileKind;
    const struct {
        const char* name;
        K kind;
    } cases[] = {{"Intro.HTML", K::Page},   {"intro.htm", K::Page},     {"notes.txt", K::Text},
                 {"photo.PNG", K::Picture}, {"a.txt.htm", K::Text},     {"image.png.htm", K::Picture},
                 {"clip.mov", K::Movie},    {"beep.wav", K::Sound},     {"manual.pdf", K::None}};
    for (const auto& c : cases)
        EXPECT_EQ(HelpText::kindOf(c.name), c.kind) << c.name;
}

TEST(HelpText, RunsWithoutABreakAreBrokenAtTheBound)
{
    const QString word(2500, QLatin1Char('x'));
    const QString amp = QStringLiteral("&a").repeated(1000); // 2000 characters, no break
    const QString astral = QString::fromUtf8("\xF0\x9D\x90\x80"); // one letter, two units
    const QString marked = QStringLiteral("e\u0301").repeated(600); // letters with a mark
    const struct {
        const char* what;
        QString text;
        int bound;
        QVector<qsizetype> at;
    } cases[] = {
        {"short words", QStringLiteral("the power supply"), 6, {}},
        {"runs of the bound", QStringLiteral("abc defg"), 4, {}},
        // The break itself is part of the run it ends.
        {"one past the bound", QStringLiteral("abcd efg"), 4, {3}},
        {"a long word", word, 1024, {1023, 2046}},
        {"after a blank", QStringLiteral("ab ") + word, 1024, {1026, 2049}},
        {"'&a' repeated", amp, 1024, {1023}},
        {"never inside a character", QStringLiteral("ab") + astral + QStringLiteral("cd"), 4, {2}},
        {"never inside a cluster", marked, 1024, {1022}},
        {"text no longer than the bound", QString(1024, QLatin1Char('y')), 1024, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelpText::runBreaks(c.text, c.bound), c.at) << c.what;
        // With the breaks put in, no run is longer than the bound.
        QString broken = c.text;
        const QVector<qsizetype> at = HelpText::runBreaks(c.text, c.bound);
        for (auto it = at.crbegin(); it != at.crend(); ++it)
            broken.insert(*it, QChar(0x200B));
        EXPECT_TRUE(HelpText::runBreaks(broken, c.bound).isEmpty()) << c.what;
    }
}

TEST(HelpText, LongParagraphsAreCutWhereALineMayBreak)
{
    using M = HelpText::RunMend;
    const struct {
        const char* what;
        QString text;
        int maxRun, maxBlock;
        QVector<M> mends;
    } cases[] = {
        {"short", QStringLiteral("aaaa bbbb"), 6, 10, {}},
        {"words", QStringLiteral("aaaa bbbb cccc dddd"), 6, 10, {{10, true}}},
        // A break put in where the paragraph must end becomes its end.
        {"one word", QString(25, QLatin1Char('x')), 10, 20, {{9, false}, {18, true}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpText::runMends(c.text, c.maxRun, c.maxBlock), c.mends) << c.what;

    // Applied to long texts: no paragraph and no run longer than its
    // bound, and nothing lost.
    for (const QString& text : {QStringLiteral("word ").repeated(20000), QString(100000, QLatin1Char('x')),
                                QStringLiteral("&a").repeated(40000)}) {
        QStringList pieces{QString()};
        qsizetype from = 0;
        for (const M& m : HelpText::runMends(text)) {
            pieces.last() += text.mid(from, m.at - from);
            if (m.newBlock)
                pieces << QString();
            else
                pieces.last() += QChar(0x200B);
            from = m.at;
        }
        pieces.last() += text.mid(from);
        EXPECT_GT(pieces.size(), 1);
        QString joined;
        for (const QString& piece : pieces) {
            EXPECT_LE(piece.size(), HelpText::kMaxBlockChars);
            EXPECT_TRUE(HelpText::runBreaks(piece).isEmpty());
            joined += piece;
        }
        EXPECT_TRUE(joined.remove(QChar(0x200B)) == text);
    }
}

TEST(HelpText, StripHtml)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<head><title>T</title></head><BODY>x</BODY>", " x "}, // head cut first
        {"no body <b>here</b>", "no body  here "},
        {"Po<b>wer</b>", "Po wer "},
        {"a<script>var x;</script>b", "a var x; b"},
        {"a<!--*-->b", "a<!--*-->b"}, // an asterisk passes only with a carriage return
        {"a<x*\r>b", "a b"},
        {"&quot;&QUOT;&#34;", "\"\"\""},
        {"&Eacute;&EACUTE;&#233;", "\xC3\x89&EACUTE;\xC3\xA9"},
        {"&minus;&mdash;&#039;&#39;", "-\xE2\x80\x93'&#39;"},
        {"&lt;&gt;&nbsp;&#38;", "&lt;&gt;&nbsp;&#38;"},
        {"&amp;lt; &AMP;quot;", "&lt; &quot;"},
        {"&amp &quot;&copyright;", "&amp \"&copyright;"}, // a ';' only after the next '&'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelpText::StripHTML(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(HelpText, BoundPageTakesOutDeepTablesAndPicturesPastTheBound)
{
    const struct {
        const char* in;
        int depth, pictures;
        const char* out;
    } cases[] = {
        {"<table><tr><td>a</td></tr></table>", 1, 9, "<table><tr><td>a</td></tr></table>"},
        {"<table><tr><td><TABLE><Tr><td>a</td><TD>b</td></tr></table></td></tr></table>", 1, 9,
         "<table><tr><td>a b   </td></tr></table>"},
        {"<table><tr><td>x</td></tr></table><table><tr><td>y</td></tr></table>", 1, 9,
         "<table><tr><td>x</td></tr></table><table><tr><td>y</td></tr></table>"},
        {"<table><td><table><td>a</td></table></td></table>", 0, 9, "a    "},
        {"</table></td><table><td>a", 1, 9, "</table></td><table><td>a"}, // a stray end: depth stays 0
        {"<img src=a><IMG src=b><img src=c>", 9, 2, "<img src=a><IMG src=b>"},
        {"<img alt='>' src=a><img alt=\"<img>\" src=b>c", 9, 1, "<img alt='>' src=a>c"},
        {"<!-- <table><img> --><table><td>a", 0, 0, "<!-- <table><img> -->a"},
        {"a < 1 <> <table", 0, 9, "a &lt; 1 &lt;> "}, // a tag cut off at the end goes
        {"<<img>table>", 0, 0, "&lt;table>"}, // no tag is made of what is left
        {"< /TABLE ><!DOCTYPE html><?xml x?>", 9, 9, "< /TABLE ><!DOCTYPE html><?xml x?>"},
        {"<table>< table ><td>a", 1, 9, "<table>a"},
        {"<img alt=x'>'<img src=b>", 9, 1, "<img alt=x'>'"}, // quotes count after '=' only
        {"<image src=a><imgx><img", 9, 0, "<image src=a><imgx>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpText::boundPage(QString::fromUtf8(c.in), c.depth, c.pictures),
                  QString::fromUtf8(c.out))
            << c.in;
}

TEST(HelpText, PageShapeFollowsTheNestingThePageViewBuilds)
{
    // Nesting counted as the view nests: an end tag ends what was opened in
    // its element; paragraphs and list items end at the next of their kind
    // (a paragraph through the run of text it lies in); rows and cells go
    // to their table and row; pictures, rules and line breaks hold nothing;
    // a tag is closed by a '/' after its attributes, and every other
    // element holds what follows. Counting shallower than the view nests
    // hides cost; counting deeper shows ordinary pages as plain text.
    const struct {
        const char* in;
        int deepest, anchors;
    } cases[] = {
        {"<body><span>a<span>b</span></span><span>c</span></body>", 3, 0},
        {"<span><span><span>a", 3, 0},                   // never closed
        {"<b><span><span></b><span>", 3, 0},             // </b> ends the spans in it
        {"<p>a<p>b<p>c", 1, 0},                          // paragraphs end paragraphs
        {"<p><b>a<p><b>b<p><b>c", 2, 0},                 // through the run of text
        {"<div><p>a<div><p>b", 4, 0},                    // but not out of a block
        {"<ul><li>a<li>b<li>c</ul>", 2, 0},
        {"<li><b>a<li>b", 3, 0},                         // a list item in a run nests
        {"<option>a<option>b<option>c", 3, 0},           // options nest in the view
        {"<br><img src=a><hr><meta x=y><span/>", 1, 0},
        {"<span a=b/ ><span a=b/ ><span a=b/ >", 3, 0},  // "b/" is the value: open
        {"<span a=\"b\"/ ><span a='b' / >", 1, 0},       // the '/' after it closes
        {"<br/ ><br/ >", 2, 0},                          // an element named "br/"
        {"<col><col><col><input><input>", 5, 0},         // hold what follows in the view
        {"<table><tr><td>a<td>b<tr><td>c<td>d</table>", 3, 0},
        {"<td>a", 3, 0},                                 // a table and row of its own
        {"<t&#97;ble><tr><td>a", 3, 0},                  // the name as the view decodes it
        {"</span></div><span>a", 1, 0},                  // stray end tags change nothing
        {"<span><span></ span><span>", 3, 0},            // no name, no end
        {"<a name=x>a</a><a NAME='y'>b</a><span id=\"z\">c</span><a href=d>e</a>", 1, 3},
        {"<!-- <span><span> --><span title='<span>'>a", 1, 0},
    };
    for (const auto& c : cases) {
        HelpText::PageShape shape;
        HelpText::boundPage(QString::fromUtf8(c.in), HelpText::kMaxTableDepth,
                            HelpText::kMaxPictures, &shape);
        EXPECT_EQ(shape.deepest, c.deepest) << c.in;
        EXPECT_EQ(shape.anchors, c.anchors) << c.in;
    }

    // Sums for the style rules: a chain of three divs holds 3, 2 and 1
    // elements at depths 1, 2 and 3; three paragraphs side by side stand
    // at places 0, 1 and 2 among their siblings.
    HelpText::PageShape shape;
    HelpText::boundPage("<div class='A b'><div id=Top><div>x</div></div></div><p>y</p>",
                        HelpText::kMaxTableDepth, HelpText::kMaxPictures, &shape);
    EXPECT_EQ(shape.all.within, 3 + 2 + 1 + 1);
    EXPECT_EQ(shape.byKey.value("div").within, 6);
    EXPECT_EQ(shape.byKey.value("div").deep, 3 * 1 + 2 * 2 + 1 * 3);
    EXPECT_EQ(shape.byKey.value(".a").within, 3);
    EXPECT_EQ(shape.byKey.value(".b").within, 3);
    EXPECT_EQ(shape.byKey.value("#top").deep, 2 * 2);
    EXPECT_EQ(shape.byKey.value("p").within, 1);
    HelpText::PageShape row;
    HelpText::boundPage("<body><p>a</p><p>b</p><p>c</p></body>", HelpText::kMaxTableDepth,
                        HelpText::kMaxPictures, &row);
    EXPECT_EQ(row.byKey.value("p").adjacent, 0 + 1 + 2);
    EXPECT_EQ(row.byKey.value("p").walk, 0 + 1 + 3);
}

namespace {

// Whether the view reads a page of that style sheet and body as mark-up,
// as the page view decides it (the style elements read as often as the
// view reads them).
bool shownAsMarkup(const QByteArray& style, const QByteArray& body)
{
    HelpText::PageShape shape;
    HelpText::boundPage(QString::fromUtf8("<html><head><style>" + style + "</style></head><body>"
                                          + body + "</body></html>"),
                        HelpText::kMaxTableDepth, HelpText::kMaxPictures, &shape);
    QVector<HelpText::SheetRules> sheets;
    for (const HelpText::PageShape::Sheet& s : shape.sheets)
        for (int i = 0; i < s.reads; ++i)
            sheets.append(HelpText::sheetRules(s.text));
    return HelpText::readsAsMarkup(shape, sheets);
}

} // namespace

// A style rule costs the view for each element its last part names, again
// for each element inside it, and then for each element it looks at around
// it: up the nesting for "div p", every sibling before it for "q ~ .x" (each
// found by counting from the first). The same rules are cheap where they
// meet few elements, and braces or comments in a sheet neither hide a rule
// nor make one.
TEST(HelpText, StyleRulesCostByTheElementsTheyAreTriedOn)
{
    const QByteArray deepDivs = QByteArray("<div>").repeated(1000) + "x";
    // Spans nested 100 deep, each of 200 classes: every class test reads
    // the whole list of the element it is made on.
    QByteArray classes;
    for (int i = 0; i < 200; ++i)
        classes += (i ? " c" : "c") + QByteArray::number(i);
    const QByteArray classSpans = ("<span class=\"" + classes + "\">").repeated(100) + "x";
    const QByteArray sixteenTests = "span" + QByteArray(".c199").repeated(14) + ".zz"; // the last fails
    const QByteArray flatDivs = QByteArray("<div>x</div>").repeated(1000);
    const QByteArray xSiblings = QByteArray("<p class=x>x</p>").repeated(10000);
    const QByteArray ySiblings = QByteArray("<p class=y>x</p>").repeated(10000);
    const struct {
        const char* name;
        QByteArray style, body;
        bool markup;
    } cases[] = {
        {"climbing deep nesting", "p div { color: red }", deepDivs, false},
        {"climbing flat elements", "p div { color: red }", flatDivs, true},
        {"naming nothing on the page", "p span { color: red }", deepDivs.left(600), true},
        {"walking 10,000 siblings", "q ~ .x { color: red }", xSiblings, false},
        {"walking siblings it never meets", "q ~ .x { color: red }", ySiblings, true},
        {"one sibling back", "q + .x { color: red }", xSiblings, true},
        {"walking inside @media", "@media screen { q ~ .x { color: red } }", xSiblings, false},
        {"walking above a climb", "q ~ div .x { color: red }", "<div>" + xSiblings.left(16 * 400), true},
        {"16 tests on each span", sixteenTests + " { color: red }", classSpans, true},
        {"16 tests on each span, 256 times", (sixteenTests + " { color: red }\n").repeated(256), classSpans,
         false},
        {"16 tests on each span around", "span" + QByteArray(".c199").repeated(13) + ".zz span { color: red }",
         classSpans, false},
        {"16 tests on the siblings before", "span" + QByteArray(".c199").repeated(13) + ".zz ~ span { color: red }",
         "<div>" + QByteArray("<span class=\"" + classes + "\">x</span>").repeated(300) + "</div>", false},
        {"in a comment", "/* q ~ .x { color: red } */", xSiblings, true},
        {"after a brace in a string", "a { content: \"{\" } q ~ .x { color: red }", xSiblings, false},
        // What the view's sheet reader would stumble over never reaches it:
        // the sheet it is handed is written out again without it.
        {"20,000 @media{ nested", QByteArray("@media{").repeated(20000), "<p>x</p>", true},
        {"a million semicolons", QByteArray(1000000, ';'), "<p>x</p>", true},
        {"20,000 declarations in error", "a { " + QByteArray("x:;").repeated(20000) + "}", "<p>x</p>", true},
        {"declarations in error in a style attribute", "",
         "<p style=\" " + QByteArray("x:;").repeated(20000) + "\">x</p>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownAsMarkup(c.style, c.body), c.markup) << c.name;

    // The sheets a sheet imports are read with it.
    EXPECT_EQ(HelpText::sheetRules("@import url(\"a.css\") screen; @import 'b.css';\n"
                                   "/* @import 'c.css'; */ h1 { color: red }")
                  .imports.mid(0, 2),
              (QStringList{"a.css", "b.css"}));
}

// A style sheet reaches the view only as this program writes it out again:
// what it holds within the bounds, in a plain form that reading it again
// leaves as it is; what passes a bound is left out and counted; what it
// cannot read (a rule in error, an escape, another medium) is passed over.
TEST(HelpStyle, SheetsAreWrittenOutAgainWithinTheirBounds)
{
    auto rules = [](int n, const QByteArray& selector) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += selector + QByteArray::number(i) + " { color: red }\n";
        return out;
    };
    const struct {
        const char* what;
        QByteArray css;
        const char* out; // nullptr: not compared whole
        int kept, rulesLeftOut, declarationsLeftOut;
    } cases[] = {
        {"an ordinary rule", "p.note > a:hover,#top{color:red;margin : 0  1px}",
         "p.note > a:hover, #top { color: red; margin: 0 1px; }\n", 2, 0, 0},
        {"comments and markers", "<!-- /* h2 { x: y } */ h1 { color : blue } -->", "h1 { color: blue; }\n", 1, 0, 0},
        {"imports first, for the screen",
         "@charset \"utf-8\"; @import url(a.css); @import \"b.css\" print; @import 'c d.css' screen;"
         " @import 'e.css'; p { color: red } @import \"f.css\";",
         "@import url(\"a.css\");\n@import url(\"e.css\");\np { color: red; }\n", 1, 0, 0},
        {"media and other at-rules",
         "@media print { p { color: red } } @media screen, print { h2 { color: blue } }"
         " @font-face { font-family: x } em { font-style: normal }",
         "h2 { color: blue; }\nem { font-style: normal; }\n", 2, 0, 0},
        {"attribute tests", "td[align=right], a[ href ~= \"x y\" ], span[lang|=en] { color: red }",
         "td[align=\"right\"], a[href~=\"x y\"], span[lang|=\"en\"] { color: red; }\n", 3, 0, 0},
        {"a selector in error takes its rule", "p, 1x, a { color: red } b::after { color: red } b { color: blue }",
         "b { color: blue; }\n", 1, 0, 0},
        {"declarations that cannot be read",
         "p { color: red; x:; y: \\41; z: \"open; border: 1px solid } q { } r { s: t(u }",
         "p { color: red; border: 1px solid; }\n", 1, 0, 0},
        {"16 tests kept, 17 left out",
         "span" + QByteArray(".c").repeated(15) + ", span" + QByteArray(".c").repeated(16) + " { color: red }",
         nullptr, 1, 1, 0},
        {"a selector of 20,000 tests",
         "span" + QByteArray(".c199").repeated(20000) + " { color: red } .c199 { font-weight: bold }",
         ".c199 { font-weight: bold; }\n", 1, 1, 0},
        {"declarations past the bound", "p { " + QByteArray("color: red; ").repeated(65) + "}", nullptr, 1, 0, 1},
        {"rules past the bound", rules(300, ".c"), nullptr, HelpText::kMaxStyleRules, 300 - HelpText::kMaxStyleRules,
         0},
        {"characters past the bound", rules(200, "." + QByteArray(500, 'a')), nullptr, 126, 74, 0},
        {"nothing but braces", QByteArray("{").repeated(100000) + QByteArray("}").repeated(100000), "", 0, 0, 0},
    };
    for (const auto& c : cases) {
        HelpText::StyleBudget budget;
        const QString out = HelpText::cutStyleSheet(QString::fromUtf8(c.css), &budget);
        if (c.out)
            EXPECT_EQ(out, QString::fromUtf8(c.out)) << c.what;
        EXPECT_EQ(budget.rules, c.kept) << c.what;
        EXPECT_EQ(budget.rulesLeftOut, c.rulesLeftOut) << c.what;
        EXPECT_EQ(budget.declarationsLeftOut, c.declarationsLeftOut) << c.what;
        EXPECT_EQ(budget.leftOut(), c.rulesLeftOut + c.declarationsLeftOut > 0) << c.what;
        EXPECT_LE(budget.chars, HelpText::kMaxStyleChars) << c.what;
        EXPECT_EQ(budget.chars, out.size()) << c.what;
        // As the view reads it: the same rules, each within the bounds.
        const HelpText::SheetRules read = HelpText::sheetRules(out);
        EXPECT_EQ(read.selectors.size(), c.kept) << c.what;
        for (const auto& sel : read.selectors)
            EXPECT_LE(sel.tests, HelpText::kMaxSelectorTests) << c.what;
        HelpText::StyleBudget again;
        EXPECT_EQ(HelpText::cutStyleSheet(out, &again), out) << c.what;
        EXPECT_FALSE(again.leftOut()) << c.what;
    }

    // The bounds hold for a page's sheets together: rules, and sheets.
    HelpText::StyleBudget page;
    EXPECT_EQ(HelpText::sheetRules(HelpText::cutStyleSheet(rules(200, ".a"), &page)).selectors.size(), 200);
    EXPECT_EQ(HelpText::sheetRules(HelpText::cutStyleSheet(rules(200, ".b"), &page)).selectors.size(),
              HelpText::kMaxStyleRules - 200);
    EXPECT_EQ(page.rulesLeftOut, 400 - HelpText::kMaxStyleRules);
    for (int i = 2; i < HelpText::kMaxStyleSheets; ++i)
        HelpText::cutStyleSheet("p { color: red }", &page);
    EXPECT_EQ(page.sheetsLeftOut, 0);
    EXPECT_TRUE(HelpText::cutStyleSheet("@import url(\"x.css\");", &page).isEmpty());
    EXPECT_EQ(page.sheetsLeftOut, 1);
}

// The cutter and the reckoning read a sheet one way: a sheet cut once is
// cut again to itself, and the reckoning finds in it the rules and imports
// the cutter wrote, no more (a character it cannot name inside a quoted
// value is no selector). Shown on sheets that once read two ways, and on
// sheets drawn from the characters that make a sheet's structure.
TEST(HelpStyle, TheCutterAndTheReckoningReadACutSheetOneWay)
{
    const QString replaced(3000, QChar(0xFFFD));
    QStringList sheets = {
        QStringLiteral("@m,h1ld\\a +!\"x}ng:1px}p{x:y/*/"),
        QStringLiteral("p { x: \"") + replaced + QStringLiteral("\" }"),
        QStringLiteral("p { x: '") + replaced + QStringLiteral("'; y: a\"b } q{z:1}"),
        QStringLiteral("p { content: \"@import 'x.css';\" } @import url(y.css);"),
        QStringLiteral("a\"b{c:d}/*\"*/e{f:g}"),
        QStringLiteral("p{x:'/*'} q{y:z}/* r{s:t} */"),
        QStringLiteral("p { x: y /* z } q { w: v */ }"),
    };
    std::mt19937 draw(68);
    const QString alphabet = QStringLiteral("@m,h1ld\\a +!\"'x}{ng:;p/*.#[]=()<>~|\n") + QChar(0xFFFD);
    for (int i = 0; i < 20000; ++i) {
        QString css;
        for (int n = int(draw() % 40) + 1; n > 0; --n)
            css += alphabet[int(draw() % alphabet.size())];
        sheets << css;
    }
    for (const QString& css : std::as_const(sheets)) {
        HelpText::StyleBudget budget;
        const QString cut = HelpText::cutStyleSheet(css, &budget);
        HelpText::StyleBudget again;
        ASSERT_EQ(HelpText::cutStyleSheet(cut, &again), cut) << css.left(100).toStdString();
        const HelpText::SheetRules read = HelpText::sheetRules(cut);
        ASSERT_EQ(read.selectors.size(), budget.rules) << css.left(100).toStdString();
        // The cutter writes each import on a line of its own.
        const qsizetype imports = cut.split(QLatin1Char('\n')).filter(QRegularExpression("^@import url")).size();
        ASSERT_EQ(read.imports.size(), imports) << css.left(100).toStdString();
    }
    // The sheet with thousands of such characters in one value is one
    // rule, reckoned as one: a page of it is read as mark-up.
    HelpText::StyleBudget budget;
    const QString cut = HelpText::cutStyleSheet(sheets[1], &budget);
    EXPECT_EQ(budget.rules, 1);
    EXPECT_LT(HelpText::sheetRules(cut).work, 1e8);
}

// The lines a page holds, counted as the view shows them, and the page cut
// before the first line past the bound: text as it is, and mark-up where
// every line end, line break, paragraph, row and cell begins a line,
// whatever a style may make of it, but nothing in the head or a style does.
TEST(HelpText, LinesPastTheBoundAreLeftOut)
{
    struct Case {
        const char* in;
        const char* out;
        bool cut;
    };
    const Case text[] = {
        {"a\nb", "a\nb", false},
        {"a\nb\n", "a\nb", false},
        {"a\nb\r\n", "a\nb", false},
        {"a\nb\nc", "a\nb", true},
        {"a\r\nb\rc", "a\r\nb", true},
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a\xE2\x80\xA8" "b", true},
        {"a&#10;b&#10;c", "a&#10;b&#10;c", false},
        {"", "", false},
    };
    for (const auto& c : text) {
        bool cut = !c.cut;
        EXPECT_EQ(HelpText::cutLines(QString::fromUtf8(c.in), 2, &cut), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(cut, c.cut) << c.in;
    }

    const Case markup[] = {
        {"<p>a</p><p>b</p><p>c</p>", "<p>a</p><p>b</p><p>c</p>", false},
        {"<p>a</p><p>b</p><p>c</p><p>d</p>", "<p>a</p><p>b</p><p>c</p>", true},
        {"<pre>a\nb\nc\nd</pre>", "<pre>a\nb\nc", true},
        {"<pre>a&#10;b&#x0A;c&#10;d</pre>", "<pre>a&#10;b&#x0A;c", true},
        {"<div>a\nb\nc\nd</div>", "<div>a\nb\nc", true},
        {"a<br>b<br>c<br>d<br>e", "a<br>b<br>c<br>d", true},
        {"<table><tr><td>a<td>b</table>", "<table><tr><td>a", true},
        {"<head><title>a\nb\nc\nd\ne</title></head><p>x</p>", "<head><title>a\nb\nc\nd\ne</title></head><p>x</p>",
         false},
        {"<style>\n\n\n\np{color:red}</style><p>x</p>", "<style>p { color: red; }\n</style><p>x</p>", false},
    };
    for (const auto& c : markup) {
        HelpText::PageShape shape;
        EXPECT_EQ(HelpText::boundPage(QString::fromUtf8(c.in), HelpText::kMaxTableDepth, HelpText::kMaxPictures,
                                      &shape, 3),
                  QString::fromUtf8(c.out))
            << c.in;
        EXPECT_EQ(shape.cut, c.cut) << c.in;
    }
}

// Each cost the reckoning counts, alone, sends a page made of it past the
// bound, and a smaller page of the same kind within it: none of the pages
// below is costly by its elements, bytes or lines.
TEST(HelpText, EachCostOfTheReckoningSendsItsOwnPagePastTheBound)
{
    auto namedPlaces = [](int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += "<a name=n" + QByteArray::number(i) + ">t</a> ";
        return out;
    };
    auto cells = [](int rows) {
        return "<table>" + ("<tr>" + QByteArray("<td>x</td>").repeated(100) + "</tr>").repeated(rows)
               + "</table>";
    };
    auto spans = [](int n) { return QByteArray("<span>x ").repeated(n); };
    auto inTables = [](int paragraphs) {
        QByteArray page = QByteArray("<p>word word</p>").repeated(paragraphs);
        for (int d = 0; d < HelpText::kMaxTableDepth; ++d)
            page = "<table><tr><td>" + page + "</td><td>y</td></tr></table>";
        return page;
    };
    const struct {
        const char* cost;
        QByteArray over, within;
    } cases[] = {
        {"named places, with the square of their number", namedPlaces(12000), namedPlaces(2000)},
        {"table cells", cells(95), cells(20)},
        {"elements, with the depth of each", spans(16000), spans(2000)},
        {"what tables hold, with their depth", inTables(1000), inTables(20)},
    };
    for (const auto& c : cases) {
        for (const bool over : {true, false}) {
            HelpText::PageShape shape;
            HelpText::boundPage(QString::fromUtf8(over ? c.over : c.within), HelpText::kMaxTableDepth,
                                HelpText::kMaxPictures, &shape);
            EXPECT_FALSE(shape.cut) << c.cost;
            EXPECT_EQ(HelpText::readsAsMarkup(shape, {}), !over) << c.cost << (over ? ": over" : ": within");
        }
    }
}

// The nesting the reckoning counts is the nesting the view's own reader
// builds: a rule that needs the marked text to lie in d elements makes it
// bold, one that needs d + 1 underlines it, and only the first applies.
TEST(HelpText, TheNestingReckonedIsTheNestingTheViewBuilds)
{
    const struct {
        const char* before; // what the page holds before the marked text
        int around;         // elements around the marked text
    } cases[] = {
        {"<span a=b/ ><span a=b/ ><span a=b/ >", 3},
        {"<span a=\"b\"/ ><span a='b' / ><span/>", 0},
        {"<br/ ><br/ >", 2},
        {"<col><col><col>", 3},
        {"<input type=checkbox><input>", 2},
        {"<table><tr><td>a<td>b<tr><td>c", 3},
        {"<td>x", 3},
        {"<tr><td>x", 3},
        {"<t&#97;ble><tr><td>x", 3},
        {"<table><tr><td><table><td>x", 3},
        {"<ul><li>a<li>b<li>", 2},
        {"<dl><dt>a<dd>b<dt>", 2},
        {"<b><p>x<p>", 2},
        {"<span><div><p>a<p>b", 3},
        {"<li><b>a<li>", 3},
        {"<th>x<th>", 1},
        {"<?xml version=\"1.0\"?><span>", 2},
        {"< span ><SPAN class=x><span title=\"a>b\">", 3},
        {"<span title='it\\'s>'><span>", 2},
        {"<span><span></ span><span></span >", 2},
        {"<a href=x/><span>", 1},
        {"<span><!-- </span> --><span>", 2},
    };
    for (const auto& c : cases) {
        auto climb = [](int levels) { return QByteArray("* ").repeated(levels) + "i"; };
        const QByteArray page = "<style>" + climb(c.around) + " { font-weight: bold } " + climb(c.around + 1)
                                + " { text-decoration: underline }</style>" + c.before + "<i>marked</i>";
        HelpText::PageShape shape;
        const QString bounded = HelpText::boundPage(QString::fromUtf8(page), HelpText::kMaxTableDepth,
                                                    HelpText::kMaxPictures, &shape);
        EXPECT_EQ(shape.deepest, c.around + 1) << c.before;
        QTextDocument doc;
        doc.setHtml(bounded);
        const QTextCursor marked = doc.find("marked");
        ASSERT_FALSE(marked.isNull()) << c.before;
        EXPECT_TRUE(marked.charFormat().fontWeight() >= QFont::Bold && !marked.charFormat().fontUnderline())
            << c.before << ": the view nests it otherwise";
    }
}

TEST(HelpText, TagRemovalMatchesItsPattern)
{
    // The tag pass is a scanner; it must remove exactly what the pattern
    // "<(.*\r)*[^*]*>" (every quantifier lazy) matches, replacing each by a blank.
    const QRegularExpression tag(QStringLiteral("<(.*\\r)*[^*]*>"),
                                 QRegularExpression::InvertedGreedinessOption);
    const char alphabet[] = "<>*\r\nab";
    QRandomGenerator rng(7);
    for (int round = 0; round < 5000; ++round) {
        QString in = QStringLiteral("<body>");
        const int len = int(rng.bounded(24));
        for (int i = 0; i < len; ++i)
            in += QLatin1Char(alphabet[rng.bounded(int(sizeof alphabet) - 1)]);
        QString expected = in;
        expected.replace(tag, QStringLiteral(" "));
        ASSERT_EQ(HelpText::StripHTML(in), expected) << in.toStdString();
    }
}

TEST(SearchMark, MarksTheTermLiterallyInThePagesOwnLettersAndSkipsTagsAndReferences)
{
    const QString open = QString::fromLatin1(SearchMark::kOpen);
    const QString close = QString::fromLatin1(SearchMark::kClose);
    auto hl = [&](const QString& t) { return open + t + close; };
    const QString page =
        "<head><title>power</title></head><body><a href=\"power.htm\" title=\"power\">Power supply</a>"
        " x+y xxy a.b axb aa a{2} 12&nbsp;V caf&eacute;</body>";
    const QString out = SearchMark::mark(page, "power");
    EXPECT_TRUE(out.startsWith("<head><title>power</title></head>")); // the head is left alone
    EXPECT_TRUE(out.contains("href=\"power.htm\" title=\"power\">" + hl("Power") + " supply"));

    EXPECT_EQ(SearchMark::mark(page, "x+y").count(open), 1);
    EXPECT_EQ(SearchMark::mark(page, "a.b").count(open), 1); // not axb
    EXPECT_EQ(SearchMark::mark(page, "a{2}").count(open), 1); // the term itself, not "aa"
    EXPECT_TRUE(SearchMark::mark(page, "a{2}").contains(hl("a{2}")));
    EXPECT_TRUE(SearchMark::mark(page, "nbsp").contains("12&nbsp;V")); // reference untouched
    EXPECT_EQ(SearchMark::mark(page, "nbsp").count(open), 0);
    EXPECT_EQ(SearchMark::mark(page, "eacute").count(open), 0);
    EXPECT_EQ(SearchMark::mark(page, "$&").count(open), 0);
    // What is marked is the page's own text, never the term.
    EXPECT_EQ(SearchMark::mark("<body>x & y</body>", "x & y"),
              "<body>" + hl("x & y") + "</body>");
    EXPECT_EQ(HelpText::ConvertSafeText("(a.b)x+y{2}]"), "\\(a\\.b\\)x\\+y{2}]");
}

TEST(HelpSearch, EntriesThenFullTextInContentsOrder)
{
    HelpFolderFixture help;
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.load(help.folder(), &message));
    HelpTextCache cache;
    auto names = [&](const QString& term, bool full) {
        QStringList out;
        for (const auto& h : HelpSearch::search(toc, cache, help.folder(), term, full))
            out << h.name;
        return out;
    };
    EXPECT_EQ(names("volts", true), QStringList{"Power supply"});     // key words
    EXPECT_EQ(names("FEEDING", false), QStringList{"Power supply"});  // description
    EXPECT_EQ(names("regulated", false), QStringList{});              // text needs full-text
    EXPECT_EQ(names("regulated", true), QStringList{"Power supply"});
    EXPECT_EQ(names("x+y", true), QStringList{"Power supply"});
    EXPECT_EQ(names("caf\u00e9", true), QStringList{"Deep page"});    // through the reference
    EXPECT_EQ(names("o'brien wrote", true), QStringList{"O'Brien's page"});
    EXPECT_EQ(names("battery", true), QStringList{"Notes"});          // a text file too
    // Hits come in the order of the contents, titles and texts mixed.
    EXPECT_EQ(names("page", true), (QStringList{"Deep page", "O'Brien's page"}));
    EXPECT_EQ(names("outside", true), QStringList{}); // the page beyond the folder is not read
    EXPECT_EQ(names("example", true), QStringList{}); // an address is found only by its entry
    EXPECT_TRUE(HelpSearch::isBlank(""));
    EXPECT_TRUE(HelpSearch::isBlank("  "));
    EXPECT_FALSE(HelpSearch::isBlank("   "));
}

TEST(HelpSearch, AnyRunOfWhiteSpaceIsOneBlank)
{
    HelpFolderFixture help;
    // The phrase broken where the source's lines end, in every way a page
    // may write that; the page view shows each as one blank.
    help.write("power.htm", "<html><body><p>Connect an RS232\r\n   Server here, a\tlong\n\n"
                            "cable and\fthe <b>antenna</b>\n tuner.</p></body></html>");
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.load(help.folder(), &message));
    HelpTextCache cache;
    auto names = [&](const QString& term) {
        QStringList out;
        for (const auto& h : HelpSearch::search(toc, cache, help.folder(), term, true))
            out << h.name;
        return out;
    };
    const QStringList power{"Power supply"};
    const char* found[] = {"RS232 Server", "rs232 server here", "a long cable", "cable and the",
                           "antenna tuner", "RS232  \t Server", "RS232\nServer"};
    for (const char* term : found)
        EXPECT_EQ(names(term), power) << term;
    EXPECT_EQ(names("RS232Server"), QStringList{}); // a blank is not nothing
    // The title, key words and description are read the same way.
    EXPECT_EQ(names("Power   supply"), power);
    EXPECT_EQ(names("feeding\tthe"), power);

    // The hit opens with the phrase marked where the source breaks it.
    const QString page = "<body><p>an RS232\r\n   Server; RS232Server</p></body>";
    EXPECT_EQ(SearchMark::mark(page, "rs232 server"),
              QString("<body><p>an ") + SearchMark::kOpen + "RS232\r\n   Server"
                  + SearchMark::kClose + "; RS232Server</p></body>");
}

TEST(HelpSearch, PageTextIsKeptByPathAndModificationTime)
{
    HelpFolderFixture help;
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.load(help.folder(), &message));
    HelpTextCache cache;
    HelpSearch::search(toc, cache, help.folder(), "zzz", true);
    const int firstReads = cache.reads();
    EXPECT_EQ(firstReads, 5); // every page file of the contents, once
    HelpSearch::search(toc, cache, help.folder(), "yyy", true);
    EXPECT_EQ(cache.reads(), firstReads);

    // A page that changes is read again, and only that one.
    help.write("power.htm", "<body>now about zzz</body>");
    QFile f(help.path("power.htm"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_EQ(HelpSearch::search(toc, cache, help.folder(), "zzz", true).size(), 1);
    EXPECT_EQ(cache.reads(), firstReads + 1);
    // A page that goes away is no hit any more.
    QFile::remove(help.path("power.htm"));
    EXPECT_EQ(HelpSearch::search(toc, cache, help.folder(), "zzz", true).size(), 0);
}

} // namespace
