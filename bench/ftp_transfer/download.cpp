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
    const bool ok = FtpBench::alternate(
        c, "download", file, zn7 + "/download.bin", curl + "/download.bin",
        [&] {
            return FtpBench::client(
                c,
                [&](FTPSessionClass& s) {
                    s.SetLocalDirectoryPathName(zn7 + "/");
                    s.AddFileName("download.bin");
                },
                [](FTPSessionClass& s) { s.StartGetFile(); });
        },
        [&] {
            return FtpBench::curl(c, {"-o", curl + "/download.bin",
                                      QStringLiteral("ftp://127.0.0.1:%1/download.bin").arg(c.port)});
        });
    QFile::remove(file);
    return ok;
}

const FtpBench::Registration registered("download", download);
} // namespace
