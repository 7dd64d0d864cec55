// Writes its second argument as the whole new content of the file its first
// names, through the program's own atomic write, in a process of its own:
// the tests load a library into it (no_tmpfile.cpp) to write as on a disk
// without nameless files, and to stop it where a killed writer stops.
#include "base/SafeFile.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QString why;
    if (SafeFile::WriteWhole(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]), &why))
        return 0;
    std::fprintf(stderr, "%s\n", qPrintable(why));
    return 1;
}
