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

// A picture costs the view its pixels, however small its file: one picture
// file is decoded once for a page, whatever query or name leads to it, and
// the pictures of one page together hold at most kMaxPicturePixels pixels
// (a picture that would pass it is not decoded, and not shown).
inline constexpr qint64 kMaxPicturePixels = 16 * 1000 * 1000;

// Every line costs the layout, and a page of a million short lines kept
// the window busy for many seconds and took over half a gigabyte. No page the view
// is handed, as mark-up, as a text file or as plain text, holds more than
// kMaxLines lines: what follows is left out, and the page ends with a line
// that says so. In mark-up every line end, line break, paragraph, row and
// cell counts, whatever style may make of it.
inline constexpr int kMaxLines = 10000;

// What a person reads at the end of a page the view shows cut, without
// some of its styles, or without some of its pictures.
QString cutNotice();
QString styleNotice();
QString pictureNotice(int notShown);
// What a person reads at the end of a page shown as its plain text.
QString plainTextNotice();

// Text cut after maxLines lines (a line feed, a carriage return, a CR LF
// pair, a line or paragraph separator each end one). True in *cut when
// anything was left out.
QString cutLines(const QString& text, int maxLines = kMaxLines, bool* cut = nullptr);

// Style sheets: the view is never handed a sheet as a page wrote it. Each
// is read here and written out again in a plain form of this program's
// own, with at most kMaxStyleRules selectors on a page (its sheets
// together), at most kMaxSelectorTests tests in one selector (its names,
// classes, ids, attribute tests and states), at most kMaxRuleDeclarations
// declarations in one rule, at most kMaxStyleChars characters in all, and
// at most kMaxStyleSheets sheets (each style element, linked and imported
// sheet). What passes a bound is left out, and counted; what cannot be read
// (a rule in error, an escape, a medium other than the screen) is passed
// over as the view would pass it over.
inline constexpr int kMaxStyleSheets = 16;
inline constexpr int kMaxStyleRules = 256;
inline constexpr int kMaxSelectorTests = 16;
inline constexpr int kMaxRuleDeclarations = 64;
inline constexpr qsizetype kMaxStyleChars = 64 * 1024;

// What a page's sheets have used of the bounds, and what they left out.
struct StyleBudget {
    int sheets = 0;
    int rules = 0;
    qsizetype chars = 0;
    int sheetsLeftOut = 0;
    int rulesLeftOut = 0;
    int declarationsLeftOut = 0;
    bool leftOut() const { return sheetsLeftOut + rulesLeftOut + declarationsLeftOut > 0; }
};

// A sheet's text (references decoded) as the view is handed it, within
// what is left of the budget; empty for a sheet past kMaxStyleSheets.
// Cutting what it returns again, from a fresh budget, returns it whole.
QString cutStyleSheet(const QString& css, StyleBudget* budget);

// Reading the mark-up costs the page view far more than its size where it
// builds many elements, tables, lists or named places, or where style rules
// are tried on elements and the elements around them: some pages under the
// size cap kept the window from answering for minutes, and one overflowed
// its stack. Before a page is read, what the view would build of it is
// reckoned, in one pass over the page and each style sheet with no
// recursion, and what reading it would cost, in nanoseconds of the machine
// the bench (bench/help_text) measured the view's costs on. No page is read
// as mark-up whose reading is reckoned at more than kMaxMarkupWork: such a
// page is shown as its plain text.
inline constexpr double kMaxMarkupWork = 1.5e9;

