/*
 * Holds one parsed contents tree and answers questions about it. load reads the bounded file and
 * passes its bytes to loadText, which empties the old state, parses, checks the nesting depth and
 * only then sets the loaded flag. The lists give out chapter handles that are pointers into that
 * tree, so a handle must not be used after another load. Lookups by source share one compiled
 * query and its variable, while the list of pages is gathered at the first request.
 */
#include "help/core/HelpContents.h"

#include "help/core/HelpFiles.h"

#include <QDir>
#include <algorithm>
#include <pugixml.hpp>

namespace HelpContents {

QString locatedMessage()
{
    return QStringLiteral("Docurio cannot read the dqtoc.xml file. Please make sure that it is "
                          "located in the help folder and that it is compatible with Docurio.");
}

QString invalidMessage()
{
    return QStringLiteral("Docurio cannot read the dqtoc.xml file. Please make sure that it is a "
                          "valid XML file that is compatible with Docurio's TOC format.");
}

namespace {
QString text(const char* s) { return QString::fromUtf8(s); }

QString attribute(const pugi::xml_node& n, const char* name)
{
    return text(n.attribute(name).value());
}

bool named(const pugi::xml_node& n, const char* name)
{
    return n.type() == pugi::node_element && QString::fromUtf8(n.name()).compare(
               QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// How deep elements nest, the document element being 1; counted without
// recursion, and given up once past the bound.
int elementDepth(const pugi::xml_document& doc, int bound)
{
    // depth counts the elements open around n when the loop comes round. For an element b inside a
    // root a it goes to 1 at a and 2 at b, then back to 0 on the climb, and the result is 2.
    int depth = 0, deepest = 0;
    pugi::xml_node n = doc.first_child();
    while (n && deepest <= bound) {
        if (n.type() == pugi::node_element) {
            deepest = std::max(deepest, ++depth);
            if (n.first_child()) {
                n = n.first_child();
                continue;
            }
            --depth;
        }
        // Climbs until a node has a next sibling; an element reached on the way up closes a level.
        // Past the document node n becomes null, which ends both loops.
        while (n && !n.next_sibling()) {
            n = n.parent();
            if (n && n.type() == pugi::node_element)
                --depth;
        }
        if (n)
            n = n.next_sibling();
    }
    return deepest;
}

QVector<Entry> entriesOf(const pugi::xml_node& parent, const QString& prefix)
{
    QVector<Entry> rows;
    // Chapters and pages are numbered apart and from 1, as XPath positions are: a chapter, a page
    // and a chapter give chapter[1], page[1] and chapter[2]. Other nodes are skipped and take no
    // number.
    int chapters = 0, pages = 0;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        Entry e;
        if (named(n, "chapter")) {
            e.kind = Entry::Chapter;
            e.path = prefix + QStringLiteral("/chapter[%1]").arg(++chapters);
            e.node = reinterpret_cast<quintptr>(n.internal_object());
        } else if (named(n, "page")) {
            e.kind = Entry::Page;
            e.path = prefix + QStringLiteral("/page[%1]").arg(++pages);
            e.source = attribute(n, "source");
        } else {
            continue;
        }
        e.name = attribute(n, "name");
        rows.append(e);
    }
    return rows;
}
} // namespace

struct Document::Impl {
    pugi::xml_document doc;
    bool loaded = false;
    // The query is compiled once; the source goes in as $source.
    pugi::xpath_variable_set vars;
    std::unique_ptr<pugi::xpath_query> bySource;
    // The document never changes once read; the search walks its pages
    // at every search.
    QVector<PageAttributes> pages;
    bool pagesListed = false;

    Impl()
    {
        // The variable must be in the set before the query is compiled, as pugixml looks $source
        // up at that point. The query keeps using vars, so vars is declared first and destroyed
        // after it.
        vars.add("source", pugi::xpath_type_string);
        bySource = std::make_unique<pugi::xpath_query>("//page[@source = $source]", &vars);
    }

