#include "help/core/HelpText.h"

#include <QHash>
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

QString highlight(const QString& html, const QString& term)
{
    if (term.isEmpty())
        return QString();
    // Tags and character references are matched first and kept as they are,
    // so the term is only ever found in the text between them.
    // Each run of blanks in the term stands for any run in the page's source,
    // where a line may end between two words.
    QStringList pieces = collapseBlanks(term).split(QLatin1Char(' '));
    for (QString& piece : pieces)
        piece = QRegularExpression::escape(piece);
    const QString literal = pieces.join(QLatin1String("[ \\t\\n\\f\\r]+"));
    const QRegularExpression re(
        QStringLiteral("(<[^>]*>?|&#?[A-Za-z0-9]+;)|(") + literal + QLatin1Char(')'),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid())
        return QString();
    int start = int(html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive));
    if (start < 0)
        start = 0;
    const QString mark = QLatin1String(kHighlightOpen) + term.toUpper().toHtmlEscaped()
                         + QLatin1String(kHighlightClose);
    QString out = html.left(start);
    int at = start;
    for (auto it = re.globalMatch(html, start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(2) < 0)
            continue;
        out.append(QStringView(html).mid(at, m.capturedStart(2) - at));
        out.append(mark);
        at = int(m.capturedEnd(2));
    }
    out.append(QStringView(html).mid(at));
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

namespace {

// Where an element's text or attribute value may end.
bool isTagBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
           || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

// The attributes of a tag from just after its name to its end (the '>'
// included or not), names in lower case, values as written.
QVector<QPair<QString, QString>> attributesOf(QStringView tag)
{
    QVector<QPair<QString, QString>> out;
    const qsizetype n = tag.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (isTagBlank(tag[i]) || tag[i] == QLatin1Char('/')))
            ++i;
        if (i >= n || tag[i] == QLatin1Char('>'))
            break;
        const qsizetype nameStart = i;
        while (i < n && !isTagBlank(tag[i]) && tag[i] != QLatin1Char('=')
               && tag[i] != QLatin1Char('>') && tag[i] != QLatin1Char('/'))
            ++i;
        const QString name = tag.mid(nameStart, i - nameStart).toString().toLower();
        while (i < n && isTagBlank(tag[i]))
            ++i;
        QString value;
        if (i < n && tag[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && isTagBlank(tag[i]))
                ++i;
            if (i < n && (tag[i] == QLatin1Char('"') || tag[i] == QLatin1Char('\''))) {
                const QChar quote = tag[i++];
                const qsizetype start = i;
                while (i < n && tag[i] != quote)
                    ++i;
                value = tag.mid(start, i - start).toString();
                ++i;
            } else {
                const qsizetype start = i;
                while (i < n && !isTagBlank(tag[i]) && tag[i] != QLatin1Char('>'))
                    ++i;
                value = tag.mid(start, i - start).toString();
            }
        }
        if (!name.isEmpty())
            out.append({name, value});
    }
    return out;
}

// Follows the nesting of a page's elements as the page view builds it and
// sums up what each costs (PageShape).
class ShapeMeter {
public:
    explicit ShapeMeter(PageShape* shape) : m_shape(shape) {}

