/*
 * Ranks firmware image names by the number between prefix and suffix and formats that number for
 * show. GetNewestRevision compares names through RevisionValue, and RevisionDisplay reads the text
 * through it too, so order and display rest on the same value. No state is kept between calls.
 */
#include "firmware/core/FirmwareFolderScan.h"

#include <QDir>
#include <cmath>

namespace FirmwareFolderScan {

double RevisionValue(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text.at(i) == ' ' || text.at(i) == '\t'))
        ++i;
    int start = i;
    if (i < n && (text.at(i) == '+' || text.at(i) == '-'))
        ++i;
    int digits = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == '.') {
        ++i;
        while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point is no number: "+." ends here with 0.
    if (digits == 0)
        return 0;
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0;
}

QString RevisionDisplay(const QString& revisionText)
{
    const qint64 whole = std::llround(RevisionValue(revisionText));
    const bool negative = whole < 0;
    // The sign stays out of the padding: "-5" becomes 0005, then 00.05, then -00.05.
    QString digits = QString::number(negative ? -whole : whole).rightJustified(4, '0');
    digits.insert(digits.size() - 2, '.');
    return negative ? '-' + digits : digits;
}

QString GetNewestRevision(const QString& prefix, const QStringList& names, int& index)
{
    QString best;
    double bestValue = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        // Keeps prefix and suffix from overlapping, so the length passed to mid below is never
        // negative.
        if (name.size() < prefix.size() + kSuffix.size())
            continue;
        if (!name.startsWith(prefix, Qt::CaseInsensitive)
            || !name.endsWith(kSuffix, Qt::CaseInsensitive))
            continue;
        const QString revision = name.mid(prefix.size(), name.size() - prefix.size() - kSuffix.size());
        const double value = RevisionValue(revision);
        if (value > bestValue) {
            best = revision;
            bestValue = value;
            index = i;
        }
    }
    return best;
}

QStringList ListNames(const QString& folderPath)
{
    QDir dir(folderPath);
    // Only files can be images: a folder named like one is no candidate.
    return dir.entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// The stored path is a native path: a ":" in a folder's name stays a ":".
QString DisplayPath(const QString& storedPath) { return storedPath; }

} // namespace FirmwareFolderScan
