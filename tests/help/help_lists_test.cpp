// The help window's left pane: the contents tree built a level at a time,
// the index with its type-ahead, the search with its highlighting, and
// opening entries of every kind of link.
#include "ViewerFixture.h"

#include "help/HelpCanvas.h"
#include "help/core/HelpFiles.h"
#include "help/core/HelpText.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

namespace {

QStringList childTexts(QTreeWidgetItem* r)
{
    QStringList out;
    for (int i = 0; i < r->childCount(); ++i)
        out << r->child(i)->text(0);
    return out;
}

QStringList topTexts(QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

TEST_F(ViewerTest, ContentsTreeOpensChaptersWhenAsked)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    EXPECT_EQ(topTexts(v->HelpList), (QStringList{"Home", "Radio", "Empty", "Notes", "Web site",
                                                  "Anchor", "Script", "Escape"}));
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Home");
    QTreeWidgetItem* radio = row(v->HelpList, "Radio");
    EXPECT_EQ(radio->data(0, DocurioViewer::kCell1).toString(), "helpbook/chapter[1]");
    EXPECT_EQ(radio->childCount(), 0); // built only when the chapter opens
    clickArrow(v->HelpList, radio);
    EXPECT_TRUE(radio->isExpanded());
    EXPECT_EQ(childTexts(radio), (QStringList{"Power supply", "In/Out", "O'Brien's page"}));
    EXPECT_EQ(radio->child(1)->data(0, DocurioViewer::kCell1).toString(),
              "helpbook/chapter[1]/chapter[1]");
    EXPECT_EQ(radio->child(2)->data(0, DocurioViewer::kCell1).toString(),
              "helpbook/chapter[1]/page[2]");
    EXPECT_EQ(radio->child(1)->childCount(), 0); // sub-chapters come closed
    clickArrow(v->HelpList, radio);
    EXPECT_EQ(radio->childCount(), 0);

    // Expand opens every chapter at every depth; Collapse leaves the top level.
    click(v->BtnExpand);
    EXPECT_EQ(childTexts(row(v->HelpList, "In/Out")), QStringList{"Deep page"});
    EXPECT_TRUE(row(v->HelpList, "Empty")->isExpanded());
    click(v->BtnCollapse);
    EXPECT_EQ(row(v->HelpList, "Radio")->childCount(), 0);
    EXPECT_EQ(v->HelpList->topLevelItemCount(), 8);

    // A double click opens and closes the chapter.
    doubleClickRow(v->HelpList, row(v->HelpList, "Radio"));
    EXPECT_TRUE(row(v->HelpList, "Radio")->isExpanded());
    doubleClickRow(v->HelpList, row(v->HelpList, "Radio"));
    EXPECT_FALSE(row(v->HelpList, "Radio")->isExpanded());
    EXPECT_EQ(shown(v), help.path("home.htm"));

    // Opening a page deep inside rebuilds the tree down to its row, through
    // a chapter whose name holds "/", and from a source with a blank.
    click(v->BtnIndex);
    clickRow(v->IndexList, row(v->IndexList, "Band"));
    EXPECT_EQ(shown(v), help.path("sub/deep page.htm"));
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Deep page");
    EXPECT_TRUE(row(v->HelpList, "In/Out")->isExpanded());
}

TEST_F(ViewerTest, ContentsNestedTooDeepIsRefused)
{
    // Opening a page selects its row with every chapter above it open; a
    // file nested thousands deep once took the window down with it.
    auto nested = [&](int chapters) {
        help.write("dqtoc.xml", "<helpbook>" + QByteArray("<chapter name='c'>").repeated(chapters)
                                    + "<page name='p' source='power.htm'/>"
                                    + QByteArray("</chapter>").repeated(chapters) + "</helpbook>");
    };
    nested(30000);
    EXPECT_EQ(open("power.htm"), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].contains(HelpContents::invalidMessage()));

    // As deep as allowed: the page's row is reached and Expand opens it all.
    prompter.messages.clear();
    nested(HelpFiles::kMaxXmlDepth - 2);
    DocurioViewer* v = open("power.htm");
    ASSERT_TRUE(v);
    EXPECT_TRUE(prompter.messages.isEmpty());
    ASSERT_TRUE(v->HelpList->currentItem());
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "p");
    int level = 0;
    for (QTreeWidgetItem* r = v->HelpList->currentItem(); r->parent(); r = r->parent())
        ++level;
    EXPECT_EQ(level, HelpFiles::kMaxXmlDepth - 2);
    click(v->BtnCollapse);
    click(v->BtnExpand);
    EXPECT_EQ(v->HelpList->topLevelItem(0)->childCount(), 1);
}