    void open(const QString& name, QStringView attributes)
    {
        if (m_over)
            return;
        QStringList keys{name};
        bool selfClosed = false;
        for (qsizetype k = attributes.size() - 1; k >= 0; --k) {
            const QChar c = attributes[k];
            if (c == QLatin1Char('>') || isTagBlank(c))
                continue;
            selfClosed = c == QLatin1Char('/');
            break;
        }
        if (attributes.contains(QLatin1Char('='))) {
            bool named = false;
            for (const auto& [attr, value] : attributesOf(attributes)) {
                if (attr == QLatin1String("class")) {
                    for (const QString& c : value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                        keys << QLatin1Char('.') + c.toLower();
                } else if (attr == QLatin1String("id")) {
                    keys << QLatin1Char('#') + value.toLower();
                    named = true;
                } else if (attr == QLatin1String("name")) {
                    named = true;
                } else if (attr == QLatin1String("href") && name == QLatin1String("link")) {
                    m_shape->linkedSheets << value;
                }
            }
            m_shape->anchors += named ? 1 : 0;
        }
        static const QStringList empty = {QStringLiteral("br"), QStringLiteral("hr"),
                                          QStringLiteral("meta"), QStringLiteral("img")};
        if (selfClosed || empty.contains(name)) {
            ++m_count;
            add(keys, 1, int(m_open.size()) + 1);
            m_shape->deepest = std::max(m_shape->deepest, int(m_open.size()) + 1);
            return;
        }
        if (name == QLatin1String("p")) {
            // A paragraph ends the paragraph its run of text lies in.
            static const QStringList inlines = {
                QStringLiteral("a"),     QStringLiteral("abbr"),   QStringLiteral("acronym"),
                QStringLiteral("b"),     QStringLiteral("big"),    QStringLiteral("cite"),
                QStringLiteral("code"),  QStringLiteral("dfn"),    QStringLiteral("em"),
                QStringLiteral("font"),  QStringLiteral("i"),      QStringLiteral("kbd"),
                QStringLiteral("nobr"),  QStringLiteral("q"),      QStringLiteral("s"),
                QStringLiteral("samp"),  QStringLiteral("small"),  QStringLiteral("span"),
                QStringLiteral("strike"), QStringLiteral("strong"), QStringLiteral("sub"),
                QStringLiteral("sup"),   QStringLiteral("tt"),     QStringLiteral("u"),
                QStringLiteral("var"),
            };
            qsizetype k = m_open.size() - 1;
            while (k >= 0 && inlines.contains(m_open[k].name))
                --k;
            if (k >= 0 && m_open[k].name == name)
                popTo(k);
        } else {
            static const QStringList notInThemselves = {
                QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"),
                QStringLiteral("td"), QStringLiteral("tr"),
            };
            if (!m_open.isEmpty() && m_open.last().name == name && notInThemselves.contains(name))
                popTo(m_open.size() - 1);
        }
        m_open.append({name, keys, m_count++});
        m_shape->deepest = std::max(m_shape->deepest, int(m_open.size()));
        // Past the bound the page is not read as mark-up, and counting on
        // would only cost time.
        m_over = m_open.size() > kMaxNesting;
    }

    void close(const QString& name)
    {
        if (m_over)
            return;
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            if (m_open[k].name == name) {
                popTo(k);
                return;
            }
        }
    }

    void finish()
    {
        if (!m_over)
            popTo(0);
    }

private:
    struct Open {
        QString name;
        QStringList keys;
        qint64 before; // elements opened before this one
    };

    void popTo(qsizetype size)
    {
        while (m_open.size() > size) {
            const Open o = m_open.takeLast();
            add(o.keys, double(m_count - o.before), int(m_open.size()) + 1);
        }
    }

    void add(const QStringList& keys, double within, int depth)
    {
        auto sum = [&](PageShape::Load& l) {
            l.within += within;
            l.deep += within * depth;
        };
        sum(m_shape->all);
        for (const QString& k : keys)
            sum(m_shape->byKey[k]);
    }

    PageShape* m_shape;
    QVector<Open> m_open;
    qint64 m_count = 0;
    bool m_over = false;
};

QString cssWithoutComments(const QString& css)
{
    QString out;
    out.reserve(css.size());
    qsizetype i = 0;
    for (;;) {
        const qsizetype start = css.indexOf(QLatin1String("/*"), i);
        if (start < 0)
            break;
        out.append(QStringView(css).mid(i, start - i));
        out.append(QLatin1Char(' '));
        const qsizetype end = css.indexOf(QLatin1String("*/"), start + 2);
        if (end < 0)
            return out;
        i = end + 2;
    }
    out.append(QStringView(css).mid(i));
    return out;
}

