// Test Communications against the simulated radio, over a pty and over TCP:
// what the user is told, what the log says, the title, the revision labels
// and the radio-dependent buttons; and that nothing else talks to the radio
// while the test runs.
#include "WorkflowFixture.h"

#include "app/AppHooks.h"
#include "firmware/PortPage.h"
#include "link/RadioBusy.h"
#include "support/WithoutFileOverride.h"

#include <QProcess>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

QString version() { return App::ShortVersion(); }

struct TestComm : Workflow {
    void SetUp() override
    {
        Workflow::SetUp();
        open();
    }
    // The six buttons that need a radio, then the two send buttons.
    QList<QPushButton*> radioButtons() const
    {
        return {w->SaveConfigButton,  w->RestoreConfigButton,  w->CalibrateButton,
                w->EditBannerButton,  w->EditCWMemoriesButton, w->SetZN7TimeButton};
    }
    void expectRadioButtons(bool enabled)
    {
        for (QPushButton* b : radioButtons())
            EXPECT_EQ(b->isEnabled(), enabled) << b->objectName().toStdString();
    }
};

struct TestCommFinds;

// What Test Communications finds, one row a radio: the words in the message
// window (and any box), the log, the title, the revision labels, the state
// and the buttons that depend on the radio. In the texts, {pty} and
// {address} stand for where the simulator is, {version} for ours.
struct Finding {
    const char* name;
    bool overTcp;
    std::function<void(TestCommFinds&)> before; // the radio as it is
    const char* shown; // in the message window
    QStringList boxes; // message boxes
    QStringList log;
    const char* title;
    const char* mcu;
    const char* dsp;
    const char* status;       // Globals::m_FirmwareStatus
    const char* radioButtons; // TestComm::radioButtons(), '1' enabled
    bool sendOne;             // "Send New Firmware to ZN7"
    // What else the row checks, after the common checks.
    std::function<void(TestCommFinds&)> more;
};

// A row goes by its name in the test's output.
void PrintTo(const Finding& f, std::ostream* os) { *os << f.name; }

struct TestCommFinds : TestComm, ::testing::WithParamInterface<Finding> {
    using TestComm::w; // for the rows
    QString filled(QString text) const
    {
        return text.replace("{pty}", sim.ptyPath())
            .replace("{address}", "127.0.0.1:" + QString::number(sim.tcpPort()))
            .replace("{version}", version());
    }
    QStringList filled(const QStringList& texts) const
    {
        QStringList out;
        for (const QString& t : texts)
            out << filled(t);
        return out;
    }
};

TEST_P(TestCommFinds, TheRadioAsItIs)
{
    const Finding& f = GetParam();
    f.before(*this);
    if (f.overTcp)
        useTcp();
    else
        usePty();
    w->TestCommunicationsButton->click();

    EXPECT_EQ(shownMessage(), filled(f.shown));
    EXPECT_EQ(prompter.messages, filled(f.boxes));
    EXPECT_EQ(logLines(), filled(f.log));
    EXPECT_EQ(w->windowTitle(), filled(f.title));
    EXPECT_EQ(w->MCUinstalledText->text(), f.mcu);
    EXPECT_EQ(w->DSP1installedText->text(), f.dsp);
    EXPECT_EQ(Globals::m_FirmwareStatus, f.status);
    QString buttons;
    for (QPushButton* b : radioButtons())
        buttons += b->isEnabled() ? '1' : '0';
    EXPECT_EQ(buttons, f.radioButtons);
    EXPECT_EQ(w->SendZN7Button->isEnabled(), f.sendOne);
    if (f.more)
        f.more(*this);
}

