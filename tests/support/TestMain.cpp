// Test entry point: each test program (and, under CTest, each case) runs in a
// fresh temporary HOME and XDG_CONFIG_HOME so nothing touches the user's
// files, and every module starts each case at its start state
// (ModuleReset). Built twice: with a QApplication for the programs that show
// windows (ZN7_TEST_WIDGETS), with a QCoreApplication for the core programs,
// which need no display.
#include "base/ModuleReset.h"

#include <gtest/gtest.h>

#ifdef ZN7_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#include <QDir>
#include <QTemporaryDir>

namespace {
class FreshModules : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ModuleReset::runAll(); }
};
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    QTemporaryDir tmp;
    const QString home = tmp.path() + "/home";
    const QString config = home + "/.config";
    QDir().mkpath(config);
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
#ifdef ZN7_TEST_WIDGETS
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif

    TestApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshModules);
    return RUN_ALL_TESTS();
}
