// A page's style sheets as the page view is handed them: read here, and
// written out again in a plain form of our own that holds only what the
// bounds let through.
//
// What a sheet costs the view cannot be told from its size (a selector of
// twenty thousand class tests over a hundred nested elements kept the
// window busy for minutes), so the view is never given a sheet as the page
// wrote it. The reading below is one pass, front to back: what it does not
// understand is passed over as a browser passes over a rule in error, and
// what it writes is made only of parts whose count the bounds hold.
#include "help/core/HelpText.h"

#include <QStringList>
#include <QVector>

namespace HelpText {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
           || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
           || c == QLatin1Char('_') || (c.unicode() > 0x7F && c.unicode() != 0xFFFD && !c.isSpace());
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// A name as a sheet writes a class, an id, an element or a property: an
// optional '-', then a letter or '_', then letters, digits, '-' and '_'.
// Escapes are not read: a name holding one is no name here.
qsizetype nameEnd(QStringView s, qsizetype at)
{
    qsizetype k = at;
    if (k < s.size() && s[k] == QLatin1Char('-'))
        ++k;
    if (k >= s.size() || !isNameStart(s[k]))
        return at;
    while (k < s.size() && isNameChar(s[k]))
        ++k;
    return k;
}

// Where a quoted string that opens at `at` ends (just after its closing
// quote), or -1 when it does not close on its line or holds a backslash.
qsizetype stringEnd(QStringView s, qsizetype at);

// The sheet with its comments made blanks, so that nothing later meets one.
// Strings are read as everything after reads them (a quote whose string
// does not close is a character like any other): a comment's opening that
// this reading took to be inside a string would be one when the sheet it
// writes is read again.
QString withoutComments(const QString& css)
{
    QString out = css;
    qsizetype i = 0;
    const qsizetype n = css.size();
    while (i < n) {
        const QChar c = css[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = stringEnd(css, i);
            i = end < 0 ? i + 1 : end;
        } else if (c == QLatin1Char('/') && i + 1 < n && css[i + 1] == QLatin1Char('*')) {
            const qsizetype end = css.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            for (qsizetype k = i; k < stop; ++k)
                out[k] = QLatin1Char(' ');
            i = stop;
        } else {
            ++i;
        }
    }
    return out;
}

// Where a quoted string that opens at `at` ends (just after its closing
// quote), or -1 when it does not close on its line or holds a backslash.
qsizetype stringEnd(QStringView s, qsizetype at)
{
    const QChar q = s[at];
    for (qsizetype k = at + 1; k < s.size(); ++k) {
        const QChar c = s[k];
        if (c == q)
            return k + 1;
        if (c == QLatin1Char('\\') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
            || c == QLatin1Char('\f'))
            return -1;
    }
    return -1;
}

// From `at`, the place of the first of `stops` that stands outside strings,
// brackets and parentheses, or the end of the text. An opening brace counts
// a level too, unless it is one of the stops.
qsizetype findOutside(QStringView s, qsizetype at, QLatin1String stops)
{
    int depth = 0;
    qsizetype k = at;
    while (k < s.size()) {
        const QChar c = s[k];
        if (depth == 0 && QLatin1String(stops).contains(c))
            return k;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = stringEnd(s, k);
            k = end < 0 ? k + 1 : end;
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) && depth > 0)
            --depth;
        ++k;
    }
    return s.size();
}

// Splits at each `sep` outside strings, brackets and parentheses.
QVector<QStringView> splitOutside(QStringView s, QChar sep)
{
    QVector<QStringView> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = findOutside(s, from, QLatin1String(sep == QLatin1Char(',') ? "," : ";"));
        out.append(s.mid(from, at - from));
        if (at >= s.size())
            break;
        from = at + 1;
    }
    return out;
}

// The closing brace of a block that opens at `open`, strings passed over
// and nested braces matched; the end of the sheet when it does not close.
qsizetype closeOf(QStringView s, qsizetype open)
{
    int depth = 0;
    qsizetype k = open;
    while (k < s.size()) {
        const QChar c = s[k];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = stringEnd(s, k);
            k = end < 0 ? k + 1 : end;
            continue;
        }
        if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}') && --depth == 0)
            return k;
        ++k;
    }
    return s.size();
}

