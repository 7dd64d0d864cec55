// The help folder shipped beside the program: its contents and index files
// are well-formed in the shapes the help viewer reads, every entry and every
// link between pages leads to a file that is there, and the home page is the
// same under both of its names.
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include "support/TestEnv.h"

namespace {

QString helpDir() { return TestEnv::sourceDir() + "/Help"; }

QByteArray readHelp(const QString& name)
{
    QFile f(helpDir() + '/' + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QDomDocument parseHelp(const QString& name)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    EXPECT_TRUE(doc.setContent(readHelp(name), &error, &line))
        << name.toStdString() << ":" << line << ": " << error.toStdString();
    return doc;
}

// A page source as the viewer resolves it: "/" between names, %20 and %26.
bool sourceExists(const QString& source)
{
    QString path = source;
    path.replace("%20", " ").replace("%26", "&");
    return QFileInfo(helpDir() + '/' + path).isFile();
}

TEST(HelpFolder, HomePageUnderBothNames)
{
    const QByteArray htm = readHelp("ZN7Utility.htm");
    ASSERT_FALSE(htm.isEmpty());
    EXPECT_EQ(htm, readHelp("ZN7Utility.html"));
    EXPECT_FALSE(readHelp("License.rtf").isEmpty());
}

TEST(HelpFolder, ContentsEntriesLeadToPages)
{
    const QDomDocument toc = parseHelp("dqtoc.xml");
    EXPECT_EQ(toc.documentElement().tagName(), "helpbook");
    const QDomNodeList pages = toc.elementsByTagName("page");
    ASSERT_GE(pages.size(), 3);
    QStringList sources;
    for (int i = 0; i < pages.size(); ++i) {
        const QDomElement p = pages.at(i).toElement();
        EXPECT_FALSE(p.attribute("name").isEmpty());
        EXPECT_TRUE(sourceExists(p.attribute("source"))) << p.attribute("source").toStdString();
        // Every page must be reachable from the top: only chapters above it.
        for (QDomNode n = p.parentNode(); n != toc.documentElement(); n = n.parentNode())
            EXPECT_EQ(n.toElement().tagName(), "chapter");
        sources << p.attribute("source");
    }
    const QDomNodeList chapters = toc.elementsByTagName("chapter");
    for (int i = 0; i < chapters.size(); ++i)
        EXPECT_FALSE(chapters.at(i).toElement().attribute("name").isEmpty());
    for (const char* page : {"ZN7Utility.htm", "Connecting.htm", "PortTab.htm"})
        EXPECT_TRUE(sources.contains(page)) << page;
}

TEST(HelpFolder, IndexTopicsLeadToPages)
{
    const QDomDocument index = parseHelp("dqindex.xml");
    EXPECT_EQ(index.documentElement().tagName(), "helpindex");
    const QDomNodeList topics = index.documentElement().childNodes();
    int count = 0;
    for (int i = 0; i < topics.size(); ++i) {
        const QDomElement t = topics.at(i).toElement();
        if (t.isNull())
            continue;
        EXPECT_EQ(t.tagName(), "topic");
        EXPECT_FALSE(t.attribute("name").isEmpty());
        EXPECT_TRUE(sourceExists(t.attribute("source"))) << t.attribute("source").toStdString();
        ++count;
    }
    EXPECT_GE(count, 5);
}

TEST(HelpFolder, LinksBetweenPagesResolve)
{
    const QRegularExpression href(R"(href\s*=\s*"([^"#]+)(#[^"]*)?")");
    const QStringList pages = QDir(helpDir()).entryList({"*.htm", "*.html"}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& page : pages) {
        const QString html = QString::fromUtf8(readHelp(page));
        EXPECT_TRUE(html.contains("<title>")) << page.toStdString();
        for (auto it = href.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (target.contains("://") || target.startsWith("mailto:"))
                continue;
            EXPECT_TRUE(sourceExists(target))
                << page.toStdString() << " links to missing " << target.toStdString();
        }
    }
}

} // namespace