TEST_F(ViewerTest, ContentsEntriesOfEveryKind)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    auto clickEntry = [&](const QString& text) { clickRow(v->HelpList, row(v->HelpList, text)); };
    const int entries = v->history().upper();
    clickEntry("Web site");
    EXPECT_EQ(opened, QStringList{"http://example.com/site"});
    clickEntry("Anchor");
    clickEntry("Script");
    EXPECT_EQ(engine->scripts, QStringList{"go now"});
    clickEntry("Escape"); // "../outside.htm" climbs out of the folder
    clickEntry("Radio");  // a chapter opens no page
    EXPECT_EQ(shown(v), help.path("home.htm"));
    EXPECT_EQ(v->history().upper(), entries);
    EXPECT_FALSE(row(v->HelpList, "Radio")->isExpanded());
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Radio");
    clickEntry("Notes");
    EXPECT_EQ(shown(v), help.path("notes.txt"));
    EXPECT_TRUE(v->HelpView->toPlainText().contains("Plain <b>notes</b>")); // text stays text
    EXPECT_EQ(v->history().upper(), entries + 1);
    EXPECT_TRUE(v->history().isBack());

    // With no row selected a click opens nothing (it only selects).
    v->HelpList->clearSelection();
    clickEntry("Home");
    EXPECT_EQ(shown(v), help.path("notes.txt"));
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Home");

    // Up and Down walk the rows shown; a page row opens, a chapter does not.
    click(v->BtnDown);
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Radio");
    EXPECT_EQ(shown(v), help.path("notes.txt"));
    click(v->BtnUp);
    EXPECT_EQ(shown(v), help.path("home.htm"));
    click(v->BtnUp); // past the top: nothing selected, nothing opened
    EXPECT_TRUE(v->HelpList->selectedItems().isEmpty());
    click(v->BtnDown);
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Home");
}

TEST_F(ViewerTest, IndexTypeAheadChoosesTheEntryAndReturnOpensIt)
{
    QByteArray index = "<helpindex><topic name='Antenna' source='power.htm'/>"
                       "<topic name='Band' source='o%27x.htm'/><topic name='band plan' source='notes.txt'/>"
                       "<topic name='Battery' source='power.htm'/><topic name='Ba' source='home.htm'/>";
    for (int i = 0; i < 60; ++i)
        index += "<topic name='Zulu " + QByteArray::number(i) + "' source='home.htm'/>";
    help.write("dqindex.xml", index + "</helpindex>");
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    click(v->BtnIndex);
    auto top = [&] { return v->IndexList->itemAt(QPoint(4, 4))->text(0); };
    auto chosen = [&] {
        const auto rows = v->IndexList->selectedItems();
        return rows.isEmpty() ? QString() : rows.first()->text(0);
    };
    // Keys typed one after another, after erase Backspaces: the first entry
    // that begins so is at the top and chosen; nothing opens meanwhile.
    const struct {
        const char* keys;
        int erase;
        const char* top;
        const char* chosen;
    } steps[] = {{"b", 0, "Band", "Band"},           {"a", 0, "Band", "Band"},
                 {"t", 0, "Battery", "Battery"},     {"", 1, "Band", "Band"},
                 {"ND P", 0, "band plan", "band plan"}, {"x", 0, "band plan", ""},
                 {"", 7, "Antenna", ""}};
    v->IndexField->setFocus();
    for (const auto& s : steps) {
        for (int i = 0; i < s.erase; ++i)
            QTest::keyClick(v->IndexField, Qt::Key_Backspace);
        QTest::keyClicks(v->IndexField, s.keys);
        EXPECT_EQ(top(), s.top) << v->IndexField->text().toStdString();
        EXPECT_EQ(chosen(), s.chosen) << v->IndexField->text().toStdString();
        EXPECT_EQ(shown(v), help.path("home.htm"));
    }
    // Return opens the entry chosen, and the contents follow.
    QTest::keyClicks(v->IndexField, "bat");
    QTest::keyClick(v->IndexField, Qt::Key_Return);
    EXPECT_EQ(shown(v), help.path("power.htm"));
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Power supply");
    // A click on the entry the typing chose opens it too.
    typeInto(v->IndexField, "band p");
    ASSERT_EQ(chosen(), "band plan");
    EXPECT_EQ(shown(v), help.path("power.htm"));
    clickRow(v->IndexList, row(v->IndexList, "band plan"));
    EXPECT_EQ(shown(v), help.path("notes.txt"));
    // Return with nothing that matches opens nothing.
    typeInto(v->IndexField, "x");
    QTest::keyClick(v->IndexField, Qt::Key_Return);
    EXPECT_EQ(shown(v), help.path("notes.txt"));
    // Picking a row opens its page and follows in the contents.
    clickRow(v->IndexList, row(v->IndexList, "Battery"));
    EXPECT_EQ(shown(v), help.path("power.htm"));
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Power supply");
    // Down in the index moves to the next row, which opens itself.
    click(v->BtnDown);
    EXPECT_EQ(shown(v), help.path("home.htm"));
}

