// The program as built: it starts with its help folder beside it, opens its
// main window, and File > Quit ends it cleanly with the preferences written.
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Runs the built probe as a child process under a throwaway home, then judges it from outside by
// its exit, its standard output and the files it left there.
TEST(Startup, StartsWithHelpBesideItAndQuitsFromFileQuit)
{
    QTemporaryDir home;
    ASSERT_TRUE(QFile::exists(TestEnv::buildDir() + "/Help/License.rtf"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changed in the child's copy of the environment only; the temporary home starts empty, so
    // what is found there below came from this run.
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
    env.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TestEnv::buildDir() + "/zn7startup_probe", {});
    ASSERT_TRUE(p.waitForFinished(60000)) << "the program did not quit";
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // Checked apart from the exit code, which means nothing after a crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("shown: Dorventa ZN7 Utility Revision ")) << out.toStdString();

    QFile prefs(home.path() + "/.config/.ZN7UtilPrefs");
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly)) << "quitting must write the preferences";
    const QList<QByteArray> lines = prefs.readAll().split('\n');
    EXPECT_GT(lines.size(), 20);
    // Two lines "k" and "v" split into "k", "v" and an empty last piece, so n pairs give 2n + 1.
    EXPECT_EQ(lines.size() % 2, 1) << "key and value lines, each ended by a line feed";
    EXPECT_TRUE(QDir(home.path() + "/Dorventa/ZN7_Firmware").exists());
    EXPECT_TRUE(QDir(home.path() + "/Dorventa/ZN7_Configuration").exists());
}
