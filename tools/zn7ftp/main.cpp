// zn7ftp: runs one operation of the built-in FTP client against a server,
// without a window, so people and tests can exercise the client. Status
// texts go to standard error, listings to standard output; the exit status
// is 0 only when everything asked was done. The password is taken from the
// environment variable ZN7FTP_PASSWORD only, never from the command line.
#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <optional>

#include <csignal>
#include <cstdio>

namespace {
// Text from the server (names, reply lines) reaches the terminal without
// control characters, C1 ones included: none of it can act on the terminal.
QString printable(QString text)
{
    // Replaces characters one for one, so the length is kept. Tabs and line breaks count as
    // control characters too: "a\tb" becomes "a?b". Text of several lines therefore has to be
    // split before it comes here.
    for (QChar& c : text)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
            c = '?';
    return text;
}

// Every line of the client goes to standard error, verbose ones included,
// each line of a text of several on its own. The client's success lines
// name the firmware maker's server, which this program may not be talking
// to: here they name the host.
class ConsoleHost : public FTPStatusHost {
public:
    // Rewrites the few messages that need it, then prints line by line. The flag in the second
    // parameter is ignored, which is why verbose texts appear as well.
    void SetStatusText(const QString& text, bool) override
    {
        QString shown = text;
        if (shown == QLatin1String("Connected to Dorventa server."))
            shown = QStringLiteral("Connected to ") + m_Server + '.';
        else if (shown.startsWith(QLatin1String("Copied \"")) && shown.endsWith(QLatin1String("\" from Dorventa")))
            shown = shown.left(shown.size() - 8) + m_Server;
        else if (shown == QLatin1String("Ready") && !ready)
            return; // the log-off after a failure: nothing is ready
        // Splitting comes before printable(), which would otherwise turn the line breaks into
        // question marks. Empty pieces are dropped.
        for (const QString& line : shown.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
            if (!line.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(printable(line)));
        }
    }
    // main sets this to the command's outcome just before logging off. Until then it is true, so a
    // "Ready" during normal work is shown.
    bool ready = true;
};

// Turns the session's event-driven operations into calls that block and return success. The
// methods put paths, names and options into the session first and then hand the operation to
// run(), so the settings are in place when it starts. pwd, mkdir, rmdir, log-on and log-off have
// no method of their own; main passes them straight to run().
class Driver {
public:
    Driver(FTPSessionClass& s, ConsoleHost& h) : session(s), host(h) {}

