// The upload half: the generated file sent to the server by our client (a
// whole session: log-on, STOR, log-off) and by curl -T, alternately, each
// copy compared with the original.
#include "FtpBench.h"

#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {
bool upload(const FtpBench::Context& c)
{
    const QString file = c.work + "/upload.bin";
    if (!FtpBench::makeFile(file, c.bytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    QDir().mkpath(c.root + "/zn7");
    QDir().mkpath(c.root + "/curl");
    std::vector<double> ours, theirs;
    for (int run = 0; run < c.runs; ++run) {
        QFile::remove(c.root + "/zn7/upload.bin");
        QFile::remove(c.root + "/curl/upload.bin");
        const double a = FtpBench::client(
            c,
            [&](FTPSessionClass& s) {
                s.SetLocalDirectoryPathName(c.work + "/");
                s.SetServerDirectoryPathName("/zn7");
                s.AddFileName("upload.bin");
            },
            [](FTPSessionClass& s) { s.StartPutFile(); });
        const double b = FtpBench::curl(
            c, {"-T", file, QStringLiteral("ftp://127.0.0.1:%1/curl/").arg(c.port)});
        const bool sameA = FtpBench::sameFile(file, c.root + "/zn7/upload.bin");
        const bool sameB = FtpBench::sameFile(file, c.root + "/curl/upload.bin");
        std::printf("  run %d: zn7 %.2f s%s, curl %.2f s%s\n", run + 1, a,
                    sameA ? "" : " (copy differs!)", b, sameB ? "" : " (copy differs!)");
        std::fflush(stdout);
        if (a < 0 || b < 0 || !sameA || !sameB)
            return false;
        ours.push_back(a);
        theirs.push_back(b);
    }
    FtpBench::report("upload", ours, theirs, c.bytes);
    QFile::remove(file);
    return true;
}

const FtpBench::Registration registered("upload", upload);
} // namespace