    pugi::xml_node firstPage(const QString& source)
    {
        // Even the const lookups of Document write this shared variable, so two calls on one
        // object must not overlap.
        vars.set("source", source.toUtf8().constData());
        pugi::xml_node n = bySource->evaluate_node(doc).node();
        // A file whose name has a blank or "&" is written with %20 or %26
        // in the contents file.
        if (!n && (source.contains(QLatin1Char(' ')) || source.contains(QLatin1Char('&')))) {
            // The name as given has priority; only when it finds nothing is "a b&c.htm" sought as
            // "a%20b%26c.htm".
            QString encoded = source;
            encoded.replace(QLatin1Char(' '), QLatin1String("%20"));
            encoded.replace(QLatin1Char('&'), QLatin1String("%26"));
            vars.set("source", encoded.toUtf8().constData());
            n = bySource->evaluate_node(doc).node();
        }
        return n;
    }
};

Document::Document() : d(std::make_unique<Impl>()) {}
Document::~Document() = default;

bool Document::loadText(const QByteArray& bytes, QString* message)
{
    d->doc.reset();
    d->loaded = false;
    d->pages.clear();
    d->pagesListed = false;
    const pugi::xml_parse_result r = d->doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    // Every chapter opened on the way to a page is a level of the contents
    // list, and the list's widget lays its levels out by recursion: a file
    // nested thousands deep would overflow the stack.
    if (!r || !d->doc.document_element()
        || elementDepth(d->doc, HelpFiles::kMaxXmlDepth) > HelpFiles::kMaxXmlDepth) {
        // A file that is well-formed but too deep has left a full tree here, and a failed parse
        // can leave part of one.
        d->doc.reset();
        if (message)
            *message = invalidMessage();
        return false;
    }
    d->loaded = true;
    return true;
}

bool Document::load(const QString& helpFolder, QString* message)
{
    d->doc.reset();
    d->loaded = false;
    const HelpFiles::ReadResult r = HelpFiles::readBounded(
        QDir(helpFolder).filePath(QStringLiteral("dqtoc.xml")), HelpFiles::kMaxXmlBytes);
    // An empty folder name makes QDir use the working directory, so whatever was read from there
    // is dropped. Failures here give the "located" message; bad content gives loadText's "valid
    // XML" one.
    if (helpFolder.isEmpty() || !r.ok()) {
        if (message)
            *message = locatedMessage();
        return false;
    }
    return loadText(r.data, message);
}

bool Document::isLoaded() const { return d->loaded; }

QVector<Entry> Document::topLevel() const
{
    if (!d->loaded)
        return {};
    return entriesOf(d->doc.document_element(), QStringLiteral("helpbook"));
}

QVector<Entry> Document::children(quintptr chapter, const QString& path) const
{
    if (!d->loaded || !chapter)
        return {};
    const pugi::xml_node n(reinterpret_cast<pugi::xml_node_struct*>(chapter));
    return entriesOf(n, path);
}

QStringList Document::namePath(const QString& source, QString* message) const
{
    if (!d->loaded)
        return {};
    pugi::xml_node n = d->firstPage(source);
    if (!n)
        return {};
    QStringList names{attribute(n, "name")};
    // Prepending while climbing puts the top chapter first: page "Setup" in chapter "Start" gives
    // "Start", "Setup". The root's name is matched without regard to case and is not added.
    for (pugi::xml_node p = n.parent(); !named(p, "helpbook"); p = p.parent()) {
        if (p.type() != pugi::node_element) {
            // Climbed past the root without meeting "helpbook".
            if (message)
                *message = locatedMessage();
            return {};
        }
        names.prepend(attribute(p, "name"));
    }
    return names;
}

QString Document::title(const QString& source, bool* found) const
{
    const pugi::xml_node n = d->loaded ? d->firstPage(source) : pugi::xml_node();
    if (found)
        *found = bool(n);
    return n ? attribute(n, "name") : QString();
}

const QVector<PageAttributes>& Document::pages() const
{
    // The flag, not an empty list, tells that the walk is done, so a book without pages is walked
    // just once per load.
    if (!d->loaded || d->pagesListed)
        return d->pages;
    for (const pugi::xpath_node& x : d->doc.select_nodes("//page")) {
        const pugi::xml_node n = x.node();
        d->pages.append({attribute(n, "name"), attribute(n, "source"), attribute(n, "key"),
                         attribute(n, "desc")});
    }
    d->pagesListed = true;
    return d->pages;
}

} // namespace HelpContents
