// What reading a page's mark-up costs the page view, reckoned before the
// view reads it, and the page within the bounds that are kept by editing it
// (tables nested too deep, too many pictures, too many lines, its style
// elements written out as the view is handed them).
//
// The reckoning reads the page's tags exactly as the view's HTML reader
// does and nests the elements as it nests them: a page the two read
// differently is a page whose cost goes unreckoned. It reads the page once,
// front to back, keeping the elements open at each place on a stack; every
// question the view's reader answers by walking up through the elements
// open (the nearest block, row, table or list; the nearest element an end
// tag names) is answered from what each element on the stack keeps, so
// that no page costs the reckoning more than its length.
#include "help/core/HelpText.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <climits>
#include <limits>
#include <utility>

namespace HelpText {

namespace {

// The costs, in nanoseconds, as bench/help_text measured them on the page
// view (its growth rows), rounded up; the machine was busy with other work
// at the time, so an idle machine is faster.
constexpr double kByte = 200;             // a character of the page, laid out
constexpr double kElement = 20e3;         // an element read, built and laid out
constexpr double kPair = 40;              // an element and one element around it
constexpr double kTry = 40;               // a selector tried on such a pair
constexpr double kAttribute = 10;         //   and per attribute and character of their values
constexpr double kTestChar = 5;           // a test of a selector, per attribute and character it reads
constexpr double kMatch = 2e3;            // a selector met by such a pair, and
constexpr double kDeclaration = 300;      //   each declaration of its rule
constexpr double kClimb = 300;            // an element a selector looks at going up
constexpr double kSiblingStep = 300;      // a sibling a selector looks at
constexpr double kSiblingIndex = 0.5;     // a sibling passed while the one before is found
constexpr double kCell = 200e3;           // a table cell written in the page
constexpr double kGridCell = 10e3;        // a cell of a table's grid (columns times rows)
constexpr double kTableLevel = 2.5;       // what a table holds costs this again per level
constexpr double kListItem = 40;          // an item of a list, per item of it
constexpr double kListParagraph = 2;      // a paragraph in a list, per item of it
constexpr double kAnchor = 30;            // a named place, per named place
constexpr double kCssChar = 800;          // a character of a style sheet
constexpr double kCssRecovery = 3;        // a character passed again after a declaration in error
constexpr double kCssEscape = 0.03;       // a character moved for an escape

// Stands for a character reference this reading does not decode (a named
// one other than the few that make ASCII): the view decodes it, to a
// letter this reading cannot name, or keeps it as written. Either way no
// quote, line end or backslash: inside a quoted string of a style sheet it
// is a character of the string like any other.
constexpr char16_t kUnread = 0xFFFD;
// Stands for what this reading cannot tell at all in a style sheet: an
// escape it does not decode, mark-up the view passes over in a style's
// text. It may make structure anywhere, inside a string too.
constexpr char16_t kUnknown = 0xFFFE;

// ---------------------------------------------------------------------------
// The view's HTML reader: references, words, tags.

// A character reference at `amp`: what the view makes of it and where its
// reading goes on. As the view reads it: up to nine characters to a ";"
// (none of them white space), or the end of the page.
struct Reference {
    QString text;
    qsizetype next;
};

Reference readReference(QStringView s, qsizetype amp)
{
    const qsizetype start = amp + 1;
    const Reference none{QStringLiteral("&"), start};
    qsizetype k = start;
    qsizetype length = 0;
    while (k < s.size()) {
        const QChar c = s[k++];
        if (c.isSpace() || k - start > 9)
            return none;
        if (c == QLatin1Char(';'))
            break;
        ++length;
    }
    if (length == 0)
        return none;
    const QStringView name = s.mid(start, length);
    static const QHash<QString, QChar> ascii = {
        {QStringLiteral("amp"), QLatin1Char('&')},  {QStringLiteral("AMP"), QLatin1Char('&')},
        {QStringLiteral("lt"), QLatin1Char('<')},   {QStringLiteral("LT"), QLatin1Char('<')},
        {QStringLiteral("gt"), QLatin1Char('>')},   {QStringLiteral("GT"), QLatin1Char('>')},
        {QStringLiteral("quot"), QLatin1Char('"')}, {QStringLiteral("QUOT"), QLatin1Char('"')},
        {QStringLiteral("apos"), QLatin1Char('\'')},
    };
    if (const auto it = ascii.constFind(name.toString()); it != ascii.constEnd())
        return {QString(*it), k};
    if (name.size() > 1 && name[0] == QLatin1Char('#')) {
        QStringView digits = name.mid(1);
        int base = 10;
        if (digits[0].toLower() == QLatin1Char('x')) {
            digits = digits.mid(1);
            base = 16;
        }
        bool ok = false;
        const uint code = digits.toUInt(&ok, base);
        if (!ok)
            return none;
        // The view maps 0x80 to 0x9F as Windows-1252 (no ASCII there).
        if ((code >= 0x80 && code < 0xA0) || code > 0x10FFFF)
            return {QString(QChar(kUnread)), k};
        const char32_t c = code;
        return {QString::fromUcs4(&c, 1), k};
    }
    for (const QChar c : name) {
        if (c.unicode() > 0x7F || !c.isLetterOrNumber())
            return none;
    }
    return {QString(QChar(kUnread)), k};
}

// The page's text as the view takes it in: references decoded.
QString decodeText(QStringView s)
{
    QString out;
    out.reserve(s.size());
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype amp = s.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            out.append(s.mid(i));
            break;
        }
        out.append(s.mid(i, amp - i));
        const Reference r = readReference(s, amp);
        out.append(r.text);
        i = r.next;
    }
    return out;
}

// White space as the view passes over it between the parts of a tag.
qsizetype skipSpace(QStringView s, qsizetype pos)
{
    while (pos < s.size() && s[pos].isSpace() && s[pos] != QChar::ParagraphSeparator)
        ++pos;
    return pos;
}

// A word of a tag (its name, an attribute's name or value) as the view
// reads it from `pos`: in double quotes (references decoded), in single
// quotes (a quote after a backslash does not end it), or up to a '>', a
// "/>", a '<', an '=' or white space (references decoded).
struct Word {
    QString text;
    qsizetype end;
};

