// The firmware load as the user starts it: the send buttons of the Firmware
// page against the simulated radio over a pty and over TCP, what ends up in
// the radio, the labels, the speed afterwards and the log; and that nothing
// else reaches the radio while a load runs.
#include "HexImages.h"
#include "WorkflowFixture.h"

#include "app/AppHooks.h"
#include "app/MenuBar1.h"
#include "app/ProgressWin.h"
#include "base/RevisionedFilename.h"
#include "firmware/core/FirmwareLoad.h"
#include "link/RadioBusy.h"
#include "support/LinkLoss.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <time.h>

namespace {

struct LoadSeq : Workflow {
    void SetUp() override
    {
        Workflow::SetUp();
        open();
        FirmwareLoad::timings = {300, 400, 100, 400, 100};
        sim.setResetMs(200);
        sim.setRevisionAfterMcuLoad(151);
        sim.setRevisionAfterDspLoad(290);
        mcu = HexImages::randomBytes(128 * 5, 31);
        mcu[0] = mcu[1] = 0; // the loader supplies the checksum word
        dsp = HexImages::randomBytes(32 * 4 + 7, 32);
        ASSERT_FALSE(Globals::m_FolderPath.isEmpty());
        ASSERT_TRUE(HexImages::writeFile(Globals::m_FolderPath, "fmcu0151.hex", HexImages::mcuHex(mcu)));
        ASSERT_TRUE(HexImages::writeFile(Globals::m_FolderPath, "fdsp0290.hex", HexImages::dspHex(dsp)));
    }
    // Connects as the user does (Test Communications), then sends all.
    void sendAll()
    {
        w->TestCommunicationsButton->click();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        ASSERT_TRUE(w->SendZN7Button->isEnabled());
        w->StatusField->clear();
        sim.clearLog();
        w->SendZN7Button->click();
        EXPECT_FALSE(w->SendZN7Button->isEnabled());
        ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
            << log().toStdString();
    }

    QByteArray expectedMcu() const
    {
        QByteArray m = mcu;
        quint16 s = 0;
        for (int i = 2; i < m.size(); i += 2)
            s = quint16(s + ((quint8(m[i]) << 8) | quint8(m[i + 1])));
        const quint16 word = quint16(0x10000 - s);
        m[0] = char(word >> 8);
        m[1] = char(word & 0xFF);
        return m;
    }

    void expectLoaded()
    {
        EXPECT_EQ(sim.mcuMemory().mid(0x800, mcu.size()), expectedMcu());
        EXPECT_TRUE(sim.mcuImageValid());
        EXPECT_EQ(sim.dspFlash(), dsp + QByteArray(32 - 7 + 32, char(0xFF)));
        EXPECT_TRUE(sim.dspLoadEnded());
        EXPECT_EQ(w->MCUinstalledText->text(), "01.51");
        EXPECT_EQ(w->DSP1installedText->text(), "02.90");
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.contains("MCU firmware load is complete")) << log().toStdString();
        EXPECT_TRUE(lines.contains("DSP firmware load is complete"));
        EXPECT_EQ(lines.last(), "Ready");
        EXPECT_FALSE(lines.contains("MCU firmware load failed"));
        EXPECT_TRUE(lines.filter("The firmware load failed").isEmpty());
        EXPECT_TRUE(w->SendZN7Button->isEnabled());
        EXPECT_FALSE(ProgressWin::existing() && ProgressWin::existing()->isVisible());
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("|").toStdString();
        EXPECT_FALSE(RadioBusy::isBusy());
    }

    QByteArray mcu, dsp;
};

TEST_F(LoadSeq, SendAllOverAPtyAt9600ComesBackTo9600)
{
    sim.setSpeed(9600);
    usePty();
    sendAll();
    expectLoaded();
    EXPECT_EQ(Globals::m_dwBaudRate, 9600);
    EXPECT_EQ(sim.speed(), 9600);
    EXPECT_EQ(sim.ptyLineSpeed(), 9600);
    // Both loads ran at 38400.
    EXPECT_TRUE(sim.commands().contains("BR3;"));
    EXPECT_EQ(sim.commands().last(), "OM;"); // the closing revision check, at 9600
    EXPECT_TRUE(ProgressWin::linesShown().contains(
        "ZN7 MCU revision 03.83.  RS232 speed 9600 bit/s."));
}

TEST_F(LoadSeq, SendAllOverTcp)
{
    useTcp();
    sendAll();
    expectLoaded();
    EXPECT_EQ(Globals::m_dwBaudRate, 0); // a network link has no speed of its own
    EXPECT_EQ(sim.speed(), 38400);
    // The progress window's heading names the adapter, not a speed.
    EXPECT_TRUE(ProgressWin::linesShown().contains(
        "ZN7 MCU revision 03.83.  RS-232 via 127.0.0.1:" + QString::number(sim.tcpPort()) + "."))
        << ProgressWin::linesShown().join('\n').toStdString();
}

// Bytes at the wire rate: the revision read before the load, and the one
// each loader reads afterwards, are the radio's own (no "N/A", no 99.99).
TEST_F(LoadSeq, PacedSendAllOverAPtyReadsEveryRevisionRight)
{
    sim.setSpeed(9600);
    sim.setPacing(true);
    usePty();
    sendAll();
    expectLoaded();
    EXPECT_TRUE(ProgressWin::linesShown().contains(
        "ZN7 MCU revision 03.83.  RS232 speed 9600 bit/s."));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Loaded MCU firmware revision 01.51")) << log().toStdString();
    EXPECT_TRUE(log().contains("ZN7 responded with revision 01.51"));
    EXPECT_TRUE(lines.contains("Loaded DSP firmware revision 02.90"));
    EXPECT_TRUE(log().contains("ZN7 responded with revision 02.90"));
    EXPECT_FALSE(log().contains("N/A") || log().contains("99.99"));
    EXPECT_EQ(Globals::m_dwBaudRate, 9600);
    // The closing check read the option modules whole: the clock module.
    EXPECT_EQ(RadioState::m_strOptionModules, "OM--------B---2;");
    EXPECT_TRUE(w->SetZN7TimeButton->isEnabled());
}

// Behind a network adapter the speed is the adapter's: the load runs at it,
// no speed command goes out and nothing is restored afterwards.
TEST_F(LoadSeq, PacedSendAllOverTheNetworkSendsNoSpeedCommand)
{
    sim.setSpeed(9600);
    sim.setPacing(true);
    useTcp();
    sendAll();
    expectLoaded();
    for (const QByteArray& c : sim.commands())
        EXPECT_FALSE(c.startsWith("BR")) << c.toStdString();
    EXPECT_EQ(sim.speed(), 9600);
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
    EXPECT_FALSE(log().contains("N/A") || log().contains("99.99")) << log().toStdString();
}

