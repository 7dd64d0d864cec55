/*
 * Searches the help contents for a term, in each entry's name, key and description and, on
 * request, in the text of the page it points to. Page text passes through HelpTextCache, which
 * strips the HTML, folds the case and keeps the result until the file's time or size changes.
 * Matching there is a plain substring search of folded text.
 */
#include "help/HelpSearch.h"

#include "help/HelpFiles.h"
#include "help/HelpLinks.h"
#include "help/HelpText.h"

#include <QFileInfo>
#include <QStringMatcher>

// Returns null when the page is outside the folder or cannot be read; pageHolds takes that as no
// match.
QString HelpTextCache::foldedText(const QString& helpFolder, const QString& path)
{
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    auto it = m_entries.find(path);
    if (it != m_entries.end() && it->modified == modified && it->size == size && info.isFile())
        return it->folded;
    // The stale entry goes before any early return, so m_chars stays the sum of the sizes held.
    if (it != m_entries.end()) {
        m_chars -= it->folded.size();
        m_entries.erase(it);
    }
    if (!HelpFiles::isInside(helpFolder, path))
        return QString();
    const HelpFiles::ReadResult r = HelpFiles::readBounded(path, HelpFiles::kMaxPageBytes);
    if (!r.ok())
        return QString();
    ++m_reads;
    QString folded = HelpText::StripHTML(QString::fromUtf8(r.data)).toCaseFolded();
    // A page that was read but has no text must not look like a failed read.
    if (folded.isNull())
        folded = QLatin1String("");
    // Over the cap nothing is evicted: the text is still returned, but read again next time.
    if (m_chars + folded.size() <= kMaxCachedChars) {
        m_entries.insert(path, {modified, size, folded});
        m_chars += folded.size();
    }
    return folded;
}

void HelpTextCache::clear()
{
    m_entries.clear();
    m_chars = 0;
}

namespace HelpSearch {

// Three spaces or a tab do not count as blank.
bool isBlank(const QString& term)
{
    return term.isEmpty() || term == QLatin1String(" ") || term == QLatin1String("  ");
}

namespace {
bool pageHolds(HelpTextCache& cache, const QString& helpFolder, const QString& source,
               const QStringMatcher& folded)
{
    if (HelpLinks::classifyEntry(source) != HelpLinks::EntryKind::PagePath)
        return false;
    const QString path = HelpFiles::resolveSource(helpFolder, source);
    if (path.isEmpty())
        return false;
    const QString text = cache.foldedText(helpFolder, path);
    return !text.isNull() && folded.indexIn(text) >= 0;
}
} // namespace

bool pageContains(HelpTextCache& cache, const QString& helpFolder, const QString& source,
                  const QString& term)
{
    return pageHolds(cache, helpFolder, source, QStringMatcher(term.toCaseFolded()));
}

QVector<Hit> search(const HelpContents::Document& toc, HelpTextCache& cache,
                    const QString& helpFolder, const QString& term, bool fullText)
{
    QVector<Hit> hits;
    // Folded once for the whole search, as the cached text is, so an exact match ignores case.
    const QStringMatcher folded(term.toCaseFolded());
    for (const HelpContents::PageAttributes& p : toc.pages()) {
        const bool byEntry = p.name.contains(term, Qt::CaseInsensitive)
                             || p.key.contains(term, Qt::CaseInsensitive)
                             || p.desc.contains(term, Qt::CaseInsensitive);
        // An entry that matches by itself is added without reading its page.
        if (byEntry || (fullText && pageHolds(cache, helpFolder, p.source, folded)))
            hits.append({p.name, p.source, term});
    }
    return hits;
}

} // namespace HelpSearch