Word readWord(QStringView s, qsizetype pos)
{
    const qsizetype n = s.size();
    QString word;
    if (pos < n && s[pos] == QLatin1Char('"')) {
        ++pos;
        while (pos < n) {
            const QChar c = s[pos++];
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('&')) {
                const Reference r = readReference(s, pos - 1);
                word += r.text;
                pos = r.next;
            } else {
                word += c;
            }
        }
    } else if (pos < n && s[pos] == QLatin1Char('\'')) {
        ++pos;
        while (pos < n) {
            const QChar c = s[pos++];
            if (c == QLatin1Char('\'') && s[pos - 2] != QLatin1Char('\\'))
                break;
            word += c;
        }
    } else {
        while (pos < n) {
            const QChar c = s[pos++];
            if (c == QLatin1Char('>') || (c == QLatin1Char('/') && pos < n && s[pos] == QLatin1Char('>'))
                || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()) {
                --pos;
                break;
            }
            if (c == QLatin1Char('&')) {
                const Reference r = readReference(s, pos - 1);
                word += r.text;
                pos = r.next;
            } else {
                word += c;
            }
        }
    }
    return {word, pos};
}

// A '<' and what follows, as the view reads it.
struct TagRead {
    enum Kind {
        NoTag,   // no letter begins its name: written out as "&lt;"
        Skipped, // a comment or a declaration ("<!...>"), which the view passes over
        Open,
        Close,
    } kind;
    qsizetype end; // just after the tag
    QString name;  // lower case, references decoded
    QVector<QPair<QString, QString>> attributes;
    bool closed = false; // a '/' after its attributes
};

TagRead readTag(QStringView s, qsizetype lt)
{
    const qsizetype n = s.size();
    qsizetype pos = skipSpace(s, lt + 1);
    if (pos < n && s[pos] == QLatin1Char('!')) {
        ++pos;
        if (pos + 1 < n && s[pos] == QLatin1Char('-') && s[pos + 1] == QLatin1Char('-')) {
            const qsizetype end = s.indexOf(QLatin1String("-->"), pos + 2);
            return {TagRead::Skipped, end < 0 ? n : end + 3, {}, {}, false};
        }
        while (pos < n) {
            if (s[pos++] == QLatin1Char('>'))
                break;
        }
        return {TagRead::Skipped, pos, {}, {}, false};
    }
    if (pos < n && s[pos] == QLatin1Char('/')) {
        const Word w = readWord(s, pos + 1);
        pos = w.end;
        while (pos < n) {
            if (s[pos++] == QLatin1Char('>'))
                break;
        }
        return {TagRead::Close, pos, w.text.toLower().trimmed(), {}, false};
    }
    const Word name = readWord(s, pos);
    if (name.text.isEmpty() || !(s[pos].isLetter() || s[pos] == QLatin1Char('?')))
        return {TagRead::NoTag, lt + 1, {}, {}, false};
    TagRead tag{TagRead::Open, 0, name.text.toLower(), {}, false};
    pos = name.end;
    if (pos < n && s[pos].isSpace()) {
        while (pos < n) {
            pos = skipSpace(s, pos);
            if (pos < n && (s[pos] == QLatin1Char('>') || s[pos] == QLatin1Char('/')))
                break;
            const Word key = readWord(s, pos);
            pos = key.end;
            if (key.text.isEmpty())
                break;
            pos = skipSpace(s, pos);
            QString value = QStringLiteral("1");
            if (pos < n && s[pos] == QLatin1Char('=')) {
                pos = skipSpace(s, pos + 1);
                const Word v = readWord(s, pos);
                pos = v.end;
                value = v.text;
            }
            if (!value.isEmpty())
                tag.attributes.append({key.text.toLower(), value});
        }
    }
    while (pos < n && s[pos] != QLatin1Char('>')) {
        if (s[pos] == QLatin1Char('/'))
            tag.closed = true;
        ++pos;
    }
    tag.end = std::min(pos + 1, n);
    return tag;
}

// ---------------------------------------------------------------------------
// The view's elements: what each is to its reader.

enum class Id : quint8 {
    Other,
    Body, // "body", and "qt" which the view reads as the body
    Caption,
    Dd,
    Dl,
    Dt,
    Head,
    Li,
    Link,
    Ol,
    P,
    Style,
    Table,
    Tbody,
    Td,
    Tfoot,
    Th,
    Thead,
    Tr,
    Ul,
    Empty, // holds nothing: "img", "hr", "br", "meta"
};

enum class Display : quint8 { Inline, Block, Table, None };

struct Kind {
    Id id = Id::Other;
    Display display = Display::Inline; // so are the elements the view does not know
};

Kind kindOf(const QString& name)
{
    static const QHash<QString, Kind> known = [] {
        QHash<QString, Kind> k;
        const Display B = Display::Block, I = Display::Inline, T = Display::Table, N = Display::None;
        for (const char* inl : {"a", "address", "b", "big", "cite", "code", "dfn", "em", "font", "html",
                                "i", "kbd", "nobr", "s", "samp", "small", "span", "strong", "sub", "sup",
                                "tt", "u", "var"})
            k.insert(QLatin1String(inl), {Id::Other, I});
        for (const char* blk : {"blockquote", "center", "div", "h1", "h2", "h3", "h4", "h5", "h6", "pre"})
            k.insert(QLatin1String(blk), {Id::Other, B});
        for (const char* none : {"script", "title"})
            k.insert(QLatin1String(none), {Id::Other, N});
        k.insert(QStringLiteral("body"), {Id::Body, B});
        k.insert(QStringLiteral("qt"), {Id::Body, B});
        k.insert(QStringLiteral("caption"), {Id::Caption, B});
        k.insert(QStringLiteral("dd"), {Id::Dd, B});
        k.insert(QStringLiteral("dl"), {Id::Dl, B});
        k.insert(QStringLiteral("dt"), {Id::Dt, B});
        k.insert(QStringLiteral("head"), {Id::Head, N});
        k.insert(QStringLiteral("li"), {Id::Li, B});
        k.insert(QStringLiteral("link"), {Id::Link, N});
        k.insert(QStringLiteral("ol"), {Id::Ol, B});
        k.insert(QStringLiteral("p"), {Id::P, B});
        k.insert(QStringLiteral("style"), {Id::Style, N});
        k.insert(QStringLiteral("table"), {Id::Table, T});
        k.insert(QStringLiteral("tbody"), {Id::Tbody, T});
        k.insert(QStringLiteral("td"), {Id::Td, B});
        k.insert(QStringLiteral("tfoot"), {Id::Tfoot, T});
        k.insert(QStringLiteral("th"), {Id::Th, B});
        k.insert(QStringLiteral("thead"), {Id::Thead, T});
        k.insert(QStringLiteral("tr"), {Id::Tr, T});
        k.insert(QStringLiteral("ul"), {Id::Ul, B});
        k.insert(QStringLiteral("img"), {Id::Empty, I});
        k.insert(QStringLiteral("br"), {Id::Empty, I});
        k.insert(QStringLiteral("hr"), {Id::Empty, B});
        k.insert(QStringLiteral("meta"), {Id::Empty, N});
        return k;
    }();
    return known.value(name);
}

