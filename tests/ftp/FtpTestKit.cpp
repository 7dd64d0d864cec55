/*
 * Gives the FTP tests what they run against: a host that records a session's status lines, server
 * processes on loopback, scripts for the scripted server, and helpers for local files. A peer's
 * constructor starts its server and waits; port stays 0 when that fails, so a test checks port
 * before it logs on. run() then carries each operation: it clears the host's flags, starts the
 * operation and waits for FTPDone, while SetStatusText gathers the lines and the error text.
 * Servers that cannot report a port of their own are given a free one and probed until they accept
 * a connection.
 */
#include "FtpTestKit.h"

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>

#include <QDirIterator>

#include <pwd.h>
#include <unistd.h>

namespace FtpTestKit {

RecordingHost::RecordingHost()
{
    // Registration is on the class, not on a session. The tests declare the host before the
    // session, so it is destroyed after it and is still there for anything reported during
    // teardown.
    FTPStatusClass::SetHost(this);
}

RecordingHost::~RecordingHost()
{
    // Without this the status class would keep a pointer to a destroyed host.
    FTPStatusClass::SetHost(nullptr);
}

void RecordingHost::SetStatusText(const QString& text, bool)
{
    // Empty texts are dropped, so lastLine() never returns one that was merely logged empty.
    if (text.isEmpty())
        return;
    lines << text;
    // Keeps the first line logged while the error flag is set; later ones find errorText filled.
    // run() empties it before the next operation.
    if (FTPError() && errorText.isEmpty())
        errorText = text;
    // The activity log lets pending events run at every line.
    QCoreApplication::processEvents();
}

bool RecordingHost::anyLineContains(const QString& needle) const
{
    // Matches part of a line, whereas lines.contains() in the tests needs the whole line to be
    // equal.
    for (const QString& l : lines)
        if (l.contains(needle))
            return true;
    return false;
}

bool run(RecordingHost& host, const std::function<void()>& start, int ms)
{
    // The flags are cleared before start(), not after it: an operation may end inside start(), and
    // its result would be lost. A FTPDone left over from the previous operation would end the wait
    // at once.
    host.FTPDone() = false;
    host.FTPError() = false;
    host.errorText.clear();
    start();
    TestEnv::waitUntil([&] { return host.FTPDone(); }, ms);
    // On a timeout FTPDone is still false, so the result is false even though errorText may be
    // empty.
    return host.FTPDone() && !host.FTPError();
}

QString lastLine(const RecordingHost& host)
{
    // QStringList::last() must not be called on an empty list, hence the check.
    return host.lines.isEmpty() ? QString() : host.lines.last();
}

namespace {
bool openssl(const QStringList& args, const QString& dir)
{
    // Runs in dir, so the callers' bare file names are found and written there. A tool that cannot
    // start, crashes, takes over a minute or exits with a code other than 0 counts as failure.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start("openssl", args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure too. The file is closed when f goes out of scope, so a
    // server started afterwards can read it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

TestCA::TestCA(const QString& dir) : m_dir(dir)
{
    // The paths are filled in whether or not the files get made; ok tells whether they can be
    // used.
    caFile = dir + "/ca.pem";
    serverCert = dir + "/server.pem";
    serverKey = dir + "/server.key";
    selfSignedCert = dir + "/self.pem";
    selfSignedKey = dir + "/self.key";
    writeFile(dir + "/ext.cnf", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                "extendedKeyUsage=serverAuth\n");
    // The order matters: the CA's key and certificate must exist before they sign server.csr. The
    // first failure skips the rest and leaves ok false. With -nodes the keys are unencrypted, so
    // no server stops to ask for a passphrase.
    ok = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                  "ca.pem", "-days", "2", "-subj", "/CN=ZN7 Test CA"},
                 dir)
         && openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                     "server.csr", "-subj", "/CN=127.0.0.1"},
                    dir)
         && openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                    dir)
         && openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key",
                     "-out", "self.pem", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                     "subjectAltName=IP:127.0.0.1"},
                    dir);
}

