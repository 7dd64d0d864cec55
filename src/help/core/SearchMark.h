// How a page opened from a search hit shows what was searched for: every
// place the page's text holds the term is marked (bold on light yellow) and
// keeps the page's own letters, so the page reads as it is written.
#pragma once

#include <QString>

namespace SearchMark {

// The mark-up around each place.
inline constexpr char kOpen[] = "<span style=\"font-weight: bold;background: #FFFF66;\">";
inline constexpr char kClose[] = "</span>";

// The page's HTML with every occurrence of the term in the body's text
// (case ignored, the term taken literally, a run of white space in it
// matching any run in the page's source) inside the mark-up, as the page
// writes it. Tags and character references are never touched; the head
// is not searched. Empty when the term is empty.
QString mark(const QString& html, const QString& term);

} // namespace SearchMark