bool isTablePart(const QString& name)
{
    static const QSet<QString> parts = {
        QStringLiteral("tr"),    QStringLiteral("td"),    QStringLiteral("th"),
        QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
        QStringLiteral("col"),   QStringLiteral("colgroup"), QStringLiteral("caption"),
    };
    return parts.contains(name);
}

// How much more what lies in `tables` tables costs to lay out than the
// same at the top of the page: each table lays out what it holds again
// for each of its own layouts.
double tableFactor(int tables)
{
    return tables <= 1 ? 1 : std::pow(kTableLevel, tables - 1);
}

// What a style sheet's text costs the view to read (the sheet, or a style
// attribute as the rule it is read as), and its rules.
SheetRules readSheet(const QString& css);

void addLoad(PageShape::Load* to, const PageShape::Load& l)
{
    to->within += l.within;
    to->deep += l.deep;
    to->adjacent += l.adjacent;
    to->walk += l.walk;
    to->pathAdjacent += l.pathAdjacent;
    to->pathWalk += l.pathWalk;
    to->attributes += l.attributes;
    to->pathAttributes += l.pathAttributes;
    to->siblingAttributes += l.siblingAttributes;
    to->pathSiblingAttributes += l.pathSiblingAttributes;
}

// ---------------------------------------------------------------------------
// The elements as the view nests them, and what they cost.

class Reckoning {
public:
    explicit Reckoning(PageShape* shape) : m_shape(shape)
    {
        Frame root;
        root.display = Display::Block; // stands for no element: no rule climbs past it
        m_open.append(root);
    }

    // An open tag: the element as the view places it. False for a table
    // that would lie deeper than maxTableDepth (then the caller leaves it
    // out, with the table parts inside it).
    bool open(const TagRead& tag, int maxTableDepth)
    {
        const Kind kind = kindOf(tag.name);
        if (kind.id == Id::Table && m_open.last().tables + 1 > maxTableDepth)
            return false;
        endStyle();
        int p = int(m_open.size()) - 1;
        // A cell with no row around it, and a row with no table, get one
        // of their own.
        if (kind.id == Id::Td && m_open[p].nearestTr == 0) {
            push(frameFor(QStringLiteral("table"), {Id::Table, Display::Table}, p), p);
            p = int(m_open.size()) - 1;
            push(frameFor(QStringLiteral("tr"), {Id::Tr, Display::Table}, p), p);
            p = int(m_open.size()) - 1;
        } else if (kind.id == Id::Tr && m_open[p].nearestTable == 0) {
            push(frameFor(QStringLiteral("table"), {Id::Table, Display::Table}, p), p);
            p = int(m_open.size()) - 1;
        }
        // A paragraph in a paragraph's run of text ends that paragraph.
        if (kind.id == Id::P) {
            const int block = m_open[p].nearestBlock;
            if (block != 0 && m_open[block].id == Id::P)
                p = block;
        }
        if ((kind.id == Id::P || kind.id == Id::Li) && m_open[p].id == kind.id)
            p = m_open[p].parent;
        // Elements that go only in certain others go to the nearest such.
        switch (kind.id) {
        case Id::Dd:
        case Id::Dt:
            p = m_open[p].nearestDl;
            break;
        case Id::Tr:
            p = m_open[p].nearestRowHome;
            break;
        case Id::Td:
        case Id::Th:
            p = m_open[p].nearestTr;
            break;
        case Id::Thead:
        case Id::Tbody:
        case Id::Tfoot:
        case Id::Caption:
            p = m_open[p].nearestTable;
            break;
        case Id::Body:
            p = m_open[p].nearestNotHead;
            break;
        default:
            break;
        }
        Frame f = frameFor(tag.name, kind, p);
        readAttributes(tag, kind, &f);
        push(f, p);
        if (kind.id == Id::Empty || tag.closed) {
            closeTo(int(m_open.size()) - 1);
        } else if (kind.id == Id::Style) {
            m_style = int(m_open.size()) - 1;
            m_styleText.clear();
        }
        return true;
    }

    // An end tag: the nearest element of that name ends, with all opened in
    // it. Every end tag met while a style element is the last element read
    // makes the view read the style's text (so far) again.
    void close(const QString& name)
    {
        if (m_style >= 0)
            ++m_styleReads;
        if (name.isEmpty() || kindOf(name).id == Id::Empty)
            return; // the view finds no such element, or ends one that holds nothing
        const auto it = m_openByTag.constFind(name);
        if (it == m_openByTag.constEnd() || it->isEmpty())
            return;
        endStyle();
        closeTo(it->last());
    }

    // Text between tags, at the current place.
    void text(QStringView raw)
    {
        m_shape->work += kByte * double(raw.size()) * tableFactor(m_open.last().tables);
        if (m_style >= 0)
            m_styleText += decodeText(raw);
    }

    // A tag's own characters.
    void bytes(qsizetype length)
    {
        m_shape->work += kByte * double(length) * tableFactor(m_open.last().tables);
    }

    // A comment or declaration: the view passes over it, and over the
    // white space after it unless the text keeps white space, so what
    // stands on either side in a style may become one word or stay two.
    void skipped(qsizetype length)
    {
        bytes(length);
        if (m_style >= 0)
            m_styleText += QChar(kUnknown);
    }

    // Whether what is read now is shown at all (it lies in the head, a
    // title, a script or the like).
    bool hidden() const { return m_open.last().display == Display::None; }

