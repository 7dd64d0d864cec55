#include "help/core/HelpText.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QVector>
#include <algorithm>
#include <limits>

namespace HelpText {

FileKind kindOf(const QString& fileName)
{
    if (fileName.contains(QLatin1String(".txt"), Qt::CaseInsensitive))
        return FileKind::Text;
    static const QRegularExpression picture(QStringLiteral("\\.jpeg|\\.jpg|\\.gif|\\.png"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression movie(QStringLiteral("\\.mov|\\.mpeg|\\.mpg|\\.avi|\\.swf"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sound(QStringLiteral("\\.mp3|\\.mp2|\\.aif|\\.wav|\\.mid"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (picture.match(fileName).hasMatch())
        return FileKind::Picture;
    if (movie.match(fileName).hasMatch())
        return FileKind::Movie;
    if (sound.match(fileName).hasMatch())
        return FileKind::Sound;
    if (fileName.contains(QLatin1String(".htm"), Qt::CaseInsensitive))
        return FileKind::Page;
    return FileKind::None;
}

namespace {

// The character references the search decodes: each named form with the
// numeric form beside it. Named forms of accented letters match their case
// exactly; the others (and "&amp;") match in any case.
struct Reference {
    const char* numeric; // digits only, or nullptr
    const char* named;
    bool anyCase;
    char32_t ch;
};
constexpr Reference kReferences[] = {
    {"34", "quot", true, U'"'},      {"174", "reg", true, U'\u00AE'},
    {"169", "copy", true, U'\u00A9'}, {"8482", "trade", true, U'\u2122'},
    {"163", "pound", true, U'\u00A3'}, {"162", "cent", true, U'\u00A2'},
    {"8364", "euro", true, U'\u20AC'}, {"176", "deg", true, U'\u00B0'},
    {"8722", "minus", true, U'-'},    {"177", "plusmn", true, U'\u00B1'},
    {"8800", "ne", true, U'\u2260'},  {"8734", "infin", true, U'\u221E'},
    {"181", "micro", true, U'\u00B5'}, {"039", "apos", true, U'\''},
    {"165", "yen", true, U'\u00A5'},  {"8212", "mdash", true, U'\u2013'},
    {"192", "Agrave", false, U'\u00C0'}, {"193", "Aacute", false, U'\u00C1'},
    {"194", "Acirc", false, U'\u00C2'}, {"195", "Atilde", false, U'\u00C3'},
    {"196", "Auml", false, U'\u00C4'},  {"197", "Aring", false, U'\u00C5'},
    {"224", "agrave", false, U'\u00E0'}, {"225", "aacute", false, U'\u00E1'},
    {"226", "acirc", false, U'\u00E2'}, {"227", "atilde", false, U'\u00E3'},
    {"228", "auml", false, U'\u00E4'},  {"229", "aring", false, U'\u00E5'},
    {"199", "Ccedil", false, U'\u00C7'}, {"231", "ccedil", false, U'\u00E7'},
    {"200", "Egrave", false, U'\u00C8'}, {"201", "Eacute", false, U'\u00C9'},
    {"202", "Ecirc", false, U'\u00CA'}, {"203", "Euml", false, U'\u00CB'},
    {"232", "egrave", false, U'\u00E8'}, {"233", "eacute", false, U'\u00E9'},
    {"234", "ecirc", false, U'\u00EA'}, {"235", "euml", false, U'\u00EB'},
    {"204", "Igrave", false, U'\u00CC'}, {"205", "Iacute", false, U'\u00CD'},
    {"206", "Icirc", false, U'\u00CE'}, {"207", "Iuml", false, U'\u00CF'},
    {"236", "igrave", false, U'\u00EC'}, {"237", "iacute", false, U'\u00ED'},
    {"238", "icirc", false, U'\u00EE'}, {"239", "iuml", false, U'\u00EF'},
    {"209", "Ntilde", false, U'\u00D1'}, {"241", "ntilde", false, U'\u00F1'},
    {"210", "Ograve", false, U'\u00D2'}, {"211", "Oacute", false, U'\u00D3'},
    {"212", "Ocirc", false, U'\u00D4'}, {"213", "Otilde", false, U'\u00D5'},
    {"214", "Ouml", false, U'\u00D6'},  {"242", "ograve", false, U'\u00F2'},
    {"243", "oacute", false, U'\u00F3'}, {"244", "ocirc", false, U'\u00F4'},
    {"245", "otilde", false, U'\u00F5'}, {"246", "ouml", false, U'\u00F6'},
    {"217", "Ugrave", false, U'\u00D9'}, {"218", "Uacute", false, U'\u00DA'},
    {"219", "Ucirc", false, U'\u00DB'}, {"220", "Uuml", false, U'\u00DC'},
    {"249", "ugrave", false, U'\u00F9'}, {"250", "uacute", false, U'\u00FA'},
    {"251", "ucirc", false, U'\u00FB'}, {"252", "uuml", false, U'\u00FC'},
    {"221", "Yacute", false, U'\u00DD'}, {"376", "Yuml", false, U'\u0178'},
    {"253", "yacute", false, U'\u00FD'}, {"255", "yuml", false, U'\u00FF'},
    {"223", "szlig", true, U'\u00DF'},  {"161", "iexcl", true, U'\u00A1'},
    {"191", "iquest", true, U'\u00BF'}, {"339", "oelig", false, U'\u0153'},
    {"338", "OElig", false, U'\u0152'}, {"230", "aelig", false, U'\u00E6'},
    {"198", "AElig", false, U'\u00C6'}, {nullptr, "amp", true, U'&'},
};

struct Tables {
    QHash<QString, QString> exact;  // "#233", "Eacute", …
    QHash<QString, QString> folded; // lower-case names of any-case references
    int longest = 0;
};

const Tables& tables()
{
    static const Tables t = [] {
        Tables t;
        for (const Reference& r : kReferences) {
            const QString ch = QString::fromUcs4(&r.ch, 1);
            if (r.numeric)
                t.exact.insert(QLatin1Char('#') + QLatin1String(r.numeric), ch);
            const QString name = QLatin1String(r.named);
            if (r.anyCase)
                t.folded.insert(name.toLower(), ch);
            else
                t.exact.insert(name, ch);
            t.longest = std::max<int>(t.longest, int(name.size()) + 1);
        }
        return t;
    }();
    return t;
}

// One pass over the text: each listed reference becomes its character, and
// nothing that a replacement produces is looked at again.
QString decodeReferences(const QString& in)
{
    const Tables& t = tables();
    QString out;
    out.reserve(in.size());
    int i = 0;
    const int n = int(in.size());
    while (i < n) {
        const int amp = int(in.indexOf(QLatin1Char('&'), i));
        if (amp < 0) {
            out.append(QStringView(in).mid(i));
            break;
        }
        out.append(QStringView(in).mid(i, amp - i));
        // Only as far as the longest name: a page of '&' with no ';' is
        // not searched to its end once for each.
        const int found = int(QStringView(in).mid(amp + 1, t.longest + 1).indexOf(QLatin1Char(';')));
        const int semi = found < 0 ? -1 : amp + 1 + found;
        if (semi > amp + 1 && semi - amp - 1 <= t.longest) {
            const QString name = in.mid(amp + 1, semi - amp - 1);
            const QString* ch = nullptr;
            if (auto it = t.exact.constFind(name); it != t.exact.constEnd())
                ch = &*it;
            else if (auto f = t.folded.constFind(name.toLower()); f != t.folded.constEnd())
                ch = &*f;
            if (ch) {
                out.append(*ch);
                i = semi + 1;
                continue;
            }
        }
        out.append(QLatin1Char('&'));
        i = amp + 1;
    }
    return out;
}

} // namespace

namespace {

// Every '<' from `from` on, with the index of the '>' that ends its tag, or
// -1 when it opens none. A tag runs to the nearest '>' with no '*' before
// it; failing that, it may first pass over runs that each end in a carriage
// return, within the '<' line (so an asterisk can only be passed by way of
// a CR), and then ends at the nearest '>' after the first CR from which
// that works. One pass from the end keeps the nearest '>', '*' and usable
// CR of each place, so a page full of '<', '*' or CRs costs no more than any
// other page.
struct Tag {
    int lt, gt;
};

QVector<Tag> tagsOf(const QString& text, int from)
{
    const QChar* c = text.constData();
    int gt = -1, star = -1, crEnd = -1;
    auto closes = [&] { return gt >= 0 && (star < 0 || gt < star); };
    QVector<Tag> tags;
    for (int k = int(text.size()) - 1; k >= from; --k) {
        switch (c[k].unicode()) {
        case '>':
            gt = k;
            break;
        case '*':
            star = k;
            break;
        case '\n':
            crEnd = -1;
            break;
        case '\r':
            if (closes())
                crEnd = gt;
            break;
        case '<':
            tags.append({k, closes() ? gt : crEnd});
            break;
        default:
            break;
        }
    }
    std::reverse(tags.begin(), tags.end());
    return tags;
}

} // namespace

QString StripHTML(const QString& html)
{
    int from = int(html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive));
    if (from < 0)
        from = 0;
    // Every tag becomes one blank; a "<" that opens no tag stays, and a "<"
    // inside a tag goes with it.
    QString text;
    text.reserve(html.size() - from);
    int i = from;
    for (const Tag& t : tagsOf(html, from)) {
        if (t.lt < i)
            continue;
        text.append(QStringView(html).mid(i, t.lt - i));
        if (t.gt < 0) {
            text.append(QLatin1Char('<'));
            i = t.lt + 1;
        } else {
            text.append(QLatin1Char(' '));
            i = t.gt + 1;
        }
    }
    text.append(QStringView(html).mid(i));
    return decodeReferences(text);
}

namespace {
bool isHtmlBlank(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}
} // namespace

QString collapseBlanks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (isHtmlBlank(c)) {
            if (!blank)
                out.append(QLatin1Char(' '));
            blank = true;
        } else {
            out.append(c);
            blank = false;
        }
    }
    return out;
}

QString ConvertSafeText(const QString& term)
{
    static const QString special = QStringLiteral(".\\|$^*+?[()");
    QString out;
    out.reserve(term.size() * 2);
    for (const QChar c : term) {
        if (special.contains(c))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out;
}

QVector<RunMend> runMends(const QString& text, int maxRun, int maxBlock)
{
    QVector<RunMend> out;
    const qsizetype size = text.size();
    if (maxRun < 1 || maxBlock < maxRun || (size <= maxRun && size <= maxBlock))
        return out;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // A cluster longer than this (a letter under thousands of marks) is cut
    // between its characters: looking further back for its start would make
    // the pass quadratic.
    constexpr int kClusterLook = 32;
    auto place = [&](qsizetype at, qsizetype after) {
        for (qsizetype p = at; p > after && p > at - kClusterLook; --p) {
            graphemes.setPosition(p);
            if (graphemes.isAtBoundary())
                return p;
        }
        if (at > 0 && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
            --at;
        return at;
    };
    // Paragraphs end at the last place a line may break before they grow
    // too long (the breaks put in count); a break put in there becomes the
    // paragraph's end.
    qsizetype blockStart = 0, lastBoundary = 0, added = 0;
    auto endBlockIfLong = [&](qsizetype upTo) {
        if (upTo - blockStart + added <= maxBlock || lastBoundary <= blockStart)
            return;
        if (!out.isEmpty() && out.last().at == lastBoundary)
            out.last().newBlock = true;
        else
            out.append({lastBoundary, true});
        blockStart = lastBoundary;
        added = 0;
    };
    auto boundary = [&](qsizetype at, bool putIn) {
        endBlockIfLong(at);
        if (putIn) {
            out.append({at, false});
            ++added;
        }
        lastBoundary = at;
    };
    qsizetype runStart = 0;
    for (qsizetype next = lines.toNextBoundary(); next >= 0; next = lines.toNextBoundary()) {
        // The run from the last break opportunity to this one; a break put
        // in ends the run before it, and counts in it.
        while (next - runStart > maxRun) {
            const qsizetype at = place(runStart + maxRun - 1, runStart);
            if (at <= runStart)
                break; // one character longer than the bound: nothing to do
            boundary(at, true);
            runStart = at;
        }
        if (next < size)
            boundary(next, false);
        runStart = next;
    }
    endBlockIfLong(size);
    return out;
}

QVector<qsizetype> runBreaks(const QString& text, int bound)
{
    QVector<qsizetype> out;
    for (const RunMend& m : runMends(text, bound, std::numeric_limits<int>::max()))
        out.append(m.at);
    return out;
}

namespace {
// A count as the notices write it: "10,000".
QString count(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}
} // namespace

QString cutNotice()
{
    return QStringLiteral("The page is cut here: the help window shows at most %1 lines of a page.")
        .arg(count(kMaxLines));
}

QString styleNotice()
{
    return QStringLiteral("Some of this page's styles are left out: the help window takes at most %1 style "
                          "rules from at most %2 style sheets of %3 characters together, each selector with "
                          "at most %4 tests and each rule with at most %5 declarations.")
        .arg(count(kMaxStyleRules), count(kMaxStyleSheets), count(kMaxStyleChars), count(kMaxSelectorTests),
             count(kMaxRuleDeclarations));
}

QString pictureNotice(int notShown)
{
    return QStringLiteral("%1 %2 of this page %3 not shown: the help window shows at most %4 pictures on a "
                          "page, of %5 pixels together.")
        .arg(count(notShown), notShown == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"),
             notShown == 1 ? QStringLiteral("is") : QStringLiteral("are"), count(kMaxPictures),
             count(kMaxPicturePixels));
}

QString plainTextNotice()
{
    return QStringLiteral("The page is shown as plain text: its mark-up, links and pictures are left out, as "
                          "reading them would keep the help window busy too long.");
}

} // namespace HelpText
