// The text work of the help on page files: what kind a help file is, the
// plain text of a page that the full-text search looks in, and a page's
// HTML with a search term highlighted.
#pragma once

#include <QString>

namespace HelpText {

enum class FileKind { None, Text, Picture, Movie, Sound, Page };
// Decided by the name alone, case ignored, tests in this order: ".txt";
// a picture, movie or sound extension; ".htm" (".html" too).
FileKind kindOf(const QString& fileName);

// A page's text as the search sees it: the head cut off at "<body", every
// tag replaced by a blank and the listed character references decoded.
QString StripHTML(const QString& html);

// The term with a backslash before each of . \ | $ ^ * + ? [ ( )
QString ConvertSafeText(const QString& term);

// The mark-up that replaces each match.
inline constexpr char kHighlightOpen[] = "<span style=\"font-weight: bold;background: #FFFF66;\">";
inline constexpr char kHighlightClose[] = "</span>";

// The page's HTML with every occurrence of the term (case ignored, the
// whole term literal) in the body's text replaced by the term in capitals
// inside the highlight mark-up. Tags and character references are never
// touched. Empty when the term is empty.
QString highlight(const QString& html, const QString& term);

} // namespace HelpText