const Finding kFindings[] = {
    {"MainFirmwareOverPtyAt19200", false,
     [](TestCommFinds& t) {
         t.sim.setSpeed(19200);
         t.sim.setSerialNumber(123);
         t.sim.setMcuRevision(151);
     },
     "ZN7 MCU revision 01.51. \nRS-232 speed 19200 bps.", {},
     {"ZN7 MCU revision 01.51. RS-232 speed 19200 bps."},
     "Dorventa ZN7 Utility v{version} - S/N 00123 on {pty} at 19200 bps", "01.51", "02.84", "Main",
     "111111", // the simulated radio has the clock module
     true,
     [](TestCommFinds& t) {
         EXPECT_FALSE(t.w->mStartup);
         // Without the clock module the clock button stays off.
         t.sim.setClockModule(false);
         t.w->TestCommunicationsButton->click();
         EXPECT_FALSE(t.w->SetZN7TimeButton->isEnabled());
         EXPECT_TRUE(t.w->SaveConfigButton->isEnabled());
     }},
    // A radio whose serial number cannot be read (every reply to that read
    // damaged) is there all the same: the person is told the number is not
    // known, and the radio's buttons stay usable.
    {"SerialNumberThatCannotBeReadIsSaidAndTheRadioStaysUsable", true,
     [](TestCommFinds& t) {
         zn7sim::FaultRule bad;
         bad.kind = zn7sim::FaultRule::CorruptChecksum;
         bad.match = "^ER83FA";
         t.sim.addFault(bad);
     },
     "ZN7 MCU revision 03.83. \nRS-232 via {address}.\nThe ZN7's serial number could not be read.",
     {},
     {"ZN7 MCU revision 03.83. RS-232 via {address}. The ZN7's serial number could not be read."},
     "Dorventa ZN7 Utility v{version} - S/N not read on {address}", "03.83", "02.84", "Main",
     "111111", true, nullptr},
    {"SilentRadio", false, [](TestCommFinds& t) { t.sim.setMode(zn7sim::Mode::Silent); },
     "ZN7 is not responding.", {}, {"ZN7 is not responding."},
     "Dorventa ZN7 Utility Revision {version}", "--", "--", "Unknown", "000000", false, nullptr},
    {"BootLoaderGetsTheConnectedDisplay", false,
     [](TestCommFinds& t) { t.sim.setMode(zn7sim::Mode::Boot); },
     "ZN7 boot loader is ready for MCU firmware load. RS-232 38400 bps.", {},
     {"ZN7 boot loader is ready for MCU firmware load. RS-232 38400 bps."},
     // The boot loader cannot tell the serial number, and none was read
     // since the start: not shown as 00000.
     "Dorventa ZN7 Utility v{version} - S/N unknown on {pty} at 38400 bps", "--", "--",
     "BootLoader", "111110",
     // The new-revision check offers the load to the boot loader.
     true,
     [](TestCommFinds& t) {
         EXPECT_TRUE(t.w->newMCUavailable);
         // Once the main firmware has told it, the title keeps the number
         // read from the radio.
         t.sim.setMode(zn7sim::Mode::Main);
         t.w->TestCommunicationsButton->click();
         t.sim.setMode(zn7sim::Mode::Boot);
         t.w->TestCommunicationsButton->click();
         EXPECT_EQ(Globals::m_FirmwareStatus, "BootLoader");
         EXPECT_TRUE(t.w->windowTitle().contains(" - S/N 04660 on ")) << t.w->windowTitle().toStdString();
     }},
    {"AnotherModelGetsOneModalBoxAndNothingElse", false,
     [](TestCommFinds& t) {
         t.sim.setModel('3');
         t.w->SendZN7AllButton->setEnabled(true); // to see it turned off
     },
     "",
     {"Connected device does not appear\n to be an Dorventa ZN7"},
     {"Connected device does not appear to be an Dorventa ZN7"},
     "Dorventa ZN7 Utility Revision {version}", "N/A", "N/A", "Main", "000000", false,
     [](TestCommFinds& t) { EXPECT_FALSE(t.w->SendZN7AllButton->isEnabled()); }},
};

