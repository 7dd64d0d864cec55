// The README's example of the network route, taken as it stands between its
// markers in README.md (so that this breaks when the README drifts), written
// into a fresh preferences folder: the program started on it reaches the
// simulator listening where the example points, over TCP, when the person
// presses Test Communications; the help page shows the same lines.
#include "support/ProgramFixture.h"

#include <QFile>
#include <QLabel>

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
    ASSERT_EQ(example.size(), 6) << example.join('|').toStdString();
    const int at = int(example.indexOf("NetworkPort"));
    ASSERT_GE(at, 0);
    bool isNumber = false;
    const quint16 port = quint16(example.value(at + 1).toUInt(&isNumber));
    ASSERT_TRUE(isNumber && port > 0) << example.value(at + 1).toStdString();
    QString why;
    ASSERT_TRUE(sim.startTcp(port, &why)) << "port " << port << ": " << why.toStdString();

    writeFile(home + "/.config/.ZN7UtilPrefs", example.join('\n').toUtf8() + '\n');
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
