// libFuzzer target: the FTP listing-line parser and the filing of a whole
// listing into directory nodes, on arbitrary bytes. Nothing may crash, no
// name filed may leave the folder it is meant for, and a link's name never
// carries its target.
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPSessionClass.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    for (const QString& line : text.split('\n')) {
        const FTPParsedDirListLineClass e = FTPSessionClass::ParseDirListLine(line);
        if (e.Name.size() > line.size() || (e.IsLink && e.Name.contains(QLatin1String(" -> "))))
            std::abort();
    }
    FTPSessionClass s;
    FTPDataSocket d(&s);
    s.DirList = {FTPDirectoryClass("/top", "")};
    s.CurrentWorkingDirectory = "/top";
    d.ParseDirectoryList(text);
    for (const FTPDirectoryClass& node : s.DirList)
        for (const QString& f : node.Files)
            if (!FTPSessionClass::IsSafeLocalName(f))
                std::abort();
    return 0;
}