TEST_F(LoadSeq, TraceModeKeepsTheProgressWindowOpen)
{
    useTcp();
    MenuBar1::instance().ViewTrace->setChecked(true);
    Globals::m_TraceMode = true;
    sendAll();
    ProgressWin* p = ProgressWin::existing();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(p->CloseIt->isEnabled());
    EXPECT_EQ(p->ProgressBar1->value(), 100);
    const QStringList plines = p->ActivityLog->toPlainText().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(plines.last(), "Click \"Close\" to close this window");
    EXPECT_TRUE(plines.contains("Send \"LDM;\""));
    EXPECT_TRUE(plines.contains("Send \"LDF20000;\" and 0 bytes 0x"));
}

TEST_F(LoadSeq, AFailedMcuLoadSkipsTheDspAndStillRestoresTheSpeed)
{
    sim.setSpeed(9600);
    usePty();
    HexImages::writeFile(Globals::m_FolderPath, "fmcu0151.hex",
                         HexImages::mcuHex(mcu, HexImages::Variant::Gapped));
    sendAll();
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("MCU firmware load failed")) << log().toStdString();
    EXPECT_FALSE(ProgressWin::linesShown().contains("Starting DSP firmware load"));
    EXPECT_FALSE(sim.commands().contains("LDM;"));
    EXPECT_FALSE(sim.commands().contains("LDF2;"));
    EXPECT_EQ(Globals::m_dwBaudRate, 9600);
    // "Ready" ends the run; the line before it says the load failed.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last(), "Ready");
    EXPECT_EQ(lines.at(lines.size() - 2),
              "The firmware load failed: the ZN7 may not run the new MCU firmware");
}

// An MCU image file that no radio could take, loaded as the user loads it:
// the activity log says what is wrong with the file, the radio hears
// nothing of a load, and the run's last line before "Ready" says it failed.
TEST_F(LoadSeq, AnUnusableMcuFileSaysWhatIsWrongWithIt)
{
    useTcp();
    const QByteArray good = HexImages::mcuHex(mcu);
    QByteArray nul = good;
    int line3 = 0;
    for (int i = 0; i < 2; ++i)
        line3 = int(nul.indexOf('\n', line3)) + 1;
    nul[line3 + 12] = '\0'; // a data digit of the third record
    QByteArray high = HexImages::record(4, 0, QByteArray::fromHex("0010"));
    for (int k = 0; k < 8; ++k)
        high += HexImages::record(0, quint16(16 * k), mcu.mid(16 * k, 16));
    high += HexImages::endRecord();
    const struct {
        const char* name;
        QByteArray hex;
        const char* why;
    } cases[] = {
        {"nul_byte", nul, "MCU firmware image refused: it holds a NUL byte on line 3"},
        {"data_at_1_MB", high,
         "MCU firmware image refused: it holds no data at the MCU's addresses 0x800 to 0x1FD7F "
         "(its first data record is at address 0x100000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(HexImages::writeFile(Globals::m_FolderPath, "fmcu0151.hex", c.hex));
        prompter.messages.clear();
        sendAll();
        const QStringList lines = logLines();
        EXPECT_TRUE(lines.contains(c.why)) << log().toStdString();
        EXPECT_FALSE(lines.contains("MCU firmware image refused: it holds no data"));
        EXPECT_TRUE(lines.contains("MCU firmware load failed"));
        EXPECT_FALSE(sim.commands().contains("LDM;"));
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.at(lines.size() - 2),
                  "The firmware load failed: the ZN7 may not run the new MCU firmware");
        EXPECT_EQ(lines.last(), "Ready");
    }
}

// While a load runs, the user clicks Test Communications, "Check Revisions
// Now", the other send button and the Terminal tab: the radio must hear
// exactly what it hears from the same load left alone.
TEST_F(LoadSeq, NothingElseReachesTheRadioDuringALoad)
{
    useTcp();
    sendAll();
    const QList<QByteArray> alone = sim.commands();
    ASSERT_TRUE(alone.contains("LDM;"));

    sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
    int meddled = 0;
    QTimer meddler;
    meddler.setInterval(20);
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        if (RadioBusy::holder() != "Firmware load" || meddled > 3)
            return;
        ++meddled;
        w->TestCommunicationsButton->click();
        w->GetRevButton->click();
        w->SendZN7AllButton->setEnabled(true);
        w->SendZN7AllButton->click();
        w->TabPanel1->setCurrentIndex(Window1::TerminalPage);
        w->TabPanel1->setCurrentIndex(Window1::FirmwarePage);
    });
    // A click refused because the radio is busy gives its button back.
    int refused = 0, givenBack = 0;
    QObject::connect(w->SendNewTimer, &QTimer::timeout, [&] {
        if (RadioBusy::holder() == "Firmware load") {
            ++refused;
            givenBack += w->SendZN7AllButton->isEnabled();
        }
    });
    meddler.start();
    w->StatusField->clear();
    sim.clearLog();
    w->SendZN7Button->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000));
    meddler.stop();
    // Let any refused timer that is still due fire now, after the load.
    TestEnv::waitUntil([] { return false; }, 400);
    ASSERT_GE(meddled, 2);

    QList<QByteArray> during = sim.commands();
    // What the clicks may do once the load is over is theirs; during the
    // load the radio heard nothing but the load.
    const int ready = int(alone.size());
    ASSERT_GE(during.size(), ready);
    EXPECT_EQ(during.mid(0, ready), alone);
    EXPECT_GE(refused, 1);
    EXPECT_EQ(givenBack, refused);
    EXPECT_EQ(sim.mcuMemory().mid(0x800, mcu.size()), expectedMcu());
}

// The link lost in the middle of the MCU or the DSP load, started with a
// click on "Send All Firmware to ZN7": the cable pulled on a paced pty, or
// the adapter's connection dropped over TCP. The one box says the link to
// the ZN7 was lost, names it and says what to do; it belongs to the progress
// window the person is watching; nothing blames the file or the firmware,
// and the load that was cut is not reported as done.
struct LostLoad {
    Route route;
    const char* image; // "MCU" or "DSP": the load during which the link goes
};

void PrintTo(const LostLoad& l, std::ostream* os)
{
    *os << l.image << " load over " << routeName(l.route);
}

class LostDuringALoad : public LoadSeq, public ::testing::WithParamInterface<LostLoad> {};