TEST_F(ViewerTest, SearchFindsHighlightsAndReports)
{
    DocurioViewer* v = open("home.htm");
    ASSERT_TRUE(v);
    click(v->BtnSearch);
    auto search = [&](const QString& term) {
        typeInto(v->SearchField, term);
        click(v->SearchBtn);
        return topTexts(v->SearchList);
    };
    // Hits in the order of the contents: the home page by its text, the
    // power page by its title.
    EXPECT_EQ(search("power"), (QStringList{"Home", "Power supply"}));
    EXPECT_EQ(v->SearchField->selectedText(), "power");
    EXPECT_EQ(shown(v), help.path("home.htm")); // nothing opens until a hit is picked
    clickRow(v->SearchList, v->SearchList->topLevelItem(1));
    EXPECT_EQ(shown(v), help.path("power.htm"));
    // The place is marked in the page's own letters.
    EXPECT_TRUE(v->HelpView->toPlainText().contains("The Power supply"));
    EXPECT_EQ(marked(v->HelpView), QStringList{"Power"});
    EXPECT_EQ(v->HelpList->currentItem()->text(0), "Power supply");
    EXPECT_TRUE(v->HelpView->missingResources().isEmpty()); // the picture still resolves

    EXPECT_EQ(search("x+y"), QStringList{"Power supply"});
    clickRow(v->SearchList, v->SearchList->topLevelItem(0));
    EXPECT_TRUE(v->HelpView->toPlainText().contains("x+y and a.b"));
    EXPECT_EQ(marked(v->HelpView), QStringList{"x+y"});
    // A term inside a character reference finds the page but breaks nothing.
    EXPECT_EQ(search("nbsp"), QStringList{"Power supply"});
    clickRow(v->SearchList, v->SearchList->topLevelItem(0));
    EXPECT_TRUE(v->HelpView->document()->toRawText().contains(QStringLiteral("12\u00A0V")));
    EXPECT_FALSE(v->HelpView->toPlainText().contains("NBSP"));

    // Return in the field searches as the button does.
    typeInto(v->SearchField, "o'brien");
    QTest::keyClick(v->SearchField, Qt::Key_Return);
    EXPECT_EQ(topTexts(v->SearchList), QStringList{"O'Brien's page"});

    EXPECT_EQ(search("no such words"), QStringList{});
    EXPECT_EQ(v->StatusLabel->text(), "Sorry, No Matches Were Found.");
    EXPECT_TRUE(prompter.messages.isEmpty());
    search("  ");
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].endsWith("Please enter a keyword or phrase that you wish to search for."));

    prompter.choices = {0};
    search("Docurio CREDITS");
    ASSERT_EQ(prompter.questions.size(), 1);
    EXPECT_EQ(opened, QStringList{engine->CreditsAddress});
    search("docurio credits "); // with a blank: searched as text
    EXPECT_EQ(prompter.questions.size(), 1);
}

TEST_F(ViewerTest, SearchRequestOpensTheFirstHit)
{
    engine->RunSearch("regulated");
    DocurioViewer* v = engine->viewer();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->HelpTabs->currentIndex(), 2);
    EXPECT_EQ(shown(v), help.path("power.htm"));
    EXPECT_EQ(marked(v->HelpView), QStringList{"regulated"});
    EXPECT_FALSE(v->history().isBack());

    engine->RunSearch("nothing like it");
    v = engine->viewer();
    EXPECT_EQ(shown(v), help.path("home.htm"));
    EXPECT_EQ(v->StatusLabel->text(), "Sorry, No Matches Were Found.");
}

} // namespace