    // Starts one operation and lets events run until it has reported its
    // end; true on success. While the operation runs, its own time-out
    // bounds every silence however long the transfer takes; the guard only
    // catches an operation that has stopped without reporting.
    bool run(const std::function<void()>& start)
    {
        // Both flags are cleared before the start, because an operation may report its end while
        // start() is still running; clearing them later would wipe out that report.
        host.FTPDone() = false;
        host.FTPError() = false;
        start();
        QEventLoop loop;
        QTimer poll;
        // The end of an operation is only visible as a flag in the host, so a timer looks at it
        // every 5 ms and leaves the loop once it is set.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (host.FTPDone())
                loop.quit();
        });
        poll.start(5);
        QTimer guard;
        guard.setSingleShot(true);
        bool guardFired = false;
        // With the default of 20 s the guard waits 20000 * 4 + 5000 = 85000 ms. The cap of one
        // hour takes effect from a time-out of 899 s and keeps the value within the int that
        // QTimer takes.
        const int guardMs = int(std::min<qint64>(session.GetOptions().TimeoutMs * 4 + 5000, 3600000));
        QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
            // A long transfer outlasts the guard many times over. As long as the session still
            // counts the operation as active, the guard is started again for the same interval
            // instead of giving up.
            if (session.OperationActive() && !host.FTPDone()) {
                guard.start(guardMs);
                return;
            }
            guardFired = true;
            loop.quit();
        });
        guard.start(guardMs);
        // The loop is entered only if the operation is still open; one that ended inside start()
        // needs no events.
        if (!host.FTPDone())
            loop.exec();
        if (guardFired) {
            std::fprintf(stderr, "zn7ftp: the operation never reported its end\n");
            return false;
        }
        return !host.FTPError();
    }

    // Changes to the folder part of a remote path, when it has one, and
    // returns the last element.
    bool enterDirectoryOf(const QString& remote, QString& name)
    {
        // "a.txt" has no slash, so it is the name itself and no folder is changed. "pub/fw/a.bin"
        // changes to "pub/fw" and gives "a.bin". For "/a.bin" the slash is at 0 and the part
        // before it would be empty, so "/" is passed instead.
        const qsizetype slash = remote.lastIndexOf('/');
        name = remote.mid(slash + 1);
        if (slash < 0)
            return true;
        return cd(slash == 0 ? QStringLiteral("/") : remote.left(slash));
    }

    // Needs a session that is already logged on. get and reput use it as their first step and stop
    // when it fails, so no transfer starts in the wrong folder.
    bool cd(const QString& dir)
    {
        session.SetServerDirectoryPathName(dir);
        return run([this] { session.ChangeDir(); });
    }

    // A whole session of its own: connect, log on, list, QUIT.
    bool list(const QString& dir, bool namesOnly)
    {
        session.SetServerDirectoryPathName(dir);
        // The options are fetched, changed in one field and set again as a whole, so the address,
        // log-on and time-out that main put in are kept.
        FTPSessionClass::Options options = session.GetOptions();
        options.UseNameList = namesOnly;
        session.SetOptions(options);
        if (!run([this] { session.StartGetDirList(); }))
            return false;
        QString text = session.DirectoryListing();
        // Without this, splitting at "\n" would leave a "\r" at the end of the lines, and
        // printable() would show it as a question mark.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Becomes false as soon as something could not be listed. The loop still goes on, so the
        // readable entries are printed, but the exit status tells the caller that the listing has
        // gaps.
        bool whole = true;
        for (const QString& unreadable : session.UnreadableListing()) {
            std::fprintf(stderr, "%s\n", qPrintable(printable(unreadable)));
            whole = false;
        }
        for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
            // A names-only listing has no columns to parse, so its lines go out as they are, apart
            // from control characters.
            if (namesOnly) {
                std::printf("%s\n", qPrintable(printable(line)));
                continue;
            }
            const FTPParsedDirListLineClass e = FTPSessionClass::ParseDirListLine(line);
            // The order of the tests matters: an unreadable line is reported whole, since its
            // other fields cannot be relied on. Entries with a name but no usable kind come next.
            // A line that parses to an empty name matches no branch and is passed over without a
            // message.
            if (e.Unreadable) {
                std::fprintf(stderr, "Could not read this listing line: %s\n", qPrintable(printable(line)));
                whole = false;
            } else if (!e.Name.isEmpty() && !e.IsDir && !e.IsFile) {
                std::fprintf(stderr, "Left out what is neither a file nor a folder: %s\n",
                             qPrintable(printable(e.Name)));
                whole = false;
            } else if (!e.Name.isEmpty()) {
                // The kind column is "d" or "-" only (other checks read it); a
                // link is not a folder the client would enter, so it shows as "-".
                std::printf("%s %lld %s\n", e.IsDir && !e.IsLink ? "d" : "-", static_cast<long long>(e.Size),
                            qPrintable(printable(e.Name)));
            }
        }
        // Pushes the listing out of the stdio buffer now, so that it is written before whatever
        // follows on standard error.
        std::fflush(stdout);
        return whole;
    }

    // get and reget: on the logged-on session; reget goes on from the
    // partial file an earlier get or reget of the same file left.
    bool get(const QString& remote, const QString& localDir, bool restart)
    {
        QString name;
        if (!enterDirectoryOf(remote, name))
            return false;
        // absolutePath() drops a trailing slash, so exactly one is added for an ordinary folder:
        // "out" and "out/" both become "<current folder>/out/".
        session.SetLocalDirectoryPathName(QDir(localDir).absolutePath() + '/');
        session.AddFileName(name);
        host.m_FTPFile = name;
        host.m_Folder = session.GetLocalDirectoryPathName();
        // Capturing by reference to this is sound because run() calls the function before it
        // returns and does not keep it.
        return run([this, restart] {
            if (restart)
                session.RestartGetSingleFile();
            else
                session.GetSingleFile();
        });
    }

    // A whole session of its own: the tree below remoteDir into localDir.
    bool getdir(const QString& remoteDir, const QString& localDir)
    {
        session.SetServerDirectoryPathName(remoteDir);
        session.SetLocalDirectoryPathName(QDir(localDir).absolutePath() + '/');
        host.m_Folder = session.GetLocalDirectoryPathName();
        return run([this] { session.StartGetDir(); });
    }

    // LocalDirectory ends with a separator: the session joins it to the name.
    void nameLocalFile(const QString& local)
    {
        // Splits a local path for put and reput. In /home/u, "fw/a.bin" gives the folder
        // "/home/u/fw/" and the name "a.bin".
        const QFileInfo f(local);
        session.SetLocalDirectoryPathName(f.absolutePath() + '/');
        session.AddFileName(f.fileName());
        host.m_FTPFile = f.fileName();
    }

    bool reput(const QString& local, const QString& remoteDir)
    {
        // The remote folder is entered first, because the restarted upload works on the logged-on
        // session and names only the file.
        if (!cd(remoteDir))
            return false;
        nameLocalFile(local);
        return run([this] { session.RestartPutSingleFile(); });
    }

    // The mode travels in the session's options, not as an argument, and stays set there
    // afterwards. The remote name is passed whole; unlike get, no folder is entered first.
    bool chmod(const QString& mode, const QString& remote)
    {
        FTPSessionClass::Options options = session.GetOptions();
        options.ChmodMask = mode;
        session.SetOptions(options);
        session.AddFileName(remote);
        return run([this] { session.ChmodSingleFile(); });
    }

    // The operations that open a session of their own, log on and off.
    bool whole(const QString& command, const QStringList& args)
    {
        // Whatever matches none of the four tests is treated as mv, so the list of commands in
        // main that leads here must be kept in step. The at() calls rely on main having checked
        // the number of arguments.
        if (command == "put") {
            nameLocalFile(args.at(0));
            session.SetServerDirectoryPathName(args.at(1));
            return run([this] { session.StartPutFile(); });
        }
        if (command == "putdir") {
            // Here the local folder is set without a trailing slash, in contrast to getdir and
            // nameLocalFile.
            session.SetLocalDirectoryPathName(QDir(args.at(0)).absolutePath());
            session.SetServerDirectoryPathName(args.at(1));
            return run([this] { session.StartPutDir(); });
        }
        if (command == "rm") {
            session.AddFileName(args.at(0));
            return run([this] { session.StartDeleteFile(); });
        }
        if (command == "rmtree") {
            // The server names directories without a trailing "/".
            QString dir = args.at(0);
            // "pub/old//" becomes "pub/old". The length test leaves a lone "/" alone instead of
            // emptying it.
            while (dir.size() > 1 && dir.endsWith('/'))
                dir.chop(1);
            session.SetServerDirectoryPathName(dir);
            return run([this] { session.StartDeleteDir(); });
        }
        // mv: the new name first, the old one last.
        session.AddFileName(args.at(1));
        session.AddFileName(args.at(0));
        return run([this] { session.StartRenameFile(); });
    }

    // Both are references, so the session and the host must outlive the driver; main declares them
    // before it.
    FTPSessionClass& session;
    ConsoleHost& host;
};
} // namespace

