/*
 * Sorts link texts into kinds by matching parts of the text, without touching files or the
 * network. The order of the tests decides when a text fits more than one kind, and isWebAddress is
 * the stricter test, since it parses the URL.
 */
#include "help/core/HelpLinks.h"

#include <QStringList>
#include <QUrl>

namespace HelpLinks {

namespace {
const QString kScript = QStringLiteral("DQScript:");

bool containsNoCase(const QString& s, const QString& what)
{
    return s.contains(what, Qt::CaseInsensitive);
}
} // namespace

EntryKind classifyEntry(const QString& source)
{
    if (source.startsWith(QLatin1Char('#')))
        return EntryKind::Anchor;
    // A blank rules out an address, so a script text that holds both "://" and a blank goes on to
    // the script test.
    if ((source.contains(QLatin1String("://"))
         || source.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        && !source.contains(QLatin1Char(' ')))
        return EntryKind::Address;
    if (containsNoCase(source, kScript))
        return EntryKind::Script;
    return EntryKind::PagePath;
}

UrlKind classifyUrl(const QString& url)
{
    if (containsNoCase(url, QStringLiteral("http://")) || containsNoCase(url, QStringLiteral("https://"))
        || containsNoCase(url, QStringLiteral("ftp://"))
        || url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        return UrlKind::Outside;
    if (containsNoCase(url, kScript))
        return UrlKind::Script;
    return UrlKind::Other;
}

QString scriptText(const QString& link)
{
    const int at = link.indexOf(kScript, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const int from = at + kScript.size();
    const int next = link.indexOf(kScript, from, Qt::CaseInsensitive);
    // A length of -1 takes the rest of the text. From "DQScript:say%20'hi'DQScript:more" this cuts
    // out "say%20'hi'", which the replacements below turn into say "hi".
    QString text = link.mid(from, next < 0 ? -1 : next - from);
    text.replace(QLatin1String("%20"), QLatin1String(" "));
    text.replace(QLatin1String("%26"), QLatin1String("&"));
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return text;
}

QString statusText(const QString& status)
{
    switch (classifyUrl(status)) {
    case UrlKind::Outside:
        return status;
    case UrlKind::Script:
        return QStringLiteral("Click to Run Script");
    case UrlKind::Other:
        break;
    }
    return QString();
}

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("ftp"), QStringLiteral("mailto")};
    return schemes.contains(url.scheme().toLower());
}

} // namespace HelpLinks