    void finish()
    {
        endStyle();
        closeTo(1);
        const double anchors = m_shape->anchors;
        m_shape->work += kAnchor * anchors * anchors;
        if (m_over)
            m_shape->work = std::numeric_limits<double>::infinity();
    }

private:
    struct Span {
        qint64 row = 0, rows = 0, columns = 0;
    };
    struct TableState {
        qint64 rows = 0;
        qint64 columns = 0;
        QVector<Span> spanFor; // per column: the cell that covers it last
    };
    struct Frame {
        Id id = Id::Other;
        Display display = Display::Inline;
        QString tag;
        QStringList keys;
        bool unread = false; // a class or id this reading cannot name
        int parent = 0;
        qint64 before = 0;   // elements read before it
        int depth = 0;       // it and the elements around it
        qint64 place = 0;    // its place among its parent's elements
        qint64 children = 0;
        double pathAdjacent = 0, pathWalk = 0;
        int tables = 0;      // tables around it, itself included
        int nearestBlock = 0, nearestDl = 0, nearestTr = 0, nearestRowHome = 0, nearestTable = 0,
            nearestNotHead = 0, nearestList = 0;
        int table = -1;      // its table's state
        QVector<QPair<qint64, qint64>> cells; // a row's cells: columns and rows each spans
        qint64 colSpan = 1, rowSpan = 1;
        qint64 items = 0, blocks = 0; // a list's items, and the paragraphs in it
        double attributes = 0;        // its attributes and the characters of their values
        double childAttributes = 0;   // those of its elements so far
        double pathAttributes = 0;    // its own and those of the elements it lies in
        double siblingAttributes = 0; // those of the siblings before it
        double pathSiblingAttributes = 0; // and of those before each element it lies in
    };

    Frame frameFor(const QString& tag, Kind kind, int parent)
    {
        const Frame& up = m_open[parent];
        Frame f;
        f.id = kind.id;
        f.display = up.display == Display::None ? Display::None : kind.display;
        f.tag = tag;
        f.keys = QStringList{tag};
        f.unread = tag.contains(QChar(kUnread));
        f.parent = parent;
        return f;
    }

