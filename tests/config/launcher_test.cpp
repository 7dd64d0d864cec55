// The Configuration tab's launchers on a real main window linked to the
// simulated radio: tabs off while an operation runs and on again after it,
// the radio held for the operation, the banner editor shown modally; and the
// save's trace lines in the progress window.
#include "SimRadio.h"

#include "app/AppHooks.h"
#include "app/ProgressWin.h"
#include "config/BannerWindow.h"
#include "link/RadioBusy.h"
#include "mainwindow/Window1.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextDocument>
#include <QTest>

#include <memory>

using namespace configtest;

namespace {

struct Launchers : SimRadio {
    ScriptedPrompter prompter;
    std::unique_ptr<Window1> w;

    void SetUp() override
    {
        SimRadio::SetUp();
        w = std::make_unique<Window1>();
        DataIO::setInstance(w->DataIO1);
        ASSERT_TRUE(w->DataIO1->Open(report));
        for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton, w->EditBannerButton})
            b->setEnabled(true);
    }
    void TearDown() override
    {
        w.reset();
        SimRadio::TearDown();
    }
    QString activityLog() const { return w->StatusField->toPlainText().trimmed(); }
};

} // namespace

TEST_F(Launchers, SaveAndRestoreKeepTabsOffAndTheRadioHeld)
{
    bool tabsDuring = true, busyDuring = false;
    int commandsBefore = 0, commandsAfter = 0;
    prompter.onPicker = [&] {
        tabsDuring = w->TabPanel1->isEnabled();
        busyDuring = RadioBusy::isBusy();
        // A click that the dialog's event loop delivers meanwhile is refused
        // and sends nothing.
        commandsBefore = int(sim.commands().size());
        App::PumpScope loop;
        w->RestoreConfigButton_Action();
        w->SaveConfigButton_Action();
        commandsAfter = int(sim.commands().size());
    };
    prompter.paths.push_back(dir + "/one");
    w->SaveConfigButton->click();
    EXPECT_FALSE(tabsDuring);
    EXPECT_TRUE(busyDuring);
    EXPECT_EQ(commandsAfter, commandsBefore);
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    EXPECT_FALSE(RadioBusy::isBusy());
    EXPECT_TRUE(activityLog().endsWith("Configuration was saved to \"" + dir + "/one.ZN7Config\""))
        << activityLog().toStdString();
    // Where the person looks: the Configuration tab.
    EXPECT_EQ(w->ConfigStatusText->text(), "Configuration was saved to \"one.ZN7Config\"");
    EXPECT_TRUE(QFile::exists(dir + "/one.ZN7Config"));

    // A cancelled restore gives the tabs back as well.
    tabsDuring = true;
    prompter.paths.push_back(QString());
    w->RestoreConfigButton->click();
    EXPECT_FALSE(tabsDuring);
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    EXPECT_EQ(w->ConfigStatusText->text(), ""); // cancelled: nothing to say

    // A restore says where it came from, on the tab and in the log.
    prompter.onPicker = nullptr;
    prompter.paths.push_back(dir + "/one.ZN7Config");
    w->RestoreConfigButton->click();
    EXPECT_EQ(w->ConfigStatusText->text(), "Configuration was restored from \"one.ZN7Config\"");
    EXPECT_TRUE(activityLog().endsWith("Configuration was restored from \"" + dir
                                       + "/one.ZN7Config\""))
        << activityLog().toStdString();
}

TEST_F(Launchers, BannerEditorIsModalAndGivesItsButtonBack)
{
    sim.writeEeprom(0x83, 0xE0, QByteArray("HELLO\0", 6));
    QString shown;
    bool tabsDuring = true, busyDuring = true;
    prompter.onDialog = [&](QDialog* d) {
        auto* b = qobject_cast<BannerWindow*>(d);
        shown = b ? b->EditField1->text() : QString();
        tabsDuring = w->TabPanel1->isEnabled();
        busyDuring = RadioBusy::isBusy(); // not held while the user types
        w->EditBannerButton->setEnabled(false);
        if (b)
            b->PushButton1->click();
        return int(QDialog::Rejected);
    };
    w->EditBannerButton->click();
    EXPECT_EQ(prompter.dialogs, QStringList{"BannerWindow"});
    EXPECT_EQ(shown, "HELLO");
    EXPECT_FALSE(tabsDuring);
    EXPECT_FALSE(busyDuring);
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    EXPECT_TRUE(w->EditBannerButton->isEnabled()); // its closing enabled it
}

