// The help book's contents file "dqtoc.xml": chapters and pages read with
// pugixml, listed a level at a time for the viewer's contents list, located
// by a page's source (an XPath query whose value is a variable, never text
// pasted into the query) and walked by the search.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace HelpContents {

// The two messages of a contents file that cannot be used.
QString locatedMessage();
QString invalidMessage();

struct Entry {
    enum Kind { Chapter, Page } kind = Page;
    QString name;
    QString path;   // "helpbook/chapter[2]/page[1]"
    QString source; // pages only
    quintptr node = 0; // chapters only: the element, for listing its entries
};

// One page element's attributes, as the search reads them.
struct PageAttributes {
    QString name, source, key, desc;
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads "dqtoc.xml" of the folder (a regular file within the size cap).
    // On failure: false, an empty document and the user's message.
    bool load(const QString& helpFolder, QString* message);
    // Parses text directly (the fuzz target and tests).
    bool loadText(const QByteArray& text, QString* message);
    bool isLoaded() const;

    // The rows of the top level, in document order.
    QVector<Entry> topLevel() const;
    // The rows of a chapter's entries; path is the chapter's own path.
    QVector<Entry> children(quintptr chapter, const QString& path) const;

    // The names from the top chapter down to the first page whose source is
    // the given one, or empty when no page has it. *message is set when
    // the page sits under a root other than "helpbook".
    QStringList namePath(const QString& source, QString* message = nullptr) const;

    // The "name" of the first page with that source; *found tells whether
    // one exists.
    QString title(const QString& source, bool* found) const;

    // Every page element at any depth, in document order.
    const QVector<PageAttributes>& pages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace HelpContents