    void readAttributes(const TagRead& tag, Kind kind, Frame* f)
    {
        bool named = false;
        QString href, type;
        for (const auto& [key, value] : tag.attributes) {
            f->attributes += 1 + double(value.size());
            if (key == QLatin1String("class")) {
                for (const QString& c : value.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    f->keys << QLatin1Char('.') + c.toLower();
                f->unread = f->unread || value.contains(QChar(kUnread));
            } else if (key == QLatin1String("id")) {
                f->keys << QLatin1Char('#') + value.toLower();
                f->unread = f->unread || value.contains(QChar(kUnread));
                named = true;
            } else if (key == QLatin1String("name")) {
                named = true;
            } else if (key == QLatin1String("style")) {
                // Read as a rule of its own, applied to this element alone.
                const SheetRules rule = readSheet(QStringLiteral("* {") + value + QLatin1Char('}'));
                m_shape->work += rule.work;
                for (const SheetRules::Selector& s : rule.selectors)
                    m_shape->work += kDeclaration * s.declarations;
            } else if (key == QLatin1String("colspan")) {
                bool ok = false;
                const int v = value.toInt(&ok);
                if (ok)
                    f->colSpan = std::clamp(v, 1, 20480);
            } else if (key == QLatin1String("rowspan")) {
                bool ok = false;
                const int v = value.toInt(&ok);
                if (ok)
                    f->rowSpan = std::max(1, v);
            } else if (key == QLatin1String("href")) {
                href = value;
            } else if (key == QLatin1String("type")) {
                type = value;
            }
        }
        m_shape->anchors += named ? 1 : 0;
        if (kind.id == Id::Link && !href.isEmpty() && type == QLatin1String("text/css"))
            m_shape->linkedSheets << href;
    }

    void push(Frame f, int parent)
    {
        closeTo(parent + 1);
        Frame& up = m_open[parent];
        const int self = int(m_open.size());
        f.before = m_count++;
        f.depth = up.depth + 1;
        f.place = up.children++;
        const double place = double(f.place);
        f.pathAdjacent = up.pathAdjacent + place;
        f.pathWalk = up.pathWalk + place * (place + 1) / 2;
        f.siblingAttributes = up.childAttributes;
        up.childAttributes += f.attributes;
        f.pathAttributes = up.pathAttributes + f.attributes;
        f.pathSiblingAttributes = up.pathSiblingAttributes + f.siblingAttributes;
        f.tables = up.tables + (f.id == Id::Table ? 1 : 0);
        const bool block = f.display == Display::Block;
        f.nearestBlock = block ? self : up.nearestBlock;
        f.nearestDl = f.id == Id::Dl ? self : up.nearestDl;
        f.nearestTr = f.id == Id::Tr ? self : up.nearestTr;
        const bool rowHome = f.id == Id::Table || f.id == Id::Thead || f.id == Id::Tbody || f.id == Id::Tfoot;
        f.nearestRowHome = rowHome ? self : up.nearestRowHome;
        f.nearestTable = f.id == Id::Table ? self : up.nearestTable;
        f.nearestNotHead = f.id != Id::Head ? self : up.nearestNotHead;
        f.nearestList = (f.id == Id::Ul || f.id == Id::Ol) ? self : up.nearestList;
        if (f.id == Id::Table) {
            f.table = int(m_tables.size());
            m_tables.append(TableState());
        }

        ++m_shape->elements;
        m_shape->deepest = std::max(m_shape->deepest, f.depth);
        m_shape->work += kElement * tableFactor(up.tables) + kPair * f.depth;
        if (f.id == Id::Td || f.id == Id::Th) {
            m_shape->work += kCell * tableFactor(up.tables);
            if (up.id == Id::Tr)
                up.cells.append({f.colSpan, f.rowSpan});
        }
        if (up.nearestList != 0) {
            Frame& list = m_open[up.nearestList];
            list.items += f.id == Id::Li ? 1 : 0;
            list.blocks += block && f.id != Id::Li ? 1 : 0;
        }
        m_openByTag[f.tag].append(self);
        m_open.append(f);
    }

    // Ends the elements from `size` on.
    void closeTo(int size)
    {
        while (m_open.size() > std::max(size, 1))
            pop();
    }

    void pop()
    {
        const Frame f = m_open.takeLast();
        QVector<int>& sameTag = m_openByTag[f.tag];
        sameTag.removeLast();
        const double within = double(m_count - f.before);
        if (!m_over) {
            const double place = double(f.place);
            PageShape::Load l;
            l.within = within;
            l.deep = within * f.depth;
            l.adjacent = within * place;
            l.walk = within * place * (place + 1) / 2;
            l.pathAdjacent = within * f.pathAdjacent;
            l.pathWalk = within * f.pathWalk;
            l.attributes = within * f.attributes;
            l.pathAttributes = within * f.pathAttributes;
            l.siblingAttributes = within * f.siblingAttributes;
            l.pathSiblingAttributes = within * f.pathSiblingAttributes;
            add(&m_shape->all, l);
            for (const QString& key : f.keys)
                add(&m_shape->byKey[key], l);
            if (f.unread)
                add(&m_shape->unread, l);
        }
        if (f.id == Id::Tr)
            endRow(f);
        if (f.id == Id::Table)
            endTable(f);
        if (f.id == Id::Ul || f.id == Id::Ol)
            m_shape->work += double(f.items) * (kListItem * double(f.items) + kListParagraph * double(f.blocks));
        if (m_shape->work > kMaxMarkupWork)
            m_over = true; // past the bound already: the rest need not be summed
    }

    static void add(PageShape::Load* to, const PageShape::Load& l) { addLoad(to, l); }

    // A row ends: its cells take their columns as the view counts them (a
    // cell that spans rows keeps its columns in the rows below).
    void endRow(const Frame& row)
    {
        const Frame& up = m_open.last();
        int tableFrame = -1;
        if (up.id == Id::Table)
            tableFrame = int(m_open.size()) - 1;
        else if ((up.id == Id::Thead || up.id == Id::Tbody || up.id == Id::Tfoot) && m_open.size() > 1
                 && m_open[m_open.size() - 2].id == Id::Table)
            tableFrame = int(m_open.size()) - 2;
        if (tableFrame < 0 || m_over)
            return;
        TableState& t = m_tables[m_open[tableFrame].table];
        // Every column the row reaches is a cell of the grid to lay out:
        // past the bound, no more is counted.
        auto overBound = [&](qint64 columns) {
            m_over = m_over || double(m_gridSteps + columns) * kGridCell > kMaxMarkupWork;
            return m_over;
        };
        qint64 columns = 0;
        for (const auto& [colSpan, rowSpan] : row.cells) {
            while (columns < t.spanFor.size()) {
                const Span& s = t.spanFor[columns];
                if (s.row + s.rows <= t.rows)
                    break;
                columns += s.columns;
                if (overBound(columns))
                    return;
            }
            const qint64 first = columns;
            columns += colSpan;
            if (overBound(columns))
                return;
            if (t.spanFor.size() < columns)
                t.spanFor.resize(columns);
            for (qint64 c = first; c < columns; ++c)
                t.spanFor[c] = Span{t.rows, rowSpan, colSpan};
        }
        m_gridSteps += columns;
        t.columns = std::max(t.columns, columns);
        ++t.rows;
    }

    void endTable(const Frame& table)
    {
        const TableState& t = m_tables[table.table];
        if (t.rows > 0 && t.columns > 0) {
            const double grid = double(t.rows) * double(t.columns);
            m_shape->cells += t.rows * t.columns;
            m_shape->work += kGridCell * grid * tableFactor(table.tables);
        }
    }

    // The style element stops being the last element read: its text, as
    // many times as the view read it.
    void endStyle()
    {
        if (m_style < 0)
            return;
        if (m_styleReads > 0)
            m_shape->sheets.append({m_styleText, m_styleReads});
        m_style = -1;
        m_styleReads = 0;
        m_styleText.clear();
    }

    PageShape* m_shape;
    QVector<Frame> m_open;
    QHash<QString, QVector<int>> m_openByTag;
    QVector<TableState> m_tables;
    qint64 m_count = 0;
    qint64 m_gridSteps = 0;
    bool m_over = false;
    int m_style = -1; // the style element, while it is the last element read
    int m_styleReads = 0;
    QString m_styleText;
};

// ---------------------------------------------------------------------------
// Style sheets.

// How the view's style sheet reader sees the text, where this reading can
// follow it: strings, comments (white space to it) and addresses are
// passed over whole, and braces, semicolons and commas outside them are the
// sheet's structure. Where it cannot be sure (a backslash, which may make
// any character an escape or be replaced by one; an address holding what
// could be structure; a reference it did not decode outside a string;
// what it cannot tell at all), the sheet is counted at its worst: every
// brace, comma and such place a selector that may apply anywhere and climb
// anywhere, every semicolon a declaration of every rule.
struct Structure {
    QString clean;          // the text, comments made blanks
    QVector<qsizetype> at;  // where each brace, semicolon and comma is in `clean`
    QVector<qsizetype> ats; // where each "@" outside strings and comments is
    bool sure = true;
};

bool isBlankCss(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
           || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

Structure structureOf(const QString& css)
{
    Structure out;
    out.clean = css;
    const qsizetype n = css.size();
    if (css.contains(QLatin1Char('\\')) || css.contains(QChar(kUnknown)))
        out.sure = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = css[i];
        if (c == QLatin1Char('/') && i + 1 < n && css[i + 1] == QLatin1Char('*')) {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (qsizetype k = i; k < stop; ++k)
                out.clean[k] = QLatin1Char(' ');
            i = stop;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // To the same quote, or the end of the line (a string in error).
            qsizetype k = i + 1;
            while (k < n && css[k] != c && css[k] != QLatin1Char('\n') && css[k] != QLatin1Char('\r')
                   && css[k] != QLatin1Char('\f'))
                ++k;
            i = k < n && css[k] == c ? k + 1 : k;
        } else if ((c == QLatin1Char('u') || c == QLatin1Char('U')) && i + 3 < n
                   && QStringView(css).mid(i, 4).compare(QLatin1String("url("), Qt::CaseInsensitive) == 0) {
            // An address written without quotes may hold any of the
            // structure's characters.
            qsizetype k = i + 4;
            while (k < n && css[k] != QLatin1Char(')') && css[k] != QLatin1Char('"')
                   && css[k] != QLatin1Char('\'')) {
                const QChar u = css[k];
                if (u == QLatin1Char('{') || u == QLatin1Char('}') || u == QLatin1Char(';')
                    || u == QLatin1Char(','))
                    out.sure = false;
                ++k;
            }
            i += 4;
        } else {
            if (c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(';')
                || c == QLatin1Char(','))
                out.at.append(i);
            else if (c == QLatin1Char('@'))
                out.ats.append(i);
            else if (c.unicode() == kUnread)
                out.sure = false; // kept as written, it holds a semicolon
            ++i;
        }
    }
    return out;
}

// A selector that may apply to any element, climb the whole nesting and
// walk every sibling on the way.
SheetRules::Selector anywhere(int declarations)
{
    SheetRules::Selector s;
    s.up = true;
    s.walks = 1;
    s.aside = true;
    s.tests = kMaxSelectorTests;
    s.declarations = declarations;
    return s;
}

// A selector's text: what its last part names and how it reaches the
// elements around.
SheetRules::Selector readSelector(QStringView text, int declarations)
{
    // Attribute tests and arguments are taken out (what they test does not
    // change what the last part names); anything else this reading does not
    // know may apply anywhere.
    QString plain;
    int brackets = 0, parens = 0;
    int attributeTests = 0;
    QChar quote;
    for (const QChar c : text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('[')) {
            attributeTests += brackets == 0 && parens == 0 ? 1 : 0;
            ++brackets;
        } else if (c == QLatin1Char('(')) {
            ++parens;
        } else if (c == QLatin1Char(']') && brackets > 0) {
            --brackets;
        } else if (c == QLatin1Char(')') && parens > 0) {
            --parens;
        } else if (brackets || parens) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\''))
                quote = c;
        } else {
            plain += c;
        }
    }
    if (brackets || parens || !quote.isNull())
        return anywhere(declarations);
    // The parts, and the combinator between each two (a blank where none
    // is written).
    QStringList parts;
    QString combinators;
    QString part;
    QChar pending;
    for (const QChar c : std::as_const(plain)) {
        if (isBlankCss(c)) {
            if (!part.isEmpty())
                parts.append(std::exchange(part, QString()));
            continue;
        }
        if (c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('~')) {
            if (!part.isEmpty())
                parts.append(std::exchange(part, QString()));
            if (parts.isEmpty() || !pending.isNull())
                return anywhere(declarations);
            pending = c;
            continue;
        }
        const bool known = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')
                           || c == QLatin1Char('.') || c == QLatin1Char('#') || c == QLatin1Char(':')
                           || c == QLatin1Char('*')
                           || (c.unicode() > 0x7F && c.unicode() != kUnread && c.unicode() != kUnknown);
        if (!known)
            return anywhere(declarations);
        if (part.isEmpty() && !parts.isEmpty()) {
            combinators += pending.isNull() ? QLatin1Char(' ') : pending;
            pending = QChar();
        }
        part += c;
    }
    if (!part.isEmpty())
        parts.append(part);
    if (parts.isEmpty() || !pending.isNull())
        return anywhere(declarations);
    SheetRules::Selector s;
    s.declarations = declarations;
    // Every name, class, id and state is a test, and so is each attribute
    // test taken out above.
    s.tests = attributeTests;
    for (const QString& p : std::as_const(parts)) {
        const QChar first = p.front();
        s.tests += first != QLatin1Char('*') && first != QLatin1Char('.') && first != QLatin1Char('#')
                           && first != QLatin1Char(':')
                       ? 1
                       : 0;
        for (const QChar c : p)
            s.tests += c == QLatin1Char('.') || c == QLatin1Char('#') || c == QLatin1Char(':') ? 1 : 0;
    }
    s.tests = std::max(s.tests, 1);
    // From the last part back: a sibling part met after going up is
    // looked for among the siblings of an element above.
    bool climbed = false;
    for (qsizetype k = combinators.size() - 1; k >= 0; --k) {
        const QChar c = combinators[k];
        if (c == QLatin1Char(' ') || c == QLatin1Char('>')) {
            s.up = true;
            climbed = true;
        } else {
            (c == QLatin1Char('~') ? s.walks : s.steps) += 1;
            s.aside = s.aside || climbed;
        }
    }
    // The last part's key: an id, else a class, else the element's name.
    QString last = parts.last().toLower();
    const qsizetype colon = last.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        last.truncate(colon);
    auto identAt = [&](qsizetype from) {
        qsizetype k = from;
        while (k < last.size() && last[k] != QLatin1Char('.') && last[k] != QLatin1Char('#'))
            ++k;
        return last.mid(from, k - from);
    };
    const qsizetype dot = last.indexOf(QLatin1Char('.'));
    if (const qsizetype hash = last.indexOf(QLatin1Char('#')); hash >= 0)
        s.key = QLatin1Char('#') + identAt(hash + 1);
    else if (dot >= 0)
        s.key = QLatin1Char('.') + identAt(dot + 1);
    else if (last != QLatin1String("*"))
        s.key = identAt(0);
    // The view makes a part's class and attribute tests first, in the order
    // written: an element without the first class fails there. (With an
    // attribute test, which may come first, any element may go on.)
    if (dot >= 0 && attributeTests == 0)
        s.testKey = QLatin1Char('.') + identAt(dot + 1);
    return s;
}

