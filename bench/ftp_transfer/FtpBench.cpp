/*
 * Gives the benchmark halves their shared steps: make a file, time a transfer, check the copy,
 * print the result. A half calls alternate(), which in each run removes both old copies, calls the
 * two timing callbacks and compares each copy with the original. A time of -1 marks a failed
 * transfer and stops the runs before report(). client() sets the status host through a static
 * call, so its sessions must run one after another.
 */
#include "FtpBench.h"

#include "ftp/FTPSessionClass.h"
#include "ftp/FTPStatusClass.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace FtpBench {

std::vector<Named>& halves()
{
    // Built on the first call, so static Registration objects in other source files can add to it
    // whatever order those files are initialised in.
    static std::vector<Named> all;
    return all;
}

Registration::Registration(const char* name, Half half)
{
    halves().push_back({name, std::move(half)});
}

bool makeFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, '\0');
    // A xorshift generator with a fixed start value, so each call writes the same bytes. The state
    // must not be zero, or it would stay zero.
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (qint64 done = 0; done < size;) {
        for (int i = 0; i < block.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            memcpy(block.data() + i, &x, 8);
        }
        const qint64 n = std::min<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    return f.flush();
}

bool sameFile(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    // A missing copy or one of another length fails here, before any content is read.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

double curl(const Context& c, const QStringList& args)
{
    const QString config = c.work + "/curl.config";
    QFile cf(config);
    if (!cf.open(QIODevice::WriteOnly))
        return -1;
    cf.write(QStringLiteral("user = \"%1:%2\"\n").arg(c.user, c.password).toUtf8());
    cf.close();
    QProcess p;
    QElapsedTimer t;
    // The clock covers starting the curl process as well as the transfer.
    t.start();
    p.start("curl", QStringList{"-s", "-S", "-K", config} + args);
    const bool ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit
                    && p.exitCode() == 0;
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (!ok)
        std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
    return ok ? seconds : -1;
}

double client(const Context& c, const std::function<void(FTPSessionClass&)>& prepare,
              const std::function<void(FTPSessionClass&)>& start)
{
    FTPStatusHost host; // keeps the flags, writes nothing
    FTPStatusClass::SetHost(&host);
    double seconds = -1;
    {
        // The inner scope ends the session while host is still set; only then is the host taken
        // away.
        FTPSessionClass s;
        FTPSessionClass::Options options;
        options.ServerAddress = QStringLiteral("127.0.0.1");
        options.ServerUserID = c.user;
        options.ServerPassword = c.password;
        options.CommandPort = c.port;
        options.TimeoutMs = 60000;
        s.SetOptions(options);
        prepare(s);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (host.FTPDone())
                loop.quit();
        });
        QElapsedTimer t;
        t.start();
        start(s);
        poll.start(1);
        // start() may already have finished the work, and then the loop is not entered. Otherwise
        // the 1 ms poll ends it, which can add about a millisecond.
        if (!host.FTPDone())
            loop.exec();
        seconds = double(t.nsecsElapsed()) / 1e9;
        if (host.FTPError())
            seconds = -1;
    }
    FTPStatusClass::SetHost(nullptr);
    return seconds;
}

bool alternate(const Context& c, const char* what, const QString& original,
               const QString& oursCopy, const QString& theirsCopy,
               const std::function<double()>& ours, const std::function<double()>& theirs)
{
    std::vector<double> a, b;
    for (int run = 0; run < c.runs; ++run) {
        // Without this, a copy left by the previous run could pass for the result of this one.
        QFile::remove(oursCopy);
        QFile::remove(theirsCopy);
        const double x = ours();
        const double y = theirs();
        const bool sameX = sameFile(original, oursCopy);
        const bool sameY = sameFile(original, theirsCopy);
        std::printf("  run %d: zn7 %.2f s%s, curl %.2f s%s\n", run + 1, x,
                    sameX ? "" : " (copy differs!)", y, sameY ? "" : " (copy differs!)");
        std::fflush(stdout);
        if (x < 0 || y < 0 || !sameX || !sameY)
            return false;
        a.push_back(x);
        b.push_back(y);
    }
    report(what, a, b, c.bytes);
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this is the upper middle value: of 1, 2, 3, 4 it gives 3.
    return v.empty() ? 0 : v[v.size() / 2];
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs,
            qint64 bytes)
{
    const double a = median(ours), b = median(theirs);
    const double mb = double(bytes) / (1024.0 * 1024.0);
    // A ratio above 1 means our client was slower: 2.4 s against 2.0 s prints 1.20.
    std::printf("%-8s %8.0f MB  zn7 %6.2f s (%6.1f MB/s)  curl %6.2f s (%6.1f MB/s)  ratio %.2f\n",
                what, mb, a, mb / a, b, mb / b, a / b);
}

} // namespace FtpBench
