// The help search: a page of the contents is a hit when the term is in its
// title, key words or description, or, with full-text search on, in the
// text of its page file. Any run of white space, in the term and in what
// it is looked for in, counts as one blank. The plain text of each page is
// kept, keyed by the file's path, modification time and size, so a repeated
// search reads and strips only the pages that changed.
#pragma once

#include "help/core/HelpContents.h"

#include <QHash>
#include <QString>
#include <QVector>

class HelpTextCache {
public:
    // The page's plain text, its blanks collapsed, case-folded, in UTF-8 (a substring search on
    // the bytes finds exactly the folded substrings); false when the file
    // cannot be read (missing, not a regular file, over the size cap, or
    // outside the help folder once links are followed).
    bool foldedText(const QString& helpFolder, const QString& path, QByteArray* text);

    void clear();
    int size() const { return int(m_entries.size()); }
    // How many pages were read and stripped (not served from the cache).
    int reads() const { return m_reads; }

    // Bound on the text kept, in bytes; pages past it are read each time
    // instead of being kept.
    static constexpr qint64 kMaxCachedChars = 64 << 20;

private:
    struct Entry {
        qint64 modifiedNs = 0;
        qint64 size = -1;
        QByteArray folded;
    };
    QHash<QString, Entry> m_entries;
    qint64 m_chars = 0;
    int m_reads = 0;
    QString m_folder, m_canonicalFolder;
};

namespace HelpSearch {

struct Hit {
    QString name;
    QString source;
    QString term;
};

// Nothing, one blank or two blanks.
bool isBlank(const QString& term);

// True when the page that a source names (below the help folder) holds the
// term in its text. Anchors, addresses, script links, missing files and
// paths outside the folder are never hits.
bool pageContains(HelpTextCache& cache, const QString& helpFolder, const QString& source,
                  const QString& term);

// Every hit, in the order of the contents file.
QVector<Hit> search(const HelpContents::Document& toc, HelpTextCache& cache,
                    const QString& helpFolder, const QString& term, bool fullText);

} // namespace HelpSearch
