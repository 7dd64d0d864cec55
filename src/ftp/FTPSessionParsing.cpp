// FTPSessionClass: the listing-line parser (making FTPParsedDirListLineClass
// values) and the path helpers, pure functions of their arguments (and of
// FileDelimiter and the local folder).
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPLocalNames.h"

#include <QDir>
#include <QFile>
#include <QVector>

#include <limits>

namespace {
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isMonth(QStringView field)
{
    for (const char* m : kMonths)
        if (field.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool allDigits(QStringView field)
{
    if (field.isEmpty())
        return false;
    for (const QChar c : field)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "5", "05", "31": the day of a Unix listing's date.
bool isDay(QStringView field)
{
    return field.size() <= 2 && allDigits(field) && field.toInt() >= 1 && field.toInt() <= 31;
}

// "12:00", "9:05" (a recent entry) or "2019" (an older one).
bool isTimeOrYear(QStringView field)
{
    if (field.size() == 4 && allDigits(field))
        return true;
    const qsizetype colon = field.indexOf(':');
    return (colon == 1 || colon == 2) && field.size() == colon + 3 && allDigits(field.left(colon))
           && allDigits(field.mid(colon + 1));
}

// "01-31-20", "01/31/2020": the date of a DOS listing line.
bool isDosDate(QStringView field)
{
    int digits = 0;
    for (const QChar c : field) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c != '-' && c != '/')
            return false;
    }
    return digits >= 4 && field.size() >= 6;
}

// "10:00", "10:00AM", "10:00pm": the time of a DOS listing line.
bool isDosTime(QStringView field)
{
    QStringView t = field;
    if (t.size() > 2 && (t.endsWith(QLatin1String("AM"), Qt::CaseInsensitive)
                         || t.endsWith(QLatin1String("PM"), Qt::CaseInsensitive)))
        t.chop(2);
    return isTimeOrYear(t) && t.contains(':');
}

bool isMeridiem(QStringView field)
{
    return field.compare(QLatin1String("AM"), Qt::CaseInsensitive) == 0
           || field.compare(QLatin1String("PM"), Qt::CaseInsensitive) == 0;
}

// A size of a DOS line: digits, maybe grouped by commas ("1,234").
bool isDosSize(QStringView field, qint64& size)
{
    QString digits;
    for (const QChar c : field) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != ',')
            return false;
    }
    bool ok = false;
    size = digits.toLongLong(&ok);
    return ok;
}

// The number a field begins with (digits after an optional sign), truncated;
// 0 when it begins with none.
qint64 leadingNumber(QStringView field)
{
    int i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    qint64 value = 0;
    for (; i < field.size() && field[i].isDigit() && field[i].unicode() < 128; ++i) {
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break; // a longer run of digits than any size: keep what fits
        value = value * 10 + (field[i].unicode() - '0');
    }
    return negative ? -value : value;
}

// The blank-separated fields of a line, each with its place in the line.
struct Field {
    qsizetype begin, end;
};

QVector<Field> fieldsOf(const QString& line)
{
    QVector<Field> fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i) == ' ')
            ++i;
        if (i >= line.size())
            break;
        const qsizetype begin = i;
        while (i < line.size() && line.at(i) != ' ')
            ++i;
        fields.append({begin, i});
    }
    return fields;
}

// Lines that name no entry: nothing to read and nothing to report.
bool namesNoEntry(const QString& line, const QVector<Field>& f)
{
    if (f.isEmpty())
        return true;
    return f.size() == 2 && QStringView(line).mid(f[0].begin, f[0].end - f[0].begin)
                                    .compare(QLatin1String("total"), Qt::CaseInsensitive)
                                == 0;
}
} // namespace

QString FTPSessionClass::Squeeze(const QString& text, const QString& characters)
{
    if (text.size() < 2)
        return text;
    QString out = text;
    for (const QChar c : characters) {
        const QString doubled(2, c);
        for (;;) {
            const qsizetype before = out.size();
            out.replace(doubled, QString(c), Qt::CaseInsensitive);
            if (out.size() == before)
                break;
        }
    }
    return out;
}

