/*
 * Finds contents pages that match a term, first by their entry fields and then, if asked, by the
 * text of their files. Page text and term go through the same collapsing, case folding and UTF-8
 * encoding, so a plain byte search can compare them. The page texts sit in a cache the caller
 * passes in, which checks each file's time and size before it reuses an entry.
 */
#include "help/core/HelpSearch.h"

#include "help/core/HelpFiles.h"
#include "help/core/HelpLinks.h"
#include "help/core/HelpText.h"

#include <QFile>
#include <cstring>
#include <sys/stat.h>

bool HelpTextCache::foldedText(const QString& helpFolder, const QString& path, QByteArray* text)
{
    // One stat a page: a repeated search asks it of every page each time.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Seconds and nanoseconds make one number: 2 s and 5 ns give 2000000005, so two writes within
    // one second can still differ.
    const qint64 modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const qint64 size = qint64(st.st_size);
    auto it = m_entries.find(path);
    if (it != m_entries.end() && it->modifiedNs == modifiedNs && it->size == size) {
        *text = it->folded;
        return true;
    }
    // The stale entry goes before the new read, so m_chars stays the sum of the kept sizes even
    // when that read fails.
    if (it != m_entries.end()) {
        m_chars -= it->folded.size();
        m_entries.erase(it);
    }
    if (helpFolder != m_folder) {
        m_folder = helpFolder;
        m_canonicalFolder = HelpFiles::canonicalFolder(helpFolder);
    }
    if (!HelpFiles::isInsideCanonical(m_canonicalFolder, path))
        return false;
    const HelpFiles::ReadResult r = HelpFiles::readBounded(path, HelpFiles::kMaxPageBytes);
    if (!r.ok())
        return false;
    ++m_reads;
    *text = HelpText::collapseBlanks(HelpText::StripHTML(QString::fromUtf8(r.data)))
                .toCaseFolded()
                .toUtf8();
    // Nothing is evicted to make room: a page that does not fit is still returned through text,
    // but is read again next time.
    if (m_chars + text->size() <= kMaxCachedChars) {
        m_entries.insert(path, {modifiedNs, size, *text});
        m_chars += text->size();
    }
    return true;
}

void HelpTextCache::clear()
{
    m_entries.clear();
    m_chars = 0;
}

namespace HelpSearch {

bool isBlank(const QString& term)
{
    return term.isEmpty() || term == QLatin1String(" ") || term == QLatin1String("  ");
}

namespace {
bool pageHolds(HelpTextCache& cache, const QString& helpFolder, const QString& source,
               const QByteArray& folded)
{
    if (HelpLinks::classifyEntry(source) != HelpLinks::EntryKind::PagePath)
        return false;
    const QString path = HelpFiles::resolveSource(helpFolder, source);
    QByteArray text;
    if (path.isEmpty() || !cache.foldedText(helpFolder, path, &text))
        return false;
    return ::memmem(text.constData(), size_t(text.size()), folded.constData(),
                    size_t(folded.size()))
           != nullptr;
}


QByteArray foldedTerm(const QString& term)
{
    // These steps must stay the same as those in foldedText, or the byte search in pageHolds would
    // miss matches.
    return HelpText::collapseBlanks(term).toCaseFolded().toUtf8();
}
} // namespace

bool pageContains(HelpTextCache& cache, const QString& helpFolder, const QString& source,
                  const QString& term)
{
    return pageHolds(cache, helpFolder, source, foldedTerm(term));
}

QVector<Hit> search(const HelpContents::Document& toc, HelpTextCache& cache,
                    const QString& helpFolder, const QString& term, bool fullText)
{
    QVector<Hit> hits;
    const QByteArray folded = foldedTerm(term);
    const QString phrase = HelpText::collapseBlanks(term);
    auto holds = [&](const QString& field) {
        return HelpText::collapseBlanks(field).contains(phrase, Qt::CaseInsensitive);
    };
    for (const HelpContents::PageAttributes& p : toc.pages()) {
        const bool byEntry = holds(p.name) || holds(p.key) || holds(p.desc);
        // The page file is touched only when the entry fields miss and fullText is on.
        if (byEntry || (fullText && pageHolds(cache, helpFolder, p.source, folded)))
            hits.append({p.name, p.source, term});
    }
    return hits;
}

} // namespace HelpSearch
