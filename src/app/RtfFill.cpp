/*
 * Rebuilds a text document from parsed paragraphs and runs, giving each run its own character
 * format.
 */
#include "app/RtfFill.h"

#include <QTextCursor>
#include <QTextDocument>

namespace RtfReader {

void Fill(QTextDocument* doc, const Document& parsed)
{
    doc->clear();
    QTextCursor cursor(doc);
    // Copied afresh for each run, so no style carries over.
    const QTextCharFormat base = cursor.charFormat();
    bool first = true;
    for (const Paragraph& p : parsed) {
        // clear() leaves one empty block, which the first paragraph fills; three paragraphs thus
        // need two inserted blocks.
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const Run& r : p.runs) {
            QTextCharFormat f = base;
            f.setFontWeight(r.bold ? QFont::Bold : QFont::Normal);
            f.setFontItalic(r.italic);
            f.setFontUnderline(r.underline);
            if (r.pointSize > 0)
                f.setFontPointSize(r.pointSize);
            cursor.insertText(r.text, f);
        }
    }
}

} // namespace RtfReader