// Where an @import names a sheet: a quoted string or url(...), backslashes
// dropped as the view drops them.
QString importTarget(QStringView rule)
{
    QStringView t = rule.trimmed();
    if (t.startsWith(QLatin1String("url("), Qt::CaseInsensitive)) {
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        t = t.mid(4, close < 0 ? -1 : close - 4).trimmed();
    }
    QString target;
    if (!t.isEmpty() && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\''))) {
        const qsizetype close = t.indexOf(t.front(), 1);
        target = t.mid(1, close < 0 ? -1 : close - 1).toString();
    } else {
        qsizetype end = 0;
        while (end < t.size() && !isBlankCss(t[end]) && t[end] != QLatin1Char(';'))
            ++end;
        target = t.left(end).toString();
    }
    target.remove(QLatin1Char('\\'));
    return target;
}

// The text the view's sheet reader reads: each backslash and the hex
// digits after it made one character (which moves the rest of the text
// once per escape).
QString unescaped(const QString& css, qsizetype* escapes)
{
    QString out;
    out.reserve(css.size());
    *escapes = 0;
    qsizetype i = 0;
    while (i < css.size()) {
        if (css[i] != QLatin1Char('\\')) {
            out += css[i++];
            continue;
        }
        qsizetype k = i + 1;
        while (k < css.size() && k - i - 1 < 7 && isxdigit(css[k].unicode() < 0x80 ? css[k].toLatin1() : 0))
            ++k;
        const qsizetype digits = std::min<qsizetype>(k - i - 1, 6);
        if (digits == 0) {
            out += css[i++];
            continue;
        }
        ++*escapes;
        bool ok = false;
        const ushort code = QStringView(css).mid(i + 1, digits).toUShort(&ok, 16);
        out += ok ? QChar(code) : QChar(kUnknown);
        i += 1 + digits;
    }
    return out;
}

