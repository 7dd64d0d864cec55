// Reading the firmware server's name-only directory listing: cleaning the
// transfer tool's output into lines, refusing names that could leave the
// firmware folder or read as options, and choosing the newest image that is
// newer than the one already in the folder. Pure text work, no I/O.
#pragma once

#include <QString>
#include <QStringList>

namespace ServerListing {

// The release notes that travel with every download.
inline const QString kNotesName = QStringLiteral("ffwnotes.rtf");

// The names of a listing as the tool printed it: split at line feeds, each
// line trimmed; empty lines and progress-meter lines (holding "#" or "%")
// dropped.
QStringList cleanListing(const QString& output);

// True only for a name the download may write into the folder: an image
// name (prefix "fmcu" or "fdsp", a decimal revision, ".hex", letter case
// free) or the release notes, with no path separator, "..", leading "-",
// blank or control character.
bool isSafeName(const QString& name);

// The newest server image with this prefix and suffix (compared ignoring
// case) whose revision value (FirmwareFolderScan::RevisionValue) is above
// localRevision's; of equal values the first listed wins. Unsafe names are
// never chosen. Empty when none.
QString newestImage(const QStringList& lines, const QString& prefix, const QString& suffix,
                    const QString& localRevision);

} // namespace ServerListing
