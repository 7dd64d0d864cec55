// The keyboard terminal's module: its state (mode, colours, the sent/unsent
// boundary of the input area, the expected echo, the reply tail, the
// transmit flags, the idle time-out and the text style) and the rules that
// need no widget: which characters each mode sends, bracket macros and
// prosigns, the "KY" commands and their chunks, the "TB" replies and the
// echo matcher, and the model of the input area that keeps the boundary
// true under every edit. The Terminal page (terminal/TerminalPage) works the
// widgets and the link with it; the main window loads and stores the idle
// time-out and the style.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace Terminal {

// The terminal mode, as the main window keeps it (m_DataMode). Where the
// modes are told apart, any value but CW and RTTY counts as PSK31.
enum DataMode : qint64 { CW = 0, RTTY = 1, PSK31 = 2 };

// Colours as 0xAARRGGBB; the widgets layer turns them into brushes.
using Colour = quint32;
constexpr Colour kBlack = 0xFF000000u;
constexpr Colour kEchoGreen = 0xFF009900u;
constexpr Colour kProtectedGrey = 0xFF7F7F7Fu;
// The KY debug display's colour: a very dark blue, shown opaque.
constexpr Colour kDebugColour = 0xFF00000Fu;

// ---------------------------------------------------------------------------
// Module state (one copy for the program; ModuleReset puts it back).

// Flags per character code (index = code AND 127; entry 128 is never used):
// 1 CW, 2 RTTY, 4 PSK31 (sent as itself in that mode), 16 alone: carriage
// return (the mode's line end), 32 alone: semicolon (a comma), 0: never sent.
extern std::array<quint8, 129> m_abPermittedChars;
extern Colour m_charFormatNormal;    // typed and received text
extern Colour m_charFormatEcho;      // sent text the radio confirmed (output area)
extern Colour m_charFormatProtected; // sent text (input area)
// Position in the input area of the first character not yet taken for
// sending; everything before it has gone to the radio.
extern qint64 m_cpInputUnsent;
// The input area's text as the terminal knows it (every line break as one
// carriage return); kept equal to the area by EditInput.
extern QString m_inputText;
// The expected echo: text sent with "KY" and not yet shown as confirmed, in
// sending order (prosign characters as their letter pairs in CW). Its
// length is what flow control counts.
extern QString m_strInput;
// What the reply being matched reports: received text, then confirmed text.
extern QString m_strOutput;
// Radio output read on the Terminal page and not yet parsed: the
// unterminated tail of the last read (at most kMaxReplyLength - 1 bytes).
extern QByteArray m_TBdata;
extern quint32 m_dwTicksLastActivity;     // last ordinary text sent (ms time base)
extern quint32 m_dwTicksNonEmptyKyBuffer; // filler interval reference; 0 = not set
extern quint32 m_dwIdleTimeout;           // transmit idle time-out, ms
extern bool m_fTransmitAllowed;   // transmit is on ("Stop" shown)
extern bool m_fCommunicating;     // a terminal start has happened with the radio in "Main"
extern bool m_fCharsSentAfterEot; // text went out since the last end of transmission
extern bool m_fDiagnosticSpew;    // each "KY" command is also shown in the output area
extern bool m_fTxOff;             // a memory asked to stop at the next idle check
extern bool m_fTxOn;              // a memory asked to switch transmit on
extern QString m_termStyle;       // "Regular", "Bold", "Italic", "Bold Italic"
extern QString m_termFont;        // the font last clicked in the font window

// ---------------------------------------------------------------------------
// State and character rules.

// Colours, the flags of a fresh start (transmit and the debug display off)
// and the character table. Texts, the boundary, the stamps, the time-out
// and m_fCommunicating, m_fTxOff, m_fTxOn are left as they are.
void InitializeTerminal();
void InitializePermittedCharacters();