QString TestCA::makeExpiredCert()
{
    // "openssl ca" is the tool that takes a validity period in the past.
    QDir(m_dir).mkpath("issued");
    // "openssl ca" keeps its records in files that must exist beforehand. Writing them anew lets a
    // second call start from an empty index, where the subject is not yet registered.
    writeFile(m_dir + "/index.txt", "");
    writeFile(m_dir + "/serial", "1000\n");
    writeFile(m_dir + "/ca.cnf", "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nserial=serial\n"
                                 "new_certs_dir=issued\ndefault_md=sha256\npolicy=anything\n"
                                 "[anything]\ncommonName=supplied\n");
    // Signs the same server.csr as the valid certificate, which is why serverKey fits this one as
    // well. Needs the files the constructor made, so ok must be true.
    const bool made = openssl({"ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile",
                               "ca.key", "-in", "server.csr", "-out", "expired.pem", "-startdate",
                               "200101000000Z", "-enddate", "200102000000Z", "-extfile", "ext.cnf"},
                              m_dir);
    return made ? m_dir + "/expired.pem" : QString();
}

Peer::~Peer()
{
    // proc is null when a constructor gave up before starting anything, as VsftpdLocal does
    // without root. Waiting after the kill lets the process end before its QProcess is destroyed.
    if (proc) {
        proc->kill();
        proc->waitForFinished(5000);
    }
}

bool Peer::waitForPortFile(const QString& path, int ms)
{
    // Polls until the file holds a number: a missing or empty file gives 0 and the wait goes on,
    // while "2121" with a line end gives 2121. It also stops when the process has ended, so a
    // server that fails at once does not cost the full time.
    TestEnv::waitUntil([&] {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            port = quint16(f.readAll().trimmed().toInt());
        return port > 0 || proc->state() == QProcess::NotRunning;
    }, ms);
    if (port == 0)
        error = QString::fromLocal8Bit(proc->readAllStandardError());
    return port > 0;
}

PyFtpd::PyFtpd(const QString& rootDir, const QString& workDir, const QString& cert,
               const QString& key, const QStringList& extraNames, const QString& user,
               const QString& password, const QStringList& moreArgs)
{
    root = rootDir;
    const QString portFile = workDir + "/pyftpd.port";
    // A port file left by an earlier server in the same folder would be read as this one's port.
    QFile::remove(portFile);
    QStringList args{TestEnv::sourceDir() + "/tests/support/ftpserver.py", "--root", root,
                     "--port-file", portFile};
    if (!cert.isEmpty())
        args << "--cert" << cert << "--key" << key << "--tls-data-required";
    for (const QString& n : extraNames)
        args << "--extra-name" << n;
    args << moreArgs;
    proc = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Name and password travel in the environment, which keeps them off the command line.
    if (!user.isEmpty()) {
        env.insert("ZN7FTP_USER", user);
        env.insert("ZN7FTP_PASSWORD", password);
    }
    proc->setProcessEnvironment(env);
    proc->start("/usr/bin/python3", args);
    // The result is not needed here: port and error tell the test how it went.
    waitForPortFile(portFile, 20000);
}