// Names are taken by their place in the line, never rebuilt from its
// fields: a name with runs of blanks, leading blanks or a leading "-" comes
// back exactly as the server holds it. A line whose parts are not where its
// form puts them is unreadable: guessing at a name could fetch or delete
// another entry than the one listed.
FTPParsedDirListLineClass FTPSessionClass::ParseDirListLine(const QString& line)
{
    FTPParsedDirListLineClass r;
    const QVector<Field> f = fieldsOf(line);
    if (namesNoEntry(line, f))
        return r;
    const auto field = [&](int i) { return QStringView(line).mid(f[i].begin, f[i].end - f[i].begin); };
    const int n = int(f.size());

    // Unix form: the leftmost month that a day and a time or year follow,
    // with the size before it.
    for (int m = 1; m + 2 < n; ++m) {
        if (!isMonth(field(m)) || !isDay(field(m + 1)) || !isTimeOrYear(field(m + 2)))
            continue;
        r.ModDate = field(m).toString() + ' ' + field(m + 1).toString();
        r.ModTime = field(m + 2).toString();
        r.Permissions = field(0).mid(1, 9).toString();
        r.Size = leadingNumber(field(m - 1));
        r.HasSize = allDigits(field(m - 1));
        const qsizetype nameAt = f[m + 2].end + 1; // one separating blank
        if (nameAt >= line.size())
            break;
        r.Name = line.mid(nameAt);
        const QChar type = line.at(0).toLower();
        if (type == 'd') {
            r.IsDir = true;
        } else if (type == '-') {
            r.IsFile = true;
        } else if (type == 'l') {
            r.IsDir = true;
            r.IsFile = true;
            r.IsLink = true;
            // "name -> target": the name is what the link is called and
            // what any command about it must name.
            r.LinkText = r.Name;
            const qsizetype arrow = r.Name.indexOf(QLatin1String(" -> "));
            if (arrow >= 0)
                r.Name.truncate(arrow);
            if (r.Name.isEmpty())
                break;
        }
        return r;
    }

    // DOS form: date, time (its AM or PM maybe a field of its own), the
    // size or "<DIR>", then the name after the blanks that pad the column.
    if (r.ModDate.isEmpty() && n >= 4 && isDosDate(field(0)) && isDosTime(field(1))) {
        int sizeField = 2;
        r.ModDate = field(0).toString();
        r.ModTime = field(1).toString();
        if (isMeridiem(field(2))) {
            r.ModTime += ' ' + field(2).toString();
            sizeField = 3;
        }
        qint64 size = 0;
        if (sizeField + 1 < n) {
            if (field(sizeField).compare(QLatin1String("<dir>"), Qt::CaseInsensitive) == 0) {
                r.IsDir = true;
            } else if (isDosSize(field(sizeField), size)) {
                r.IsFile = true;
                r.Size = size;
                r.HasSize = true;
            }
            if (r.IsDir || r.IsFile) {
                r.Name = line.mid(f[sizeField + 1].begin);
                return r;
            }
        }
    }
    FTPParsedDirListLineClass unreadable;
    unreadable.Unreadable = true;
    return unreadable;
}

// "type=file;size=12;modify=20240101120000; name": the facts, one blank,
// then the name exactly as the server holds it (RFC 3659). The server's own
// entries for the directory itself and its parent name no entry; a type
// other than a file, a folder or a link gives an entry of neither kind.
FTPParsedDirListLineClass FTPSessionClass::ParseMachineListLine(const QString& line)
{
    FTPParsedDirListLineClass r;
    if (line.isEmpty())
        return r;
    const qsizetype blank = line.indexOf(' ');
    if (blank < 1 || blank + 1 >= line.size() || line.at(blank - 1) != ';') {
        r.Unreadable = true;
        return r;
    }
    r.Name = line.mid(blank + 1);
    QString type;
    for (const QString& fact : line.left(blank - 1).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            continue;
        const QString key = fact.left(eq).toLower();
        const QString value = fact.mid(eq + 1);
        if (key == QLatin1String("type")) {
            type = value.toLower();
        } else if (key == QLatin1String("size") && allDigits(value)) {
            bool ok = false;
            r.Size = value.toLongLong(&ok);
            r.HasSize = ok;
        } else if (key == QLatin1String("modify")) {
            r.ModDate = value.left(8);
            r.ModTime = value.mid(8);
        } else if (key == QLatin1String("unix.mode")) {
            r.Permissions = value;
        }
    }
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir"))
        return FTPParsedDirListLineClass();
    if (type == QLatin1String("file")) {
        r.IsFile = true;
    } else if (type == QLatin1String("dir")) {
        r.IsDir = true;
    } else if (type.contains(QLatin1String("slink")) || type.contains(QLatin1String("symlink"))) {
        r.IsDir = true;
        r.IsFile = true;
        r.IsLink = true;
        r.LinkText = r.Name;
    } else if (type.isEmpty()) {
        r = FTPParsedDirListLineClass();
        r.Unreadable = true;
    }
    return r;
}

QString FTPSessionClass::GetDirFromPath(const QString& path) const
{
    if (FileDelimiter.isEmpty())
        return QString();
    const qsizetype i = path.lastIndexOf(FileDelimiter.at(0));
    return i < 0 ? QString() : path.left(i + 1);
}

QString FTPSessionClass::UpOneLocalDirectory(const QString& path) const
{
    if (FileDelimiter.isEmpty() || path.size() < 2)
        return QString();
    const qsizetype i = path.lastIndexOf(FileDelimiter.at(0), path.size() - 2);
    return i < 0 ? QString() : path.left(i + 1);
}

QString FTPSessionClass::GetFileFromPath(const QString& path)
{
    return path.section('/', -1);
}

qint64 FTPSessionClass::GetCurrentDirectoryIndex(const QString& name) const
{
    for (int i = 0; i < DirList.size(); ++i)
        if (DirList.at(i).GetName().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A leading "-" is kept: local files are opened by their path and server
// paths are always joined to a directory, so such a name is never read as
// an option.
bool FTPSessionClass::IsSafeLocalName(const QString& name)
{
    return FTPLocalNames::IsSafeLocalName(name);
}

void FTPSessionClass::DeleteLocalFile(const QString& name)
{
    if (!IsSafeLocalName(name))
        return;
    const QDir folder(GetLocalDirectoryPathName());
    if (GetLocalDirectoryPathName().isEmpty() || !folder.exists())
        return;
    const QFileInfo item(folder.filePath(name));
    if (item.exists() || item.isSymLink())
        QFile::remove(item.filePath());
}

void FTPSessionClass::DeleteLocalFile(const QFileInfo& item)
{
    if (!item.filePath().isEmpty() && item.exists())
        QFile::remove(item.filePath());
}