INSTANTIATE_TEST_SUITE_P(Radio, TestCommFinds, ::testing::ValuesIn(kFindings),
                         [](const ::testing::TestParamInfo<Finding>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(TestComm, MainFirmwareOverTcpReconnectsFirst)
{
    useTcp();
    const QString address = "127.0.0.1:" + QString::number(sim.tcpPort());
    for (int round = 0; round < 2; ++round) { // the second finds the socket connected
        w->StatusField->clear();
        w->TestCommunicationsButton->click();
        EXPECT_EQ(shownMessage(), "ZN7 MCU revision 03.83. \nRS-232 via " + address + ".");
        EXPECT_EQ(logLines(), QStringList{"ZN7 MCU revision 03.83. RS-232 via " + address + "."});
        EXPECT_EQ(w->windowTitle(),
                  "Dorventa ZN7 Utility v" + version() + " - S/N 04660 on " + address);
        EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    }
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// A window that showed a radio must not go on showing it once the adapter
// cannot be reached: the link's box, the same words in the log, no radio.
TEST_F(TestComm, AdapterThatCannotBeReachedShowsNoRadio)
{
    useTcp();
    w->TestCommunicationsButton->click();
    ASSERT_EQ(w->MCUinstalledText->text(), "03.83");
    ASSERT_TRUE(w->SendZN7Button->isEnabled());
    prompter.messages.clear();
    w->StatusField->clear();

    w->PortNumField->setText("1"); // nothing listens there
    w->TestCommunicationsButton->click();
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString box = prompter.messages.first();
    EXPECT_TRUE(box.startsWith("RS232 Server not found on 127.0.0.1:1\nSocket Error: "));
    EXPECT_EQ(logLines(), QStringList{QString(box).replace('\n', ' ')});
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility Revision " + version());
    EXPECT_EQ(w->MCUinstalledText->text(), "--");
    EXPECT_EQ(w->DSP1installedText->text(), "--");
    expectRadioButtons(false);
    EXPECT_FALSE(w->SendZN7Button->isEnabled());
    EXPECT_FALSE(w->SendZN7AllButton->isEnabled());
}

// A second click, "Check Revisions Now" and both revision timers arrive while
// the test waits for the radio: none of them may put a command into its
// exchange, and none may report on the radio in its place.
TEST_F(TestComm, NothingElseTalksToTheRadioWhileItRuns)
{
    sim.setSpeed(19200);
    usePty();
    zn7sim::FaultRule slow;
    slow.kind = zn7sim::FaultRule::Delay;
    slow.match = "^(OM;|ER)"; // the exchanges that let events run while they wait
    slow.delayMs = 150;
    sim.addFault(slow);
    sim.clearLog();

    int interruptions = 0;
    QTimer meddler;
    meddler.setInterval(20);
    QObject::connect(&meddler, &QTimer::timeout, [&] {
        if (!RadioBusy::isBusy() || interruptions++ > 0)
            return;
        w->TestCommunicationsButton->click();
        w->GetRevButton->click();
        w->ZN7RevisionsTimer->start();
        w->NewRevisionsTimer->start();
    });
    meddler.start();
    w->TestCommunicationsButton->click();
    meddler.stop();
    ASSERT_GE(interruptions, 1) << "nothing ran inside the exchange";

    // The timers fired inside the exchange (250 ms against three slow replies).
    EXPECT_FALSE(w->ZN7RevisionsTimer->isActive());
    EXPECT_FALSE(w->NewRevisionsTimer->isActive());
    QCoreApplication::processEvents();

    const QList<QByteArray> expected{";",    ";",    "RVM;", "RVD;",        "RVM;",
                                     "RVM;", "RVM;", "RVD;", "RVD;",        "RVD;",
                                     "OM;",  "ER83FA0281;",  "ER83FA0281;", "OM;"};
    EXPECT_EQ(sim.commands(), expected) << [&] {
        QByteArray all;
        for (const QByteArray& c : sim.commands())
            all += c + ' ';
        return all.toStdString();
    }();
    // The press and the check it started were each refused, and said so.
    EXPECT_EQ(logLines(), (QStringList{"The ZN7 is busy with Test Communications.",
                                       "The ZN7 is busy with Test Communications.",
                                       "ZN7 MCU revision 03.83. RS-232 speed 19200 bps."}));
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_TRUE(w->GetRevButton->isEnabled());
}

// ---------------------------------------------------------------------------
// A port that is not open when Test Communications is pressed: the adapter
// plugged in after it was chosen or after the start, or a device this user
// may not open until an administrator gives access. Test Communications
// opens it afresh; while it still cannot be opened the box says why and the
// radio hears nothing.

struct PortNotOpen : ProgramFixture {
    QString link() const { return tmp.path() + "/ttyZN7"; }
    // The device as one this user may not open (refused), or as given back.
    void refuse(bool refused)
    {
        const QString device = sim.ptyPath();
        ASSERT_EQ(QProcess::execute("chown", {refused ? "nobody:root" : "root:root", device}), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0600), 0);
    }
};

struct NotOpen {
    const char* name;
    bool typed;   // typed into the device field, else chosen in the list
    bool atStart; // saved by an earlier run, so the start opens it
    bool refused; // there but refused to this user, else not plugged in
};
void PrintTo(const NotOpen& c, std::ostream* os) { *os << c.name; }

struct TestCommOpensThePort : PortNotOpen, ::testing::WithParamInterface<NotOpen> {};

TEST_P(TestCommOpensThePort, WhenItIsNotOpenAndSaysWhyWhileItCannot)
{
    const NotOpen& c = GetParam();
    PortList::replaceSystemPorts({link()});
    if (c.refused) {
        ASSERT_TRUE(sim.startPty(link()));
        refuse(true);
    }
    // This user, for as long as the device is refused.
    auto asUser = [&] {
        auto u = std::make_unique<WithoutFileOverride>();
        EXPECT_TRUE(u->ok());
        return c.refused ? std::move(u) : nullptr;
    };
    const QString reason = c.refused ? "This user may not use " + link()
                                     : "There is no " + link() + " (No such file or directory): "
                                       "the serial adapter is not plugged in";
    if (c.atStart) {
        writeFile(home + "/.config/.ZN7UtilPrefs",
                  c.typed ? "PortCheck\ntrue\nPortField\n" + link().toUtf8() + "\n"
                          : "PortName\n" + link().toUtf8() + "\n");
        auto user = asUser();
        open();
    } else {
        open();
        auto user = asUser();
        if (c.typed) {
            typeDevice(link());
        } else {
            showPage(Window1::PortPage);
            click(w->RefreshPortButton);
            w->SerialPortMenu->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w->SerialPortMenu, Qt::Key_Down);
            ASSERT_EQ(w->SerialPortMenu->currentIndex(), 0);
        }
    }
    // The choice or the start said why the port did not open.
    ASSERT_FALSE(w->Serial1->isOpen());
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString failed = c.atStart && !c.typed ? QString("Error opening serial port")
                                                 : "Unable to open serial port " + link();
    EXPECT_TRUE(prompter.messages[0].startsWith(failed + "\n" + reason))
        << prompter.messages[0].toStdString();
    closeMessageWindow();
    prompter.messages.clear();
    w->StatusField->clear();

    // Pressed before the cause is mended: it tries the port again, says
    // why it cannot open it, and sends nothing.
    {
        auto user = asUser();
        pressTestCommunications();
    }
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].startsWith("Unable to open serial port " + link() + "\n"
                                                + reason))
        << prompter.messages[0].toStdString();
    EXPECT_EQ(shownMessage(), "");
    EXPECT_FALSE(log().contains("ZN7 is not responding.")) << log().toStdString();
    if (c.refused)
        EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    prompter.messages.clear();

    // The adapter plugged in, or access given: the next press finds the radio.
    if (c.refused)
        refuse(false);
    else
        ASSERT_TRUE(sim.startPty(link()));
    pressTestCommunications();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_TRUE(w->Serial1->isOpen());
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_TRUE(shownMessage().startsWith("ZN7 MCU revision 03.83.")) << shownMessage().toStdString();
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
}

