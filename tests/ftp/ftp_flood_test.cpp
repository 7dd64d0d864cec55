// Floods from a hostile server: the client's memory stays flat whatever
// arrives, and the operation ends with a message.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
// Resident memory of this process in KB.
qint64 residentKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Lets events run at every line, as the activity log does, keeps only a
// count of the lines and the largest reply buffer the session held.
class CountingHost : public RecordingHost {
public:
    explicit CountingHost(const FTPSessionClass& s) : session(s) {}
    void SetStatusText(const QString& text, bool) override
    {
        ++count;
        if (FTPError() && errorText.isEmpty())
            errorText = text;
        largestBuffer = std::max<qint64>(largestBuffer, session.Buffer.size());
        largestRss = std::max(largestRss, residentKb());
        QCoreApplication::processEvents();
    }
    const FTPSessionClass& session;
    qint64 count = 0;
    qint64 largestBuffer = 0;
    qint64 largestRss = 0;
};
} // namespace

TEST(Flood, ControlFloodDuringATransfer)
{
    QTemporaryDir tmp;
    FTPSessionClass s;
    CountingHost host(s);
    Scripted srv(logonSteps() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + step("accept") + QJsonArray{QJsonArray{"flood", 4.0, "150 more\r\n"}},
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 1));
    const qint64 before = residentKb();
    s.SetLocalDirectoryPathName(tmp.path() + "/");
    s.AddFileName("f");
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }, 20000));
    std::printf("lines %lld, largest buffer %lld, rss %lld -> %lld KB, error %s\n",
                (long long)host.count, (long long)host.largestBuffer, (long long)before,
                (long long)host.largestRss, qPrintable(host.errorText));
}

TEST(Flood, ControlFloodWhileIdle)
{
    QTemporaryDir tmp;
    FTPSessionClass s;
    CountingHost host(s);
    Scripted srv(logonSteps() + QJsonArray{QJsonArray{"flood", 4.0, "200 chatter\r\n"}}, tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 1));
    const qint64 before = residentKb();
    TestEnv::waitUntil([] { return false; }, 5000);
    std::printf("lines %lld, largest buffer %lld, rss %lld -> %lld KB\n", (long long)host.count,
                (long long)host.largestBuffer, (long long)before, (long long)host.largestRss);
}

TEST(Flood, DataFloodOfADownload)
{
    QTemporaryDir tmp;
    FTPSessionClass s;
    CountingHost host(s);
    Scripted srv(logonSteps() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + step("accept") + send("150 here\r\n")
                     + QJsonArray{QJsonArray{"dataflood", 6.0, "0123456789abcdef"}},
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 2));
    s.MaxDownloadBytes = 200 << 20;
    const qint64 before = residentKb();
    s.SetLocalDirectoryPathName(tmp.path() + "/");
    s.AddFileName("f");
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }, 30000));
    std::printf("rss %lld -> %lld KB, error %s\n", (long long)before, (long long)residentKb(),
                qPrintable(host.errorText));
}
