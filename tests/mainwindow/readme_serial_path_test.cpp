// The README's newcomer path through a USB-serial adapter plugged in after
// the start, taken as it stands between its markers in README.md: the
// person follows its steps against the simulated radio (a pty that appears
// under the adapter's name only when "plugged in"), and every text the
// program shows on the way, and every caption the steps name, is the one
// the README quotes.
#include "support/ProgramFixture.h"
#include "support/WithoutFileOverride.h"

#include <QFile>
#include <QProcess>
#include <QTabBar>

#include <sys/stat.h>

namespace {

// The README's passage between its markers, every run of white space one
// blank, as a reader takes it.
QString readmePath()
{
    QFile f(ZN7_SOURCE_DIR "/README.md");
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString all = QString::fromUtf8(f.readAll());
    const int begin = int(all.indexOf("<!-- serial-adapter-path -->"));
    const int end = int(all.indexOf("<!-- end of serial-adapter-path -->"));
    if (begin < 0 || end < begin)
        return QString();
    return all.mid(begin, end - begin).simplified();
}

using ReadmeSerialPath = ProgramFixture;

TEST_F(ReadmeSerialPath, TheAdapterPluggedInAfterTheStartIsFoundAsTheReadmeSays)
{
    const QString readme = readmePath();
    ASSERT_FALSE(readme.isEmpty());
    // What the program shows, with the adapter's name as the README's.
    const QString adapter = tmp.path() + "/ttyUSB0";
    auto asReadme = [&](QString text) {
        return text.replace(adapter, "/dev/ttyUSB0").simplified();
    };
    auto quoted = [&](const QString& text) {
        EXPECT_TRUE(readme.contains(asReadme(text))) << asReadme(text).toStdString();
    };

    // 1. Started with no serial port on the computer.
    open();
    ASSERT_EQ(prompter.messages.size(), 1);
    quoted(prompter.messages.takeFirst());
    QTabBar* tabs = w->TabPanel1->tabBar();
    quoted(tabs->tabText(Window1::PortPage));
    showPage(Window1::PortPage);

    // 3. before 2.: the device named while the adapter is not plugged in.
    typeDevice(adapter);
    ASSERT_EQ(prompter.messages.size(), 1);
    const QString box = prompter.messages.takeFirst();
    EXPECT_TRUE(box.startsWith("Unable to open serial port " + adapter + "\n")) << box.toStdString();
    quoted(box.section('\n', 0, 0).section(adapter, 0, 0).trimmed()); // "Unable to open serial port"
    quoted(box.section('\n', 1));

    // 2. Plugged in; 4. Test Communications opens it and finds the radio.
    ASSERT_TRUE(sim.startPty(adapter));
    quoted(w->TestCommunicationsButton->text());
    pressTestCommunications();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    const QString found = shownMessage();
    EXPECT_TRUE(found.startsWith("ZN7 MCU revision 03.83. \nRS-232 speed ")) << found.toStdString();
    quoted("ZN7 MCU revision");
    quoted("RS-232 speed");
    closeMessageWindow();

    // 3. The list's way: the adapter listed after "Refresh Port List".
    quoted(w->RefreshPortButton->text());
    PortList::replaceSystemPorts({adapter});
    click(w->RefreshPortButton);
    w->SerialPortMenu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->SerialPortMenu, Qt::Key_Down);
    EXPECT_TRUE(w->Serial1->isOpen());

    // Refused: the adapter plugged in again comes as a device of the group
    // dialout, which this user is not in.
    sim.closePty();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !w->Serial1->isOpen(); }, 5000));
    ASSERT_TRUE(sim.startPty(adapter));
    const QString device = sim.ptyPath();
    ASSERT_EQ(QProcess::execute("chown", {"nobody:dialout", device}), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0660), 0);
    closeMessageWindow();
    prompter.messages.clear();
    {
        WithoutFileOverride notRoot;
        ASSERT_TRUE(notRoot.ok());
        pressTestCommunications();
    }
    ASSERT_EQ(prompter.messages.size(), 1);
    quoted(prompter.messages.takeFirst().section('\n', 1));
    // Mended, the next press finds the radio without the port chosen again.
    ASSERT_EQ(QProcess::execute("chown", {"root:tty", device}), 0);
    pressTestCommunications();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join('|').toStdString();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

} // namespace