// Every "[TXOFF]" is removed and sets m_fTxOff, every "[TXON]" removed and
// sets m_fTxOn (switches of the memory as a whole, however often they
// stand); every "[CRLF]" and "[NL]" becomes a carriage return. Letter case
// is ignored.
QString ReplaceBracketMacros(const QString& text);
// The mode's character rules: "," for ";", the mode's line end for a
// carriage return (" " CW, CR LF RTTY, LF PSK31), the character itself where
// the mode permits it (judged by its code AND 127), nothing otherwise.
// Characters above 255 cannot travel as one byte and are dropped too.
QString SubstituteCharacters(const QString& text, DataMode mode);
// Each CW prosign character as the two letters the radio sends for it.
QString ReplaceProsigns(const QString& text);

// The millisecond time base: a monotonic microsecond clock / 1000, modulo
// 2^32; elapsed times are differences modulo 2^32.
quint32 Now();
quint32 ElapsedTicks(quint32 stamp);
// Tests set their own microsecond clock; an empty function restores the
// monotonic clock (ModuleReset does too).
void setMicrosecondClock(const std::function<quint64()>& clock);

// ---------------------------------------------------------------------------
// Sending.

// New text is taken only while fewer than kMaxUnconfirmed characters wait
// for their echo, then at most kChunk minus that many.
constexpr int kMaxUnconfirmed = 3;
constexpr int kChunk = 6;
// How many characters of the input area the next send step may take now
// (0 while too many wait for their echo).
int ChunkSize();
// The text that ends a RTTY or PSK31 transmission, and the idle filler.
QString EndOfTransmission();
QString Filler();
// "KY " + text + ";" as the bytes written (one byte per character).
QByteArray KyCommand(const QString& text);

// ---------------------------------------------------------------------------
// Receiving.

// The longest "TB" reply: "TB", one digit, two digits, 99 characters, ";".
constexpr int kMaxReplyLength = 105;

// A piece of the output area's text in one colour.
struct Run {
    QString text;
    Colour colour;
};
bool operator==(const Run& a, const Run& b);

// What one read on the Terminal page gave.
struct Received {
    QList<Run> runs;       // to append to the output area, in order
    QStringList dropped;   // malformed replies and overlong tails, printable
    bool matched = false;  // some reply reported something (the sender may go on)
    qsizetype unasked = 0; // bytes dropped because no poll was waiting for them
    // The radio's count fell further than it can send in the time it had:
    // what it held was lost, not sent (a restart empties it). Nothing of it
    // is confirmed; lostInput characters of the input area went with it.
    bool lost = false;
    int lostInput = 0;
};

// Appends data to m_TBdata and takes every complete reply in it, in order:
// each "TB" reply shows its received characters, then the part of the
// expected echo it confirms (of what went before its poll, all but the
// count still waiting; without a record of what went, of the expected echo
// as a whole), through the matcher. A reply is
// read by the count of received characters it announces, so a ";" among
// them is received text; one that ends sooner ends at its first ";".
// Fields that are no "TB" reply are skipped; a "TB" reply that does not
// keep to its form is dropped and reported. What is not complete yet is
// kept for the next read, and dropped (reported) once it is too long to
// become a reply. With repliesDue, each "TB" reply (well formed or not)
// answers one of that many polls; once none is waiting, the rest of the
// data is dropped unread (counted in unasked), tail included. Each reply
// answers the oldest poll mark still waiting.
Received Receive(const QByteArray& data, int* repliesDue = nullptr);

// A complete field read as a "TB" reply: its waiting count, its received
// characters; valid is false for a field that begins with "TB" but breaks
// its form (header not three digits, more characters than it announces).
struct TbReply {
    bool isReply = false; // begins with "TB" (either case)
    bool valid = false;
    int waiting = 0;
    QString received;
};
TbReply ParseTbField(const QByteArray& field);

// ---------------------------------------------------------------------------
// What the radio holds.
//
// A "TB" reply counts what waits in the radio when the poll reaches it, so
// it says nothing of text written after the poll: each poll remembers how
// much had been written, and its reply confirms only from that. The radio
// counts characters as it holds them (a CW prosign is one, its echo two),
// so the sent text is kept here one radio character at a time.