// A selector in our form, and the tests it makes of an element (its name,
// each class, id, attribute test and state).
struct Selector {
    QString text;
    int tests = 0;
    bool ok = false;
};

Selector readSelector(QStringView s)
{
    Selector out;
    const qsizetype n = s.size();
    qsizetype k = 0;
    QString compound;
    bool any = false; // the compound names or tests something
    auto endCompound = [&] {
        if (!any)
            return false;
        out.text += compound.isEmpty() ? QStringLiteral("*") : compound;
        compound.clear();
        any = false;
        return true;
    };
    for (;;) {
        // One compound: a name or '*', then its tests.
        if (k < n && s[k] == QLatin1Char('*')) {
            ++k;
            any = true;
        } else if (const qsizetype e = nameEnd(s, k); e > k) {
            compound += s.mid(k, e - k);
            ++out.tests;
            any = true;
            k = e;
        }
        for (;;) {
            if (k >= n)
                break;
            const QChar c = s[k];
            if (c == QLatin1Char('.') || c == QLatin1Char('#') || c == QLatin1Char(':')) {
                const qsizetype e = nameEnd(s, k + 1);
                if (e == k + 1)
                    return {};
                compound += s.mid(k, e - k);
                k = e;
            } else if (c == QLatin1Char('[')) {
                qsizetype p = k + 1;
                while (p < n && isBlank(s[p]))
                    ++p;
                const qsizetype e = nameEnd(s, p);
                if (e == p)
                    return {};
                QString test = QLatin1Char('[') + s.mid(p, e - p).toString();
                p = e;
                while (p < n && isBlank(s[p]))
                    ++p;
                if (p < n && s[p] != QLatin1Char(']')) {
                    QString match;
                    if (s[p] == QLatin1Char('=')) {
                        match = QStringLiteral("=");
                    } else if ((s[p] == QLatin1Char('~') || s[p] == QLatin1Char('|')) && p + 1 < n
                               && s[p + 1] == QLatin1Char('=')) {
                        match = s.mid(p, 2).toString();
                        ++p;
                    } else {
                        return {};
                    }
                    ++p;
                    while (p < n && isBlank(s[p]))
                        ++p;
                    QStringView value;
                    if (p < n && (s[p] == QLatin1Char('"') || s[p] == QLatin1Char('\''))) {
                        const qsizetype end = stringEnd(s, p);
                        if (end < 0)
                            return {};
                        value = s.mid(p + 1, end - p - 2);
                        p = end;
                    } else {
                        const qsizetype ve = nameEnd(s, p);
                        if (ve == p)
                            return {};
                        value = s.mid(p, ve - p);
                        p = ve;
                    }
                    if (value.contains(QLatin1Char('"')) || value.contains(QChar(0xFFFD)))
                        return {};
                    test += match + QLatin1Char('"') + value.toString() + QLatin1Char('"');
                    while (p < n && isBlank(s[p]))
                        ++p;
                }
                if (p >= n || s[p] != QLatin1Char(']'))
                    return {};
                compound += test + QLatin1Char(']');
                k = p + 1;
            } else {
                break;
            }
            ++out.tests;
            any = true;
        }
        // What follows the compound: the end, or a combinator and the next.
        qsizetype p = k;
        while (p < n && isBlank(s[p]))
            ++p;
        if (!endCompound())
            return {};
        if (p >= n) {
            out.ok = true;
            return out;
        }
        QChar combinator = QLatin1Char(' ');
        if (s[p] == QLatin1Char('>') || s[p] == QLatin1Char('+') || s[p] == QLatin1Char('~')) {
            combinator = s[p++];
            while (p < n && isBlank(s[p]))
                ++p;
        } else if (p == k) {
            return {}; // something this reading does not know
        }
        out.text += combinator == QLatin1Char(' ') ? QStringLiteral(" ")
                                                    : QStringLiteral(" %1 ").arg(combinator);
        k = p;
    }
}

