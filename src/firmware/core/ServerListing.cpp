/*
 * Turns the transfer tool's raw output into lines and picks one image name from them. The search
 * for the newest image runs each line that fits the prefix and suffix through isSafeName itself,
 * so its caller need not filter first. Nothing is kept between calls.
 */
#include "firmware/core/ServerListing.h"

#include "firmware/core/FirmwareFolderScan.h"

#include <QRegularExpression>

namespace ServerListing {

QStringList cleanListing(const QString& output)
{
    // A progress meter mixed into the names is dropped line by line rather
    // than cut out of them, so no name is ever altered into another.
    QStringList lines;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && !line.contains(QLatin1Char('#'))
            && !line.contains(QLatin1Char('%')))
            lines << line;
    }
    return lines;
}

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('-')) || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            return false;
    }
    // Here $ would also match before a final line feed; the control character loop above has
    // already refused such a name.
    static const QRegularExpression image(
        QStringLiteral("^f(mcu|dsp)[0-9]+(\\.[0-9]+)?\\.hex$"),
        QRegularExpression::CaseInsensitiveOption);
    return image.match(name).hasMatch() || name.compare(kNotesName, Qt::CaseInsensitive) == 0;
}

QString newestImage(const QStringList& lines, const QString& prefix, const QString& suffix,
                    const QString& localRevision)
{
    QString best;
    QString bestName;
    for (const QString& raw : lines) {
        const QString t = raw.trimmed();
        // Without this, a short name whose prefix and suffix overlap would give mid() below a
        // negative length.
        if (t.size() < prefix.size() + suffix.size())
            continue;
        if (!t.startsWith(prefix, Qt::CaseInsensitive) || !t.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        if (!isSafeName(t))
            continue;
        // With prefix "fmcu" and suffix ".hex", "fmcu0157.hex" leaves 12 - 4 - 4 = 4 characters,
        // "0157".
        const QString rev = t.mid(prefix.size(), t.size() - prefix.size() - suffix.size());
        if (FirmwareFolderScan::RevisionValue(rev) > FirmwareFolderScan::RevisionValue(best)) {
            best = rev;
            bestName = t;
        }
    }
    if (bestName.isEmpty()
        || FirmwareFolderScan::RevisionValue(best)
               <= FirmwareFolderScan::RevisionValue(localRevision))
        return QString();
    return bestName;
}

} // namespace ServerListing