TEST_F(Launchers, TraceLinesAndTheWindowLeftOpen)
{
    Globals::m_TraceMode = true;
    zn7sim::FaultRule once;
    once.kind = zn7sim::FaultRule::Drop;
    once.match = "^ER000020E0;";
    once.times = 1;
    sim.addFault(once);
    prompter.paths.push_back(dir + "/traced");
    w->SaveConfigButton->click();

    ProgressWin* p = ProgressWin::existing();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->windowTitle(), "Saving ZN7 Configuration");
    EXPECT_TRUE(p->CloseIt->isEnabled());
    EXPECT_EQ(p->ProgressBar1->maximum(), 100);
    EXPECT_EQ(p->ProgressBar1->value(), 100);
    const QStringList lines = p->ActivityLog->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "Saving ZN7 Configuration");
    EXPECT_EQ(lines[1], "Send \"ER000020E0;\"");
    EXPECT_TRUE(QRegularExpression("^Response \"\" \\d+ ms$").match(lines[2]).hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "Retry 1");
    EXPECT_EQ(lines[4], "Send \"ER000020E0;\"");
    EXPECT_TRUE(QRegularExpression("^Response \"ER000020[0-9A-F]{66};\" \\d+ ms$")
                    .match(lines[5])
                    .hasMatch())
        << lines[5].toStdString();
    // One Send and one Response for each of the 49 reads and for each retry:
    // the dropped reply's, and any other that a simulator kept off the
    // processor of a busy machine caused by answering late.
    const qsizetype retries = lines.filter(QRegularExpression("^Retry ")).size();
    EXPECT_GE(retries, 1);
    EXPECT_EQ(lines.filter(QRegularExpression("^Send ")).size(), 49 + retries);
    EXPECT_EQ(lines.filter(QRegularExpression("^Response ")).size(), 49 + retries);
    EXPECT_EQ(lines.last(), "Click \"Close\" to close this window");
    EXPECT_TRUE(QFile::exists(dir + "/traced.ZN7Config"));

    p->CloseIt->click();
    EXPECT_FALSE(ProgressWin::existing() && ProgressWin::existing()->isVisible());

    // Without trace the window closes by itself.
    Globals::m_TraceMode = false;
    prompter.paths.push_back(dir + "/plain");
    w->SaveConfigButton->click();
    EXPECT_FALSE(ProgressWin::existing() && ProgressWin::existing()->isVisible());
}

// A restore that stops part way has left the radio with some of the file's
// settings and some of its own. Once the box with the reason is closed, the
// tab and the activity log still say how far it got, what the radio may
// hold and what to do; the log keeps the reason. Here the read-back of the
// third of the 25 writes (8 % of the way) never comes.
TEST_F(Launchers, ARestoreThatStopsPartWaySaysHowFarItGotAndWhatToDo)
{
    prompter.paths.push_back(dir + "/whole");
    w->SaveConfigButton->click();
    ASSERT_TRUE(QFile::exists(dir + "/whole.ZN7Config"));
    zn7sim::FaultRule lost;
    lost.kind = zn7sim::FaultRule::Drop;
    lost.match = "^ER0080"; // the read-back of page 0 from offset 128
    sim.addFault(lost);

    prompter.paths.push_back(dir + "/whole.ZN7Config");
    QTest::mouseClick(w->RestoreConfigButton, Qt::LeftButton);

    const QString reason = "The write to EEPROM address 000.128 was sent, but could not be "
                           "confirmed: the ZN7 did not answer when it was read back.";
    ASSERT_EQ(prompter.messages, QStringList{reason}); // the reason as it is, nothing before it
    const QString told = "Configuration was not restored: 2 of the 25 writes to the ZN7's memory "
                         "were confirmed. The ZN7 may now hold part of the file and part of its "
                         "old settings: restore again from the same file (\"%1\").";
    EXPECT_EQ(w->ConfigStatusText->text(), told.arg("whole.ZN7Config"));
    QStringList log = activityLog().split('\n');
    log.replaceInStrings(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d "), ""); // the time of each line
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.mid(log.size() - 2),
              (QStringList{reason, told.arg(dir + "/whole.ZN7Config")}))
        << activityLog().toStdString();
    // The whole of it can be read on the tab, not cut off at its foot.
    QLabel* status = w->ConfigStatusText;
    EXPECT_LE(status->heightForWidth(status->width()), status->height());
    // The help page's example is this very text.
    QFile page(TestEnv::sourceDir() + "/Help/SaveRestore.htm");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QTextDocument shown;
    shown.setHtml(QString::fromUtf8(page.readAll()));
    EXPECT_TRUE(shown.toPlainText().simplified().contains(told.arg("whole.ZN7Config")));

    // Restoring again from the same file, as told, puts the whole file in.
    sim.clearFaults();
    prompter.paths.push_back(dir + "/whole.ZN7Config");
    QTest::mouseClick(w->RestoreConfigButton, Qt::LeftButton);
    EXPECT_EQ(w->ConfigStatusText->text(), "Configuration was restored from \"whole.ZN7Config\"");
}
