// How a piece of text is put into a line: a name, a revision or a reply in
// double quotes; a sentence that goes on after a head and a colon.
#pragma once

#include <QString>

inline QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// "head: text", text going on in lower case after the colon ("All 25 writes
// ..." reads "...: all 25 writes ..."); an empty text leaves the head alone.
inline QString afterColon(const QString& head, const QString& text)
{
    if (text.isEmpty())
        return head;
    return head + QStringLiteral(": ") + text.left(1).toLower() + text.mid(1);
}
