// The console driver and the simulator program together, as people use them:
// zn7sim in its own process, zn7link running one operation against it, with
// no display.
#include "support/TestEnv.h"
#include "support/TestRadio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct SimProcess {
    QProcess proc;
    QTemporaryDir dir;
    quint16 port = 0;
    bool start(const QStringList& extra = {})
    {
        const QString portFile = dir.filePath("port");
        proc.start(TestEnv::buildDir() + "/sim/zn7sim",
                   QStringList{"--tcp", "0", "--port-file", portFile}
                       + TestRadio::arguments() + extra);
        if (!proc.waitForStarted(5000))
            return false;
        const bool ok = TestEnv::waitUntil([&] { return QFile(portFile).size() > 0; }, 5000);
        QFile f(portFile);
        if (!ok || !f.open(QIODevice::ReadOnly))
            return false;
        port = quint16(f.readAll().trimmed().toUInt());
        return port != 0;
    }
    ~SimProcess()
    {
        proc.terminate();
        proc.waitForFinished(3000);
    }
};

// The driver runs as on a machine without a display: no X or Wayland
// display, and a platform plugin that does not exist, so any attempt to
// reach a window system would abort the run.
QString runLink(const QStringList& args, int* exitCode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(var);
    env.insert("QT_QPA_PLATFORM", "no-such-platform");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TestEnv::buildDir() + "/tools/zn7link/zn7link", args);
    p.waitForFinished(20000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(Zn7LinkTool, RefreshWriteAndReadAgainstTheSimulatorProgram)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--serial", "1234", "--mcu-rev", "04.05"}));
    const QString net = QString("127.0.0.1:%1").arg(sim.port);

    int rc = -1;
    QString out = runLink({"--net", net, "refresh"}, &rc);
    EXPECT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("status=Main")) << out.toStdString();
    EXPECT_TRUE(out.contains("mcu=405(04.05)")) << out.toStdString();
    EXPECT_TRUE(out.contains("serial=1234")) << out.toStdString();

    out = runLink({"--net", net, "write", "0x40", "0x10", "00FF3B"}, &rc);
    EXPECT_TRUE(out.contains("reply=EW401003;")) << out.toStdString();
    EXPECT_TRUE(out.contains("verify=ok")) << out.toStdString();
    EXPECT_EQ(rc, 0);
    out = runLink({"--net", net, "read", "0x40", "0x10", "3"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(out.contains("data=00FF3B")) << out.toStdString();
}

// One bit of one revision reply turned on the way ("RVM03.83;" to
// "RVM43.83;", "RVD02.84;" to "RVD42.84;"): the refresh prints the radio's
// revisions, never one that a single answer gave.
TEST(Zn7LinkTool, RefreshPrintsNoRevisionThatOneDamagedReplyGave)
{
    // Over a network adapter the radio answers "I;" and ";" (twice where
    // it answers that with "?;") before the first "RVM;" and "RVD;".
    const int rvm = TestRadio::answersUnknown() ? 3 : 2;
    const struct {
        int answer;
        const char* damaged;
    } cases[] = {{rvm, "mcu=4383(43.83)"}, {rvm + 1, "dsp=4284(42.84)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        SimProcess sim;
        ASSERT_TRUE(sim.start(
            {"--fault", QString("kind=flip-bit,answer=%1,offset=3,bit=2").arg(c.answer)}));
        int rc = -1;
        const QString out = runLink({"--net", QString("127.0.0.1:%1").arg(sim.port), "refresh"}, &rc);
        EXPECT_EQ(rc, 0) << out.toStdString();
        EXPECT_FALSE(out.contains(c.damaged)) << out.toStdString();
        EXPECT_TRUE(out.contains("mcu=383(03.83)")) << out.toStdString();
        EXPECT_TRUE(out.contains("dsp=284(02.84)")) << out.toStdString();
    }
}

// The same damage in both answers of one pair ("RVM09.51;" for 03.83,
// "RVD02.85;" for 02.84, the first two answers to each question alike), and
// a serial-number reply with two bits turned that keep its sum (4915 for
// 4660): the refresh prints what the radio runs, and the serial number two
// replies agree on.
TEST(Zn7LinkTool, RefreshPrintsNoValueThatAPairOfDamagedRepliesGave)
{
    const struct {
        const char* fault;
        const char* damaged;
    } cases[] = {
        {"kind=replace,match=^RVM;$,data=RVM09.51;,times=2", "mcu=951(09.51)"},
        {"kind=replace,match=^RVD;$,data=RVD02.85;,times=2", "dsp=285(02.85)"},
        {"kind=replace,match=^ER83FA,data=ER83FA0213333B;,times=1", "serial=4915"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damaged);
        SimProcess sim;
        ASSERT_TRUE(sim.start({"--fault", c.fault}));
        int rc = -1;
        const QString out = runLink({"--net", QString("127.0.0.1:%1").arg(sim.port), "refresh"}, &rc);
        EXPECT_EQ(rc, 0) << out.toStdString();
        EXPECT_FALSE(out.contains(c.damaged)) << out.toStdString();
        EXPECT_TRUE(out.contains("mcu=383(03.83)")) << out.toStdString();
        EXPECT_TRUE(out.contains("dsp=284(02.84)")) << out.toStdString();
        EXPECT_TRUE(out.contains("serial=4660")) << out.toStdString();
    }
}

// An acknowledged write that the EEPROM did not take is no success.
TEST(Zn7LinkTool, WriteThatDoesNotReadBackFails)
{
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--ignore-ew"}));
    int rc = -1;
    const QString out = runLink(
        {"--net", QString("127.0.0.1:%1").arg(sim.port), "write", "0x40", "0x10", "00FF3B"}, &rc);
    EXPECT_TRUE(out.contains("verify=failed")) << out.toStdString();
    EXPECT_EQ(rc, 1);
}

TEST(Zn7LinkTool, RefusesBadArguments)
{
    int rc = -1;
    runLink({"refresh"}, &rc);
    EXPECT_EQ(rc, 2);

    // A mistyped call is refused before anything reaches the radio.
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--log"}));
    const QString net = QString("127.0.0.1:%1").arg(sim.port);
    for (const QStringList& bad : {QStringList{"read", "0x100", "0", "1"},
                                   QStringList{"write", "0x40", "0x10", "0F0"},
                                   QStringList{"write", "0x40", "0x10", "0G0F"},
                                   QStringList{"read", "1", "2"}, QStringList{"fetch"}}) {
        SCOPED_TRACE(bad.join(' ').toStdString());
        runLink(QStringList{"--net", net} + bad, &rc);
        EXPECT_EQ(rc, 2);
    }
    // Then one good call: its refresh is the only one the radio hears.
    runLink({"--net", net, "send", "RVD;"}, &rc);
    QByteArray log;
    ASSERT_TRUE(TestEnv::waitUntil([&] {
        log += sim.proc.readAllStandardError();
        return log.contains(" RVD;");
    }, 3000));
    EXPECT_EQ(log.count(" I;\n"), 1) << log.toStdString();
}
