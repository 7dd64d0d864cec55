// The download half: the generated file fetched from the server by our
// client (a whole session: log-on, RETR into the partial file and the
// rename into place, log-off) and by curl, alternately, each copy compared
// with the original.
#include "FtpBench.h"

#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {
bool download(const FtpBench::Context& c)
{
    const QString file = c.root + "/download.bin";
    if (!FtpBench::makeFile(file, c.bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    const QString zn7 = c.work + "/zn7", curl = c.work + "/curl";
    QDir().mkpath(zn7);
    QDir().mkpath(curl);
    std::vector<double> ours, theirs;
    for (int run = 0; run < c.runs; ++run) {
        QFile::remove(zn7 + "/download.bin");
        QFile::remove(curl + "/download.bin");
        const double a = FtpBench::client(
            c,
            [&](FTPSessionClass& s) {
                s.SetLocalDirectoryPathName(zn7 + "/");
                s.AddFileName("download.bin");
            },
            [](FTPSessionClass& s) { s.StartGetFile(); });
        const double b = FtpBench::curl(
            c, {"-o", curl + "/download.bin",
                QStringLiteral("ftp://127.0.0.1:%1/download.bin").arg(c.port)});
        const bool sameA = FtpBench::sameFile(file, zn7 + "/download.bin");
        const bool sameB = FtpBench::sameFile(file, curl + "/download.bin");
        std::printf("  run %d: zn7 %.2f s%s, curl %.2f s%s\n", run + 1, a,
                    sameA ? "" : " (copy differs!)", b, sameB ? "" : " (copy differs!)");
        std::fflush(stdout);
        if (a < 0 || b < 0 || !sameA || !sameB)
            return false;
        ours.push_back(a);
        theirs.push_back(b);
    }
    FtpBench::report("download", ours, theirs, c.bytes);
    QFile::remove(file);
    return true;
}

const FtpBench::Registration registered("download", download);
} // namespace
