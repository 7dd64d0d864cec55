// The console driver zn7ftp against real servers on loopback: pyftpdlib and
// vsftpd, each plain and with explicit TLS (data connections protected
// after PROT P, the servers refusing them in the clear), passive and active.
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace FtpTestKit;

namespace {
struct Served {
    QTemporaryDir tmp;
    QString root, out;
    QByteArray blob;
    Served()
    {
        root = tmp.path() + "/root";
        out = tmp.path() + "/out";
        QDir().mkpath(root + "/sub");
        QDir().mkpath(out);
        blob.resize(300 * 1024 + 7);
        for (char& c : blob)
            c = char(QRandomGenerator::global()->generate());
        QFile f(root + "/fw image.bin");
        f.open(QIODevice::WriteOnly);
        f.write(blob);
        f.close();
        QFile g(root + "/sub/notes.txt");
        g.open(QIODevice::WriteOnly);
        g.write("notes\n");
        g.close();
        for (const QString& p : {root + "/fw image.bin", root + "/sub/notes.txt"})
            QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        // Links to a folder and to a file: listed and fetched by their own names.
        QFile::link("sub", root + "/to sub");
        QFile::link("notes.txt", root + "/sub/tonotes");
    }
    QByteArray fetched(const QString& name) const
    {
        QFile f(out + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

enum class Kind { Py, PyTls, Vs, VsTls };

class Servers : public ::testing::TestWithParam<Kind> {};

std::unique_ptr<Peer> start(Kind k, Served& d, TestCA& ca)
{
    switch (k) {
    case Kind::Py: return std::make_unique<PyFtpd>(d.root, d.tmp.path());
    case Kind::PyTls: return std::make_unique<PyFtpd>(d.root, d.tmp.path(), ca.serverCert, ca.serverKey);
    case Kind::Vs: return std::make_unique<Vsftpd>(d.root, d.tmp.path());
    case Kind::VsTls: return std::make_unique<Vsftpd>(d.root, d.tmp.path(), ca.serverCert, ca.serverKey);
    }
    return nullptr;
}
} // namespace

TEST_P(Servers, LogonCommandsListingAndDownloadInBothModes)
{
    Served d;
    TestCA ca(d.tmp.path());
    ASSERT_TRUE(ca.ok);
    auto srv = start(GetParam(), d, ca);
    ASSERT_GT(srv->port, 0) << qPrintable(srv->error); // a server that cannot start fails
    QStringList base{"--port", QString::number(srv->port), "--timeout", "20"};
    if (GetParam() == Kind::PyTls || GetParam() == Kind::VsTls)
        base << "--tls" << "--ca" << ca.caFile;

    // The driver's own lines name the host it talks to, never the firmware
    // maker; "Ready" follows only what was done.
    DriverRun r = zn7ftp(base + QStringList{"127.0.0.1", "pwd"}, "guest@example.org");
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("257 \"/\"")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Connected to 127.0.0.1.\n")) << qPrintable(r.err);
    EXPECT_TRUE(r.err.endsWith("Ready\n")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("guest@example.org")); // the password never shows

    r = zn7ftp(base + QStringList{"127.0.0.1", "cd", "sub"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    r = zn7ftp(base + QStringList{"127.0.0.1", "cd", "missing"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QRegularExpression("^Error: 550 [^\n]*[^?]\n", QRegularExpression::MultilineOption)))
        << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("Ready")) << qPrintable(r.err);

    for (const QStringList& mode : {QStringList{}, QStringList{"--active"}}) {
        r = zn7ftp(base + mode + QStringList{"127.0.0.1", "ls"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.out.contains(QStringLiteral("- %1 fw image.bin\n").arg(d.blob.size())))
            << qPrintable(r.out);
        EXPECT_TRUE(r.out.contains(QRegularExpression("^d \\d+ sub$", QRegularExpression::MultilineOption)))
            << qPrintable(r.out);
        EXPECT_TRUE(r.out.contains(QRegularExpression("^- \\d+ to sub$", QRegularExpression::MultilineOption)))
            << qPrintable(r.out);
        EXPECT_FALSE(r.out.contains("->")) << qPrintable(r.out);
        r = zn7ftp(base + mode + QStringList{"127.0.0.1", "nls", "sub"});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_TRUE(r.out.contains("notes.txt")) << qPrintable(r.out);

        QFile::remove(d.out + "/fw image.bin");
        r = zn7ftp(base + mode + QStringList{"127.0.0.1", "get", "fw image.bin", d.out});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(d.fetched("fw image.bin"), d.blob) << qPrintable(mode.join(' '));
        EXPECT_TRUE(r.err.contains("Copied \"fw image.bin\" from 127.0.0.1\n")) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("Dorventa")) << qPrintable(r.err);
        r = zn7ftp(base + mode + QStringList{"127.0.0.1", "get", "/sub/notes.txt", d.out});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(d.fetched("notes.txt"), "notes\n");
        r = zn7ftp(base + mode + QStringList{"127.0.0.1", "get", "/sub/tonotes", d.out});
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        EXPECT_EQ(d.fetched("tonotes"), "notes\n");
    }

    // A refused download leaves the file that was there.
    r = zn7ftp(base + QStringList{"127.0.0.1", "get", "missing.bin", d.out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(QFile::exists(d.out + "/missing.bin"));
}

std::string peerName(const ::testing::TestParamInfo<Kind>& info)
{
    static const char* const names[] = {"pyftpdlib", "pyftpdlibTls", "vsftpd", "vsftpdTls"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Peers, Servers,
                         ::testing::Values(Kind::Py, Kind::PyTls, Kind::Vs, Kind::VsTls), peerName);

// A certificate that is not trusted (self-signed, or a CA the client was
// not given) ends the log-on before the user name is sent.
TEST(ServerTls, UntrustedCertificateIsRefusedBeforeUser)
{
    Served d;
    TestCA ca(d.tmp.path());
    ASSERT_TRUE(ca.ok);
    PyFtpd self(d.root, d.tmp.path(), ca.selfSignedCert, ca.selfSignedKey);
    ASSERT_GT(self.port, 0) << qPrintable(self.error);
    for (const QStringList& extra : {QStringList{}, QStringList{"--ca", ca.caFile}}) {
        const DriverRun r = zn7ftp(QStringList{"--tls", "--port", QString::number(self.port)} + extra
                                   + QStringList{"127.0.0.1", "pwd"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("TLS refused")) << qPrintable(r.err);
        EXPECT_TRUE(r.err.contains("Error: The connection to the server failed: The certificate is self-signed, "
                                   "and untrusted."))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("USER")) << qPrintable(r.err);
    }
    // The trusted server is refused without the CA file that vouches for it,
    // and under a name its certificate does not bear.
    PyFtpd good(d.root, d.tmp.path(), ca.serverCert, ca.serverKey);
    ASSERT_GT(good.port, 0) << qPrintable(good.error);
    DriverRun r = zn7ftp({"--tls", "--port", QString::number(good.port), "127.0.0.1", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    r = zn7ftp({"--tls", "--ca", ca.caFile, "--port", QString::number(good.port), "localhost", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("TLS refused")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("USER")) << qPrintable(r.err);
    r = zn7ftp({"--tls", "--ca", ca.caFile, "--port", QString::number(good.port), "127.0.0.1", "pwd"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    // A certificate of the trusted CA that has expired.
    const QString expired = ca.makeExpiredCert();
    ASSERT_FALSE(expired.isEmpty());
    PyFtpd old(d.root, d.tmp.path(), expired, ca.serverKey);
    ASSERT_GT(old.port, 0) << qPrintable(old.error);
    r = zn7ftp({"--tls", "--ca", ca.caFile, "--port", QString::number(old.port), "127.0.0.1", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("TLS refused")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("USER")) << qPrintable(r.err);
    r = zn7ftp({"--tls", "--ca", d.tmp.path() + "/nothere.pem", "--port", QString::number(good.port),
                "127.0.0.1", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("No certificate could be read")) << qPrintable(r.err);
}

TEST(ServerLogin, WrongPasswordFailsAndIsNeverShown)
{
    Served d;
    PyFtpd srv(d.root, d.tmp.path(), {}, {}, {}, "op", "right-Pass-1");
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    DriverRun r = zn7ftp({"--user", "op", "--port", QString::number(srv.port), "127.0.0.1", "pwd"},
                         "wrong-Pass-2");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Error: 530")) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("wrong-Pass-2"));
    r = zn7ftp({"--user", "op", "--port", QString::number(srv.port), "127.0.0.1", "pwd"},
               "right-Pass-1");
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_FALSE(r.err.contains("right-Pass-1"));
}

// Names no file system holds come through a listing: shown without control
// characters, and a download of one writes nothing outside the folder.
TEST(ServerNames, HostileListingNamesStayInTheFolder)
{
    Served d;
    PyFtpd srv(d.root, d.tmp.path(), {}, {}, {"../evil", "bell\x07name"});
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "nls"});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.out.contains("bell?name")) << qPrintable(r.out);
    EXPECT_FALSE(r.out.contains('\x07'));
    r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "get", "sub/../../evil", d.out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QDir(d.tmp.path()).entryList({"*evil*"}).isEmpty());
}

// A transfer that keeps moving runs as long as it takes: the driver waits
// for the operation's own end (bounded by the session's time-out while the
// server is silent), never cuts it off after a fixed time.
TEST(Driver, SlowTransferIsNotCutShort)
{
    QTemporaryDir tmp;
    const QString out = tmp.path() + "/out";
    QDir().mkpath(out);
    Scripted srv(logonSteps() + whereSteps() + expect() + step("pasv") + expect() + send("200 type\r\n") + expect()
                     + send("550 SIZE not available\r\n") + mdtmSteps(QString()) + expect() + step("accept")
                     + send("150 here\r\n")
                     + step("dataflood", 11.0, "0123456789", 0.25)
                     + step("dataclose") + send("226 done\r\n") + expect() + send("221 bye\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "--timeout", "1", "127.0.0.1",
                                "get", "slow.bin", out});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Copying files to \"" + QDir(out).absolutePath() + "/\"")) << qPrintable(r.err);
    const QStringList sent = srv.commands().filter(QRegularExpression("^FLOOD "));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(QFileInfo(out + "/slow.bin").size(), sent.first().mid(6).toLongLong());
}

// Text from the server reaches the terminal without control characters:
// no escape sequence of a reply line acts on it.
TEST(Driver, ServerTextCannotDriveTheTerminal)
{
    QTemporaryDir tmp;
    Scripted srv(send("220 hi \x1b]0;title\x07\x1b[31mred\r\n") + expect()
                     + send("530 no \x1b[2J \xc2\x9b" "31m\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "pwd"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("530 no ?[2J")) << qPrintable(r.err);
    for (const QChar c : r.err)
        EXPECT_FALSE(c != '\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0)))
            << "control character " << c.unicode();
}

TEST(Driver, InterfaceErrors)
{
    EXPECT_EQ(zn7ftp({"127.0.0.1"}).exitCode, 1);
    EXPECT_EQ(zn7ftp({"127.0.0.1", "frobnicate"}).exitCode, 1);
    EXPECT_EQ(zn7ftp({"127.0.0.1", "cd"}).exitCode, 1);
    EXPECT_EQ(zn7ftp({"127.0.0.1", "getdir", "a"}).exitCode, 1);
    // Nothing listens on port 1: the system's reason in words, on a line
    // of its own with nothing stray after it, and the exit status.
    for (const QString& command : {"pwd", "ls"}) {
        const DriverRun refused = zn7ftp({"--port", "1", "--timeout", "5", "127.0.0.1", command});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.err.endsWith("Error: The connection to the server failed: Connection refused.\n"))
            << qPrintable(refused.err);
        EXPECT_FALSE(refused.err.contains("Ready")) << qPrintable(refused.err);
    }
}

// ls shows what it can read and names what it cannot; then it exits 1.
TEST(Driver, ListingLinesThatCannotBeShownAreNamed)
{
    QTemporaryDir tmp;
    const QString listing = "total 2\r\n-rw-r--r-- 1 a b 7 Jan 01 12:00 good  name\r\n"
                            "drwxr-xr-x 2 a b 0 Jan 01 12:00\r\n"
                            "prw-r--r-- 1 a b 0 Jan 01 12:00 fifo\r\n";
    Scripted srv(logonSteps() + expect() + send("250 ok\r\n") + expect() + send("200 type A\r\n") + expect()
                     + step("pasv") + expect() + send("257 \"/t\"\r\n") + expect() + step("accept")
                     + send("150 list\r\n") + step("data", listing) + step("dataclose") + send("226 done\r\n")
                     + expect() + send("221 bye\r\n"),
                 tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", "ls", "/t"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "- 7 good  name\n");
    EXPECT_TRUE(r.err.contains("Could not read this listing line: drwxr-xr-x 2 a b 0 Jan 01 12:00\n"))
        << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains("Left out what is neither a file nor a folder: fifo\n")) << qPrintable(r.err);
}

// A listing in UTF-8 with a line that is not: ls and nls name the line (its
// bytes never shown as replacement characters) and exit 1, as getdir does.
TEST(Driver, ListingLinesTheEncodingCannotReadAreNamed)
{
    const QString bad = QString::fromLatin1("-rw-r--r-- 1 a b 3 Jan 01 12:00 caf\xe9.txt");
    const struct {
        const char* command;
        QString listing;
        QString out;
    } cases[] = {
        {"ls", "-rw-r--r-- 1 a b 7 Jan 01 12:00 good\r\n" + bad + "\r\n", "- 7 good\n"},
        {"nls", "good\r\n" + QString::fromLatin1("caf\xe9.txt") + "\r\n", "good\n"},
    };
    for (const auto& c : cases) {
        QTemporaryDir tmp;
        Scripted srv(send("220 scripted ready\r\n") + expect() + send("331 password please\r\n") + expect()
                         + send("230 logged in\r\n")
                         + featureSteps("211-Features:\r\n UTF8\r\n211 End\r\n", "200 ok\r\n") + expect()
                         + send("250 ok\r\n") + expect() + send("200 type A\r\n") + expect() + step("pasv")
                         + expect() + send("257 \"/t\"\r\n") + expect() + step("accept") + send("150 list\r\n")
                         + step("data", c.listing) + step("dataclose") + send("226 done\r\n") + expect()
                         + send("221 bye\r\n"),
                     tmp.path());
        ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
        const DriverRun r = zn7ftp({"--port", QString::number(srv.port), "127.0.0.1", c.command, "/t"});
        EXPECT_EQ(r.exitCode, 1) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_TRUE(r.err.contains("Left out a listing line the server's encoding (UTF-8) cannot read: "
                                   + QString(c.command == QLatin1String("ls") ? bad.left(bad.size() - 5) : "caf")
                                   + "\\xe9.txt\n"))
            << qPrintable(r.err);
        EXPECT_FALSE(r.out.contains(QChar(0xfffd)) || r.err.contains(QChar(0xfffd))) << qPrintable(r.err);
    }
}

// What the console shows of a transfer's steps reads as whole sentences: no
// step of the client's own workings, no text that stops where a name should
// follow.
TEST(Driver, StatusLinesAreWholeSentences)
{
    Served d;
    makeFile(d.root + "/pub/tree/f.txt", "f");
    makeFile(d.root + "/pub/tree/sub/g.txt", "g");
    PyFtpd srv(d.root, d.tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QStringList base{"--port", QString::number(srv.port), "127.0.0.1"};
    for (const QStringList& args : {QStringList{"getdir", "pub/tree", d.out}, QStringList{"get", "pub/tree/f.txt", d.out},
                                    QStringList{"pwd"}, QStringList{"ls", "pub"}}) {
        const DriverRun r = zn7ftp(base + args);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.err);
        for (const QString& line : r.err.split('\n', Qt::SkipEmptyParts)) {
            if (line.at(0).isDigit() || line.at(0).isSpace())
                continue; // the server's own words
            EXPECT_FALSE(line.contains("Handle")) << qPrintable(line);
            EXPECT_FALSE(line.endsWith(' ') || line.endsWith(':')) << '"' << qPrintable(line) << '"';
        }
    }
}

// A local folder that is not there is named, the first missing one of its
// path, before anything is fetched.
TEST(Driver, TheMissingLocalFolderIsNamed)
{
    Served d;
    QDir().mkpath(d.root + "/pub/tree");
    makeFile(d.root + "/pub/tree/f.txt", "f");
    PyFtpd srv(d.root, d.tmp.path());
    ASSERT_GT(srv.port, 0) << qPrintable(srv.error);
    const QString missing = d.tmp.path() + "/dl/missing";
    QDir().mkpath(d.tmp.path() + "/dl");
    for (const QStringList& args : {QStringList{"getdir", "pub", missing + "/tree"},
                                    QStringList{"get", "pub/tree/f.txt", missing + "/tree"}}) {
        const DriverRun r = zn7ftp(QStringList{"--port", QString::number(srv.port), "127.0.0.1"} + args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Error: The local folder \"" + missing + "\" does not exist.\n"))
            << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains("RETR")) << qPrintable(r.err);
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}
