/*
 * Reads the index file into a list of topics: load fetches the bounded bytes and parse turns the
 * root's direct children into rows. Both empty the caller's list first, so a failure leaves no old
 * topics, and both need non-null pointers for topics and message.
 */
#include "help/core/HelpIndex.h"

#include "help/core/HelpFiles.h"

#include <QDir>
#include <pugixml.hpp>

namespace HelpIndex {

QString locatedMessage()
{
    return QStringLiteral("Docurio cannot read the dqindex.xml file. Please make sure that it is "
                          "located in the help folder and that it is compatible with Docurio.");
}

QString invalidMessage()
{
    return QStringLiteral("Docurio cannot read the dqindex.xml file. Please make sure that it is "
                          "a valid XML file that is compatible with Docurio's Index format.");
}

bool parse(const QByteArray& text, QVector<Topic>* topics, QString* message)
{
    topics->clear();
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()))) {
        *message = invalidMessage();
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) {
        *message = locatedMessage();
        return false;
    }
    int k = 0;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        // compare returns 0 for a match, so a nonzero result skips the node. Skipped nodes take no
        // number: the second topic is topic[2] even with another element between.
        if (n.type() != pugi::node_element
            || QString::fromUtf8(n.name()).compare(QLatin1String("topic"), Qt::CaseInsensitive))
            continue;
        topics->append({QString::fromUtf8(n.attribute("name").value()),
                        QStringLiteral("helpindex/topic[%1]").arg(++k),
                        QString::fromUtf8(n.attribute("source").value())});
    }
    return true;
}

bool load(const QString& helpFolder, QVector<Topic>* topics, QString* message)
{
    topics->clear();
    const HelpFiles::ReadResult r = HelpFiles::readBounded(
        QDir(helpFolder).filePath(QStringLiteral("dqindex.xml")), HelpFiles::kMaxXmlBytes);
    // QDir takes an empty name as the working directory, so a file found there is refused.
    if (helpFolder.isEmpty() || !r.ok()) {
        *message = locatedMessage();
        return false;
    }
    return parse(r.data, topics, message);
}

} // namespace HelpIndex
