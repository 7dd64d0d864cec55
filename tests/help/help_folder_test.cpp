// The help folder shipped beside the program: its contents and index files
// read cleanly, every entry leads to a page that is there, every page is
// listed in both, and every page opens in the help window with all its
// pictures and with no link that leads nowhere. The Help menu opens the
// home page through the engine.
#include "ViewerFixture.h"

#include "help/HelpCanvas.h"

#include "help/core/HelpFiles.h"
#include "help/core/HelpLinks.h"
#include "help/core/HelpSearch.h"
#include "app/MenuBar1.h"
#include "mainwindow/Window1.h"
#include "support/TestEnv.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>

namespace {

QString helpDir() { return TestEnv::sourceDir() + "/Help"; }

QByteArray readHelp(const QString& name)
{
    QFile f(helpDir() + '/' + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList pages()
{
    return QDir(helpDir()).entryList({"*.htm", "*.html"}, QDir::Files);
}

TEST(HelpFolder, HomePageUnderBothNames)
{
    const QByteArray htm = readHelp("ZN7Utility.htm");
    ASSERT_FALSE(htm.isEmpty());
    EXPECT_EQ(htm, readHelp("ZN7Utility.html"));
    EXPECT_FALSE(readHelp("License.rtf").isEmpty());
}

TEST(HelpFolder, EveryPageIsInTheContentsAndTheIndex)
{
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.load(helpDir(), &message)) << message.toStdString();
    QVector<HelpIndex::Topic> topics;
    ASSERT_TRUE(HelpIndex::load(helpDir(), &topics, &message)) << message.toStdString();

    QSet<QString> inContents, inIndex;
    for (const auto& p : toc.pages()) {
        EXPECT_FALSE(p.name.isEmpty());
        EXPECT_FALSE(HelpFiles::resolveSource(helpDir(), p.source).isEmpty()) << p.source.toStdString();
        EXPECT_TRUE(QFileInfo(HelpFiles::resolveSource(helpDir(), p.source)).isFile())
            << p.source.toStdString();
        // Every page is reachable from the top: only chapters above it.
        EXPECT_FALSE(toc.namePath(p.source).isEmpty()) << p.source.toStdString();
        inContents << p.source;
    }
    for (const auto& t : topics) {
        EXPECT_FALSE(t.name.isEmpty());
        EXPECT_TRUE(QFileInfo(HelpFiles::resolveSource(helpDir(), t.source)).isFile())
            << t.source.toStdString();
        inIndex << t.source;
    }
    for (const QString& page : pages()) {
        if (page == "ZN7Utility.html") // the home page's second name
            continue;
        EXPECT_TRUE(inContents.contains(page)) << page.toStdString() << " is not in dqtoc.xml";
        EXPECT_TRUE(inIndex.contains(page)) << page.toStdString() << " is not in dqindex.xml";
    }
}

TEST(HelpFolder, APhraseThatTheSourceBreaksOverTwoLinesIsFound)
{
    // The Command Tester page ends a source line after "RS232".
    ASSERT_TRUE(readHelp("CommandTesterTab.htm").contains("RS232\nServer"));
    HelpContents::Document toc;
    QString message;
    ASSERT_TRUE(toc.load(helpDir(), &message)) << message.toStdString();
    HelpTextCache cache;
    QStringList sources;
    for (const auto& h : HelpSearch::search(toc, cache, helpDir(), "RS232 Server", true))
        sources << h.source;
    EXPECT_TRUE(sources.contains("CommandTesterTab.htm")) << sources.join(", ").toStdString();
    EXPECT_TRUE(sources.contains("Connecting.htm")) << sources.join(", ").toStdString();
}

class ShippedHelpTest : public EngineTest {
protected:
    void SetUp() override { startEngine(helpDir(), QPoint(40, 30)); }
};

TEST_F(ShippedHelpTest, EveryPageOpensWithItsPicturesAndLiveLinks)
{
    const QRegularExpression href(R"re(href\s*=\s*"([^"]*)")re");
    const QRegularExpression anchorName(R"re((?:name|id)\s*=\s*"([^"]+)")re");
    ASSERT_GE(pages().size(), 10);
    for (const QString& page : pages()) {
        const QString path = helpDir() + '/' + page;
        engine->Run(path);
        DocurioViewer* v = engine->viewer();
        ASSERT_TRUE(v) << page.toStdString();
        EXPECT_EQ(v->HelpView->currentFile(), path);
        v->HelpView->document()->size(); // lays out the page, pictures and all
        // Read as mark-up, not as the plain text of a page past the bounds:
        // every page opens with its heading.
        EXPECT_EQ(v->HelpView->document()->firstBlock().blockFormat().headingLevel(), 1)
            << page.toStdString();
        EXPECT_TRUE(v->HelpView->missingResources().isEmpty())
            << page.toStdString() << " misses " << v->HelpView->missingResources().join(", ").toStdString();
        const QString html = QString::fromUtf8(readHelp(page));
        EXPECT_TRUE(html.contains("<title>")) << page.toStdString();
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QUrl link(it.next().captured(1));
            if (HelpLinks::isWebAddress(link.toString()))
                continue;
            const QString target = link.path().isEmpty() ? path
                                                         : HelpFiles::resolveSource(helpDir(), link.path());
            ASSERT_TRUE(QFileInfo(target).isFile())
                << page.toStdString() << " links to missing " << link.toString().toStdString();
            if (link.hasFragment()) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                QStringList names;
                for (auto a = anchorName.globalMatch(QString::fromUtf8(f.readAll())); a.hasNext();)
                    names << a.next().captured(1);
                EXPECT_TRUE(names.contains(link.fragment()))
                    << page.toStdString() << " links to a missing place " << link.toString().toStdString();
            }
            // Following the link shows the page it names.
            v->HelpView->followLink(link);
            EXPECT_EQ(v->HelpView->currentFile(), target) << link.toString().toStdString();
            v->HelpView->followLink(QUrl::fromLocalFile(path));
        }
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("\n").toStdString();
}

TEST_F(ShippedHelpTest, TheFirmwareTabPageAndTheIndexLeadToTheUpdateGuide)
{
    const QString guide = helpDir() + "/UpdatingFirmware.htm";
    engine->Run(helpDir() + "/FirmwareTab.htm");
    DocurioViewer* v = engine->viewer();
    ASSERT_TRUE(v);
    clickLink(v->HelpView, "Updating the firmware");
    EXPECT_EQ(v->HelpView->currentFile(), guide);
    ASSERT_TRUE(v->HelpList->currentItem());
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Updating the Firmware");
    EXPECT_EQ(v->HelpList->currentItem()->parent()->text(0), "Getting Started");

    click(v->BtnHome);
    click(v->BtnIndex);
    for (const char* entry : {"Updating the firmware", "Firmware load failed",
                              "Link lost during a firmware load"}) {
        const auto rows = v->IndexList->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1) << entry;
        clickRow(v->IndexList, rows.first());
        EXPECT_EQ(v->HelpView->currentFile(), guide) << entry;
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// At the help window's first size every title of the contents is shown
// whole: one wider than the list goes on over more lines.
TEST_F(ShippedHelpTest, ContentsTitlesAreShownWholeAtTheFirstSize)
{
    engine->Run(helpDir() + "/UpdatingFirmware.htm");
    DocurioViewer* v = engine->viewer();
    ASSERT_TRUE(v);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
    click(v->BtnExpand); // every chapter open
    QCoreApplication::processEvents();
    QTreeWidget* list = v->HelpList;
    const QFontMetrics fm(list->font());
    int rows = 0, long_ = 0;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        QTreeWidgetItem* row = *it;
        ++rows;
        list->scrollToItem(row);
        QCoreApplication::processEvents(); // the list lays its rows out
        // Where the list draws the row's text, as its style lays the row out.
        QStyleOptionViewItem opt;
        opt.initFrom(list->viewport());
        opt.rect = list->visualItemRect(row);
        opt.text = row->text(0);
        opt.icon = row->icon(0);
        opt.decorationSize = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
        opt.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
        if (list->wordWrap()) // as the list draws its rows
            opt.features |= QStyleOptionViewItem::WrapText;
        opt.font = list->font();
        const QRect text = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, list);
        const int tall =
            fm.boundingRect(QRect(0, 0, text.width(), 10000), int(Qt::TextWordWrap), opt.text).height();
        EXPECT_LE(tall, text.height()) << opt.text.toStdString() << " in " << text.width() << "x"
                                       << text.height();
        long_ += fm.horizontalAdvance(opt.text) > text.width();
    }
    EXPECT_GT(rows, 10);
    EXPECT_GT(long_, 0) << "no title longer than the list is wide";
}

TEST_F(ShippedHelpTest, TheHelpMenuOpensTheHomePageInTheViewer)
{
    Window1 w;
    w.setGeometry(120, 90, 600, 540);
    startEngine(helpDir(), w.geometry().topLeft());
    // The menu acts for the window in front.
    ASSERT_TRUE(activate(&w));
    MenuBar1::instance().HelpZN7UtilHelp->trigger();
    QPointer<DocurioViewer> v = engine->viewer();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->HelpView->currentFile(), helpDir() + "/ZN7Utility.htm");
    EXPECT_EQ(v->geometry(), QRect(200, 170, 800, 400));
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Welcome to the ZN7 Utility");
    EXPECT_TRUE(opened.isEmpty()); // not the desktop's browser
    // Before the engine exists the command does nothing.
    DocurioGlobals::Docurio = nullptr;
    MenuBar1::instance().HelpZN7UtilHelp->trigger();
    EXPECT_TRUE(v && v->isVisible());
    EXPECT_EQ(engine->viewer(), v);
}

} // namespace