// A declaration's value in our form: its runs of white space as one
// blank, its strings closed on their line and free of backslashes, its
// parentheses matched; nothing that could end the declaration, the rule or
// the style element it is written into, nor a bracket (which would hold a
// semicolon after it in the declaration when it is read again). Empty when it is not such a value.
QString readValue(QStringView v)
{
    QString out;
    int parens = 0;
    bool blank = false;
    qsizetype k = 0;
    while (k < v.size()) {
        const QChar c = v[k];
        if (isBlank(c)) {
            blank = true;
            ++k;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = stringEnd(v, k);
            if (end < 0)
                return QString();
            const QStringView str = v.mid(k, end - k);
            if (str.contains(QLatin1Char('<')) || str.contains(QLatin1Char('>')))
                return QString();
            out += str;
            k = end;
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++parens;
        } else if (c == QLatin1Char(')')) {
            if (--parens < 0)
                return QString();
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('<') || c == QLatin1Char('>')
                   || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char(';')
                   || c == QLatin1Char('[') || c == QLatin1Char(']')
                   || c.unicode() == 0xFFFD || c.category() == QChar::Other_Control) {
            return QString();
        }
        out += c;
        ++k;
    }
    return parens == 0 ? out : QString();
}

// A declaration in our form, or empty when it is none.
QString readDeclaration(QStringView d)
{
    qsizetype k = 0;
    while (k < d.size() && isBlank(d[k]))
        ++k;
    const qsizetype e = nameEnd(d, k);
    if (e == k)
        return QString();
    const QStringView property = d.mid(k, e - k);
    k = e;
    while (k < d.size() && isBlank(d[k]))
        ++k;
    if (k >= d.size() || d[k] != QLatin1Char(':'))
        return QString();
    const QString value = readValue(d.mid(k + 1));
    if (value.isEmpty())
        return QString();
    return property.toString() + QStringLiteral(": ") + value + QLatin1Char(';');
}

// Where an @import names its sheet and for which media, or empty when it
// is not for the screen or its address cannot be written back.
QString readImport(QStringView rule)
{
    QStringView t = rule.trimmed();
    QString target;
    qsizetype rest = 0;
    if (t.startsWith(QLatin1String("url("), Qt::CaseInsensitive)) {
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        if (close < 0)
            return QString();
        QStringView inner = t.mid(4, close - 4).trimmed();
        if (!inner.isEmpty() && (inner.front() == QLatin1Char('"') || inner.front() == QLatin1Char('\''))) {
            const qsizetype end = stringEnd(inner, 0);
            if (end != inner.size())
                return QString();
            inner = inner.mid(1, inner.size() - 2);
        }
        target = inner.toString();
        rest = close + 1;
    } else if (!t.isEmpty() && (t.front() == QLatin1Char('"') || t.front() == QLatin1Char('\''))) {
        const qsizetype end = stringEnd(t, 0);
        if (end < 0)
            return QString();
        target = t.mid(1, end - 2).toString();
        rest = end;
    } else {
        return QString();
    }
    const QStringView media = t.mid(rest).trimmed();
    if (!media.isEmpty() && !media.contains(QLatin1String("screen"), Qt::CaseInsensitive))
        return QString();
    for (const QChar c : std::as_const(target)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || c == QLatin1Char('(') || c == QLatin1Char(')') || isBlank(c)
            || c.category() == QChar::Other_Control || c.unicode() == 0xFFFD)
            return QString();
    }
    return target;
}

class SheetCutter {
public:
    SheetCutter(const QString& css, StyleBudget* budget) : m_text(withoutComments(css)), m_budget(budget) {}

