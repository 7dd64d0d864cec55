// The text work of the help on page files: what kind a help file is, the
// plain text of a page that the full-text search looks in, and a page's
// HTML with a search term highlighted.
#pragma once

#include <QString>
#include <QVector>

namespace HelpText {

enum class FileKind { None, Text, Picture, Movie, Sound, Page };
// Decided by the name alone, case ignored, tests in this order: ".txt";
// a picture, movie or sound extension; ".htm" (".html" too).
FileKind kindOf(const QString& fileName);

// A page's text as the search sees it: the head cut off at "<body", every
// tag replaced by a blank and the listed character references decoded.
QString StripHTML(const QString& html);

// Every run of HTML white space (blank, tab, line feed, form feed, carriage
// return) as one blank, as the page view shows it: a phrase is found where
// the page's source breaks its line between two of its words.
QString collapseBlanks(const QString& text);

// The term with a backslash before each of . \ | $ ^ * + ? [ ( )
QString ConvertSafeText(const QString& term);

// The mark-up that replaces each match.
inline constexpr char kHighlightOpen[] = "<span style=\"font-weight: bold;background: #FFFF66;\">";
inline constexpr char kHighlightClose[] = "</span>";

// The page's HTML with every occurrence of the term (case ignored, the
// whole term literal, a run of white space in it matching any run) in the
// body's text replaced by the term in capitals inside the highlight
// mark-up. Tags and character references are never touched. Empty when the
// term is empty.
QString highlight(const QString& html, const QString& term);

// Text is costly to lay out where a run of it offers no place to break a
// line (the layout looks through the whole run for every line it makes),
// and where a paragraph is very long (the layout's work for each line grows
// with its paragraph). No run the page view shows is longer than
// kMaxUnbrokenRun characters, and no paragraph longer than kMaxBlockChars.
inline constexpr int kMaxUnbrokenRun = 1024;
inline constexpr int kMaxBlockChars = 4096;

// Tables inside tables cost the layout far more with each level (and a
// deep enough nesting overflows its stack), and every picture is a file to
// read before the page is laid out. No page the view shows holds tables
// nested deeper than kMaxTableDepth or more than kMaxPictures pictures.
inline constexpr int kMaxTableDepth = 6;
inline constexpr int kMaxPictures = 256;

// The page's HTML within those bounds: the table mark-up (table, rows,
// cells and their parts) nested deeper than maxTableDepth is taken out, so
// its text stands in the deepest cell kept, a blank for each cell or row
// that ends; pictures after the first maxPictures are taken out. Tags are
// read as the page view reads them; comments are kept as they are.
QString boundPage(const QString& html, int maxTableDepth = kMaxTableDepth,
                  int maxPictures = kMaxPictures);

// What a paragraph's text needs before it is laid out: at each position, in
// ascending order, either a break opportunity (a zero-width space put in
// before the character there) or a new paragraph that begins there. Breaks
// go between whole characters, and between grapheme clusters where one ends
// near the bound; a new paragraph begins at the last place a line may break
// (an added break included) before the paragraph grows too long.
struct RunMend {
    qsizetype at;
    bool newBlock;
    bool operator==(const RunMend& o) const { return at == o.at && newBlock == o.newBlock; }
};
QVector<RunMend> runMends(const QString& text, int maxRun = kMaxUnbrokenRun,
                          int maxBlock = kMaxBlockChars);
// Only the breaks, for a text of any length.
QVector<qsizetype> runBreaks(const QString& text, int bound = kMaxUnbrokenRun);

} // namespace HelpText
