// The listing-line parser and the path helpers of FTPSessionClass: pure
// functions of their arguments (and of FileDelimiter and the local folder).
#include "ftp/FTPSessionClass.h"

#include <QDir>
#include <QFile>

namespace {
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isMonth(const QString& field)
{
    for (const char* m : kMonths)
        if (field.compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The number a field begins with (digits after an optional sign), truncated;
// 0 when it begins with none. "1,234" gives 1.
qint64 leadingNumber(const QString& field)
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

// Fields from `from` to `last`, each after one blank, leading blanks stripped.
QString joinName(const QStringList& fields, int from, int last)
{
    if (from == last)
        return fields.at(last);
    QString name;
    for (int i = from; i <= last; ++i)
        name += ' ' + fields.at(i);
    int lead = 0;
    while (lead < name.size() && name.at(lead) == ' ')
        ++lead;
    return name.mid(lead);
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

FTPParsedDirListLineClass FTPSessionClass::ParseDirListLine(const QString& line)
{
    FTPParsedDirListLineClass r;
    const QStringList f = Squeeze(line, QStringLiteral(" ")).split(' ');
    const int n = int(f.size()) - 1;
    if (n < 4)
        return r;

    int m = 0;
    for (int i = 0; i <= n; ++i) {
        if (isMonth(f.at(i))) {
            m = i;
            break;
        }
    }

    if (m == 0 || m > 25) { // DOS form
        r.ModDate = f.at(0);
        r.ModTime = f.at(2);
        if (f.at(3).compare(QLatin1String("<dir>"), Qt::CaseInsensitive) == 0) {
            r.IsDir = true;
        } else {
            r.IsFile = true;
            r.Size = leadingNumber(f.at(3));
        }
        const int nameField = f.at(4).isEmpty() ? 0 : 4;
        r.Name = joinName(f, nameField, n);
        return r;
    }

    // Unix form. A month without a day and a time after it has no reading:
    // such a line counts as a short one.
    if (m + 2 > n || f.at(m + 1).isEmpty() || f.at(m + 2).isEmpty())
        return FTPParsedDirListLineClass();
    r.ModDate = f.at(m) + ' ' + f.at(m + 1);
    r.ModTime = f.at(m + 2);
    if (m + 3 <= n)
        r.Name = joinName(f, m + 3, n);
    const QChar type = line.isEmpty() ? QChar() : line.at(0).toLower();
    if (type == 'd') {
        r.IsDir = true;
    } else if (type == '-') {
        r.IsFile = true;
    } else if (type == 'l') {
        r.IsDir = true;
        r.IsFile = true;
        r.IsLink = true;
        // "name -> target": the name is what the link is called and what
        // any command about it must name.
        const qsizetype arrow = r.Name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            r.Name.truncate(arrow);
    }
    r.Permissions = f.at(0).mid(1, 9);
    if (m >= 3)
        r.Size = leadingNumber(f.at(m - 1));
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

bool FTPSessionClass::IsSafeLocalName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.startsWith('-') || name.contains('/'))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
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
