/*
 * Turns a document's bytes into paragraphs of styled runs, by reading RTF or by splitting plain
 * text into lines. Parse looks past leading white space and picks Parser or parsePlain. Parser
 * walks the bytes once with a stack of group states: a brace pushes or pops one, a backslash leads
 * through controlWord to applyWord or controlSymbol, and other bytes are text. Text runs through
 * emitChar, emitUnicode and append, which in turn drop fallback characters, drop skipped text and
 * pair surrogates, and join equal styles into one run.
 */
#include "base/RtfReader.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

namespace RtfReader {
namespace {

// Bytes 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
// Unassigned codes give U+FFFD.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// Codes below 0x80 and from 0xA0 up equal their Unicode values, so only the 32 between need the
// table: 0x93 reads entry 19, U+201C, the left double quote.
char16_t fromCp1252(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return kCp1252High[b - 0x80];
    return b;
}

// Groups whose content is data, not text.
bool isSkippedDestination(const QByteArray& w)
{
    static const char* const names[] = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata",
        "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
        "footerf", "footnote", "fldinst", "xe", "tc", "txe", "rxe", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata",
        "colorschememapping", "datastore", "latentstyles", "filetbl", "pgdsctbl",
        "nonshppict", "shppict", "shp", "shpinst", "bkmkstart", "bkmkend", "template",
        "userprops", "docvar", "xmlnstbl", "mmathPr", "fchars", "lchars", "pn",
        "pntext", "listtext", "atnid", "atnauthor", "annotation", "private",
        "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "wgrffmtfilter",
    };
    for (const char* n : names)
        if (w == n)
            return true;
    return false;
}

// The formatting and reading mode of one group. An opening brace copies it and the closing brace
// drops the copy, so changes end with their group.
struct State {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int pointSize = 0;
    bool skip = false;  // inside a destination whose content is not text
    int uc = 1;         // fallback characters that follow \uN
};

class Parser {
public:
    Parser(const QByteArray& in, int start) : m_in(in), m_pos(start) {}

    Document run()
    {
        m_states.push_back(State());
        const int n = m_in.size();
        while (m_pos < n) {
            const char c = m_in[m_pos++];
            if (c == '{') {
                m_pendingSkip = 0;
                m_states.push_back(m_states.back());
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                m_pendingSkip = 0;
                m_groupStart = false;
                // The base state is never popped; coming back down to it means the outermost group
                // closed, and bytes after that are not read.
                if (m_states.size() > 1)
                    m_states.pop_back();
                if (m_states.size() == 1)
                    break; // the document's own group has ended
                continue;
            }
            if (c == '\\') {
                controlWord();
                m_groupStart = false;
                continue;
            }
            m_groupStart = false;
            if (c == '\r' || c == '\n')
                continue; // line breaks in the source carry no meaning
            emitChar(fromCp1252(static_cast<unsigned char>(c)), true);
        }
        flushHighSurrogate();
        // Text with no \par after it still makes a paragraph, while a closing \par leaves no empty
        // one behind.
        if (!m_current.runs.isEmpty())
            m_doc.push_back(m_current);
        return m_doc;
    }

private:
    State& st() { return m_states.back(); }