TEST_P(LostDuringALoad, TheBoxNamesTheLostLinkAndNothingBlamesTheFile)
{
    const LostLoad lost = GetParam();
    const bool mcuCut = QByteArray(lost.image) == "MCU";
    sim.setPacing(true);
    QString linkName;
    if (lost.route == Route::Pty) {
        usePty();
        linkName = "the serial port " + sim.ptyPath();
    } else {
        useTcp();
        linkName = "the RS232 Server on 127.0.0.1:" + QString::number(sim.tcpPort());
    }
    QTest::mouseClick(w->TestCommunicationsButton, Qt::LeftButton);
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    w->StatusField->clear();
    prompter.messages.clear();
    prompter.shownOver.clear();

    // The MCU image goes as 132-byte blocks, the DSP image as "LDF2" frames:
    // the link goes once the radio has taken two of them.
    LinkLoss loss(sim, lost.route);
    loss.armAt(mcuCut ? "^[\\s\\S]{132}$" : "^LDF220", 2);
    QTest::mouseClick(w->SendZN7Button, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
        << log().toStdString();
    EXPECT_TRUE(loss.happened());

    const QString told =
        QString(lost.image) + " firmware load failed: the link to the ZN7 (" + linkName + ") was lost.";
    ASSERT_EQ(prompter.messages.size(), 1) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(prompter.messages[0].startsWith(told + "\n")) << prompter.messages[0].toStdString();
    EXPECT_TRUE(prompter.messages[0].contains("press Test Communications"));
    EXPECT_EQ(prompter.shownOver, QStringList{"ProgressWin"});
    EXPECT_TRUE(log().contains(told)) << log().toStdString();
    for (const char* blame : {"Verify file source", "programming failed", "verification failed",
                              "did not acknowledge"}) {
        EXPECT_FALSE(log().contains(blame)) << blame << "\n" << log().toStdString();
        EXPECT_FALSE(prompter.messages[0].contains(blame)) << blame;
    }
    EXPECT_FALSE(log().contains(QString(lost.image) + " firmware load is complete"));
    EXPECT_FALSE(mcuCut ? sim.mcuImageValid() : sim.dspLoadEnded());
    EXPECT_FALSE(RadioBusy::isBusy());
}

INSTANTIATE_TEST_SUITE_P(Lost, LostDuringALoad,
                         ::testing::Values(LostLoad{Route::Pty, "MCU"}, LostLoad{Route::Pty, "DSP"},
                                           LostLoad{Route::Tcp, "MCU"}, LostLoad{Route::Tcp, "DSP"}),
                         [](const ::testing::TestParamInfo<LostLoad>& info) {
                             return std::string(info.param.image) + "_" + routeName(info.param.route);
                         });

// The Port page's controls while a load runs over the serial link: each is
// refused like the other radio-starting controls, shows the link as it is,
// and the load completes with the image in the radio.
class PortControlDuringALoad : public LoadSeq, public ::testing::WithParamInterface<const char*> {};

TEST_P(PortControlDuringALoad, IsRefusedAndTheLoadCompletes)
{
    ASSERT_TRUE(sim.startPty());
    PortList::replaceSystemPorts({sim.ptyPath(), "/dev/zn7-other"});
    w->RefreshPortButton->click();
    w->SerialPortMenu->setCurrentIndex(0);
    ASSERT_TRUE(w->Serial1->isOpen());
    w->PortField->setText("/dev/zn7-other");
    w->bPortFieldChange = false;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    const QString control = GetParam();
    bool acted = false;
    QTimer meddler;
    meddler.setInterval(20);
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        // During the DSP erase, when the radio has started over.
        if (acted || RadioBusy::holder() != "Firmware load" || !sim.commands().contains("LDF2;"))
            return;
        acted = true;
        if (control == "port menu") {
            w->SerialPortMenu->setCurrentIndex(1);
        } else if (control == "typed-device box") {
            w->PortCheck->click();
        } else if (control == "device field") {
            QApplication::setActiveWindow(w.get()); // back from the progress window
            w->PortField->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(w->PortField, Qt::Key_7);
            w->TestCommunicationsButton->setFocus(Qt::MouseFocusReason); // leaves the field
        } else if (control == "refresh") {
            w->RefreshPortButton->click();
        }
    });
    meddler.start();
    sendAll();
    meddler.stop();
    ASSERT_TRUE(acted);
    expectLoaded();
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_EQ(w->SerialPortMenu->currentIndex(), 0);
    EXPECT_EQ(w->SerialPortMenu->count(), 2);
    EXPECT_FALSE(w->PortCheck->isChecked());
    EXPECT_FALSE(Globals::m_PortCheck);
}

INSTANTIATE_TEST_SUITE_P(Port, PortControlDuringALoad,
                         ::testing::Values("port menu", "typed-device box", "device field",
                                           "refresh"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString(info.param).remove(' ').remove('-').toStdString();
                         });

// The firmware folder's controls while a load runs: the DSP load still takes
// its image from the folder the load began with (here the default folder is
// empty and another empty folder is at hand), and the controls are given
// back at the end.
class FolderControlDuringALoad : public LoadSeq, public ::testing::WithParamInterface<const char*> {};

TEST_P(FolderControlDuringALoad, CannotChangeTheFolderAndTheLoadCompletes)
{
    // The images move from the default folder to one of the user's own.
    const QString defaultFolder = Globals::m_FolderPath;
    const QString images = tmp.path() + "/images/";
    const QString empty = tmp.path() + "/empty/";
    ASSERT_TRUE(QDir().mkpath(images) && QDir().mkpath(empty));
    for (const char* name : {"fmcu0151.hex", "fdsp0290.hex"})
        ASSERT_TRUE(QFile::rename(defaultFolder + name, images + name));
    prompter.paths.push_back(images);
    w->BrowseButton->click();
    ASSERT_EQ(Globals::m_FolderPath, images);
    useTcp();

    const QString control = GetParam();
    bool acted = false;
    QTimer meddler;
    meddler.setInterval(20);
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        // While the MCU image goes out, before the DSP image is read.
        if (acted || RadioBusy::holder() != "Firmware load" || !sim.commands().contains("LDM;"))
            return;
        acted = true;
        EXPECT_FALSE(w->DefaultButton->isEnabled());
        EXPECT_FALSE(w->BrowseButton->isEnabled());
        EXPECT_FALSE(w->FolderPath->isEnabled());
        EXPECT_FALSE(w->CopyNewFilesButton->isEnabled());
        if (control == "default") {
            w->DefaultButton->click();
        } else if (control == "browse") {
            prompter.paths.push_back(empty);
            w->BrowseButton->click();
        } else if (control == "folder field" && w->FolderPath->isEnabled()) {
            // Typing needs the field to take the focus, which a greyed one
            // does not.
            w->FolderPath->setText(empty);
            QTest::keyClick(w->FolderPath, Qt::Key_Return);
        }
    });
    meddler.start();
    sendAll();
    meddler.stop();
    ASSERT_TRUE(acted);
    expectLoaded();
    EXPECT_EQ(Globals::m_FolderPath, images);
    for (QWidget* c : std::initializer_list<QWidget*>{w->DefaultButton, w->BrowseButton,
                                                     w->FolderPath, w->CopyNewFilesButton})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Folder, FolderControlDuringALoad,
                         ::testing::Values("default", "browse", "folder field"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString(info.param).remove(' ').toStdString();
                         });