// One character written to the radio with "KY" and not confirmed yet.
struct InRadio {
    quint8 echo = 0;       // characters of the expected echo it stands for; 0: filler, end mark
    quint8 input = 0;      // characters of the input area that go back with it (the mode may
                           // drop some, or make two of one)
    quint8 mode = 0;       // the mode it went in: 0 CW, 1 RTTY, 2 PSK31
    quint32 writtenAt = 0; // the millisecond time base
};
extern QList<InRadio> m_inRadio; // oldest first
extern qint64 m_radioWritten;    // characters written since the start
// A poll written: how much had been written before it, and when.
struct PollMark {
    qint64 written = 0;
    quint32 at = 0;
};
extern QList<PollMark> m_pollMarks; // polls whose replies are still to come, oldest first
extern quint32 m_lastReportAt;      // when the poll of the last reply taken was written
// The fastest each mode sends, in characters per second (CW, RTTY, PSK31):
// a count that falls faster than this was not sent but lost (infinite: no
// count is too fast).
extern std::array<double, 3> m_fastestCps;
std::array<double, 3> FastestCps(); // the program's own bounds

// radioText went to the radio in one "KY" command, made by the mode's
// character rules from the characters input of the input area (none for a
// filler or an end mark); writtenAt: the time base when its write began.
// The radio's time is counted from these stamps, so they are taken before
// the write: one taken after it comes late when the program was away
// meanwhile, and would grant the radio less time than it had.
void Written(const QString& radioText, DataMode mode, const QString& input, quint32 writtenAt);
// A "TB;" poll went to the radio, its write begun at writtenAt.
void PollWritten(quint32 writtenAt);
// The characters of the input area behind the text the radio holds and
// has not reported sent.
qint64 UnconfirmedInput();
// The last n characters before the boundary (fewer when there are not as
// many) are unsent again: the boundary moves back over them. How many.
qint64 GiveBack(qint64 n);
// Nothing is known any more of what the radio holds or of polls' replies.
void ForgetRadio();

// Shows m_strOutput against m_strInput by the matcher's rules (confirmed
// characters leave the expected echo; from the first confirmed character of
// a run on, everything is in the echo colour), consuming m_strOutput.
QList<Run> Match();

// Radio bytes as printable text: codes below 32 and above 126 as "<0x",
// two upper-case hex digits and ">" (bell: "<0x07>"), and "<" itself so
// too, so that no text the radio sends can pass for an escape.
QString Visible(const QByteArray& bytes);

// ---------------------------------------------------------------------------
// The input area's model.

// An edit of the input area: at pos, `removed` characters gave way to
// `inserted` (line breaks as carriage returns). A reported edit may cover
// more than what changed (a style change reports its whole range); the
// model compares the old and new text of the range and applies only the
// change. The boundary moves back by the sent characters removed; text put
// in at or after the boundary is unsent; text put in strictly inside the
// sent text counts as sent (it cannot be sent without sending other text
// twice; the page puts its own insertions at the boundary instead).
// Returns true when the text changed.
bool EditInput(qint64 pos, qint64 removed, const QString& inserted);
// The same for an edit known exactly (no comparison of the range).
void EditInputExactly(qint64 pos, qint64 removed, const QString& inserted);
// Where text put in at pos (replacing `length` characters) lands so that it
// is unsent: pos itself, or the boundary as it stands once the replaced
// characters are gone, when pos lies inside the sent text.
qint64 InsertionPoint(qint64 pos, qint64 length);
// Takes up to count unsent characters, from the boundary to the caret; the
// boundary moves past them. Empty when the caret is not after the boundary.
QString TakeUnsent(qint64 count, qint64 caret);
// The input area as a whole: its text set (line breaks as carriage returns),
// the boundary kept within it.
void ResetInput(const QString& text);

// Line breaks of any kind (CR LF, CR, LF, the paragraph and line
// separators of text areas) as one carriage return each.
QString OneBreakEach(const QString& text);
// The same line breaks as one blank each: what a one-line field makes of
// text pasted into it.
QString LineEndsToBlanks(const QString& text);

} // namespace Terminal
