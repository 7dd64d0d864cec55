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
// buffer the session held while a line was shown, and how many of the
// flood's lines were shown.
class BufferWatch : public RecordingHost {
public:
    explicit BufferWatch(FTPSessionClass& s) : session(s) {}
    void SetStatusText(const QString& text, bool) override
    {
        if (text == QLatin1String("150 more"))
            ++more;
        else if (text == QLatin1String("200 chatter"))
            ++chatter;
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
    qint64 more = 0;
    qint64 chatter = 0;
    qint64 largest = 0;
};
} // namespace

TEST(Flood, ControlTextIsHeldWithinABound)
{
    QTemporaryDir tmp;
    FTPSessionClass s;
    BufferWatch host(s);
    // Preliminary replies without end under a download; then, the download
    // having ended, chatter while no operation runs. Each flood is many
    // times the bound, whatever pace the client reads it at.
    const QString more = "150 more\r\n", chatter = "200 chatter\r\n";
    Scripted srv(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + step("accept") + step("floodbytes", 3 << 20, more)
                     + step("floodbytes", 1 << 20, chatter),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    ASSERT_TRUE(logon(s, host, srv.port));
    s.SetLocalDirectoryPathName(tmp.path() + "/");
    s.AddFileName("f");
    // The download ends (at the latest on the first "200" of the chatter).
    EXPECT_FALSE(run(host, [&] { s.GetSingleFile(); }, 60000));
    QStringList floods;
    EXPECT_TRUE(TestEnv::waitUntil(
        [&] { return (floods = srv.commands().filter(QRegularExpression("^FLOOD "))).size() == 2; }, 60000));
    ASSERT_EQ(floods.size(), 2);
    const qint64 moreLines = floods[0].mid(6).toLongLong() / more.size();
    const qint64 chatterLines = floods[1].mid(6).toLongLong() / chatter.size();
    // Every line the server sent was taken and shown, none lost to the bound.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return host.more + host.chatter >= moreLines + chatterLines; }, 60000));
    EXPECT_EQ(host.more, moreLines);
    EXPECT_EQ(host.chatter, chatterLines);
    EXPECT_GT(host.largest, 0);
    EXPECT_LE(host.largest, kBound);
}