SheetRules readSheet(const QString& css)
{
    SheetRules out;
    qsizetype escapes = 0;
    const QString text = unescaped(css, &escapes);
    const double length = double(css.size());
    out.work = kCssChar * length + kCssEscape * double(escapes) * length;
    const Structure st = structureOf(text);
    const QString& s = st.clean;
    // Every "@import" the view could read: outside strings and comments, or
    // wherever it stands in a sheet this reading cannot be sure of.
    QVector<qsizetype> imports = st.ats;
    if (!st.sure) {
        imports.clear();
        for (qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0; at = text.indexOf(QLatin1Char('@'), at + 1))
            imports.append(at);
    }
    for (const qsizetype at : std::as_const(imports)) {
        if (QStringView(text).mid(at, 7).compare(QLatin1String("@import"), Qt::CaseInsensitive) != 0)
            continue;
        const QString target = importTarget(QStringView(text).mid(at + 7));
        if (!target.isEmpty())
            out.imports << target;
    }
    if (!st.sure) {
        // At its worst: see Structure.
        qsizetype places = 0, semicolons = 0;
        for (const QChar c : css) {
            const bool unsure =
                c == QLatin1Char('\\') || c.unicode() == kUnread || c.unicode() == kUnknown;
            places += c == QLatin1Char('{') || c == QLatin1Char(',') || unsure ? 1 : 0;
            semicolons += c == QLatin1Char(';') || unsure ? 1 : 0;
        }
        out.selectors.fill(anywhere(int(std::min<qsizetype>(semicolons + 1, INT_MAX))), places);
        out.work += kCssRecovery * double(semicolons + places + 1) * length;
        return out;
    }
    // Each block: where it ends (its brace matched, or the end of the
    // sheet), and the semicolons in it.
    const qsizetype n = st.at.size();
    QVector<qsizetype> semisBefore(n + 1, 0); // semicolons among the first k places
    for (qsizetype k = 0; k < n; ++k)
        semisBefore[k + 1] = semisBefore[k] + (s[st.at[k]] == QLatin1Char(';') ? 1 : 0);
    QVector<qsizetype> blockEnd(n, -1); // for a '{': the place of its '}', or n
    QVector<int> depthAt(n, 0);          // braces open at each place
    QVector<qsizetype> stack;
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = s[st.at[k]];
        depthAt[k] = int(stack.size());
        if (c == QLatin1Char('{')) {
            stack.append(k);
        } else if (c == QLatin1Char('}') && !stack.isEmpty()) {
            blockEnd[stack.takeLast()] = k;
        }
    }
    for (const qsizetype k : stack)
        blockEnd[k] = n;
    // A declaration in error makes the view read its block again from the
    // start: at most once for each semicolon in the block, and once more.
    for (qsizetype k = 0; k < n; ++k) {
        if (s[st.at[k]] != QLatin1Char('{'))
            continue;
        const qsizetype end = blockEnd[k];
        const double span = double((end < n ? st.at[end] : s.size()) - st.at[k]);
        out.work += kCssRecovery * double(semisBefore[end] - semisBefore[k + 1] + 1) * span;
    }
    // Selectors stand before a '{' or a ',' at the top of the sheet, or
    // right inside an @media block; nothing else is read as one.
    QVector<int> declarationsOfNext(n + 1, 1); // for each place, the declarations of the next block
    for (qsizetype k = n - 1; k >= 0; --k) {
        declarationsOfNext[k] = declarationsOfNext[k + 1];
        if (s[st.at[k]] == QLatin1Char('{'))
            declarationsOfNext[k] = int(std::min<qsizetype>(
                semisBefore[blockEnd[k]] - semisBefore[k + 1] + 1, INT_MAX));
    }
    qsizetype from = 0;
    QVector<bool> mediaBlock; // for each block open: whether it is an @media block
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = s[st.at[k]];
        const QStringView piece = QStringView(s).mid(from, st.at[k] - from).trimmed();
        const int depth = depthAt[k];
        const bool selectorLevel = depth == 0 || (depth == 1 && !mediaBlock.isEmpty() && mediaBlock.first());
        if (c == QLatin1Char('{')) {
            const bool media = piece.startsWith(QLatin1String("@media"), Qt::CaseInsensitive);
            if (selectorLevel && !piece.isEmpty() && !piece.startsWith(QLatin1Char('@')))
                out.selectors.append(readSelector(piece, declarationsOfNext[k]));
            mediaBlock.append(media && depth == 0);
        } else if (c == QLatin1Char(',')) {
            if (selectorLevel && !piece.startsWith(QLatin1Char('@')) && !piece.isEmpty())
                out.selectors.append(readSelector(piece, declarationsOfNext[k]));
        } else if (c == QLatin1Char('}')) {
            if (!mediaBlock.isEmpty())
                mediaBlock.removeLast();
        }
        from = st.at[k] + 1;
    }
    return out;
}

} // namespace

SheetRules sheetRules(const QString& css)
{
    return readSheet(css);
}

double markupWork(const PageShape& shape, const QVector<SheetRules>& sheets)
{
    double work = shape.work;
    for (const SheetRules& sheet : sheets) {
        work += sheet.work;
        for (const SheetRules::Selector& s : sheet.selectors) {
            // Tried on every element and each element around it, looking
            // through its attributes for a class, an id or what it tests.
            work += kTry * shape.all.within + kAttribute * shape.all.attributes;
            auto keyed = [&](const QString& key) {
                if (key.isEmpty())
                    return shape.all;
                PageShape::Load l = shape.byKey.value(key);
                addLoad(&l, shape.unread);
                return l;
            };
            const PageShape::Load l = keyed(s.key);
            work += l.within * (kMatch + kDeclaration * s.declarations);
            if (s.up)
                work += kClimb * l.deep;
            if (s.aside)
                work += kSiblingIndex * l.pathWalk + kSiblingStep * l.pathAdjacent;
            else if (s.walks)
                work += kSiblingIndex * l.walk + kSiblingStep * l.adjacent;
            else if (s.steps)
                work += s.steps * (kSiblingIndex * l.adjacent + kSiblingStep * l.within);
            // Each test reads the attributes of the element it is made on:
            // the element tried (as far as its first test lets it), and
            // once the last part is met, those a climb or a walk reaches.
            double read = keyed(s.testKey).attributes;
            if (s.up)
                read += l.pathAttributes;
            if (s.aside)
                read += l.pathSiblingAttributes;
            else if (s.walks || s.steps)
                read += l.siblingAttributes;
            work += kTestChar * s.tests * read;
        }
    }
    return work;
}

