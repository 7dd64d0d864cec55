/*
 * Keeps settings as text in two parallel lists, name and value at the same index, and stores them
 * as a file of alternating name and value lines. InitPrefFile fixes the path and loads the pairs
 * through AppendPairs; the getters and setters then work on the lists, and a change reaches the
 * disk when WritePrefsFile writes the bytes FileBytes builds. Numbers and booleans travel through
 * the string functions, so ParseNumber and ParseBoolean decide what a stored text means.
 */
#include "base/MOSSEasyPrefs.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "base/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>
#include <cmath>
#include <limits>

namespace MOSSEasyPrefs {

QString prefFile;
// Entry 0 of both lists is an empty placeholder; real pairs start at 1. The lists must grow
// together, or names and values no longer match.
QStringList prefNames{QString()};
QStringList prefItems{QString()};

namespace {

// Set when the file exists but could not be read: rewriting it from the
// (empty) lists would throw the user's settings away.
bool g_loadFailed = false;

const ModuleReset::Registration g_reset(QStringLiteral("MOSSEasyPrefs"), resetForTests);

// A line break inside a name or value would add a line to the file and shift every later pair by
// one, so each CR or LF becomes a blank.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// Ignores case and returns the first match, so of two entries with the same name the later one is
// never read.
int findKey(const QString& key)
{
    for (int i = 1; i < prefNames.size(); ++i)
        if (QString::compare(prefNames.at(i), key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// Adds to the lists without emptying them, so it expects them in their start state.
void InitPrefFile(const QString& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    prefFile = QDir(folder).absoluteFilePath(name);
    g_loadFailed = false;

    // exists() follows links and is false for a link whose target is gone. The second test sends
    // such a link on to the read instead of putting a new file in its place.
    if (!QFileInfo::exists(prefFile) && !QFileInfo(prefFile).isSymLink()) {
        QDir().mkpath(folder);
        QString why;
        if (!SafeFile::WriteWhole(prefFile, QByteArray(), &why))
            qWarning("Cannot create the preferences file %s: %s", qPrintable(prefFile),
                     qPrintable(why));
        return;
    }
    QByteArray bytes;
    QString why;
    if (!SafeFile::ReadRegular(prefFile, kMaxFileBytes, &bytes, &why)) {
        // Rewriting it from the (empty) lists would throw the user's
        // settings away: it stays as it is, and this run uses the defaults.
        g_loadFailed = true;
        Globals::SetStatusText(QStringLiteral("The preferences file \"") + prefFile
                               + QStringLiteral("\" was not read (") + why
                               + QStringLiteral("); the defaults are used and the file is left as "
                                                "it is."));
        return;
    }
    AppendPairs(bytes);
}

void AppendPairs(const QByteArray& fileBytes)
{
    QStringList lines = QString::fromUtf8(fileBytes).split(QLatin1Char('\n'));
    // Every line ends with a line feed, so the text after the last one is
    // not a line unless it holds something (a last line without its end).
    if (lines.last().isEmpty())
        lines.removeLast();
    // A file edited elsewhere may end its lines with CR LF.
    for (QString& line : lines)
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    // Lines go in twos: "Port", "5", "Name" gives Port the value 5 and Name an empty value.
    for (int i = 0; i < lines.size(); i += 2) {
        prefNames.append(lines.at(i));
        prefItems.append(i + 1 < lines.size() ? lines.at(i + 1) : QString());
    }
}

QByteArray FileBytes()
{
    QByteArray data;
    for (int i = 1; i < prefNames.size(); ++i) {
        data += prefNames.at(i).toUtf8() + '\n';
        data += prefItems.value(i).toUtf8() + '\n';
    }
    return data;
}

QString GetPrefString(const QString& key, const QString& def)
{
    const int i = findKey(oneLine(key));
    return i < 0 ? def : prefItems.at(i);
}

// The default counts only when the key is missing; a stored text without a number reads 0.
qint64 GetPrefNumber(const QString& key, qint64 def)
{
    return ParseNumber(GetPrefString(key, QString::number(def)));
}

// A stored "yes" or "1" is false, even where the default is true.
bool GetPrefBoolean(const QString& key, bool def)
{
    return ParseBoolean(GetPrefString(key, def ? QStringLiteral("true") : QStringLiteral("false")));
}

void SetPrefString(const QString& key, const QString& value)
{
    const QString k = oneLine(key);
    const QString v = oneLine(value);
    const int i = findKey(k);
    // Overwriting in place keeps the entry's position and the spelling its name already has.
    if (i >= 0) {
        prefItems[i] = v;
        return;
    }
    prefNames.append(k);
    prefItems.append(v);
}

void SetPrefNumber(const QString& key, qint64 value) { SetPrefString(key, QString::number(value)); }

void SetPrefBoolean(const QString& key, bool value)
{
    SetPrefString(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WritePrefsFile()
{
    if (prefFile.isEmpty())
        return false;
    if (g_loadFailed) {
        qWarning("Not rewriting %s: it could not be read when the program started",
                 qPrintable(prefFile));
        return false;
    }
    QString why;
    if (!SafeFile::WriteWhole(prefFile, FileBytes(), &why)) {
        qWarning("Cannot write the preferences file %s: %s", qPrintable(prefFile),
                 qPrintable(why));
        return false;
    }
    return true;
}

qint64 ParseNumber(const QString& text)
{
    // The longest leading decimal number: blanks, a sign, digits, a fraction,
    // an exponent. Whatever follows is ignored; no number at all reads 0.
    int i = 0;
    const int n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const int start = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    const int digitsStart = i;
    // isDigit() also accepts the digits of other scripts, hence the limit to ASCII.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    const int intDigits = i - digitsStart;
    int fracDigits = 0;
    bool isInteger = true;
    if (i < n && text[i] == QLatin1Char('.')) {
        int j = i + 1;
        while (j < n && text[j].unicode() < 128 && text[j].isDigit())
            ++j;
        fracDigits = j - i - 1;
        if (intDigits + fracDigits > 0) {
            i = j;
            isInteger = false;
        }
    }
    if (intDigits + fracDigits == 0)
        return 0;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        const int expStart = j;
        while (j < n && text[j].unicode() < 128 && text[j].isDigit())
            ++j;
        // An exponent counts only with a digit: "2e+" reads 2, while " -12.9e1x" takes "-12.9e1"
        // and gives -129.
        if (j > expStart) {
            i = j;
            isInteger = false;
        }
    }
    const QString number = text.mid(start, i - start);
    // Whole numbers skip the double, which holds just 53 bits exactly: 9007199254740993 would come
    // back as 9007199254740992.
    if (isInteger) {
        bool ok = false;
        const qint64 v = number.toLongLong(&ok);
        if (ok)
            return v;
        // With only a sign and digits in the text, a failed conversion means overflow, so the
        // result is the limit on that side.
        return number.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                   : std::numeric_limits<qint64>::max();
    }
    const double d = std::trunc(number.toDouble());
    if (std::isnan(d))
        return 0;
    // As a double this constant is 2 to the power 63, one more than qint64 holds. The cast below
    // would be undefined from there on, so 1e30 gives the largest qint64.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

bool ParseBoolean(const QString& text)
{
    return QString::compare(text, QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void resetForTests()
{
    prefFile.clear();
    prefNames = QStringList{QString()};
    prefItems = QStringList{QString()};
    g_loadFailed = false;
}

} // namespace MOSSEasyPrefs