// The serial device goes away in the middle of a load (a USB adapter pulled
// out; here the simulator closes its pty during a real 30 s erase): the load
// ends at once without spinning, the log names the device, and the program
// stays usable: with the radio back, the port menu opens it again.
TEST_F(LoadSeq, TheDeviceVanishingMidLoadEndsItAtOnce)
{
    FirmwareLoad::timings.dspEraseMs = 30000;
    const QString link = tmp.path() + "/ttyZN7";
    ASSERT_TRUE(sim.startPty(link));
    PortList::replaceSystemPorts({link});
    w->RefreshPortButton->click();
    w->SerialPortMenu->setCurrentIndex(0);
    ASSERT_TRUE(w->Serial1->isOpen());
    w->TestCommunicationsButton->click();
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    w->StatusField->clear();
    sim.clearLog();

    auto threadCpuMs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    QElapsedTimer wall;
    qint64 cpuAtUnplug = 0;
    QTimer unplug;
    unplug.setInterval(20);
    QObject::connect(&unplug, &QTimer::timeout, [&] {
        if (wall.isValid() || !sim.commands().contains("LDF2;"))
            return;
        wall.start();
        cpuAtUnplug = threadCpuMs();
        sim.closePty();
    });
    unplug.start();
    w->SendZN7Button->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 60000))
        << log().toStdString();
    const qint64 endedMs = wall.elapsed();
    unplug.stop();
    ASSERT_TRUE(wall.isValid());
    // Ended by the loss, not by the erase's own time running out.
    EXPECT_LT(endedMs, FirmwareLoad::timings.dspEraseMs);
    // Nothing turns on the lost device meanwhile or afterwards.
    TestEnv::waitUntil([] { return false; }, 500);
    const qint64 wallMs = wall.elapsed();
    const qint64 cpuMs = threadCpuMs() - cpuAtUnplug;
    EXPECT_LT(cpuMs, wallMs / 3) << cpuMs << " ms of CPU in " << wallMs << " ms";
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("Lost the serial port " + link)) << log().toStdString();
    EXPECT_TRUE(lines.contains("DSP firmware load failed"));
    EXPECT_TRUE(lines.contains("The firmware load failed: the ZN7 may not run the new DSP firmware"));
    EXPECT_FALSE(w->Serial1->isOpen());
    EXPECT_FALSE(RadioBusy::isBusy());
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + App::ShortVersion());
    EXPECT_FALSE(w->SendZN7Button->isEnabled());

    ASSERT_TRUE(sim.startPty(link));
    w->RefreshPortButton->click();
    w->SerialPortMenu->setCurrentIndex(0);
    ASSERT_TRUE(w->Serial1->isOpen());
    w->TestCommunicationsButton->click();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(w->MCUinstalledText->text(), "01.51");
}

} // namespace

namespace {

// The send-new sequence and the other branches of both sequences.
struct LoadBranches : LoadSeq {
    void SetUp() override
    {
        LoadSeq::SetUp();
        for (const QString& n : QDir(Globals::m_FolderPath).entryList(QDir::Files))
            QFile::remove(Globals::m_FolderPath + n);
    }
    void images(const QString& mcuName, const QString& dspName)
    {
        if (!mcuName.isEmpty())
            ASSERT_TRUE(HexImages::writeFile(Globals::m_FolderPath, mcuName, HexImages::mcuHex(mcu)));
        if (!dspName.isEmpty())
            ASSERT_TRUE(HexImages::writeFile(Globals::m_FolderPath, dspName, HexImages::dspHex(dsp)));
        w->Checklocalfiles();
    }
    // Connects (Test Communications), clicks button and waits for "Ready".
    void run(QPushButton* button)
    {
        w->TestCommunicationsButton->click();
        w->StatusField->clear();
        sim.clearLog();
        prompter.messages.clear();
        button->setEnabled(true);
        button->click();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
            << log().toStdString();
    }
    bool heard(const QByteArray& command) const { return sim.commands().contains(command); }
};

TEST_F(LoadBranches, SendNewLoadsWhatIsNewerAndRechecksBetweenTheLoads)
{
    struct C {
        const char* name;
        const char* mcuFile;
        const char* dspFile;
        bool mcuLoaded;
        bool dspLoaded;
        bool buttonAfter; // "Send All New Firmware to ZN7" enabled afterwards
    } cases[] = {
        // Everything newer was sent: nothing is left for the button.
        {"both_newer", "fmcu0400.hex", "fdsp0300.hex", true, true, false},
        {"only_mcu_newer", "fmcu0400.hex", "fdsp0284.hex", true, false, false},
        {"only_dsp_newer", "fmcu0383.hex", "fdsp0300.hex", false, true, false},
    };
    useTcp();
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& n : QDir(Globals::m_FolderPath).entryList(QDir::Files))
            QFile::remove(Globals::m_FolderPath + n);
        sim.setMcuRevision(383);
        sim.setDspRevision(284);
        sim.setRevisionAfterMcuLoad(400);
        sim.setRevisionAfterDspLoad(300);
        images(c.mcuFile, c.dspFile);
        run(w->SendZN7AllButton);
        EXPECT_EQ(heard("LDM;"), c.mcuLoaded);
        EXPECT_EQ(heard("LDF2;"), c.dspLoaded);
        EXPECT_EQ(w->SendZN7AllButton->isEnabled(), c.buttonAfter);
        EXPECT_FALSE(w->mStartup);
        EXPECT_FALSE(logLines().contains("MCU firmware load failed")) << log().toStdString();
        EXPECT_FALSE(logLines().contains("DSP firmware load failed"));
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("|").toStdString();
    }
}

TEST_F(LoadBranches, AdvancedModeSendsOnlyTheCheckedImages)
{
    useTcp();
    images("fmcu0151.hex", "fdsp0290.hex");
    w->TestCommunicationsButton->click();
    w->_ViewAdvancedMode_Action();
    ASSERT_TRUE(Globals::m_AdvancedMode);
    w->DSP1check->setChecked(true);
    ASSERT_TRUE(w->SendZN7Button->isEnabled());
    run(w->SendZN7Button);
    EXPECT_FALSE(heard("LDM;"));
    EXPECT_TRUE(heard("LDF2;"));
    EXPECT_EQ(RevisionedFilename::m_strpath, "fdsp0290.hex");
    EXPECT_EQ(w->DSP1installedText->text(), "02.90");

    // Nothing checked: the header lines, no load, the closing steps.
    w->DSP1check->setChecked(false);
    const int shownBefore = int(ProgressWin::linesShown().size());
    run(w->SendZN7Button);
    EXPECT_FALSE(heard("LDM;"));
    EXPECT_FALSE(heard("LDF2;"));
    ASSERT_EQ(ProgressWin::linesShown().size() - shownBefore, 2);
    EXPECT_TRUE(ProgressWin::linesShown()[shownBefore].startsWith(
        "Dorventa ZN7 Utility for Linux Revision "));
}

TEST_F(LoadBranches, ARadioOfAnotherModelIsToldTwiceBySendNew)
{
    useTcp();
    images("fmcu0400.hex", "fdsp0300.hex");
    sim.setModel('3');
    run(w->SendZN7AllButton);
    const QString wrong = "Connected device does not appear\n to be an Dorventa ZN7";
    EXPECT_EQ(prompter.messages, (QStringList{wrong, wrong}));
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_EQ(w->MCUinstalledText->text(), "N/A");
    EXPECT_FALSE(heard("LDM;"));
}

