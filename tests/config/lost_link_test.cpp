// The link lost in the middle of a configuration save or restore, started
// with a click on the Configuration tab: on a paced pty (the adapter pulled
// out) and over TCP (the adapter drops the connection). The box and the
// word on the tab say the link to the ZN7 was lost and name it; nothing
// blames the file or the radio's memory, nothing is reported as done, and
// the box belongs to the progress window the person is watching.
#include "SimRadio.h"

#include "app/ProgressWin.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "mainwindow/Window1.h"
#include "support/LinkLoss.h"
#include "support/ScriptedPrompter.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace configtest;

static void PrintTo(Route r, std::ostream* os) { *os << routeName(r); }

namespace {

struct ConfigLinkLost : SimRadio, ::testing::WithParamInterface<Route> {
    ScriptedPrompter prompter;
    std::unique_ptr<Window1> w;
    QString linkName; // as the messages name it

    void SetUp() override
    {
        SimRadio::SetUp();
        sim.setPacing(true);
        w = std::make_unique<Window1>();
        DataIO::setInstance(w->DataIO1);
        if (GetParam() == Route::Pty) {
            ASSERT_TRUE(sim.startPty());
            Globals::m_Networked = false;
            w->DataIO1->SerialPort = sim.ptyPath();
            w->DataIO1->Baud = DataIO::codeFor(38400);
            Globals::m_dwBaudRate = 38400;
            linkName = "the serial port " + sim.ptyPath();
        } else {
            linkName = "the RS232 Server on 127.0.0.1:" + QString::number(sim.tcpPort());
        }
        ASSERT_TRUE(w->DataIO1->Open(report));
        w->show();
        for (QPushButton* b : {w->SaveConfigButton, w->RestoreConfigButton})
            b->setEnabled(true);
    }
    void TearDown() override
    {
        w.reset();
        SimRadio::TearDown();
    }

    // Pulls the cable (pty) or drops the adapter's connection (TCP) once
    // the radio has heard the nth command that pattern matches.
    void loseLinkAt(const QString& pattern, int nth)
    {
        loss = std::make_unique<LinkLoss>(sim, GetParam());
        loss->armAt(pattern, nth);
    }

    QString activityLog() const { return w->StatusField->toPlainText(); }

    // One box, naming the lost link, over the progress window; the same
    // first line on the tab and in the log; nothing that blames the file or
    // the radio's memory, nothing said to be done. partWay: what the tab
    // says after it of a restore that had begun writing (with the file's
    // name; the box and the log hold its path).
    void expectLostLinkTold(const QString& what, const QString& done,
                            const QString& partWay = QString(), const QString& path = QString())
    {
        const QString told = what + ": the link to the ZN7 (" + linkName + ") was lost.";
        ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
        EXPECT_TRUE(prompter.messages[0].startsWith(told + "\n"))
            << prompter.messages[0].toStdString();
        EXPECT_TRUE(prompter.messages[0].contains("Test Communications"));
        EXPECT_TRUE(loss->happened());
        EXPECT_EQ(prompter.shownOver, QStringList{"ProgressWin"});
        EXPECT_EQ(w->ConfigStatusText->text(),
                  partWay.isEmpty() ? told : told + "\n" + partWay.arg(QFileInfo(path).fileName()));
        EXPECT_TRUE(activityLog().contains(told)) << activityLog().toStdString();
        if (!partWay.isEmpty()) {
            EXPECT_TRUE(prompter.messages[0].endsWith("\n" + partWay.arg(path)))
                << prompter.messages[0].toStdString();
            EXPECT_TRUE(activityLog().contains(partWay.arg(path))) << activityLog().toStdString();
        }
        for (const QString& blame : {QString("*Unable to"), QString("does not match"), done}) {
            EXPECT_FALSE(activityLog().contains(blame)) << blame.toStdString();
            EXPECT_FALSE(prompter.messages[0].contains(blame)) << blame.toStdString();
        }
        EXPECT_FALSE(RadioBusy::isBusy());
        EXPECT_TRUE(w->TabPanel1->isEnabled());
    }

    std::unique_ptr<LinkLoss> loss;
};

TEST_P(ConfigLinkLost, DuringASave)
{
    loseLinkAt("^ER", 10);
    prompter.paths.push_back(dir + "/lost");
    QTest::mouseClick(w->SaveConfigButton, Qt::LeftButton);
    expectLostLinkTold("Configuration was not saved", "Configuration was saved");
    EXPECT_FALSE(QFile::exists(dir + "/lost.ZN7Config"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_P(ConfigLinkLost, DuringARestore)
{
    const QString path = save("whole");
    report.clear();
    scrambleRanges();
    loseLinkAt("^EW", 3);
    prompter.paths.push_back(path);
    QTest::mouseClick(w->RestoreConfigButton, Qt::LeftButton);
    // The radio may hold the first two writes (three, when the link went
    // only after the read-back of the third it had heard was answered) and
    // its own settings after them.
    const QString confirmed =
        w->ConfigStatusText->text().contains("\n3 of the 25 writes") ? "3" : "2";
    expectLostLinkTold("Configuration was not restored", "Configuration was restored",
                       confirmed
                           + " of the 25 writes to the ZN7's memory were confirmed. The ZN7 may "
                             "now hold part of the file and part of its old settings: restore "
                             "again from the same file (\"%1\").",
                       path);
    EXPECT_FALSE(sim.commands().contains("LDD20000;"));
}

INSTANTIATE_TEST_SUITE_P(Lost, ConfigLinkLost, ::testing::Values(Route::Pty, Route::Tcp),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(routeName(info.param));
                         });

} // namespace