    // Reads what follows a backslash.
    void controlWord()
    {
        const int n = m_in.size();
        if (m_pos >= n)
            return;
        const char c = m_in[m_pos];
        if (!isAsciiLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const int start = m_pos;
        while (m_pos < n && m_pos - start < 32 && isAsciiLetter(m_in[m_pos]))
            ++m_pos;
        const QByteArray word = m_in.mid(start, m_pos - start);
        while (m_pos < n && isAsciiLetter(m_in[m_pos]))
            ++m_pos; // an absurdly long word: the rest of it means nothing either

        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (m_pos < n && m_in[m_pos] == '-' && m_pos + 1 < n && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < n && isDigit(m_in[m_pos])) {
            // Ten digits at most are counted, which qint64 holds easily; further ones are consumed
            // without effect so that they do not show up as text.
            if (digits < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        if (m_pos < n && m_in[m_pos] == ' ')
            ++m_pos; // the delimiting blank belongs to the word

        const bool firstInGroup = m_groupStart;
        m_groupStart = false;
        applyWord(word, hasParam, param, firstInGroup);
    }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\': case '{': case '}':
            emitChar(static_cast<unsigned char>(c), true);
            break;
        case '~':
            emitChar(0x00A0, true);
            break;
        case '_':
            emitChar(0x2011, true);
            break;
        case '-': // optional hyphen: only a hint for line breaking
            break;
        case '*':
            // "{\*\dest ...}": a destination a reader may ignore when it does
            // not know it, which is every one we meet.
            st().skip = true;
            break;
        case '\'': {
            const int n = m_in.size();
            // \'93 gives 9 * 16 + 3 = 147, a left double quote. Without two hex digits nothing
            // more is consumed, and what follows is read as ordinary input.
            if (m_pos + 1 < n && isHex(m_in[m_pos]) && isHex(m_in[m_pos + 1])) {
                const int v = hexValue(m_in[m_pos]) * 16 + hexValue(m_in[m_pos + 1]);
                m_pos += 2;
                emitChar(fromCp1252(static_cast<unsigned char>(v)), true);
            }
            break;
        }
        // A backslash at a line end acts as \par. After a CR LF pair only the CR comes here; run()
        // ignores the LF.
        case '\r': case '\n':
            endParagraph();
            break;
        default:
            break; // other symbols (\|, \:, ...) have no text of their own
        }
    }

    void applyWord(const QByteArray& w, bool hasParam, qint64 param, bool firstInGroup)
    {
        if (w == "bin") {
            // Raw bytes follow: they must never be read as text or markup.
            const qint64 left = m_in.size() - m_pos;
            m_pos += static_cast<int>(std::clamp<qint64>(hasParam ? param : 0, 0, left));
            return;
        }
        if (w == "u") {
            if (!hasParam)
                return;
            int v = static_cast<int>(param % 65536);
            if (v < 0)
                v += 65536;
            emitUnicode(static_cast<char16_t>(v));
            m_pendingSkip = st().uc;
            return;
        }
        if (w == "uc") {
            if (hasParam)
                st().uc = static_cast<int>(std::clamp<qint64>(param, 0, 16));
            return;
        }
        if (m_pendingSkip > 0) {
            // A control word inside the fallback of \uN counts as one of its
            // characters (\'hh is handled in emitChar).
            --m_pendingSkip;
            return;
        }
        if (isSkippedDestination(w)) {
            // Most of these names start a skipped group only as its first word; \fldinst and \pict
            // do so wherever they stand. In other places the word is just dropped.
            if (firstInGroup || w == "fldinst" || w == "pict")
                st().skip = true;
            return;
        }
        const bool on = !hasParam || param != 0;
        if (w == "par" || w == "sect" || w == "page" || w == "line") {
            endParagraph();
        } else if (w == "tab") {
            emitChar('\t', false);
        } else if (w == "b") {
            st().bold = on;
        } else if (w == "i") {
            st().italic = on;
        } else if (w == "ul") {
            st().underline = on;
        } else if (w == "ulnone") {
            st().underline = false;
        } else if (w == "fs") {
            // Half points; anything outside a readable range keeps the default.
            st().pointSize = (hasParam && param >= 8 && param <= 288) ? int(param / 2) : 0;
        } else if (w == "plain") {
            // Only the character style goes back to its defaults; skip and uc must survive, or
            // \plain inside a skipped group would let its data through as text.
            State& s = st();
            s.bold = s.italic = s.underline = false;
            s.pointSize = 0;
        } else if (w == "emdash") {
            emitChar(0x2014, false);
        } else if (w == "endash") {
            emitChar(0x2013, false);
        } else if (w == "bullet") {
            emitChar(0x2022, false);
        } else if (w == "lquote") {
            emitChar(0x2018, false);
        } else if (w == "rquote") {
            emitChar(0x2019, false);
        } else if (w == "ldblquote") {
            emitChar(0x201C, false);
        } else if (w == "rdblquote") {
            emitChar(0x201D, false);
        } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
            emitChar(' ', false);
        }
        // Every other word (fonts, colours, paragraph layout, page set-up)
        // changes nothing we show.
    }

