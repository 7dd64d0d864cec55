// A small reader for the RTF documents we ship (the licence agreement): it
// turns RTF bytes into paragraphs of styled runs and never lets markup through.
// Parse() is widget-free and GUI-free (fuzzed on its own); Fill() in
// app/RtfFill.h hands the result to a QTextDocument for the licence viewer.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace RtfReader {

// One stretch of text with one character style.
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int pointSize = 0; // 0: the document's default size

    bool sameStyle(const Run& o) const
    {
        return bold == o.bold && italic == o.italic && underline == o.underline
               && pointSize == o.pointSize;
    }
};

struct Paragraph {
    QVector<Run> runs;
    QString text() const;
};

using Document = QVector<Paragraph>;

// Reads RTF: groups, control words and symbols, \par (and \line, \sect,
// \page) as paragraph ends, \tab, \b \i \ul \fs \plain, \'hh (Windows-1252),
// \uN with its \ucN fallback skipping, \bin; the font, colour and style
// tables, document information, pictures, objects, field instructions and
// every {\* ...} group are skipped. Input that does not start with "{\rtf"
// is taken as plain text, one paragraph per line. Never fails: whatever it
// cannot understand is dropped, never shown as markup.
Document Parse(const QByteArray& data);

// The text alone, paragraphs joined by '\n'.
QString PlainText(const Document& doc);

} // namespace RtfReader