TEST_F(LoadBranches, AMissingImageIsReportedAndNothingIsSent)
{
    useTcp();
    images("fmcu0151.hex", "");
    run(w->SendZN7Button);
    EXPECT_EQ(prompter.messages, QStringList{"One or more required firmware files is missing.\n\n"
                                             "Copy new files from Dorventa server"});
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("One or more required firmware files is missing."));
    EXPECT_TRUE(lines.contains("Copy new files from Dorventa server"));
    EXPECT_TRUE(ProgressWin::linesShown().isEmpty());
    EXPECT_FALSE(heard("LDM;"));
    // The Available column says "missing": neither button offers a load.
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
}

// The radio stops answering before a load begins: the revision check at the
// start fails. Send-all stops there (no closing steps, no "Ready", its
// button left disabled); send-new runs the closing steps, and its button
// ends as the columns leave it: with no radio, nothing is newer. Neither
// sends a byte of firmware.
TEST_F(LoadBranches, ARadioCheckFailingAtTheStartSendsNothing)
{
    useTcp();
    images("fmcu0400.hex", "fdsp0300.hex");
    w->TestCommunicationsButton->click();
    ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
    sim.setMode(zn7sim::Mode::Silent);

    w->StatusField->clear();
    sim.clearLog();
    ASSERT_TRUE(w->SendZN7Button->isEnabled());
    w->SendZN7Button->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("ZN7 is not responding."); },
                                   30000))
        << log().toStdString();
    ASSERT_TRUE(TestEnv::waitUntil([] { return !RadioBusy::isBusy(); }, 30000));
    TestEnv::waitUntil([] { return false; }, 300); // nothing more comes
    EXPECT_FALSE(logLines().contains("Ready")) << log().toStdString();
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_TRUE(ProgressWin::linesShown().isEmpty());
    EXPECT_FALSE(heard("LDM;"));
    EXPECT_FALSE(heard("LDF2;"));

    w->StatusField->clear();
    sim.clearLog();
    w->SendZN7AllButton->setEnabled(true);
    w->SendZN7AllButton->click();
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 60000))
        << log().toStdString();
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_TRUE(logLines().contains("ZN7 is not responding."));
    EXPECT_FALSE(heard("LDM;"));
    EXPECT_FALSE(heard("LDF2;"));
}

TEST_F(LoadBranches, ARadioWaitingInItsBootLoaderGetsBothImages)
{
    sim.setMode(zn7sim::Mode::Boot);
    useTcp();
    images("fmcu0151.hex", "fdsp0290.hex");
    run(w->SendZN7Button);
    EXPECT_FALSE(heard("LDM;")); // already there
    EXPECT_EQ(sim.mcuMemory().mid(0x800, mcu.size()), expectedMcu());
    EXPECT_TRUE(sim.dspLoadEnded());
    EXPECT_EQ(w->MCUinstalledText->text(), "01.51");
    EXPECT_EQ(w->DSP1installedText->text(), "02.90");
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

// Closing the window, or File > Quit, while a load runs: the window and the
// progress window stay in sight until the load has ended, the activity log
// says why, and nothing that talks to the radio can be started meanwhile;
// then the window closes (and the program quits) with the settings written.
struct CloseDuringLoad : LoadBranches {
    // Runs a send-all load and calls closeNow once the radio has taken its
    // first MCU block; afterwards checks what the user sees while the load
    // goes on. waitForEnd returns once the window has gone.
    void load(const std::function<void()>& closeNow, const std::function<void()>& waitForEnd)
    {
        useTcp();
        images("fmcu0151.hex", "fdsp0290.hex");
        w->TestCommunicationsButton->click();
        w->StatusField->clear();
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!closeTried && sim.mcuBlocksAccepted() >= 1) {
                closeTried = true;
                closeNow();
                return;
            }
            if (!closeTried || !RadioBusy::isBusy())
                return;
            ++looks;
            // The sequence closes the progress window itself once the loads
            // are over, before its closing radio check.
            if (!sim.dspLoadEnded()) {
                ++loadLooks;
                ProgressWin* p = ProgressWin::existing();
                progressShown += p && p->isVisible();
            }
            windowShown += w->isVisible();
            int usable = 0;
            for (QWidget* b : std::initializer_list<QWidget*>{
                     w->TestCommunicationsButton, w->SendZN7Button, w->SendZN7AllButton,
                     w->GetRevButton, w->CopyNewFilesButton, w->DefaultButton, w->SaveConfigButton,
                     w->RestoreConfigButton, w->EditBannerButton, w->CalibrateButton})
                usable += b->isEnabled();
            buttonsHeld += usable == 0;
        });
        watch.start();
        w->SendZN7Button->click();
        waitForEnd();
        watch.stop();
    }
    void expectWaitedInSight()
    {
        ASSERT_TRUE(closeTried);
        EXPECT_GT(loadLooks, 3);
        EXPECT_EQ(progressShown, loadLooks);
        EXPECT_EQ(windowShown, looks);
        EXPECT_EQ(buttonsHeld, looks);
        EXPECT_FALSE(w->isVisible());
        const QStringList lines = logLines();
        EXPECT_EQ(lines.count("Will close when the firmware load has ended"), 1)
            << log().toStdString();
        EXPECT_EQ(lines.last(), "Ready");
        EXPECT_TRUE(sim.dspLoadEnded());
        EXPECT_EQ(sim.mcuMemory().mid(0x800, mcu.size()), expectedMcu());
        EXPECT_TRUE(QFile::exists(home + "/.config/.ZN7UtilPrefs"));
    }
    bool closeTried = false;
    int looks = 0, loadLooks = 0, progressShown = 0, windowShown = 0, buttonsHeld = 0;
};

TEST_F(CloseDuringLoad, ClosingTheWindowWaitsForTheEnd)
{
    load(
        [&] {
            w->close();
            w->close(); // a second try says nothing new
        },
        [&] { ASSERT_TRUE(TestEnv::waitUntil([&] { return !w->isVisible(); }, 120000)); });
    expectWaitedInSight();
}

TEST_F(CloseDuringLoad, QuitWaitsForTheEndThenEndsTheProgram)
{
    int rc = -1;
    load([&] { MenuBar1::instance().FileQuit->trigger(); },
         [&] {
             QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(99); });
             rc = QCoreApplication::exec();
         });
    EXPECT_EQ(rc, 0) << "the quit ended the event loop";
    expectWaitedInSight();
}

} // namespace

namespace {

// "Send All New Firmware to ZN7" decides from the revisions read and the
// folder scanned when it runs, and both send buttons follow the Installed
// and Available columns after every load, failure and change of folder.
// One session a route; each step starts where the step before left the
// radio and the window.
struct SendNewSession : LoadBranches {
    struct Step {
        const char* what;
        QStringList files;      // the firmware folder of this step (typed in when it changes)
        int mcuAfter, dspAfter; // the revisions the radio reports after a load of that image
        bool noRadio;           // the radio stops answering before the step
        bool sendNewBefore;     // "Send All New Firmware to ZN7" usable before the click
        bool mcuSent, dspSent;  // as the simulator's log shows it
        const char* installedAfter;
        bool sendNewAfter, sendAllAfter;
    };