bool readsAsMarkup(const PageShape& shape, const QVector<SheetRules>& sheets)
{
    return markupWork(shape, sheets) <= kMaxMarkupWork;
}

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
           || c == QChar::ParagraphSeparator;
}

// In a run of text, where a line end past the first maxLines (counting
// *lines already met) stands: its place (or that of the reference that
// makes it, in mark-up), or -1 when the run ends first. A CR LF pair ends
// one line.
qsizetype linesPast(QStringView run, int maxLines, int* lines, bool markup)
{
    qsizetype k = 0;
    while (k < run.size()) {
        const qsizetype at = k;
        QChar c = run[k];
        if (markup && c == QLatin1Char('&')) {
            const Reference r = readReference(run, k);
            k = r.next;
            if (r.text.size() != 1)
                continue;
            c = r.text[0];
        } else {
            ++k;
        }
        if (!isLineEnd(c))
            continue;
        if (c == QLatin1Char('\r') && k < run.size() && run[k] == QLatin1Char('\n'))
            ++k; // one line end, where its CR stands
        if (*lines >= maxLines)
            return at;
        ++*lines;
    }
    return -1;
}

// Whether an element begins a line where it stands: each paragraph, row,
// cell, rule and line break does.
bool beginsLine(const QString& name)
{
    const Display display = kindOf(name).display;
    return display == Display::Block || display == Display::Table || name == QLatin1String("br");
}

// Where a style element's text ends: the '<' of its end tag, or the end of
// the page.
qsizetype styleEnd(QStringView page, qsizetype from)
{
    for (qsizetype lt = page.indexOf(QLatin1Char('<'), from); lt >= 0;
         lt = page.indexOf(QLatin1Char('<'), lt + 1)) {
        const qsizetype slash = skipSpace(page, lt + 1);
        if (slash < page.size() && page[slash] == QLatin1Char('/')
            && readWord(page, slash + 1).text.toLower().trimmed() == QLatin1String("style"))
            return lt;
    }
    return page.size();
}

} // namespace

QString cutLines(const QString& text, int maxLines, bool* cut)
{
    int lines = 0;
    // The first line needs no line end: maxLines lines hold one fewer.
    const qsizetype at = linesPast(text, maxLines - 1, &lines, false);
    // A last line end with nothing after it ends no line that is left out.
    const qsizetype rest = at < 0 ? 0 : text.size() - at;
    const bool left = rest > 2 || (rest == 2 && text.mid(at) != QLatin1String("\r\n"));
    if (cut)
        *cut = left;
    return at >= 0 ? text.left(at) : text;
}

QString boundPage(const QString& html, int maxTableDepth, int maxPictures, PageShape* shape, int maxLines)
{
    const QStringView page(html);
    const qsizetype n = page.size();
    QString out;
    out.reserve(n);
    PageShape unused;
    PageShape* sh = shape ? shape : &unused;
    Reckoning reckoning(sh);
    int pictures = 0;
    int tablesLeftOut = 0; // tables open that were left out
    int lines = 0;         // lines the page shows so far
    qsizetype i = 0;
    for (;;) {
        const qsizetype lt = page.indexOf(QLatin1Char('<'), i);
        const qsizetype textEnd = lt < 0 ? n : lt;
        QStringView run = page.mid(i, textEnd - i);
        const qsizetype past = reckoning.hidden() ? -1 : linesPast(run, maxLines, &lines, true);
        if (past >= 0)
            run = run.left(past);
        out.append(run);
        reckoning.text(run);
        if (past >= 0) {
            sh->cut = true;
            break;
        }
        if (lt < 0)
            break;
        const TagRead tag = readTag(page, lt);
        const QStringView written = page.mid(lt, tag.end - lt);
        i = tag.end;
        switch (tag.kind) {
        case TagRead::NoTag:
            // Written as the character it is, so that no tag is ever made
            // of it and what follows once a tag is taken out.
            out.append(QLatin1String("&lt;"));
            reckoning.text(u"<");
            i = lt + 1;
            continue;
        case TagRead::Skipped:
            out.append(written);
            reckoning.skipped(written.size());
            break;
        case TagRead::Close:
            if (tablesLeftOut > 0 && (tag.name == QLatin1String("table") || isTablePart(tag.name))) {
                tablesLeftOut -= tag.name == QLatin1String("table") ? 1 : 0;
                out.append(QLatin1Char(' '));
                reckoning.text(u" ");
            } else {
                out.append(written);
                reckoning.bytes(written.size());
                reckoning.close(tag.name);
            }
            break;
        case TagRead::Open: {
            const bool line = !reckoning.hidden() && beginsLine(tag.name);
            bool keep = true;
            if (tablesLeftOut > 0 && (tag.name == QLatin1String("table") || isTablePart(tag.name))) {
                tablesLeftOut += tag.name == QLatin1String("table") ? 1 : 0;
                keep = false;
            } else if (tag.name == QLatin1String("img") && ++pictures > maxPictures) {
                ++sh->picturesLeftOut;
                keep = false;
            } else if (line && lines >= maxLines) {
                sh->cut = true;
                break;
            } else if (!reckoning.open(tag, maxTableDepth)) {
                ++tablesLeftOut;
                keep = false;
            }
            lines += keep && line ? 1 : 0;
            if (keep && tag.name == QLatin1String("style") && !tag.closed) {
                // The sheet as the view is handed it, read once: nothing of
                // the page's own text between the tags reaches the view.
                const qsizetype end = styleEnd(page, tag.end);
                const QString css =
                    cutStyleSheet(decodeText(page.mid(tag.end, end - tag.end)), &sh->style).toHtmlEscaped();
                const QString element = QStringLiteral("<style>") + css + QStringLiteral("</style>");
                out.append(element);
                reckoning.bytes(element.size() - css.size());
                reckoning.text(css);
                reckoning.close(QStringLiteral("style"));
                i = end < n ? readTag(page, end).end : n;
            } else if (keep) {
                out.append(written);
                reckoning.bytes(written.size());
            }
            break;
        }
        }
        if (sh->cut)
            break;
        // Past the bound, the page is not read as mark-up whatever follows:
        // reading on would only cost time.
        if (shape && shape->work > kMaxMarkupWork) {
            shape->work = std::numeric_limits<double>::infinity();
            return QString();
        }
    }
    reckoning.finish();
    return out;
}

} // namespace HelpText
