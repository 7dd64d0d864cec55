// The README's example of the network route, taken as it stands between its
// markers in README.md (so that this breaks when the README drifts): its
// names and values are the ones the README's words give, and written into a
// fresh preferences folder, its port changed to the free one the simulator
// listens on, the program started on it reaches the simulator over TCP when
// the person presses Test Communications; the help page shows the same
// lines. The example's own port may be taken on the machine (an RS232
// Server's usual port, another run of the suite): the test takes it itself.
#include "support/ProgramFixture.h"

#include <QFile>
#include <QLabel>
#include <QTcpServer>

namespace {

QString readWhole(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// The lines between the README's markers, without the code fence.
QStringList readmeExample()
{
    const QStringList lines = readWhole(ZN7_SOURCE_DIR "/README.md").split('\n');
    const int begin = int(lines.indexOf("<!-- network-preferences-example -->"));
    const int end = int(lines.indexOf("<!-- end of network-preferences-example -->"));
    if (begin < 0 || end < begin)
        return {};
    QStringList out = lines.mid(begin + 1, end - begin - 1);
    out.removeAll("```");
    return out;
}

using ReadmeNetworkRoute = ProgramFixture;

TEST_F(ReadmeNetworkRoute, TheExampleReachesTheRadioOverTcp)
{
    const QStringList example = readmeExample();
    // The names and values the README's steps name, in pairs of lines.
    ASSERT_EQ(example, (QStringList{"Network", "true", "NetworkIP", "127.0.0.1", "NetworkPort",
                                    "8899"}));

    // The example's port taken, as on a machine with an RS232 Server on
    // it (when another program has it already, so much the better).
    QTcpServer occupant;
    occupant.listen(QHostAddress::LocalHost, 8899);

    QString why;
    ASSERT_TRUE(sim.startTcp(0, &why)) << why.toStdString();
    QStringList prefs = example;
    prefs[prefs.indexOf("NetworkPort") + 1] = QString::number(sim.tcpPort());
    writeFile(home + "/.config/.ZN7UtilPrefs", prefs.join('\n').toUtf8() + '\n');
    open();
    closeMessageWindow();
    // The person has no control for the route: the file chose it.
    EXPECT_FALSE(w->NetworkCB->isVisible());
    EXPECT_TRUE(Globals::m_Networked);

    sim.clearLog();
    pressTestCommunications();
    closeMessageWindow();
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(w->MCUinstalledText->text(), "03.83");
    EXPECT_EQ(w->DSP1installedText->text(), "02.84");
    const QList<zn7sim::LogEntry> heard = sim.log();
    ASSERT_FALSE(heard.isEmpty());
    for (const zn7sim::LogEntry& e : heard)
        EXPECT_EQ(e.route, "tcp") << e.bytes.constData();

    // The help page "Connecting the ZN7" gives the same lines.
    const QString help = readWhole(ZN7_SOURCE_DIR "/Help/Connecting.htm");
    EXPECT_TRUE(help.contains("<pre>\n" + example.join('\n') + "\n</pre>"));
}

} // namespace