    void session(Route route)
    {
        const Step steps[] = {
            {"both newer", {"fmcu0390.hex", "fdsp0290.hex"}, 390, 290, false,
             true, true, true, "03.90 02.90", false, true},
            {"installed = available, clicked all the same",
             {"fmcu0390.hex", "fdsp0290.hex"}, 390, 290, false,
             false, false, false, "03.90 02.90", false, true},
            {"folder changed: a newer MCU, the same DSP", {"fmcu0391.hex", "fdsp0290.hex"}, 391,
             290, false, true, true, false, "03.91 02.90", false, true},
            {"folder changed: only the DSP newer", {"fmcu0391.hex", "fdsp0295.hex"}, 391, 295,
             false, true, false, true, "03.91 02.95", false, true},
            {"folder changed to an older pair", {"fmcu0383.hex", "fdsp0284.hex"}, 383, 284,
             false, false, false, false, "03.91 02.95", false, true},
            {"no radio, folder changed to a newer pair", {"fmcu0400.hex", "fdsp0300.hex"}, 400,
             300, true, true, false, false, "-- --", false, false},
        };
        if (route == Route::Tcp)
            useTcp();
        else
            usePty();
        // Trace on: a run that opens no progress window must not open one
        // at its end either.
        MenuBar1::instance().ViewTrace->setChecked(true);
        Globals::m_TraceMode = true;

        QString dir;
        QStringList files;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            sim.setRevisionAfterMcuLoad(s.mcuAfter);
            sim.setRevisionAfterDspLoad(s.dspAfter);
            if (s.files != files) {
                files = s.files;
                dir = folder(files.join('-'));
                for (const QString& f : files)
                    ASSERT_TRUE(HexImages::writeFile(dir, f, f.startsWith("fmcu")
                                                                 ? HexImages::mcuHex(mcu)
                                                                 : HexImages::dspHex(dsp)));
                // The user types the folder and presses Return.
                w->FolderPath->setText(dir);
                w->FolderPath_KeyDown("\r");
            }
            if (&s == steps) {
                w->TestCommunicationsButton->click();
                ASSERT_EQ(w->MCUinstalledText->text(), "03.83");
            }
            ASSERT_EQ(w->FolderPath->text(), dir + '/');
            if (s.noRadio)
                sim.setMode(zn7sim::Mode::Silent);
            EXPECT_EQ(w->SendZN7AllButton->isEnabled(), s.sendNewBefore);

            w->StatusField->clear();
            sim.clearLog();
            prompter.messages.clear();
            if (ProgressWin* p = ProgressWin::existing())
                p->close();
            const int shownBefore = int(ProgressWin::linesShown().size());
            w->SendZN7AllButton->setEnabled(true); // clicked even where it was greyed
            w->SendZN7AllButton->click();
            ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
                << log().toStdString();

            EXPECT_EQ(heard("LDM;"), s.mcuSent) << log().toStdString();
            EXPECT_EQ(heard("LDF2;"), s.dspSent);
            EXPECT_EQ(w->MCUinstalledText->text() + ' ' + w->DSP1installedText->text(),
                      s.installedAfter);
            EXPECT_EQ(w->SendZN7AllButton->isEnabled(), s.sendNewAfter);
            EXPECT_EQ(w->SendZN7Button->isEnabled(), s.sendAllAfter);
            const bool sent = s.mcuSent || s.dspSent;
            EXPECT_EQ(ProgressWin::linesShown().size() > shownBefore, sent);
            EXPECT_EQ(ProgressWin::existing() && ProgressWin::existing()->isVisible(), sent);
            EXPECT_FALSE(logLines().contains("MCU firmware load failed"));
            EXPECT_FALSE(logLines().contains("DSP firmware load failed"));
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join("|").toStdString();
        }
    }
};

// An MCU block's "A" sent twice, 30 ms apart, nothing else wrong, on lines
// at the wire rate of 38400 bit/s: the repeat comes while the next block is
// still on its way, and stands for that block's answer, every later answer
// coming one block behind, up to the closing block's "B". It repeats an
// acknowledgement already counted, so "Send All Firmware to ZN7" loads
// both images and says so, over TCP and over a serial line.
struct DoubledAcknowledgement : LoadSeq {
    void run(Route route)
    {
        sim.setPacing(true);
        if (route == Route::Tcp)
            useTcp();
        else
            usePty();
        zn7sim::FaultRule twice;
        twice.kind = zn7sim::FaultRule::Double;
        twice.block = 2;
        twice.delayMs = 30;
        twice.times = 1;
        sim.addFault(twice);
        sendAll();
        expectLoaded();
        EXPECT_FALSE(log().contains("MCU Block write failed")) << log().toStdString();
    }
};

TEST_F(DoubledAcknowledgement, DoesNotFailAGoodLoadOverTcp) { run(Route::Tcp); }
TEST_F(DoubledAcknowledgement, DoesNotFailAGoodLoadOverAPty) { run(Route::Pty); }

// One truncated "RVD" reply ("RVD02.4;", a byte lost on the way) as
// "Send All New Firmware to ZN7" checks the radio: asked again, the radio's
// 02.84 is older than the folder's 03.00, and the DSP image is loaded.
// And a radio whose revision replies can never be read is not told "No new
// firmware is available": whether there is any is not known, and nothing
// is sent.
struct SendNewRevisionUnread : LoadBranches {};

TEST_F(SendNewRevisionUnread, OneTruncatedReplyIsAskedAgain)
{
    useTcp();
    images("fmcu0383.hex", "fdsp0300.hex");
    sim.setRevisionAfterDspLoad(300);
    w->TestCommunicationsButton->click();
    ASSERT_EQ(w->DSP1installedText->text(), "02.84");
    zn7sim::FaultRule cut;
    cut.kind = zn7sim::FaultRule::Replace;
    cut.match = "^RVD;$";
    cut.data = "RVD02.4;";
    cut.times = 1;
    sim.addFault(cut);
    w->StatusField->clear();
    sim.clearLog();
    w->SendZN7AllButton->setEnabled(true);
    w->SendZN7AllButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
        << log().toStdString();
    EXPECT_FALSE(logLines().contains("No new firmware is available for your ZN7"))
        << log().toStdString();
    EXPECT_FALSE(heard("LDM;"));
    EXPECT_TRUE(heard("LDF2;"));
    EXPECT_TRUE(logLines().contains("DSP firmware load is complete")) << log().toStdString();
    EXPECT_EQ(w->DSP1installedText->text(), "03.00");
}

