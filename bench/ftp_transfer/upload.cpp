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
    const bool ok = FtpBench::alternate(
        c, "upload", file, c.root + "/zn7/upload.bin", c.root + "/curl/upload.bin",
        [&] {
            return FtpBench::client(
                c,
                [&](FTPSessionClass& s) {
                    s.SetLocalDirectoryPathName(c.work + "/");
                    s.SetServerDirectoryPathName("/zn7");
                    s.AddFileName("upload.bin");
                },
                [](FTPSessionClass& s) { s.StartPutFile(); });
        },
        [&] {
            return FtpBench::curl(c, {"-T", file, QStringLiteral("ftp://127.0.0.1:%1/curl/").arg(c.port)});
        });
    QFile::remove(file);
    return ok;
}

const FtpBench::Registration registered("upload", upload);
} // namespace