namespace {
quint16 freePort()
{
    // Port 0 lets the system choose. The probe closes on return, so another process may take the
    // port before the server binds it; this is why the callers try up to five times.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Waits until the process accepts a connection on port; false when it ends
// first or takes too long.
bool accepting(QProcess& proc, quint16 port)
{
    bool up = false;
    TestEnv::waitUntil([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        up = probe.waitForConnected(200);
        return up || proc.state() == QProcess::NotRunning;
    }, 10000);
    return up;
}
} // namespace

void Vsftpd::giveToAnonymous(const QString& path)
{
    // Only root can give files away. Otherwise vsftpd runs as the launching user, who already owns
    // what the test made.
    const passwd* ftp = geteuid() == 0 ? getpwnam("ftp") : nullptr;
    if (!ftp)
        return;
    (void)!chown(QFile::encodeName(path).constData(), ftp->pw_uid, ftp->pw_gid);
    // The iterator yields only what lies below path, so path itself is handed over first. lchown
    // changes a link itself, not the file it points to.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        (void)!lchown(QFile::encodeName(it.next()).constData(), ftp->pw_uid, ftp->pw_gid);
}

Vsftpd::Vsftpd(const QString& rootDir, const QString& workDir, const QString& cert,
               const QString& key, bool anonWrite)
{
    root = rootDir;
    // vsftpd serves anonymous users from a folder its unprivileged user can
    // read but not write, and wants an empty folder for its secure chroot.
    const QString empty = workDir + "/vsftpd-empty";
    QDir().mkpath(empty);
    // Mode 0755 on each. A folder made by QTemporaryDir is open to its owner alone, so without
    // this on workDir the unprivileged user could not reach the root inside it.
    for (const QString& d : {workDir, root, empty})
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                     | QFile::ExeOther);
    QString conf = QStringLiteral(
        "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nbackground=NO\n"
        "anonymous_enable=YES\nno_anon_password=NO\nlocal_enable=NO\nwrite_enable=NO\n"
        "ftp_username=ftp\nnopriv_user=ftp\nseccomp_sandbox=NO\nisolate=NO\n"
        "isolate_network=NO\nxferlog_enable=NO\nconnect_from_port_20=NO\n"
        "pasv_enable=YES\nport_enable=YES\n");
    conf += "anon_root=" + root + "\nsecure_chroot_dir=" + empty + "\n";
    if (geteuid() != 0)
        conf += "run_as_launching_user=YES\n";
    // These lines come after write_enable=NO, and the later setting counts. The umask 022 makes an
    // upload 0644 (0666 without 022), readable by all, as vsftpd by default requires before an
    // anonymous user may download it.
    if (anonWrite) {
        conf += "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                "anon_other_write_enable=YES\nanon_umask=022\n";
        QDir().mkpath(root + "/pub");
        giveToAnonymous(root + "/pub");
    }
    if (!cert.isEmpty())
        conf += "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                "force_anon_data_ssl=YES\nssl_ciphers=HIGH\nrequire_ssl_reuse=YES\n"
                "rsa_cert_file=" + cert + "\nrsa_private_key_file=" + key + "\n";
    // Each attempt takes a new port and rewrites the configuration for it; a port that was set
    // ends the loop.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const quint16 p = freePort();
        const QString confFile = workDir + "/vsftpd.conf";
        writeFile(confFile, (conf + QStringLiteral("listen_port=%1\n").arg(p)).toUtf8());
        proc = std::make_unique<QProcess>();
        proc->start("/usr/sbin/vsftpd", {confFile});
        // A program that cannot be started will not start on another port either, so there is no
        // retry.
        if (!proc->waitForStarted(5000)) {
            error = "vsftpd did not start: " + proc->errorString();
            return;
        }
        // Ready when it accepts a connection.
        if (accepting(*proc, p))
            port = p;
        if (port == 0) {
            // error keeps this text even if a later attempt succeeds, so port, not error, decides
            // whether the server is up.
            error = QString::fromLocal8Bit(proc->readAllStandardOutput() + proc->readAllStandardError());
            proc->kill();
            proc->waitForFinished(2000);
        }
    }
}

namespace {
// A copy of an account file with one more line.
bool copyWith(const QString& from, const QString& to, const QByteArray& line)
{
    QFile in(from);
    // The source must end in a line end, or the added line would run into its last one.
    return in.open(QIODevice::ReadOnly) && writeFile(to, in.readAll() + line + '\n');
}

} // namespace