TEST_F(SendNewRevisionUnread, NeverReadIsNotCalledNothingNew)
{
    useTcp();
    images("fmcu0383.hex", "fdsp0300.hex");
    w->TestCommunicationsButton->click();
    zn7sim::FaultRule cut;
    cut.kind = zn7sim::FaultRule::Replace;
    cut.match = "^RVD;$";
    cut.data = "RVD02.4;";
    sim.addFault(cut);
    w->StatusField->clear();
    sim.clearLog();
    w->SendZN7AllButton->setEnabled(true);
    w->SendZN7AllButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
        << log().toStdString();
    EXPECT_FALSE(logLines().contains("No new firmware is available for your ZN7"))
        << log().toStdString();
    EXPECT_TRUE(logLines().contains(
        "The ZN7's installed firmware revisions could not be read, so whether newer firmware is "
        "available is not known and nothing was sent; \"Check Revisions Now\" asks the ZN7 "
        "again."))
        << log().toStdString();
    EXPECT_FALSE(heard("LDM;"));
    EXPECT_FALSE(heard("LDF2;"));
    EXPECT_EQ(w->DSP1installedText->text(), "N/A");
}

// One bit of an "RVD" reply turned on the way, 02.84 read as 02.94 (above
// the folder's 02.90): that one answer is not the radio's revision. "Check
// Revisions Now" still finds the folder's image newer, and "Send All New
// Firmware to ZN7", asked the same way, loads it.
TEST_F(SendNewRevisionUnread, OneReplyDamagedUpwardHidesNoNewerImage)
{
    useTcp();
    images("fmcu0383.hex", "fdsp0290.hex");
    w->TestCommunicationsButton->click();
    ASSERT_EQ(w->DSP1installedText->text(), "02.84");
    zn7sim::FaultRule upward;
    upward.kind = zn7sim::FaultRule::Replace;
    upward.match = "^RVD;$";
    upward.data = "RVD02.94;";
    upward.times = 1;
    sim.addFault(upward);
    w->GetRevButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return w->GetRevButton->isEnabled(); }, 10000));
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    EXPECT_TRUE(w->newDSP1available);
    EXPECT_TRUE(w->SendZN7AllButton->isEnabled());
    EXPECT_TRUE(logLines().contains("New firmware is available for your ZN7")) << log().toStdString();

    sim.addFault(upward);
    w->StatusField->clear();
    sim.clearLog();
    w->SendZN7AllButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return logLines().contains("Ready"); }, 120000))
        << log().toStdString();
    EXPECT_FALSE(logLines().contains("No new firmware is available for your ZN7"))
        << log().toStdString();
    EXPECT_TRUE(heard("LDF2;"));
    EXPECT_TRUE(logLines().contains("DSP firmware load is complete")) << log().toStdString();
    EXPECT_EQ(w->DSP1installedText->text(), "02.90");
}

// A DSP load that stops after the erase (the first frame answered ";",
// out of step): while its box is up, the Installed label shows no revision
// read before the load, which the radio no longer runs.
TEST_F(LoadSeq, AStoppedDspLoadShowsNoOldRevisionWhileItsBoxIsUp)
{
    useTcp();
    zn7sim::FaultRule outOfStep;
    outOfStep.kind = zn7sim::FaultRule::Replace;
    outOfStep.match = "^LDF220";
    outOfStep.data = ";";
    outOfStep.times = 1;
    sim.addFault(outOfStep);
    QStringList installedWhileUp;
    prompter.onMessage = [&](const QString&) { installedWhileUp << w->DSP1installedText->text(); };
    sendAll();
    EXPECT_TRUE(logLines().contains("DSP firmware load failed")) << log().toStdString();
    EXPECT_EQ(prompter.messages,
              QStringList{"DSP programming failed.\n\nTurn the ZN7 off and back on, then re-try the "
                          "firmware load."});
    EXPECT_EQ(installedWhileUp, QStringList{"N/A"});
}

// Both answers of one pair damaged alike, 02.84 read twice as the folder's
// 02.85: "Check Revisions Now" shows what the radio runs, finds the image
// newer and says so, and "Send All New Firmware to ZN7" is offered. A
// revision that is never read is said in the log, with how to read it.
TEST_F(SendNewRevisionUnread, APairOfRepliesDamagedAlikeHidesNoNewerImage)
{
    useTcp();
    images("fmcu0383.hex", "fdsp0285.hex");
    w->TestCommunicationsButton->click();
    ASSERT_EQ(w->DSP1installedText->text(), "02.84");
    zn7sim::FaultRule alike;
    alike.kind = zn7sim::FaultRule::Replace;
    alike.match = "^RVD;$";
    alike.data = "RVD02.85;";
    alike.times = 2;
    sim.addFault(alike);
    w->StatusField->clear();
    w->GetRevButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return w->GetRevButton->isEnabled(); }, 20000));
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    EXPECT_TRUE(w->newDSP1available);
    EXPECT_TRUE(w->SendZN7AllButton->isEnabled());
    EXPECT_TRUE(logLines().contains("New firmware is available for your ZN7")) << log().toStdString();
    EXPECT_TRUE(logLines().filter("could not be read").isEmpty()) << log().toStdString();

    // Every "RVD" reply unreadable (whole, but no revision).
    zn7sim::FaultRule unreadable = alike;
    unreadable.data = "RVD0?.84;";
    unreadable.times = -1;
    sim.clearFaults();
    sim.addFault(unreadable);
    w->StatusField->clear();
    w->GetRevButton->click();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return w->GetRevButton->isEnabled(); }, 20000));
    EXPECT_EQ(w->DSP1installedText->text(), "N/A");
    EXPECT_TRUE(logLines().contains("The ZN7's DSP revision could not be read, so it shows as "
                                    "\"N/A\": \"Check Revisions Now\" reads it again."))
        << log().toStdString();
}

// The radio acknowledges the end of a load, or its acknowledgement is lost
// on the way, and then answers nothing: the window says the load may have
// taken and the revision is unknown, with what to do, and nowhere that it
// failed or that the file may be at fault. An MCU load that ends so sends
// no DSP image.
struct SilentAfterTheEnd : LoadSeq {
    void run(const zn7sim::FaultRule& silence, const QString& device, const QString& available)
    {
        run(QList<zn7sim::FaultRule>{silence}, device, available);
    }
    void run(const QList<zn7sim::FaultRule>& faults, const QString& device, const QString& available)
    {
        useTcp();
        // A silent radio answers no filler however long each is awaited.
        FirmwareLoad::timings.fillerAnswerMs = 10;
        for (const zn7sim::FaultRule& f : faults)
            sim.addFault(f);
        sendAll();
        const QStringList lines = logLines();
        EXPECT_FALSE(log().contains("Verify file source")) << log().toStdString();
        EXPECT_FALSE(lines.contains("ZN7 is not responding")) << log().toStdString();
        EXPECT_TRUE(lines.contains(device + " verification failed: the ZN7 did not answer after "
                                            "its restart, so its " + device
                                   + " revision is unknown and the load may have taken"))
            << log().toStdString();
        EXPECT_TRUE(lines.contains(device + " firmware load not confirmed: the ZN7's " + device
                                   + " revision is unknown"));
        EXPECT_FALSE(lines.contains(device + " firmware load failed"));
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.at(lines.size() - 2),
                  "Whether the firmware load took is not known: the ZN7's " + device
                      + " revision is unknown");
        EXPECT_EQ(lines.last(), "Ready");
        EXPECT_EQ(prompter.messages,
                  QStringList{"The " + device + " firmware load may have taken, but the ZN7 did not "
                              "answer after its restart: its " + device + " revision is unknown.\n\n"
                              "Turn the ZN7 off and back on, then press \"Check Revisions Now\": if "
                              "the installed " + device + " revision is not " + available
                              + ", re-try the firmware load."});
    }
};

