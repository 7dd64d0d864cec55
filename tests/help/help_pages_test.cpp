// What the shipped help pages say the program shows, against what the
// program shows: every example a page gives of text on the screen (an
// escaped byte, a mark, a message) and what a page says a menu does are
// produced here by the program itself and looked for in the page as a
// person reads it, so that a change of either is seen.
#include "help/core/HelpText.h"
#include "support/ProgramFixture.h"
#include "terminal/CommandTesterPage.h"
#include "terminal/core/Terminal.h"
#include "app/MenuBar1.h"
#include "app/WindowKit.h"
#include "config/BannerWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// A shipped page as the help window shows it: its text, every run of
// white space one blank.
QString pageText(const QString& name)
{
    QFile f(TestEnv::sourceDir() + "/Help/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    return HelpText::collapseBlanks(doc.toPlainText().replace(QChar::Nbsp, ' '));
}

// The text of a page's section, from its heading to the next heading.
QString section(const QString& name, const QString& heading)
{
    QFile f(TestEnv::sourceDir() + "/Help/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(f.readAll()));
    QString out;
    bool in = false;
    for (QTextBlock b = doc.firstBlock(); b.isValid(); b = b.next()) {
        if (b.blockFormat().headingLevel() > 0) {
            if (in)
                break;
            in = b.text().trimmed() == heading;
            continue;
        }
        if (in)
            out += b.text() + ' ';
    }
    return HelpText::collapseBlanks(out);
}

TEST(ShippedPages, TheCommandTesterPageShowsBytesAndUnaskedOutputAsTheTabDoes)
{
    const QString page = pageText("CommandTesterTab.htm");
    ASSERT_FALSE(page.isEmpty());
    // The escapes the page names, as the tab writes them.
    for (const char* byte : {"\r", "\n", "<"}) {
        const QString shown = Terminal::Visible(QByteArray(byte));
        EXPECT_TRUE(page.contains(shown)) << shown.toStdString();
    }
    EXPECT_FALSE(page.contains("\\x"));

    // The page's example of output no command asked for: "AI0;" and a
    // carriage return, as the tab's echo area shows them.
    QWidget window;
    QLineEdit field(&window);
    QPlainTextEdit area(&window);
    QPushButton clear(&window);
    QLabel status(&window);
    const QStringList macros(16, QString());
    CommandTesterPageControls c;
    c.window = &window;
    c.TesterField = &field;
    c.TesterTermField = &area;
    c.ClearTextButton = &clear;
    c.DisplayStatus = &status;
    c.mCommandMacroCommandText = &macros;
    CommandTesterPage tester(c);
    tester.ShowReceived([] { return QByteArray("AI0;\r"); });
    const QString line = area.toPlainText().section('\n', -1);
    EXPECT_TRUE(line.startsWith(CommandTesterPage::kUnasked)) << line.toStdString();
    EXPECT_TRUE(page.contains(line)) << line.toStdString();
}

class ShippedPagesOnTheRadio : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        findRadio(Route::Tcp, false);
        sim.clearLog();
    }
    void TearDown() override
    {
        delete MyMsgBoxWin::existing();
        ProgramFixture::TearDown();
    }
};

TEST_F(ShippedPagesOnTheRadio, TheCommandTesterPageShowsALateReplyAsTheTabDoes)
{
    // The page's example: the rest of RVM's answer comes after the
    // command's time is up.
    zn7sim::FaultRule split;
    split.kind = zn7sim::FaultRule::Split;
    split.match = "^RVM;$";
    split.splitAt = {4};
    split.delayMs = CommandTesterPage::kExchangeMs + 1500;
    sim.addFault(split);
    showPage(Window1::CommandTesterPage);
    QTest::keyClicks(w->TesterField, "RVM;");
    auto echo = [&] { return w->TesterTermField->toPlainText(); };
    ASSERT_TRUE(TestEnv::waitUntil([&] { return echo().contains("<late>") && echo().endsWith(';'); },
                                   CommandTesterPage::kExchangeMs + 6000))
        << echo().toStdString();
    const QString line = echo().section('\n', -1);
    EXPECT_TRUE(line.contains("<late>")) << line.toStdString();
    EXPECT_TRUE(pageText("CommandTesterTab.htm").contains(line)) << line.toStdString();
}

TEST_F(ShippedPagesOnTheRadio, TheBannerPageQuotesTheMessageOfABannerThatCouldNotBeConfirmed)
{
    // The banner goes to the radio; the answers to its read-back are lost.
    zn7sim::FaultRule lost;
    lost.kind = zn7sim::FaultRule::Drop;
    lost.match = "^ER83E";
    showPage(Window1::ConfigurationPage);
    prompter.onDialog = [&](QDialog* d) {
        auto* banner = qobject_cast<BannerWindow*>(d);
        EXPECT_TRUE(banner);
        if (!banner)
            return int(QDialog::Rejected);
        d->show();
        banner->EditField1->setText("NEW");
        sim.addFault(lost);
        QTest::mouseClick(banner->SaveButton, Qt::LeftButton);
        return int(QDialog::Rejected);
    };
    QTest::mouseClick(w->EditBannerButton, Qt::LeftButton);
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString message = prompter.messages.first();
    EXPECT_TRUE(message.contains("could not be confirmed")) << message.toStdString();
    EXPECT_TRUE(pageText("BannerEditor.htm").contains(message)) << message.toStdString();
}

TEST_F(ShippedPagesOnTheRadio, TheWelcomePageSaysWhatTheWindowMenuHolds)
{
    const QString said = section("ZN7Utility.htm", "The Window menu");
    ASSERT_FALSE(said.isEmpty());
    QMenu* menu = nullptr;
    for (QAction* a : w->menuBar()->actions())
        if (a->text() == "Window")
            menu = a->menu();
    ASSERT_TRUE(menu);
    // Every item of the menu is named.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            EXPECT_TRUE(said.contains(a->text().remove('&'))) << a->text().toStdString();

    // An open window of the utility is listed below them by its title, and
    // choosing it brings it back from being minimised.
    QWidget other;
    other.setWindowTitle("Set ZN7 Time");
    other.resize(200, 100);
    WindowKit::Bring(&other);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.showMinimized();
    w->activateWindow();
    emit menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    EXPECT_EQ(items.last()->text(), other.windowTitle());
    EXPECT_TRUE(said.contains(other.windowTitle()));
    EXPECT_TRUE(said.contains("each by its title"));
    EXPECT_TRUE(said.contains("also when it is minimised"));
    items.last()->trigger();
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !other.isMinimized(); }, 3000));
    // Closed, it leaves the list.
    other.close();
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        EXPECT_NE(a->text(), other.windowTitle());
    EXPECT_TRUE(said.contains("leaves the list when you close it"));
}

} // namespace
