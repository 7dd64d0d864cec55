// The transfer program a fetch starts (curl) ends with the program that
// started it, however that ends: a program killed midway leaves no transfer
// running on into a staging folder nobody will empty.
#include "firmware/core/FirmwareDownload.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/types.h>

namespace {
const char kChildProgram[] = "ZN7_FETCH_CHILD_PROGRAM";

// The process runs and is no zombie (one whose parent never reaps it has
// ended all the same).
bool running(pid_t pid)
{
    if (::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}
} // namespace

// Run in a process of its own by the case below (skipped otherwise): a
// fetch whose transfer program runs until this process is killed.
TEST(FetchProcess, ChildRunsAFetch)
{
    const QString program = qEnvironmentVariable(kChildProgram);
    if (program.isEmpty())
        GTEST_SKIP() << "run by FetchProcess.TheTransferEndsWithTheProgramThatStartedIt";
    QProcess process;
    FirmwareDownload::run(process, program, {}, 600, true, {});
}

TEST(FetchProcess, TheTransferEndsWithTheProgramThatStartedIt)
{
    QTemporaryDir tmp;
    const QString pidFile = tmp.path() + "/transfer.pid";
    // A stand-in for curl that says who it is and then waits as a slow
    // transfer does.
    const QString fake = tmp.path() + "/curl";
    {
        QFile script(fake);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + ".new' && mv '"
                     + QFile::encodeName(pidFile) + ".new' '" + QFile::encodeName(pidFile) + "'\nexec sleep 600\n");
    }
    ASSERT_TRUE(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess fetch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildProgram, fake);
    fetch.setProcessEnvironment(env);
    fetch.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=FetchProcess.ChildRunsAFetch"});
    ASSERT_TRUE(fetch.waitForStarted(30000));
    const bool transferStarted = TestEnv::waitUntil([&] { return QFile::exists(pidFile); }, 60000);
    if (!transferStarted)
        fetch.kill();
    ASSERT_TRUE(transferStarted) << fetch.readAll().toStdString();
    QFile idFile(pidFile);
    ASSERT_TRUE(idFile.open(QIODevice::ReadOnly));
    const pid_t transfer = pid_t(idFile.readAll().trimmed().toLongLong());
    ASSERT_GT(transfer, 0);
    ASSERT_TRUE(running(transfer));

    ::kill(pid_t(fetch.processId()), SIGKILL);
    fetch.waitForFinished(30000);
    const bool ended = TestEnv::waitUntil([&] { return !running(transfer); }, 30000);
    if (!ended)
        ::kill(transfer, SIGKILL);
    EXPECT_TRUE(ended) << "the transfer program outlived the program that started it";
}