TEST_F(SilentAfterTheEnd, TheClosingMcuBlock)
{
    zn7sim::FaultRule silence;
    silence.kind = zn7sim::FaultRule::SilentAfter;
    silence.block = 5; // the image's five blocks, then the closing block
    run(silence, "MCU", "01.51");
    EXPECT_EQ(sim.mcuMemory().mid(0x800, mcu.size()), expectedMcu());
    EXPECT_FALSE(ProgressWin::linesShown().contains("Starting DSP firmware load"));
    EXPECT_FALSE(sim.commands().contains("LDF2;"));
}

TEST_F(SilentAfterTheEnd, TheDspEndCommand)
{
    zn7sim::FaultRule silence;
    silence.kind = zn7sim::FaultRule::SilentAfter;
    silence.match = "^LDF20000;$";
    run(silence, "DSP", "02.90");
    EXPECT_TRUE(logLines().contains("MCU firmware load is complete"));
    EXPECT_EQ(sim.dspFlash(), dsp + QByteArray(32 - 7 + 32, char(0xFF)));
}

// The same with the end's acknowledgement lost on the way: the closing MCU
// block's "B", the DSP end command's "A".
TEST_F(SilentAfterTheEnd, TheClosingMcuBlockItsAcknowledgementLost)
{
    zn7sim::FaultRule silence;
    silence.kind = zn7sim::FaultRule::SilentAfter;
    silence.block = 5;
    zn7sim::FaultRule lost = silence;
    lost.kind = zn7sim::FaultRule::Drop;
    run({silence, lost}, "MCU", "01.51");
    EXPECT_TRUE(logLines().contains(
        "No acknowledgement came for the end of the download: the ZN7 may have taken it, so it is "
        "not sent again; the revision it reports after its restart tells"))
        << log().toStdString();
    EXPECT_EQ(sim.mcuMemory().mid(0x800, mcu.size()), expectedMcu());
    EXPECT_FALSE(sim.commands().contains("LDF2;"));
}

TEST_F(SilentAfterTheEnd, TheDspEndCommandItsAcknowledgementLost)
{
    zn7sim::FaultRule silence;
    silence.kind = zn7sim::FaultRule::SilentAfter;
    silence.match = "^LDF20000;$";
    zn7sim::FaultRule lost = silence;
    lost.kind = zn7sim::FaultRule::Drop;
    run({silence, lost}, "DSP", "02.90");
    EXPECT_TRUE(logLines().contains("MCU firmware load is complete"));
    EXPECT_TRUE(logLines().contains("No acknowledgement for the DSP end command: the ZN7 may have "
                                    "taken it, so it is not sent again"))
        << log().toStdString();
    EXPECT_EQ(sim.dspFlash(), dsp + QByteArray(32 - 7 + 32, char(0xFF)));
}

// The DSP end command lost, so the radio still runs 02.84, and "RVD"
// replies after the reset damaged alike into the image's 02.90. With the
// four of the check after the reset so damaged (read back to back: two
// pairs that agree), the load asks again a moment later and fails naming
// 02.84. With the load's own two damaged alike as well, it is decided on
// 02.90, but the closing check reads 02.84: that outcome does not stand,
// and the window says the load may not have taken and the revision is
// unknown, never that it is complete beside a label that says otherwise,
// and says that the "complete" above no longer holds.
struct ContradictedLater : LoadSeq {
    void run(int damaged)
    {
        useTcp();
        zn7sim::FaultRule endLost;
        endLost.kind = zn7sim::FaultRule::Ignore;
        endLost.match = "^LDF20000;$";
        endLost.times = 1;
        sim.addFault(endLost);
        zn7sim::FaultRule alike;
        alike.kind = zn7sim::FaultRule::Replace;
        alike.match = "^RVD;$";
        alike.data = "RVD02.90;";
        alike.times = damaged;
        // The damage begins as the load checks the radio after its reset.
        QTimer atVerifying;
        QObject::connect(&atVerifying, &QTimer::timeout, [&] {
            if (ProgressWin::linesShown().contains("Verifying DSP firmware load")) {
                sim.addFault(alike);
                atVerifying.stop();
            }
        });
        atVerifying.start(0);
        sendAll();
        EXPECT_FALSE(atVerifying.isActive());
        EXPECT_EQ(sim.dspRevision(), 284);
        EXPECT_TRUE(logLines().contains("MCU firmware load is complete")) << log().toStdString();
    }
};

TEST_F(ContradictedLater, TheCheckAfterTheResetReadBackToBack)
{
    run(4);
    EXPECT_FALSE(logLines().contains("DSP firmware load is complete")) << log().toStdString();
    EXPECT_EQ(prompter.messages,
              (QStringList{"Loaded DSP revision \"02.90\". DSP responded with revision \"02.84\"",
                           "DSP programming failed.\n\nTurn the ZN7 off and back on, then re-try "
                           "the firmware load."}));
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
}

TEST_F(ContradictedLater, TheClosingCheck)
{
    run(6);
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains("DSP verification failed: after the load the ZN7 reported DSP "
                               "revision 02.84, not the 02.90 the load was decided by, so its DSP "
                               "revision is unknown and the load may not have taken: \"DSP "
                               "firmware load is complete\" above no longer holds"))
        << log().toStdString();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.at(lines.size() - 2),
              "Whether the firmware load took is not known: the ZN7's DSP revision is unknown");
    EXPECT_EQ(prompter.messages,
              QStringList{"The DSP firmware load may not have taken: after it the ZN7 reported DSP "
                          "revision 02.84, not 02.90, so its DSP revision is unknown.\n\nTurn the "
                          "ZN7 off and back on, then press \"Check Revisions Now\": if the installed "
                          "DSP revision is not 02.90, re-try the firmware load."});
    EXPECT_EQ(w->DSP1installedText->text(), "N/A");
    EXPECT_EQ(Globals::m_strDspRevision, "N/A");
}

TEST_F(SendNewSession, OverTcp) { session(Route::Tcp); }
TEST_F(SendNewSession, OverAPty) { session(Route::Pty); }
TEST_F(SendNewSession, OverAPtyAtWireSpeed)
{
    sim.setPacing(true);
    session(Route::Pty);
}

} // namespace