void addSelector(QStringView text, SheetRules* out)
{
    const QString sel = text.trimmed().toString();
    if (sel.isEmpty())
        return;
    // A part the reckoning does not follow (an attribute, a function, a
    // quoted value) could apply anywhere: counted so.
    static const QRegularExpression unread(QStringLiteral("[\\[\\(\"'\\\\]"));
    if (sel.contains(unread)) {
        out->selectors.append({QString(), true});
        return;
    }
    QString parts = sel;
    parts.replace(QLatin1Char('>'), QLatin1Char(' '))
        .replace(QLatin1Char('+'), QLatin1Char(' '))
        .replace(QLatin1Char('~'), QLatin1Char(' '));
    const QStringList compounds = parts.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (compounds.isEmpty())
        return;
    QString last = compounds.last().toLower();
    last = last.left(last.indexOf(QLatin1Char(':')) < 0 ? last.size() : last.indexOf(QLatin1Char(':')));
    auto identAt = [&](qsizetype from) {
        qsizetype k = from;
        while (k < last.size() && last[k] != QLatin1Char('.') && last[k] != QLatin1Char('#'))
            ++k;
        return last.mid(from, k - from);
    };
    QString key;
    if (const qsizetype hash = last.indexOf(QLatin1Char('#')); hash >= 0)
        key = QLatin1Char('#') + identAt(hash + 1);
    else if (const qsizetype dot = last.indexOf(QLatin1Char('.')); dot >= 0)
        key = QLatin1Char('.') + identAt(dot + 1);
    else if (last != QLatin1String("*"))
        key = identAt(0);
    out->selectors.append({key, compounds.size() > 1});
}

QString importTarget(QStringView rule)
{
    QStringView t = rule.trimmed();
    if (t.startsWith(QLatin1String("url("), Qt::CaseInsensitive)) {
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        t = t.mid(4, close < 0 ? -1 : close - 4).trimmed();
    }
    if (!t.isEmpty() && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\''))) {
        const qsizetype close = t.indexOf(t.front(), 1);
        return t.mid(1, close < 0 ? -1 : close - 1).toString();
    }
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    return t.left(blank < 0 ? t.size() : blank).toString();
}

void readRules(const QString& css, qsizetype from, qsizetype to, SheetRules* out)
{
    qsizetype i = from;
    while (i < to) {
        const qsizetype brace = css.indexOf(QLatin1Char('{'), i);
        const qsizetype semi = css.indexOf(QLatin1Char(';'), i);
        const bool block = brace >= 0 && brace < to && (semi < 0 || brace < semi || semi >= to);
        if (!block) {
            if (semi < 0 || semi >= to)
                return;
            const QStringView statement = QStringView(css).mid(i, semi - i).trimmed();
            if (statement.startsWith(QLatin1String("@import"), Qt::CaseInsensitive))
                out->imports << importTarget(statement.mid(7));
            i = semi + 1;
            continue;
        }
        // The block's end: its braces matched.
        qsizetype close = brace + 1;
        for (int depth = 1; close < to; ++close) {
            if (css[close] == QLatin1Char('{'))
                ++depth;
            else if (css[close] == QLatin1Char('}') && --depth == 0)
                break;
        }
        const QStringView prelude = QStringView(css).mid(i, brace - i).trimmed();
        if (prelude.startsWith(QLatin1String("@media"), Qt::CaseInsensitive))
            readRules(css, brace + 1, close, out);
        else if (!prelude.startsWith(QLatin1Char('@')))
            for (const QStringView sel : prelude.split(QLatin1Char(',')))
                addSelector(sel, out);
        i = close + 1;
    }
}

} // namespace

SheetRules sheetRules(const QString& css)
{
    SheetRules out;
    const QString text = cssWithoutComments(css);
    readRules(text, 0, text.size(), &out);
    return out;
}

double markupWork(const PageShape& shape, const QVector<SheetRules>& sheets)
{
    // Measured on the page view: every rule is tried on every element and
    // each element around it; one that applies costs about eight times
    // that, and a rule that names what lies around costs about two for
    // each level it climbs.
    qsizetype rules = 0;
    for (const SheetRules& s : sheets)
        rules += s.selectors.size();
    double work = shape.all.within * (1 + double(rules) / 2);
    for (const SheetRules& s : sheets) {
        for (const SheetRules::Selector& sel : s.selectors) {
            const PageShape::Load l = sel.key.isEmpty() ? shape.all : shape.byKey.value(sel.key);
            work += 8 * l.within + (sel.nested ? 2 * l.deep : 0);
        }
    }
    return work;
}