// What a page holds that its reading costs, read as the page view reads
// it: its tags as the view reads them (names, attributes, the "/" that
// closes a tag), its elements nested as the view nests them (an end tag
// ends the elements opened in its element; a paragraph ends the paragraph
// its run of text lies in, a list item the item it lies right in; rows and
// cells are put in the table or row they belong to, one the page left open
// is ended there, and a cell with no row around it gets a table and row of
// its own; line breaks, rules, pictures and meta data hold nothing, and
// every other element holds what follows until it ends, "<col>" and
// "<input>" too).
struct PageShape {
    // Sums over the elements a style rule's last part may name: for each
    // element, how many elements lie in it (itself included: the view
    // tries the rules on it again for each of them), and that times its
    // depth, times its place among its siblings, and times the siblings
    // before it counted one by one (the last two also summed along the
    // elements it lies in), and times its attributes and the characters
    // of their values (its own, those of the elements it lies in, of the
    // siblings before it, and of the siblings before each element it lies
    // in: what a selector's tests read on the way).
    struct Load {
        double within = 0;
        double deep = 0;
        double adjacent = 0;
        double walk = 0;
        double pathAdjacent = 0;
        double pathWalk = 0;
        double attributes = 0;
        double pathAttributes = 0;
        double siblingAttributes = 0;
        double pathSiblingAttributes = 0;
    };
    // A style element's text as the view is handed it, and how many times
    // the view reads it (once: the element is written so that no end tag
    // but its own is met while it is the last element read).
    struct Sheet {
        QString text;
        int reads = 0;
    };
    double work = 0;     // reckoned cost of all but the style sheets' rules
    qint64 elements = 0; // elements the view builds
    qint64 cells = 0;    // cells of the tables the view builds (rows times columns)
    int deepest = 0;     // elements nested at most, the innermost included
    int anchors = 0;     // elements with a name or an id
    Load all;
    // By what a rule's last part can name (the element's name, ".class"
    // for each class, "#id"; all lower case), and the elements whose class
    // or id holds a reference this reading does not decode.
    QHash<QString, Load> byKey;
    Load unread;
    QVector<Sheet> sheets;
    QStringList linkedSheets; // the address of each style sheet the page links
    StyleBudget style;        // what the page's style elements used of the bounds
    bool cut = false;         // lines past kMaxLines were left out
    int picturesLeftOut = 0;  // pictures past kMaxPictures
};

// A style sheet's rules as their cost is reckoned: for each selector the
// key of its last part (empty when it may apply to any element), how it
// reaches elements around (up the nesting, or along siblings, "~" walking
// them all and "+" one, at the element's own level or at one above), and
// how many declarations its rule holds, how many tests it makes and
// which elements pass its first test; the sheets it imports; and the cost
// of reading the sheet itself.
struct SheetRules {
    struct Selector {
        QString key;
        QString testKey;       // ".class" of its first test, or empty: any element
        int tests = 1;
        bool up = false;       // names what the element lies in (" ", ">")
        int walks = 0;         // "~"
        int steps = 0;         // "+"
        bool aside = false;    // a sibling part that is met only after climbing
        int declarations = 1;
    };
    QVector<Selector> selectors;
    QStringList imports;
    double work = 0;
};
SheetRules sheetRules(const QString& css);

// The reckoned cost of reading a page of that shape with those style
// sheets (one entry for each time the view reads a sheet).
double markupWork(const PageShape& shape, const QVector<SheetRules>& sheets);
// Whether the page view reads such a page as mark-up: its reckoned cost is
// within kMaxMarkupWork.
bool readsAsMarkup(const PageShape& shape, const QVector<SheetRules>& sheets);

// The page's HTML within the bounds: the table mark-up (table, rows,
// cells and their parts) nested deeper than maxTableDepth is taken out, so
// its text stands in the deepest cell kept, a blank for each cell or row
// that ends; pictures after the first maxPictures are taken out; a "<"
// that begins no tag (no letter after it) is written as "&lt;"; each style
// element is written with its sheet as cutStyleSheet writes it (its text
// runs to its end tag, or to the end of the page); and the page ends before
// its line maxLines + 1 (shape->cut says so). Tags are read as the page view
// reads them; comments are kept as they are. With shape, what the page
// kept holds is measured as well, and a page whose reckoning passes
// kMaxMarkupWork is read no further (nothing is returned; its shape's work
// is infinite).
QString boundPage(const QString& html, int maxTableDepth = kMaxTableDepth,
                  int maxPictures = kMaxPictures, PageShape* shape = nullptr,
                  int maxLines = kMaxLines);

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
