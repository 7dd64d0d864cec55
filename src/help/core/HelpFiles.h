// Reading files of the help folder with bounds, and keeping every path that
// a page, a list entry or a link names inside that folder. Used by the
// contents and index readers, the search and the viewer's page view.
#pragma once

#include <QByteArray>
#include <QString>

namespace HelpFiles {

// Size caps of what the help reads into memory.
inline constexpr qint64 kMaxXmlBytes = 1 << 20;       // "dqtoc.xml", "dqindex.xml"
inline constexpr qint64 kMaxPageBytes = 2 << 20;      // a page or text file
inline constexpr qint64 kMaxPictureBytes = 8 << 20;   // a picture a page shows
// How deep the elements of "dqtoc.xml" may nest, its root counting as one.
inline constexpr int kMaxXmlDepth = 64;

enum class ReadError { None, Missing, NotRegular, TooLarge, Unreadable, Outside };

struct ReadResult {
    QByteArray data;
    ReadError error = ReadError::None;
    bool ok() const { return error == ReadError::None; }
};

// Reads a whole file that must be a regular file of at most cap bytes.
ReadResult readBounded(const QString& path, qint64 cap);

// %20 and %26 in a contents or index "source" stand for a blank and "&".
QString decodeSource(const QString& source);

// The absolute path of a page that a contents or index entry names ("/"
// between folder names, %20 and %26 decoded), or empty when the path is
// absolute or climbs out of the help folder. The file need not exist, and
// links are not followed: read it with isHelpFile's test first.
QString resolveSource(const QString& helpFolder, const QString& source);

// True when path, with links followed, lies inside the help folder.
bool isInside(const QString& helpFolder, const QString& path);
// The same with the folder's path already resolved (canonicalFolder), for
// tests of many files against one folder.
QString canonicalFolder(const QString& helpFolder);
bool isInsideCanonical(const QString& canonicalFolder, const QString& path);

// The path of a file below the help folder as the contents file writes it
// ("sub/page.htm"), or empty when the file is not below the folder.
QString relativeSource(const QString& helpFolder, const QString& path);

// An existing regular file inside the help folder.
bool isHelpFile(const QString& helpFolder, const QString& path);

// Whether a file of the help folder can be shown, before it is read: None,
// Missing, Outside (it, or the link it is, leads out of the folder) or
// NotRegular (a folder, a FIFO, a device).
ReadError checkHelpFile(const QString& helpFolder, const QString& path);
// A file of the help folder read whole: checkHelpFile's answer, else
// readBounded's.
ReadResult readHelpFile(const QString& helpFolder, const QString& path, qint64 cap);
// What the help window says when a file it was asked to show cannot be.
QString unreadableText(const QString& path, ReadError error);
// What the help window says at the end of a page whose style sheet (at the
// address the page gives) it could not read.
QString sheetLeftOutText(const QString& address, ReadError error);

} // namespace HelpFiles