// Checks the whole command line before any session exists, so a usage error never touches the
// network. Then it installs the status host, sets up the session and sends the command down one of
// two ways: operations that bring their own log-on and log-off, or a log-on here, one step and a
// log-off. The exit status is 0 or 1.
int main(int argc, char** argv)
{
    // A file size limit (ulimit -f) then fails the write, which is reported
    // like a full disk, instead of killing the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        "Runs one operation of the built-in FTP client against a server.\n"
        "The password is read from the environment variable ZN7FTP_PASSWORD.\n\n"
        "Commands: pwd, cd DIR, ls [DIR], nls [DIR], get REMOTE LOCALDIR,\n"
        "reget REMOTE LOCALDIR, getdir REMOTEDIR LOCALDIR,\n"
        "put LOCALFILE REMOTEDIR, reput LOCALFILE REMOTEDIR, putdir LOCALDIR REMOTEDIR,\n"
        "rm REMOTE, rmtree REMOTEDIR, mv FROM TO, chmod MODE REMOTE, mkdir DIR, rmdir DIR\n\n"
        "How a server name is read: one that begins with \"/\" is a full path; any other is\n"
        "taken inside the folder the log-on leaves you in, which the server is asked for\n"
        "(PWD), and goes to the server as a full path. \"~\" is a folder name like any other:\n"
        "\"~/a.txt\" is a.txt in the folder named \"~\" there, never your home folder.\n\n"
        "\"--\" ends the options: every argument after it is read as it stands, so a name\n"
        "may begin with \"-\" (zn7ftp HOST put -- -notes.txt DIR).\n\n"
        "putdir reads the local folder once, before it sends anything, and sends only what it\n"
        "read: a file replaced or removed meanwhile is left out and named, and a folder\n"
        "replaced stops the upload, which then says how many of the files the server holds.\n"
        "Links in the folder are followed; each one that leads out of it is named.\n\n"
        "A put or reput that is cut off leaves the start of the file on the server. reput goes\n"
        "on from there only while it can vouch that the local file is the one that start was\n"
        "read from, and that the start is still what the cut left; otherwise it says why and\n"
        "sends the whole file again. On a disk that keeps extended attributes, the cut-off\n"
        "upload records on the local file its size, modification time and identity and the\n"
        "server file it went to: the file must still match that record, and a file without one\n"
        "for that server file (put back from a copy or an archive, say) is sent whole. The\n"
        "record cannot tell a file rewritten in place at the same size with its modification\n"
        "time set back. On a disk that keeps no extended attributes (or a file this program\n"
        "may not give one), reput can compare only times and sizes, and says so each time:\n"
        "the local file must have been last changed before the server's copy (MDTM, the\n"
        "server's clock against this computer's). That cannot tell a file changed while the\n"
        "cut-off upload ran, before the server last wrote its copy, nor any change when the\n"
        "server's clock runs ahead; and a server that answers SIZE but not MDTM leaves only\n"
        "the size to compare. Where the upload was cut off while the server still answered,\n"
        "the record also keeps what the server then held (SIZE, and MDTM where it answers),\n"
        "and a copy that is no longer that is sent whole again. Where the upload was stopped\n"
        "at the cut (killed, or the connection lost), what the server then held is not known:\n"
        "reput says that it cannot tell whether the server's copy was replaced since, and goes\n"
        "on from it as it stands; where the server gives no modification time, a copy\n"
        "replaced at the same size cannot be told. reput with nothing on the server says so\n"
        "and sends nothing: put sends the whole file.\n\n"
        "A get writes NAME.zn7part beside NAME and puts it in place only once the whole\n"
        "file has arrived. reget goes on from the NAME.zn7part an earlier get left, only\n"
        "while the server gives the same size (SIZE) and modification time (MDTM) for the\n"
        "file as when that get began; otherwise it says so and starts again from the\n"
        "first byte. A server that answers neither SIZE nor MDTM leaves nothing to\n"
        "compare: reget then cannot tell whether the file was replaced on the server\n"
        "between the two runs, and may join the start of one version to the end of\n"
        "another. A server that answers SIZE but not MDTM leaves only the size to\n"
        "compare: a file replaced on the server by another of the same size cannot be\n"
        "told. Nor can a NAME.zn7part that another program rewrote in place without\n"
        "changing its size: reget goes on from it as it stands.");
    // process() below answers --help and unknown options itself: it prints a text and ends the
    // program, so the code after it sees only a command line that parsed.
    p.addHelpOption();
    p.addOption({"port", "Control port (default 21).", "P", "21"});
    p.addOption({"user", "User name (default anonymous).", "U", "anonymous"});
    p.addOption({"tls", "Explicit TLS (AUTH TLS, PROT P); a server that will not protect the data "
                        "connections is refused."});
    p.addOption({"encoding", "Names in this encoding (UTF-8 or ISO-8859-1) instead of the one the "
                             "log-on settles with the server.", "NAME"});
    p.addOption({"ca", "PEM file of trusted certificate authorities.", "FILE"});
    p.addOption({"active", "Active mode (PORT) instead of passive."});
    p.addOption({"timeout", "Time-out in seconds (default 20).", "S", "20"});
    p.addPositionalArgument("HOST", "Server name or address.");
    p.addPositionalArgument("COMMAND", "The operation and its arguments.");
    p.process(app);

    const QStringList args = p.positionalArguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "zn7ftp: HOST and COMMAND are needed (see --help)\n");
        return 1;
    }
    const QString host = args.at(0);
    // Lower case makes "LS" and "ls" the same command; the comparisons below are all against
    // lower-case names. The arguments keep their case.
    const QString command = args.at(1).toLower();
    const QStringList rest = args.mid(2);
    // toInt() accepts only a complete number, so "21x" clears the flag and is refused like a port
    // out of range.
    bool portOk = false, timeoutOk = false;
    const int port = p.value("port").toInt(&portOk);
    const int timeout = p.value("timeout").toInt(&timeoutOk);
    if (!portOk || port < 1 || port > 65535 || !timeoutOk || timeout < 1) {
        std::fprintf(stderr, "zn7ftp: --port needs 1 to 65535, --timeout a whole number of seconds\n");
        return 1;
    }
    // Stays empty when --encoding is absent, which is how the setup further down knows to leave
    // the choice to the log-on.
    std::optional<QStringConverter::Encoding> encoding;
    if (p.isSet("encoding")) {
        encoding = QStringConverter::encodingForName(qPrintable(p.value("encoding")));
        // Two checks in one: the name may be unknown, or known to Qt but not one of the two
        // encodings accepted here, such as UTF-16.
        if (!encoding || (*encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1)) {
            std::fprintf(stderr, "zn7ftp: --encoding takes UTF-8 or ISO-8859-1, not %s\n",
                         qPrintable(printable(p.value("encoding"))));
            return 1;
        }
    }

    // The smallest and largest number of arguments after the command. Later code reads them with
    // at() and does not check again, so a new command needs a row here as well as a branch below.
    struct Arity {
        const char* name;
        int min, max;
    };
    static const Arity known[] = {
        {"pwd", 0, 0},    {"cd", 1, 1},    {"ls", 0, 1},     {"nls", 0, 1},     {"get", 2, 2},
        {"reget", 2, 2},  {"getdir", 2, 2}, {"put", 2, 2},    {"reput", 2, 2},   {"putdir", 2, 2},
        {"rm", 1, 1},     {"rmtree", 1, 1}, {"mv", 2, 2},     {"chmod", 2, 2},   {"mkdir", 1, 1},
        {"rmdir", 1, 1}};
    const Arity* arity = nullptr;
    for (const Arity& a : known)
        if (command == QLatin1String(a.name))
            arity = &a;
    if (!arity) {
        std::fprintf(stderr, "zn7ftp: unknown command %s\n", qPrintable(command));
        return 1;
    }
    if (rest.size() < arity->min || rest.size() > arity->max) {
        std::fprintf(stderr, "zn7ftp: wrong number of arguments for %s\n", arity->name);
        return 1;
    }

    // The host is declared outside the inner block and the session inside it. The session is
    // therefore destroyed first and has a host for its whole life.
    ConsoleHost statusHost;
    statusHost.m_Server = host;
    FTPStatusClass::SetHost(&statusHost);
    // Failure is the starting value. A log-on that fails enters no branch and so ends with 1.
    int result = 1;
    {
        FTPSessionClass session;
        FTPSessionClass::Options options;
        options.ServerAddress = host;
        options.ServerUserID = p.value("user");
        options.ServerPassword = qEnvironmentVariable("ZN7FTP_PASSWORD");
        options.CommandPort = port;
        options.FTPS = p.isSet("tls");
        // With --tls, protected data connections become a condition and not just a wish, so a
        // server that declines them is refused instead of being used in the clear.
        options.RequireProtectedData = options.FTPS;
        if (encoding) {
            options.ServerTextEncoding = *encoding;
            options.FixedEncoding = true;
        }
        options.CACertificateFile = p.value("ca");
        options.PassiveMode = !p.isSet("active");
        // The widening comes before the multiplication: 3000000 s is 3000000000 ms, more than a
        // 32-bit int can hold.
        options.TimeoutMs = qint64(timeout) * 1000;
        session.SetOptions(options);
        Driver d(session, statusHost);
        // These five go to Driver::whole(), which logs on and off by itself. A command added here
        // without a test there would run as a rename.
        const bool wholeSession = QStringList{"put", "putdir", "rm", "rmtree", "mv"}.contains(command);
        if (command == "ls" || command == "nls") {
            // value(0) gives an empty string when no folder was named, where at(0) would be out of
            // range; ls and nls are the commands that read an argument they may not have.
            result = d.list(rest.value(0), command == "nls") ? 0 : 1;
        } else if (command == "getdir") {
            result = d.getdir(rest.at(0), rest.at(1)) ? 0 : 1;
        } else if (wholeSession) {
            // The log-on is itself the condition of the last branch, so it is tried only for
            // commands that work step by step on one session.
            result = d.whole(command, rest) ? 0 : 1;
        } else if (d.run([&] { session.Logon(); })) {
            bool ok = false;
            if (command == "pwd")
                ok = d.run([&] { session.GetWorkingDir(); });
            else if (command == "cd")
                ok = d.cd(rest.at(0));
            else if (command == "get" || command == "reget")
                ok = d.get(rest.at(0), rest.at(1), command == "reget");
            else if (command == "reput")
                ok = d.reput(rest.at(0), rest.at(1));
            else if (command == "chmod")
                ok = d.chmod(rest.at(0), rest.at(1));
            else if (command == "mkdir" || command == "rmdir") {
                session.SetServerDirectoryPathName(rest.at(0));
                ok = d.run([&] { command == "mkdir" ? session.MakeDir() : session.RemoveDir(); });
            }
            // The result is settled before the log-off, so a server that answers QUIT badly does
            // not turn a finished command into a failure.
            result = ok ? 0 : 1;
            // Must be set before the log-off, whose "Ready" is then held back if the command
            // failed.
            statusHost.ready = ok;
            // A failed command may already have lost the connection; then there is nothing to log
            // off from.
            if (session.Connected())
                d.run([&] { session.Logoff(); });
        }
    }
    // The session is gone by now. The pointer is cleared before statusHost goes out of scope, so
    // it is not left pointing at a dead object.
    FTPStatusClass::SetHost(nullptr);
    return result;
}