    QString cut()
    {
        const QStringView s(m_text);
        const qsizetype n = s.size();
        qsizetype i = 0;
        qsizetype mediaEnd = -1; // the end of the @media block being read, if any
        bool rulesBegun = false; // an @import after a rule is no import
        int imports = 0;
        while (i < n) {
            const QChar c = s[i];
            if (isBlank(c) || c == QLatin1Char(';')) {
                ++i;
            } else if (s.mid(i, 4) == QLatin1String("<!--")) {
                i += 4;
            } else if (s.mid(i, 3) == QLatin1String("-->")) {
                i += 3;
            } else if (c == QLatin1Char('}')) {
                if (mediaEnd >= 0 && i + 1 >= mediaEnd)
                    mediaEnd = -1;
                ++i;
            } else if (c == QLatin1Char('@')) {
                const qsizetype e = nameEnd(s, i + 1);
                const QStringView keyword = s.mid(i + 1, e - i - 1);
                const qsizetype stop = findOutside(s, e, QLatin1String(";{}"));
                const bool block = stop < n && s[stop] == QLatin1Char('{');
                const qsizetype end = std::min((block ? closeOf(s, stop) : stop) + 1, n);
                if (keyword.compare(QLatin1String("import"), Qt::CaseInsensitive) == 0 && !block && !rulesBegun
                    && mediaEnd < 0) {
                    const QString target = readImport(s.mid(e, stop - e));
                    if (!target.isEmpty()) {
                        if (++imports > kMaxStyleSheets)
                            ++m_budget->sheetsLeftOut;
                        else
                            write(QStringLiteral("@import url(\"%1\");\n").arg(target), 0);
                    }
                } else if (keyword.compare(QLatin1String("media"), Qt::CaseInsensitive) == 0 && block
                           && mediaEnd < 0 && s.mid(e, stop - e).contains(QLatin1String("screen"), Qt::CaseInsensitive)) {
                    // Rules for the screen are rules like any other here.
                    rulesBegun = true;
                    mediaEnd = end;
                    i = stop + 1;
                    continue;
                }
                // Any other at-rule, and any in an @media block, is passed over.
                i = end;
            } else {
                rulesBegun = true;
                const qsizetype open = findOutside(s, i, QLatin1String("{}"));
                if (open >= n || s[open] == QLatin1Char('}')) {
                    i = open; // a rule with no block is no rule
                    continue;
                }
                const qsizetype close = closeOf(s, open);
                rule(s.mid(i, open - i), s.mid(open + 1, close - open - 1));
                i = std::min(close + 1, n);
            }
        }
        return m_out;
    }

private:
    void rule(QStringView prelude, QStringView block)
    {
        QVector<Selector> selectors;
        for (const QStringView part : splitOutside(prelude, QLatin1Char(','))) {
            const Selector sel = readSelector(part.trimmed());
            if (!sel.ok)
                return; // a selector in error takes its whole rule with it
            selectors.append(sel);
        }
        QString declarations;
        int kept = 0;
        for (const QStringView part : splitOutside(block, QLatin1Char(';'))) {
            const QString d = readDeclaration(part);
            if (d.isEmpty())
                continue;
            if (++kept > kMaxRuleDeclarations) {
                ++m_budget->declarationsLeftOut;
                continue;
            }
            declarations += QLatin1Char(' ') + d;
        }
        if (declarations.isEmpty())
            return;
        QStringList texts;
        for (const Selector& sel : std::as_const(selectors)) {
            if (sel.tests > kMaxSelectorTests || m_budget->rules + texts.size() >= kMaxStyleRules)
                ++m_budget->rulesLeftOut;
            else
                texts << sel.text;
        }
        if (texts.isEmpty())
            return;
        write(texts.join(QStringLiteral(", ")) + QStringLiteral(" {") + declarations + QStringLiteral(" }\n"),
              int(texts.size()));
    }

    void write(const QString& text, int rules)
    {
        if (m_budget->chars + text.size() > kMaxStyleChars) {
            m_budget->rulesLeftOut += rules;
            m_budget->sheetsLeftOut += rules == 0 ? 1 : 0;
            return;
        }
        m_budget->chars += text.size();
        m_budget->rules += rules;
        m_out += text;
    }

    QString m_text;
    StyleBudget* m_budget;
    QString m_out;
};

} // namespace

QString cutStyleSheet(const QString& css, StyleBudget* budget)
{
    if (++budget->sheets > kMaxStyleSheets) {
        ++budget->sheetsLeftOut;
        return QString();
    }
    return SheetCutter(css, budget).cut();
}

} // namespace HelpText
