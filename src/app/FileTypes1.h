// The file types of configuration backup files (names ending in
// ".ZN7Config"), registered before the application object exists. The
// configuration restore takes its open dialog's filter from here.
#pragma once

#include <QString>

namespace FileTypes1 {

struct FileType {
    QString Name;
    QString Extension;  // without its dot
    QString MacType;    // four-character codes, kept for file systems that store them
    QString MacCreator;
    QString MimeType;
    bool Imported = false;
    QString ConformsTo;

    // True when fileName ends in "." + Extension (letter case ignored).
    bool matches(const QString& fileName) const;
};

inline FileType pZN7Config;
inline FileType pWindowsZN7Config;

// Creates the two file types (start-up step before the application object).
void _Initialize();

// "ZN7 Configuration File;Windows ZN7 Config File;": each type's name and ";".
QString All();

// The same types as a file-dialog filter:
// "ZN7 Configuration File (*.ZN7Config);;Windows ZN7 Config File (*.ZN7Config)".
QString DialogFilter();

} // namespace FileTypes1
