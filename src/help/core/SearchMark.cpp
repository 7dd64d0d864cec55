#include "help/core/SearchMark.h"

#include "help/core/HelpText.h"

#include <QRegularExpression>
#include <QStringList>

namespace SearchMark {

QString mark(const QString& html, const QString& term)
{
    if (term.isEmpty())
        return QString();
    // Tags and character references are matched first and kept as they are,
    // so the term is only ever found in the text between them. Each run of
    // blanks in the term stands for any run in the page's source, where a
    // line may end between two words.
    QStringList pieces = HelpText::collapseBlanks(term).split(QLatin1Char(' '));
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
    QString out = html.left(start);
    int at = start;
    for (auto it = re.globalMatch(html, start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(2) < 0)
            continue;
        out.append(QStringView(html).mid(at, m.capturedStart(2) - at));
        // What the page says there, in its own letters: the mark shows
        // where, it does not rewrite the page.
        out.append(QLatin1String(kOpen));
        out.append(m.capturedView(2));
        out.append(QLatin1String(kClose));
        at = int(m.capturedEnd(2));
    }
    out.append(QStringView(html).mid(at));
    return out;
}

} // namespace SearchMark
