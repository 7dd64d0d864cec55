// libFuzzer target: the FTP listing-line parsers (LIST and MLSD) and the
// filing of a whole listing into directory nodes, on arbitrary bytes.
// Nothing may crash, a name is always the end of its line as received
// (never rebuilt), no name filed may leave the folder it is meant for, and
// a link's name never carries its target.
#include "../ftp/FtpSessionPeer.h"
#include "ftp/FTPSessionClass.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    for (const QString& line : text.split('\n')) {
        const FTPParsedDirListLineClass e = FTPSessionClass::ParseDirListLine(line);
        if (e.Name.size() > line.size() || (e.IsLink && e.Name.contains(QLatin1String(" -> ")))
            || (!e.IsLink && !line.endsWith(e.Name)) || (e.Unreadable && !e.Name.isEmpty()))
            std::abort();
        const FTPParsedDirListLineClass m = FTPSessionClass::ParseMachineListLine(line);
        if (!line.endsWith(m.Name) || (m.Unreadable && !m.Name.isEmpty()))
            std::abort();
    }
    FTPSessionClass s;
    FTPSessionTestPeer::DirList(s) = {FTPDirectoryClass("/top", "")};
    FTPSessionTestPeer::CurrentWorkingDirectory(s) = "/top";
    FTPSessionTestPeer::WalkListing(s, text);
    for (const FTPDirectoryClass& node : FTPSessionTestPeer::DirList(s)) {
        for (const QString& f : node.Files)
            if (!FTPSessionClass::IsSafeLocalName(f))
                std::abort();
        for (const QString& sub : node.SubDirectories)
            if (!sub.startsWith(QLatin1String("/top/"))
                || !FTPSessionClass::IsSafeLocalName(sub.mid(5)))
                std::abort();
    }
    return 0;
}
