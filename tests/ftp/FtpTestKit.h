// What the FTP tests share: a status host that records every line (and lets
// events run once per line, as the activity log does), a wait for the end
// of one operation, and the three kinds of peer on loopback: pyftpdlib
// (plain and TLS), vsftpd (plain and TLS) and the scripted misbehaving
// server, plus a test CA made with openssl and a run of the zn7ftp driver.
#pragma once

#include "FtpSessionPeer.h"
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"

#include <QJsonArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace FtpTestKit {

class RecordingHost : public FTPStatusHost {
public:
    RecordingHost();
    ~RecordingHost() override;
    void SetStatusText(const QString& text, bool verbose) override;
    QStringList lines;
    QString errorText; // text of the last Error_FTP
    bool anyLineContains(const QString& needle) const;
};

// Starts one operation and waits until the status object reports its end
// (at most ms); true when it ended in success.
bool run(RecordingHost& host, const std::function<void()>& start, int ms = 30000);

// The error text of a failed run: the last verbose line logged.
QString lastLine(const RecordingHost& host);

// A certificate authority and a server certificate for 127.0.0.1, and a
// self-signed certificate nobody trusts.
struct TestCA {
    explicit TestCA(const QString& dir);
    bool ok = false;
    QString caFile, serverCert, serverKey, selfSignedCert, selfSignedKey;
    // A certificate for 127.0.0.1 from this CA (key serverKey) that expired
    // long ago; empty when it could not be made.
    QString makeExpiredCert();

private:
    QString m_dir;
};

class Peer {
public:
    virtual ~Peer();
    quint16 port = 0;
    QString root;      // served folder
    QString error;     // why the server did not start
protected:
    std::unique_ptr<QProcess> proc;
    bool waitForPortFile(const QString& path, int ms);
};

// pyftpdlib; TLS when cert is given, then refusing data in the clear.
// moreArgs go to tests/support/ftpserver.py as they are (--start-dir PATH,
// --refuse-prot).
class PyFtpd : public Peer {
public:
    PyFtpd(const QString& root, const QString& workDir, const QString& cert = {},
           const QString& key = {}, const QStringList& extraNames = {},
           const QString& user = {}, const QString& password = {},
           const QStringList& moreArgs = {});
};

// vsftpd, anonymous, its own configuration in workDir; TLS when cert given.
// With anonWrite the anonymous user may upload, make, delete and rename in
// root/pub (made here, owned by vsftpd's unprivileged user); the root
// itself stays read-only, as vsftpd insists.
class Vsftpd : public Peer {
public:
    Vsftpd(const QString& root, const QString& workDir, const QString& cert = {},
           const QString& key = {}, bool anonWrite = false);
    // Hands a file or folder made by the test under root/pub to the
    // anonymous user, so it may change it.
    static void giveToAnonymous(const QString& path);
};

// vsftpd with one local user, kLocalUser, whose log-on folder is its home
// folder workDir/home/<user> (not "/": the server names it by its full
// path), writable by the user and not chrooted. The user lives only in a
// mount namespace of the server's own, over copies of the account files
// and a PAM configuration that takes any password: nothing outside workDir
// changes. Needs root and mount namespaces (unshare); error says when
// these are missing.
class VsftpdLocal : public Peer {
public:
    static constexpr const char* kLocalUser = "zn7op";
    static constexpr int kLocalUid = 4242; // its user and group id
    VsftpdLocal(const QString& workDir);
    QString home; // the user's log-on folder, as the server names it
};

// The scripted server; steps as in tests/support/ftp_scripted_server.py.
class Scripted : public Peer {
public:
    Scripted(const QJsonArray& steps, const QString& workDir);
    QStringList commands() const; // command lines received so far
    // Waits (at most ms) until the server has ended: the client has closed
    // the control connection and every command it sent is in the log.
    bool finished(int ms = 30000);
    QString logFile;
};

// The answers to what the client asks once logged on: FEAT (by default no
// UTF8 and no MLST) and OPTS UTF8 ON (by default refused), so names stay
// in Latin-1.
QJsonArray featureSteps(const QString& feat = QStringLiteral("211-Features:\r\n SIZE\r\n211 End\r\n"),
                        const QString& opts = QStringLiteral("501 Option not understood\r\n"));
// Steps that log a client on (greeting, USER, PASS, then featureSteps()),
// and how many commands the client sends for them.
QJsonArray logonSteps();
constexpr int kLogonCommands = 4;
// The answer to the PWD an operation asks before it names a relative path
// in full (dir: the working directory reported).
QJsonArray whereSteps(const QString& dir = QStringLiteral("/"));
// The answer to the MDTM a download asks after SIZE: the modification time
// given (YYYYMMDDHHMMSS), or with none a refusal.
QJsonArray mdtmSteps(const QString& time = QStringLiteral("20240101120000"));
QJsonArray operator+(QJsonArray a, const QJsonArray& b);
QJsonArray send(const QString& text);
QJsonArray expect(int count = 1);
// One step of a script, [[action, args...]], to join to others with "+".
// Built by appending, never as QJsonArray{QJsonArray{...}}: a braced list
// whose one element is an array may be taken as a copy of that array (clang
// takes it so), and the step would go to the server flat.
template <typename... Args>
QJsonArray step(const QString& action, const Args&... args)
{
    QJsonArray one;
    one.append(action);
    (one.append(QJsonValue(args)), ...);
    QJsonArray script;
    script.append(one);
    return script;
}

// Changes some of a session's options, the others kept as they are.
void setOptions(FTPSessionClass& s, const std::function<void(FTPSessionClass::Options&)>& change);

// A session set up for a loopback peer, logged on; false when it is not.
bool logon(FTPSessionClass& s, RecordingHost& host, quint16 port, int timeoutSeconds = 10);

// Local files of the transfer tests: varied bytes, a file written with its
// folders made, a file's bytes ("<missing>" when it cannot be read).
QByteArray randomBytes(int size);
bool makeFile(const QString& path, const QByteArray& bytes);
QByteArray fileBytes(const QString& path);
// Sets a file's modification time to the one MDTM gives as YYYYMMDDHHMMSS
// (UTC), which is then what a real server reports for it.
bool setModified(const QString& path, const QString& mdtm);
// Empty when the two folders hold the same names (letter case counts),
// folders and files alike, with the same bytes in every file; otherwise
// the first difference. Links are no entries (a download leaves them out).
QString treeDifference(const QString& expected, const QString& actual);

struct DriverRun {
    int exitCode = -1;
    QString out, err;
};
// environment: "NAME=value" entries the program gets besides the test's own.
DriverRun zn7ftp(const QStringList& args, const QString& password = {}, const QStringList& environment = {});

} // namespace FtpTestKit