VsftpdLocal::VsftpdLocal(const QString& workDir)
{
    if (geteuid() != 0) {
        error = "a vsftpd local user needs root";
        return;
    }
    const QString etc = workDir + "/vsftpd-etc", empty = workDir + "/vsftpd-empty";
    home = workDir + "/home/" + kLocalUser;
    root = home;
    QDir().mkpath(etc);
    QDir().mkpath(empty);
    QDir().mkpath(home);
    // The user's session runs as the user: every folder on the way is open.
    for (const QString& d : {workDir, workDir + "/home", empty})
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                     | QFile::ExeOther);
    (void)!chown(QFile::encodeName(home).constData(), kLocalUid, kLocalUid);
    // The passwd line becomes zn7op:x:4242:4242::<home>:/bin/sh. The "*" in shadow matches no
    // password; the log-on succeeds through pam_permit in the PAM file.
    const QByteArray user = kLocalUser, id = QByteArray::number(kLocalUid);
    if (!copyWith("/etc/passwd", etc + "/passwd",
                  user + ":x:" + id + ':' + id + "::" + QFile::encodeName(home) + ":/bin/sh")
        || !copyWith("/etc/shadow", etc + "/shadow", user + ":*:19000:0:99999:7:::")
        || !copyWith("/etc/group", etc + "/group", user + ":x:" + id + ':')
        || !writeFile(etc + "/pam", "auth required pam_permit.so\naccount required pam_permit.so\n"
                                    "session required pam_permit.so\n")) {
        error = "could not write the account files";
        return;
    }
    const QString conf = QStringLiteral(
        "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nbackground=NO\n"
        "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
        "chroot_local_user=NO\npam_service_name=vsftpd\nnopriv_user=ftp\nseccomp_sandbox=NO\n"
        "isolate=NO\nisolate_network=NO\nxferlog_enable=NO\nconnect_from_port_20=NO\n"
        "pasv_enable=YES\nport_enable=YES\nsecure_chroot_dir=") + empty + "\n";
    // $1 is the folder of account files and $2 the configuration. The && chain keeps vsftpd from
    // starting on the real account files if a mount fails, and exec puts it in the shell's place,
    // so killing proc ends the server itself.
    const QString script = QStringLiteral(
        "mount --bind \"$1/passwd\" /etc/passwd && mount --bind \"$1/shadow\" /etc/shadow "
        "&& mount --bind \"$1/group\" /etc/group && mount --bind \"$1/pam\" /etc/pam.d/vsftpd "
        "&& exec /usr/sbin/vsftpd \"$2\"");
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const quint16 p = freePort();
        const QString confFile = workDir + "/vsftpd-local.conf";
        writeFile(confFile, (conf + QStringLiteral("listen_port=%1\n").arg(p)).toUtf8());
        proc = std::make_unique<QProcess>();
        // Private propagation keeps the bind mounts from showing outside the new namespace. The
        // second "sh" is only the script's $0.
        proc->start("unshare", {"--mount", "--propagation", "private", "sh", "-c", script, "sh", etc,
                                confFile});
        if (!proc->waitForStarted(5000)) {
            error = "unshare did not start: " + proc->errorString();
            return;
        }
        if (accepting(*proc, p)) {
            port = p;
        } else {
            error = "vsftpd with a local user did not start (mount namespaces refused?): "
                    + QString::fromLocal8Bit(proc->readAllStandardOutput() + proc->readAllStandardError());
            proc->kill();
            proc->waitForFinished(2000);
        }
    }
}

Scripted::Scripted(const QJsonArray& steps, const QString& workDir)
{
    // Counted over the whole test process, so several servers in one workDir get scripted1,
    // scripted2 and so on, and none reads another's port file or log.
    static int serial = 0;
    const QString base = workDir + QStringLiteral("/scripted%1").arg(++serial);
    logFile = base + ".log";
    writeFile(base + ".json", QJsonDocument(steps).toJson());
    proc = std::make_unique<QProcess>();
    proc->start("/usr/bin/python3", {TestEnv::sourceDir() + "/tests/support/ftp_scripted_server.py",
                                     "--script", base + ".json", "--port-file", base + ".port",
                                     "--log", logFile});
    waitForPortFile(base + ".port", 20000);
}

bool Scripted::finished(int ms)
{
    // The state is checked first because waitForFinished() returns false for a process that has
    // already ended.
    return proc->state() == QProcess::NotRunning || proc->waitForFinished(ms);
}