const NotOpen kNotOpen[] = {
    {"TypedThenPluggedIn", true, false, false},
    {"TypedAtStartThenPluggedIn", true, true, false},
    {"ListedThenPluggedIn", false, false, false},
    {"ListedAtStartThenPluggedIn", false, true, false},
    {"TypedRefusedThenGiven", true, false, true},
    {"TypedAtStartRefusedThenGiven", true, true, true},
    {"ListedRefusedThenGiven", false, false, true},
    {"ListedAtStartRefusedThenGiven", false, true, true},
};
// Opening the port reads nothing of the radio's ambiguous answers: the rows
// run against the plain radio only.
INSTANTIATE_TEST_SUITE_P(NotOpen, TestCommOpensThePort, ::testing::ValuesIn(kNotOpen),
                         [](const ::testing::TestParamInfo<NotOpen>& info) {
                             return std::string(info.param.name);
                         });

// With no port chosen there is nothing to open: the person is told how to
// choose one, and nothing is sent.
TEST_F(PortNotOpen, WithNoPortChosenItSaysHowToChooseOne)
{
    open();
    prompter.messages.clear();
    w->StatusField->clear();
    pressTestCommunications();
    EXPECT_EQ(prompter.messages, QStringList{kNoPortChosen});
    EXPECT_EQ(logLines(), QStringList{kNoPortChosen});
    EXPECT_EQ(shownMessage(), "");
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
}

} // namespace
