// Test entry point: each test program (and, under CTest, each case) runs in a
// fresh temporary HOME and XDG_CONFIG_HOME so nothing touches the user's files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
