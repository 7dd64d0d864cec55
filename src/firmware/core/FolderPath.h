// The firmware folder's path rules: the default folder under the user's
// home, the stored form (absolute, ending with "/" so a file name can be
// appended), and the judgement of a path the user typed. Plain file-system
// work, no widgets; the Firmware page's handlers ask the questions.
#pragma once

#include <QString>

namespace FolderPath {

// "Dorventa/ZN7_Firmware/" under the user's home folder (tested or created
// by nobody here).
QString defaultFolder();

// The stored form of an absolute folder path: cleaned, ending with "/".
QString storedForm(const QString& absolutePath);

enum class Verdict {
    Existing,  // an existing folder: take it as it is
    Missing,   // an absolute path with no folder there: may be created
    Relative,  // not an absolute path: refused
    Empty,     // nothing typed
};

struct Judgement {
    Verdict verdict;
    QString path; // stored form for Existing and Missing
};

// Judges a typed path as a native path of this system.
Judgement judge(const QString& typed);

// Creates the folder and any missing parents; true when it is a folder now.
bool create(const QString& path);

} // namespace FolderPath
