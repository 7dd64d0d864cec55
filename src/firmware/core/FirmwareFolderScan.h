// The firmware folder's image files: which names are MCU or DSP images, how
// their revisions compare and show, and which image of a kind is the newest.
// No widgets: the Firmware page's folder scan (FirmwarePage::Checklocalfiles)
// shows the results, the load sequence and the loaders read the chosen names.
#pragma once

#include <QString>
#include <QStringList>

namespace FirmwareFolderScan {

inline const QString kMcuPrefix = QStringLiteral("fmcu");
inline const QString kDspPrefix = QStringLiteral("fdsp");
inline const QString kSuffix = QStringLiteral(".hex");
inline const QString kMissing = QStringLiteral("missing");

// The value of the decimal number at the start of text (leading blanks
// skipped, optional sign and fraction); 0 when the text starts otherwise.
double RevisionValue(const QString& text);

// A revision as the Firmware page shows it: the value rounded to a whole
// number, at least four digits, a point before the last two ("0150" gives
// 01.50, "152" gives 01.52, "12345" gives 123.45).
QString RevisionDisplay(const QString& revisionText);

// The revision text of the newest candidate among names (prefix and ".hex"
// compared ignoring case, the revision text between them); the earliest of
// equal values wins, a value of 0 or less is never chosen. index is set to
// the chosen name's position and left alone when nothing is chosen (then
// the result is empty).
QString GetNewestRevision(const QString& prefix, const QStringList& names, int& index);

// The names of the files in the folder (sub-folders are left out); empty
// when the folder cannot be listed.
QStringList ListNames(const QString& folderPath);

// A path as the folder field shows it (the stored native path itself).
QString DisplayPath(const QString& storedPath);

} // namespace FirmwareFolderScan
