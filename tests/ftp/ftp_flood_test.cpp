// A server that floods the control connection with complete reply lines,
// during a transfer and while the session is idle: the client takes the
// text at its own pace, so what it holds unparsed stays within the socket's
// read buffer and one line, however much the server sends, even with a
// status line (which lets events run) for every reply.
#include "FtpTestKit.h"

#include "ftp/FTPCommandSocket.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
constexpr qint64 kBound = 64 * 1024 + FTPSessionClass::kMaxReplyLineBytes;

// Keeps no lines (a flood would fill any list), only the largest reply
// buffer the session held while a line was shown.
class BufferWatch : public RecordingHost {
public:
    explicit BufferWatch(FTPSessionClass& s) : session(s) {}
    void SetStatusText(const QString& text, bool) override
    {
        ++count;
        if (FTPError() && errorText.isEmpty())
            errorText = text;
        largest = std::max<qint64>(largest, FTPSessionTestPeer::Buffer(session).size());
        // Far past the bound: the flood is cut here rather than let it
        // take the machine's memory.
        if (largest > 16 * kBound && FTPSessionTestPeer::CommandSocket(session))
            FTPSessionTestPeer::CommandSocket(session)->abort();
        QCoreApplication::processEvents();
    }
    FTPSessionClass& session;
    qint64 count = 0;
    qint64 largest = 0;
};
} // namespace

TEST(Flood, ControlTextIsHeldWithinABound)
{
    QTemporaryDir tmp;
    FTPSessionClass s;
    BufferWatch host(s);
    // Preliminary replies without end under a download; then, the download
    // having timed out, chatter while no operation runs.
    Scripted srv(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + step("accept") + step("flood", 1.5, "150 more\r\n")
                     + step("flood", 1.5, "200 chatter\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port, 1));
    s.SetLocalDirectoryPathName(tmp.path() + "/");
    s.AddFileName("f");
    // The download ends (at the latest on the first "200" of the chatter).
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }, 60000));
    EXPECT_TRUE(TestEnv::waitUntil(
        [&] { return srv.commands().filter(QRegularExpression("^FLOOD ")).size() == 2; }, 30000));
    TestEnv::waitUntil([] { return false; }, 1000);
    EXPECT_GT(host.count, 10000);
    EXPECT_GT(host.largest, 0);
    EXPECT_LE(host.largest, kBound);
}