QStringList Scripted::commands() const
{
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Latin-1 maps every byte to one character, so names that are not valid UTF-8 can still be
    // compared.
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QJsonArray operator+(QJsonArray a, const QJsonArray& b)
{
    // Appended one by one: appending b whole would nest it as a single step.
    for (const QJsonValue& v : b)
        a.append(v);
    return a;
}

QJsonArray send(const QString& text)
{
    // The text must bring its own line ends, so a script can also send several replies at once.
    return step("send", text);
}

QJsonArray expect(int count)
{
    QJsonArray a;
    // One step per command: expect(2) gives [["expect"],["expect"]], and expect(0) an empty
    // script.
    for (int i = 0; i < count; ++i)
        a = a + step("expect");
    return a;
}

QJsonArray featureSteps(const QString& feat, const QString& opts)
{
    return expect() + send(feat) + expect() + send(opts);
}

QJsonArray logonSteps()
{
    // Starts with a send, as the server speaks first. The two expects here and the two in
    // featureSteps() make the four of kLogonCommands.
    return send("220 scripted ready\r\n") + expect() + send("331 password please\r\n") + expect()
           + send("230 logged in\r\n") + featureSteps();
}

QJsonArray whereSteps(const QString& dir)
{
    return expect() + send(QStringLiteral("257 \"") + dir + QStringLiteral("\" is the current directory\r\n"));
}

QJsonArray mdtmSteps(const QString& time)
{
    return expect() + send(time.isEmpty() ? QStringLiteral("550 Could not get file modification time.\r\n")
                                          : QStringLiteral("213 ") + time + QStringLiteral("\r\n"));
}

void setOptions(FTPSessionClass& s, const std::function<void(FTPSessionClass::Options&)>& change)
{
    // Works on a copy; the session gets the change only through SetOptions().
    FTPSessionClass::Options o = s.GetOptions();
    change(o);
    s.SetOptions(o);
}

bool logon(FTPSessionClass& s, RecordingHost& host, quint16 port, int timeoutSeconds)
{
    s.SetLoginInfo("127.0.0.1", "anonymous", "guest@example.org");
    // Only the port is changed, so options set before the log-on, such as FTPS, stay in force.
    setOptions(s, [&](FTPSessionClass::Options& o) { o.CommandPort = port; });
    s.SetTimeoutSeconds(timeoutSeconds);
    return run(host, [&] { s.Logon(); });
}

QByteArray randomBytes(int size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = char(QRandomGenerator::global()->generate());
    return b;
}

bool makeFile(const QString& path, const QByteArray& bytes)
{
    // Missing folders are made first, since opening a file does not create them. An existing file
    // is overwritten.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeFile(path, bytes);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    // The marker tells a missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool setModified(const QString& path, const QString& mdtm)
{
    QDateTime when = QDateTime::fromString(mdtm, QStringLiteral("yyyyMMddHHmmss"));
    // fromString() reads the digits as local time; this relabels them as UTC without shifting
    // them, where toUTC() would change the hour.
    when.setTimeSpec(Qt::UTC);
    QFile f(path);
    // The file must be open for its time to be set, and ReadWrite, unlike WriteOnly, leaves its
    // contents alone. A malformed time returns false before the file is touched.
    return when.isValid() && f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

namespace {
QStringList entries(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            continue;
        // The slash makes a folder "sub/" differ from a file "sub", so a change of kind shows as a
        // difference in names.
        names << QDir(root).relativeFilePath(path) + (QFileInfo(path).isDir() ? "/" : "");
    }
    // The iterator promises no order, and the two lists are compared position by position.
    names.sort(Qt::CaseSensitive);
    return names;
}
} // namespace

QString treeDifference(const QString& expected, const QString& actual)
{
    const QStringList want = entries(expected), got = entries(actual);
    if (want != got)
        return "names differ: expected " + want.join(' ') + " but found " + got.join(' ');
    // The names are equal by now, so each file exists on both sides and only its bytes are left to
    // compare.
    for (const QString& name : want)
        if (!name.endsWith('/') && fileBytes(expected + '/' + name) != fileBytes(actual + '/' + name))
            return "bytes of " + name + " differ";
    return QString();
}

DriverRun zn7ftp(const QStringList& args, const QString& password, const QStringList& environment)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A password in the tests' own environment must not reach the driver unless the caller passes
    // one.
    env.remove("ZN7FTP_PASSWORD");
    if (!password.isEmpty())
        env.insert("ZN7FTP_PASSWORD", password);
    // Splits at the first "=" only: "A=b=c" sets A to "b=c". These entries come last, so they
    // override the ones above.
    for (const QString& entry : environment)
        env.insert(entry.section('=', 0, 0), entry.section('=', 1));
    p.setProcessEnvironment(env);
    p.start(TestEnv::buildDir() + "/tools/zn7ftp/zn7ftp", args);
    DriverRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    // A driver that crashed or was killed after two minutes gives -1, which no normal exit code
    // matches.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace FtpTestKit
