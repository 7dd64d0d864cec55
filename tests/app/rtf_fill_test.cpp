// The RTF reader's styled result in a QTextDocument, as the licence viewer
// shows it.
#include "app/RtfFill.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>

// Each RTF group sets a single style, so the test can look up every run by its text and check that
// the style ends with its group.
TEST(RtfReader, FillsStyledTextDocument)
{
    QTextDocument doc;
    // The document starts non-empty so that the exact text check below also proves Fill replaces
    // what was there instead of adding to it.
    doc.setPlainText("old content");
    RtfReader::Fill(&doc, RtfReader::Parse("{\\rtf1 plain {\\b strong}\\par {\\i\\ul slanted}"
                                           " {\\fs40 big}}"));
    EXPECT_EQ(doc.toPlainText(), "plain strong\nslanted big");
    ASSERT_EQ(doc.blockCount(), 2);

    // A fragment is a stretch of text in one format, so its text serves as the key; "plain " keeps
    // its trailing space because the bold run starts after it.
    QMap<QString, QTextCharFormat> formats;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            formats[it.fragment().text()] = it.fragment().charFormat();
    ASSERT_TRUE(formats.contains("strong"));
    EXPECT_EQ(formats["strong"].fontWeight(), QFont::Bold);
    EXPECT_NE(formats["plain "].fontWeight(), QFont::Bold);
    EXPECT_TRUE(formats["slanted"].fontItalic());
    EXPECT_TRUE(formats["slanted"].fontUnderline());
    // RTF counts font size in half-points, so \fs40 gives 20 points.
    EXPECT_EQ(formats["big"].fontPointSize(), 20);
}
