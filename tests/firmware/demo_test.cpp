// The simulator demo as a newcomer meets it: scripts/demo-setup (what
// "scripts/run --simulator" runs) writes the demo firmware folder and the
// preferences and starts zn7sim; the program opens with those preferences,
// and one click on "Send All New Firmware to ZN7" loads both demo images.
#include "WorkflowFixture.h"

#include "app/ProgressWin.h"
#include "support/DiskFull.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>

#include <csignal>

namespace {

struct Demo : ProgramFixture {
    void TearDown() override
    {
        ProgramFixture::TearDown();
        if (simPid > 0)
            ::kill(pid_t(simPid), SIGTERM);
    }
    qint64 simPid = 0;
};

TEST_F(Demo, OneClickOnSendAllNewLoadsBothImages)
{
    const QString work = tmp.path() + "/demo";
    QDir().mkpath(work);
    QProcess setup;
    setup.start("/bin/bash",
                {TestEnv::sourceDir() + "/scripts/demo-setup", TestEnv::buildDir(), work});
    ASSERT_TRUE(setup.waitForFinished(30000));
    const QByteArray err = setup.readAllStandardError();
    ASSERT_EQ(setup.exitCode(), 0) << err.toStdString();
    const QList<QByteArray> out = setup.readAllStandardOutput().trimmed().split('\n');
    simPid = out.last().toLongLong();
    ASSERT_GT(simPid, 0);

    // The program as scripts/run starts it: the demo's preferences folder.
    qputenv("XDG_CONFIG_HOME", (work + "/config").toUtf8());
    open();
    ASSERT_EQ(Globals::m_FolderPath, work + "/firmware/");
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    EXPECT_EQ(w->MCUavailableText->text(), "03.90");
    EXPECT_EQ(w->DSP1availableText->text(), "02.90");
    ASSERT_TRUE(w->SendZN7AllButton->isEnabled());
    EXPECT_EQ(w->TabPanel1->currentIndex(), int(Window1::FirmwarePage));
    EXPECT_TRUE(log().contains("New firmware is available for your ZN7")) << log().toStdString();

    w->StatusField->clear();
    w->SendZN7AllButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return log().contains(" Ready\n"); }, 120000))
        << log().toStdString();

    const QString shown = log();
    EXPECT_TRUE(shown.contains("MCU firmware load is complete")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("DSP firmware load is complete"));
    EXPECT_FALSE(shown.contains("failed"));
    EXPECT_EQ(w->MCUinstalledText->text(), "03.90");
    EXPECT_EQ(w->DSP1installedText->text(), "02.90");
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled()); // nothing newer is left
    EXPECT_TRUE(w->SendZN7Button->isEnabled());
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("|").toStdString();
    EXPECT_TRUE(ProgressWin::linesShown().contains("Starting MCU firmware load"));
    EXPECT_TRUE(ProgressWin::linesShown().contains("Starting DSP firmware load"));

    // Every line of the log carries its time, as the Firmware tab's page
    // says; the radio's answer under "Loaded ... revision" too.
    const QStringList lines = shown.split('\n', Qt::SkipEmptyParts);
    const QRegularExpression stamped("^\\d\\d:\\d\\d:\\d\\d ");
    for (const QString& line : lines)
        EXPECT_TRUE(stamped.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d ZN7 responded with revision ")).size(), 2)
        << shown.toStdString();
    QFile page(TestEnv::sourceDir() + "/Help/FirmwareTab.htm");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).simplified().contains(
        "the activity log lists what the utility does, each line with the time it happened"));
}

// The demo images are written whole or not at all: on a disk that takes no
// more than 4 KB (less than the MCU image), makedemo fails and leaves no
// cut-off image behind.
TEST(MakeDemo, AFullDiskFailsAndLeavesNoImageBehind)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/firmware";
    QProcess p;
    {
        const DiskFull full(4096); // the child inherits the limit
        p.start(TestEnv::buildDir() + "/tools/makedemo/makedemo",
                {"--mcu-rev", "03.90", "--dsp-rev", "02.90", folder});
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains("makedemo: cannot write"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