bool readsAsMarkup(const PageShape& shape, const QVector<SheetRules>& sheets)
{
    return shape.deepest <= kMaxNesting && shape.anchors <= kMaxAnchors
           && markupWork(shape, sheets) <= kMaxMarkupWork;
}

QString boundPage(const QString& html, int maxTableDepth, int maxPictures, PageShape* shape)
{
    static const QStringList tableParts = {
        QStringLiteral("tr"),    QStringLiteral("td"),       QStringLiteral("th"),
        QStringLiteral("thead"), QStringLiteral("tbody"),    QStringLiteral("tfoot"),
        QStringLiteral("col"),   QStringLiteral("colgroup"), QStringLiteral("caption"),
    };
    const qsizetype n = html.size();
    auto skipSpace = [&](qsizetype at) {
        while (at < n && html.at(at).isSpace())
            ++at;
        return at;
    };
    // Where the tag or declaration from `from` ends: after the first '>'
    // that is not inside a value quoted right after its '='.
    auto tagEnd = [&](qsizetype from) {
        QChar quote, last;
        for (qsizetype k = from; k < n; ++k) {
            const QChar c = html.at(k);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && last == QLatin1Char('=')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                return k + 1;
            }
            if (!c.isSpace())
                last = c;
        }
        return n;
    };
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    int depth = 0; // tables open here, those taken out included
    int pictures = 0;
    PageShape unused;
    ShapeMeter meter(shape ? shape : &unused);
    qsizetype styleFrom = -1; // where the text of an open style element begins
    for (;;) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            if (styleFrom >= 0 && shape)
                shape->sheets << html.mid(styleFrom);
            break;
        }
        out.append(QStringView(html).mid(i, lt - i));
        if (QStringView(html).mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 4);
            i = end < 0 ? n : end + 3;
            out.append(QStringView(html).mid(lt, i - lt));
            continue;
        }
        if (lt + 1 < n && (html.at(lt + 1) == QLatin1Char('!') || html.at(lt + 1) == QLatin1Char('?'))) {
            i = tagEnd(lt + 1);
            out.append(QStringView(html).mid(lt, i - lt));
            continue;
        }
        // Blanks are passed over before and after a closing tag's '/'.
        qsizetype j = skipSpace(lt + 1);
        const bool closing = j < n && html.at(j) == QLatin1Char('/');
        if (closing)
            j = skipSpace(j + 1);
        const qsizetype nameStart = j;
        while (j < n && html.at(j).isLetterOrNumber())
            ++j;
        if (j == nameStart || !html.at(nameStart).isLetter()) {
            // No tag: written as the character it is, so that no tag is
            // ever made of it and what follows once a tag is taken out.
            out.append(QLatin1String("&lt;"));
            i = lt + 1;
            continue;
        }
        const QString name = html.mid(nameStart, j - nameStart).toLower();
        const qsizetype end = tagEnd(j);
        bool drop = false;
        if (name == QLatin1String("table")) {
            if (!closing) {
                drop = depth >= maxTableDepth;
                ++depth;
            } else if (depth > 0) {
                --depth;
                drop = depth >= maxTableDepth;
            }
        } else if (depth > maxTableDepth && tableParts.contains(name)) {
            drop = true;
        } else if (name == QLatin1String("img") && !closing) {
            drop = ++pictures > maxPictures;
        }
        if (!drop)
            out.append(QStringView(html).mid(lt, end - lt));
        else if (closing)
            out.append(QLatin1Char(' '));
        if (!drop && shape) {
            if (closing)
                meter.close(name);
            else
                meter.open(name, QStringView(html).mid(j, end - j));
            if (name == QLatin1String("style")) {
                if (!closing && styleFrom < 0) {
                    styleFrom = end;
                } else if (closing && styleFrom >= 0) {
                    shape->sheets << html.mid(styleFrom, lt - styleFrom);
                    styleFrom = -1;
                }
            }
        }
        i = end;
    }
    out.append(QStringView(html).mid(i));
    meter.finish();
    return out;
}

QVector<qsizetype> runBreaks(const QString& text, int bound)
{
    QVector<qsizetype> out;
    for (const RunMend& m : runMends(text, bound, std::numeric_limits<int>::max()))
        out.append(m.at);
    return out;
}

} // namespace HelpText