    // countsAsFallback: a plain character or \'hh, which the fallback of a
    // preceding \uN swallows.
    void emitChar(char16_t ch, bool countsAsFallback)
    {
        if (countsAsFallback && m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        emitUnicode(ch);
    }

    void emitUnicode(char16_t ch)
    {
        if (st().skip)
            return;
        // Code points above U+FFFF arrive as two halves. The high one is held back until the low
        // one comes, and a second high one turns the first into U+FFFD.
        if (QChar::isHighSurrogate(ch)) {
            flushHighSurrogate();
            m_highSurrogate = ch;
            return;
        }
        if (QChar::isLowSurrogate(ch)) {
            if (m_highSurrogate) {
                QString pair;
                pair += QChar(m_highSurrogate);
                pair += QChar(ch);
                append(pair);
                m_highSurrogate = 0;
            } else {
                append(QString(QChar(0xFFFD)));
            }
            return;
        }
        flushHighSurrogate();
        if (ch == 0 || (ch < 0x20 && ch != '\t') || ch == 0x7F)
            return; // control characters have no place in shown text
        append(QString(QChar(ch)));
    }

    // Called wherever the waiting half can no longer find its partner. The field is cleared and
    // one U+FFFD takes its place in the text.
    void flushHighSurrogate()
    {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            append(QString(QChar(0xFFFD)));
        }
    }

    void append(const QString& s)
    {
        const State& cur = st();
        Run r;
        r.bold = cur.bold;
        r.italic = cur.italic;
        r.underline = cur.underline;
        r.pointSize = cur.pointSize;
        // Text comes a character at a time; joining it to the last run of equal style avoids a run
        // per character.
        if (!m_current.runs.isEmpty() && m_current.runs.back().sameStyle(r)) {
            m_current.runs.back().text += s;
            return;
        }
        r.text = s;
        m_current.runs.push_back(r);
    }

    void endParagraph()
    {
        // A \par inside a skipped group, a header for instance, must not split the text around it.
        if (st().skip)
            return;
        flushHighSurrogate();
        m_doc.push_back(m_current);
        // A paragraph without runs is stored too, which keeps blank lines; the style stays in the
        // group state and carries on.
        m_current = Paragraph();
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isHex(char c)
    {
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    static int hexValue(char c)
    {
        if (isDigit(c))
            return c - '0';
        // Expects a digit that isHex accepted. Setting bit 0x20 folds capitals to small letters:
        // 'F' becomes 'f', 5 + 10 = 15.
        return (c | 0x20) - 'a' + 10;
    }

    const QByteArray& m_in;
    int m_pos = 0;
    QVector<State> m_states;
    Document m_doc;
    Paragraph m_current;
    int m_pendingSkip = 0;
    bool m_groupStart = false;
    char16_t m_highSurrogate = 0;
};

// The text "a", a blank line and "b" with a final line end gives three paragraphs, the middle one
// without runs; empty input gives none.
Document parsePlain(const QByteArray& data)
{
    Document doc;
    const QString text = QString::fromUtf8(data);
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty())
            break; // the line end of the last line opens no new paragraph
        // The same rule as for RTF text: no control characters on screen.
        line.removeIf([](QChar c) {
            return (c.unicode() < 0x20 && c != '\t') || c.unicode() == 0x7F;
        });
        Paragraph p;
        if (!line.isEmpty()) {
            Run r;
            r.text = line;
            p.runs.push_back(r);
        }
        doc.push_back(p);
    }
    return doc;
}

} // namespace

QString Paragraph::text() const
{
    QString s;
    for (const Run& r : runs)
        s += r.text;
    return s;
}

Document Parse(const QByteArray& data)
{
    int i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r'
                               || data[i] == '\n'))
        ++i;
    // White space before the brace is allowed for RTF; plain text is passed on whole, leading
    // blanks included. Input shorter than five bytes counts as plain.
    if (data.mid(i, 5) != "{\\rtf")
        return parsePlain(data);
    return Parser(data, i).run();
}

QString PlainText(const Document& doc)
{
    QStringList lines;
    lines.reserve(doc.size());
    for (const Paragraph& p : doc)
        lines << p.text();
    return lines.join('\n');
}

} // namespace RtfReader
