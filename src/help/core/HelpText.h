// The text work of the help on page files: what kind a help file is, the
// plain text of a page that the full-text search looks in, and a page's
// HTML with a search term highlighted.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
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

// Reading the mark-up itself costs the page view, for every element, work
// for each element it lies in, and for each of those again work for each
// style rule that may apply to it, up the whole nesting for a rule that
// names what an element lies in ("div p"); a named place (an anchor name or
// an id) costs work for each named place before it. Left alone, some pages
// under the size cap kept the window from answering for minutes: thousands
// of unclosed elements, tens of thousands of named places, a few hundred
// such rules over deep nesting. No page is read as mark-up whose elements
// lie more than kMaxNesting deep, that names more than kMaxAnchors places,
// that uses more than kMaxStyleSheets linked or imported style sheets, or
// whose reading is reckoned at more than kMaxMarkupWork: such a page is
// shown as its plain text.
inline constexpr int kMaxNesting = 100;
inline constexpr int kMaxAnchors = 1000;
inline constexpr int kMaxStyleSheets = 16;
inline constexpr double kMaxMarkupWork = 10e6;

// What a page's mark-up holds that its reading costs, as the page view
// nests it: an element ends at its own end tag (which ends every element
// opened inside it); a paragraph, list item, definition term or
// description, table row or cell at the next one of its kind opened right
// inside it, and a paragraph at one opened in its run of text; line
// breaks, rules, pictures, meta data and tags closed by "/>" hold nothing.
// Where the view's rules are not known, the count nests deeper than the
// view would, never less deep.
struct PageShape {
    // Per element: how many elements lie in it (itself included), and
    // that times its depth.
    struct Load {
        double within = 0;
        double deep = 0;
    };
    int deepest = 0;   // elements open at once, at most (past kMaxNesting, no more is counted)
    int anchors = 0;   // elements with a name or an id
    Load all;
    // The same sums by what a style rule's last part can name: the
    // element's name, ".class" for each class, "#id"; all lower case.
    QHash<QString, Load> byKey;
    QStringList sheets;      // the text of each style element
    QStringList linkedSheets; // the address of each linked file
};

// A style sheet's rules as their cost is reckoned: for each selector, the
// key of its last part (empty when it could apply to any element) and
// whether it names what the element lies in; and the sheets it imports.
struct SheetRules {
    struct Selector {
        QString key;
        bool nested = false;
    };
    QVector<Selector> selectors;
    QStringList imports;
};
SheetRules sheetRules(const QString& css);

// The work of reading a page of that shape with those style sheets, in
// units of about one element looked up in one element around it.
double markupWork(const PageShape& shape, const QVector<SheetRules>& sheets);
// Whether the page view reads such a page as mark-up (all bounds above but
// the count of style sheets, which the view keeps as it reads them).
bool readsAsMarkup(const PageShape& shape, const QVector<SheetRules>& sheets);

// The page's HTML within those bounds: the table mark-up (table, rows,
// cells and their parts) nested deeper than maxTableDepth is taken out, so
// its text stands in the deepest cell kept, a blank for each cell or row
// that ends; pictures after the first maxPictures are taken out. Tags are
// read as the page view reads them; comments are kept as they are. With
// shape, what the page kept holds is measured as well.
QString boundPage(const QString& html, int maxTableDepth = kMaxTableDepth,
                  int maxPictures = kMaxPictures, PageShape* shape = nullptr);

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
