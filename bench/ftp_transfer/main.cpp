// Times FTP transfers of a large generated file by our client against curl,
// both with the same local pyftpdlib server in the same run, and prints the
// medians and their ratio for each half of the benchmark.
//
//   bench_ftp_transfer [megabytes] [runs]     (default 200 MB, 5 runs)
#include "FtpBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    FtpBench::Context c;
    c.bytes = qint64(args.value(0, "200").toInt()) * 1024 * 1024;
    c.runs = std::max(1, args.value(1, "5").toInt());
    if (c.bytes <= 0) {
        std::fprintf(stderr, "usage: bench_ftp_transfer [megabytes] [runs]\n");
        return 1;
    }
    QTemporaryDir tmp;
    c.work = tmp.path();
    c.root = tmp.path() + "/root";
    QDir().mkpath(c.root);
    c.user = "bench";
    c.password = "bench-Secret-1";

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZN7FTP_USER", c.user);
    env.insert("ZN7FTP_PASSWORD", c.password);
    server.setProcessEnvironment(env);
    const QString portFile = tmp.path() + "/port";
    server.start("/usr/bin/python3", {ZN7_SOURCE_DIR "/tests/support/ftpserver.py", "--root", c.root,
                                      "--port-file", portFile});
    for (int i = 0; i < 200 && c.port == 0; ++i) {
        QThread::msleep(50);
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly))
            c.port = quint16(f.readAll().trimmed().toInt());
    }
    if (c.port == 0) {
        std::fprintf(stderr, "the FTP server did not start: %s\n",
                     server.readAllStandardError().constData());
        return 1;
    }
    bool ok = true;
    for (const FtpBench::Named& h : FtpBench::halves()) {
        std::printf("== %s\n", h.name);
        std::fflush(stdout);
        ok = h.half(c) && ok;
    }
    server.kill();
    server.waitForFinished(5000);
    // The files are streamed: the client's memory stays far below their size.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory of this process: %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    return ok ? 0 : 1;
}
