#include "config/core/ConfigFile.h"

#include "base/Globals.h"
#include "link/RtfModule.h"

#include <cstring>

namespace SaveRestoreZN7Config {

namespace {

struct RowDef {
    quint8 page;
    quint8 last;
    const char* name;
};

constexpr RowDef kRows[kRangeRows] = {
    {0x00, 0xFB, "GP configuration"},
    {0x01, 0xFF, "HF-6M working memories"},
    {0x02, 0xFF, "Transverter band working memories & configuration"},
    {0x03, 0xFD, "Filter configuration"},
    {0x68, 0xFF, "Per band normal"},
    {0x69, 0xFF, "Per band transverter"},
    {0x7E, 0x1F, "Additional configuration"},
};

const std::array<quint32, 256>& crcTable()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[n] = c;
        }
        return t;
    }();
    return table;
}

int NibbleToBin(char c)
{
    return RtfModule::HexDigit(static_cast<unsigned char>(c));
}

// Two hex digits at pos as a byte, or -1.
int HexPairToBin(const QByteArray& s, int pos)
{
    if (pos + 1 >= s.size())
        return -1;
    const int hi = NibbleToBin(s.at(pos));
    const int lo = NibbleToBin(s.at(pos + 1));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Three decimal digits at pos as a byte, or -1 (also for 256 to 999).
int decByteAt(const QByteArray& s, int pos)
{
    if (pos + 2 >= s.size())
        return -1;
    int v = 0;
    for (int i = 0; i < 3; ++i) {
        const char c = s.at(pos + i);
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v > 255 ? -1 : v;
}

bool startsWithNoCase(const QByteArray& line, const char* prefix)
{
    const int n = int(std::strlen(prefix));
    return line.size() >= n && qstrnicmp(line.constData(), prefix, n) == 0;
}

// The number of a serial-number line: the text from its 21st character,
// read as a decimal number whose fraction is cut off; 0 when it does not
// begin with one.
qint64 serialOf(const QByteArray& line)
{
    const QByteArray t = line.mid(20);
    int i = 0;
    while (i < t.size() && (t.at(i) == ' ' || t.at(i) == '\t'))
        ++i;
    bool negative = false;
    if (i < t.size() && (t.at(i) == '+' || t.at(i) == '-')) {
        negative = t.at(i) == '-';
        ++i;
    }
    qint64 v = 0;
    for (; i < t.size() && t.at(i) >= '0' && t.at(i) <= '9'; ++i) {
        if (v < (qint64(1) << 40)) // no overflow; such a number matches no radio anyway
            v = v * 10 + (t.at(i) - '0');
    }
    return negative ? -v : v;
}

struct DataLine {
    int page = 0;
    int offset = 0;
    QByteArray data;
};

// "MEM2 pp oo cc " + exactly 2 x cc hex digits, cc from 1 to 32.
bool ParseMem2Line(const QByteArray& line, DataLine* out)
{
    if (line.size() < 14 || line.at(7) != ' ' || line.at(10) != ' ' || line.at(13) != ' ')
        return false;
    const int page = HexPairToBin(line, 5);
    const int offset = HexPairToBin(line, 8);
    const int count = HexPairToBin(line, 11);
    if (page < 0 || offset < 0 || count < 1 || count > kChunkBytes)
        return false;
    if (line.size() != 14 + 2 * count)
        return false;
    QByteArray data(count, '\0');
    for (int i = 0; i < count; ++i) {
        const int b = HexPairToBin(line, 14 + 2 * i);
        if (b < 0)
            return false;
        data[i] = char(b);
    }
    out->page = page;
    out->offset = offset;
    out->data = data;
    return true;
}

// "MEM ppp.ooo = vvv", three decimal digits each, every value below 256.
bool ParseMemLine(const QByteArray& line, DataLine* out)
{
    if (line.size() != 17 || line.at(7) != '.' || line.mid(11, 3) != " = ")
        return false;
    const int page = decByteAt(line, 4);
    const int offset = decByteAt(line, 8);
    const int value = decByteAt(line, 14);
    if (page < 0 || offset < 0 || value < 0)
        return false;
    out->page = page;
    out->offset = offset;
    out->data = QByteArray(1, char(value));
    return true;
}

QString hexNoPad(quint32 v) { return QString::number(v, 16).toUpper(); }

MEMORYRANGE rangeOf(int r)
{
    MEMORYRANGE m;
    m.bPage = kRows[r].page;
    m.bFirst = 0;
    m.bLast = kRows[r].last;
    // The name field is fixed; a longer name keeps its first 42 bytes.
    std::strncpy(m.pszName, kRows[r].name, sizeof m.pszName);
    return m;
}

} // namespace

const MEMORYRANGE s_range[8] = {rangeOf(0), rangeOf(1), rangeOf(2), rangeOf(3),
                                 rangeOf(4), rangeOf(5), rangeOf(6), MEMORYRANGE()};

int GetMemoryByteCount()
{
    int total = 0;
    for (int r = 0; r < s_iRangeCount; ++r)
        total += RowByteCount(r);
    return total;
}

int RowByteCount(int row)
{
    // Every range starts at offset 0.
    return kRows[row].last + 1;
}

int RowOfPage(int page)
{
    for (int r = 0; r < kRangeRows; ++r) {
        if (kRows[r].page == page)
            return r;
    }
    return -1;
}

int PageOfRow(int row) { return kRows[row].page; }

quint32 Crc32Update(quint32 reg, const QByteArray& bytes)
{
    const auto& table = crcTable();
    reg ^= 0xFFFFFFFFu;
    for (char ch : bytes)
        reg = (reg >> 8) ^ table[(quint8(ch) ^ reg) & 0xFF];
    return reg ^ 0xFFFFFFFFu;
}

void CalcCrc32(const QString& text)
{
    Globals::m_dwCrc32 = Crc32Update(Globals::m_dwCrc32, text.toLatin1());
}

QString CrcLine(quint32 reg)
{
    return QStringLiteral("CRC32 = 0x")
        + QStringLiteral("%1").arg(~reg, 8, 16, QLatin1Char('0')).toUpper();
}

bool isDigit(QChar c)
{
    return c.unicode() < 128 && NibbleToBin(char(c.unicode())) >= 0;
}

QString TimeStampedFilename(const QDateTime& when, bool haveSerial, qint64 serial)
{
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (haveSerial)
        return QStringLiteral("SN%1.").arg(serial, 5, 10, QLatin1Char('0')) + stamp
            + QStringLiteral(".ZN7Config");
    return stamp + QStringLiteral(".ZN7Config");
}

QStringList HeaderLines(const QDateTime& when)
{
    return {QStringLiteral("*ZN7 Configuration saved on ")
                + when.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" at ")
                + when.toString(QStringLiteral("HH:mm:ss")),
            QStringLiteral("*Do not edit this file!"),
            QStringLiteral("*Make configuration changes using the ZN7 front panel and save the "
                           "resulting configuration")};
}

QString UtilityRevisionLine(const QString& shortVersion)
{
    return QStringLiteral("ZN7 Utility Revision = Dorventa ZN7 Utility Revision ") + shortVersion;
}

QString McuRevisionLine(const QString& mcuRevisionText)
{
    return QStringLiteral("MCU Revision = ") + mcuRevisionText;
}

QString SerialNumberLine(qint64 serial)
{
    return QStringLiteral("ZN7 Serial Number = %1").arg(serial, 5, 10, QLatin1Char('0'));
}

QString Mem2Line(int page, int offset, int count, const QString& hexDigits)
{
    return QStringLiteral("MEM2 ") + RtfModule::Hex2(page) + ' ' + RtfModule::Hex2(offset) + ' '
        + RtfModule::Hex2(count) + ' ' + hexDigits;
}

std::vector<Chunk> ChunksOfRow(int row, int chunkBytes)
{
    std::vector<Chunk> out;
    int left = RowByteCount(row);
    int offset = 0;
    while (left > 0) {
        const int n = left >= chunkBytes ? chunkBytes : left;
        out.push_back({offset, n});
        offset += n;
        left -= n;
    }
    return out;
}

bool IsSerialNumber(const QByteArray& line)
{
    return line.size() > 15 && startsWithNoCase(line, "ZN7 Serial Number");
}

bool IsCrc32(const QByteArray& line) { return startsWithNoCase(line, "CRC32 "); }

bool IsMem(const QByteArray& line, bool* oldMemLineFormat)
{
    const bool current = startsWithNoCase(line, "MEM2 ");
    const bool older = !current && startsWithNoCase(line, "MEM ");
    if (oldMemLineFormat)
        *oldMemLineFormat = older;
    return current || older;
}

int ConfigFileScan::bytesToWrite() const
{
    int n = 0;
    for (int r = 0; r < kRangeRows; ++r) {
        if (rowPresent[r])
            n += RowByteCount(r);
    }
    return n;
}

namespace {

// One pass over a file: the running CRC and what the lines handled so far
// have found.
struct Reader {
    ConfigFileScan s;
    quint32 reg = 0;
    std::array<bool, kRangeRows> pastEnd{};

    // A page and first offset inside one of the ranges.
    static bool IsValidAddress(int page, int offset)
    {
        const int row = RowOfPage(page);
        return row >= 0 && offset <= kRows[row].last;
    }

    void DoSerialNumberLine(const QByteArray& line)
    {
        s.serials.push_back(serialOf(line));
        s.result = true;
    }

    // False when the line ends the reading (malformed or not matching).
    bool DoCrcLine(const QByteArray& line)
    {
        s.crcLineFound = false;
        s.crcVerified = false;
        bool wellFormed = line.size() >= 18 && qstrnicmp(line.constData() + 6, "= 0x", 4) == 0;
        quint32 stored = 0;
        for (int i = 0; wellFormed && i < 4; ++i) {
            const int b = HexPairToBin(line, 10 + 2 * i);
            wellFormed = b >= 0;
            stored = (stored << 8) | quint32(b < 0 ? 0 : b);
        }
        s.crcStop = true;
        s.result = false;
        if (!wellFormed) {
            s.crcMessages << QStringLiteral(
                "The configuration file is incomplete.\nCannot restore ZN7 from an "
                "incomplete \nconfiguration file.");
            return false;
        }
        s.crcLineFound = true;
        const quint32 computed = ~reg;
        if (stored != computed) {
            s.crcMessages << QStringLiteral("CRC compare failure, expected 0x") + hexNoPad(stored)
                    + QStringLiteral(", computed 0x") + hexNoPad(computed)
                << QStringLiteral("The configuration file has been modified since it\nwas "
                                  "written. Cannot restore ZN7 from a modified "
                                  "\nconfiguration file.");
            return false;
        }
        s.crcStop = false;
        s.crcVerified = true;
        s.result = true;
        return true;
    }

    void DoMemLine(const QByteArray& line, bool oldMemLineFormat, int lineNo)
    {
        s.crcVerified = false;
        DataLine d;
        if (!(oldMemLineFormat ? ParseMemLine(line, &d) : ParseMem2Line(line, &d))) {
            s.malformedLines.push_back(lineNo);
            s.result = false;
            return;
        }
        if (!IsValidAddress(d.page, d.offset)) {
            // Outside the ranges: skipped, it counts nowhere.
            ++s.skippedLines;
            s.result = false;
            return;
        }
        const int row = RowOfPage(d.page);
        s.rowPresent[row] = true;
        for (int i = 0; i < d.data.size(); ++i) {
            const int at = d.offset + i;
            if (at > kRows[row].last) {
                // Never stored: past the row's end (and perhaps past the page).
                pastEnd[row] = true;
                break;
            }
            s.bytes[row][at] = quint8(d.data.at(i));
            if (s.supplied[row][at] < 255)
                ++s.supplied[row][at];
        }
        ++s.dataLines;
        s.result = true;
    }

    // Handles one complete line; false ends the reading.
    bool handle(const QByteArray& line, int lineNo)
    {
        bool oldMemLineFormat = false;
        if (IsSerialNumber(line))
            DoSerialNumberLine(line);
        else if (IsCrc32(line))
            return DoCrcLine(line);
        else if (IsMem(line, &oldMemLineFormat))
            DoMemLine(line, oldMemLineFormat, lineNo);
        // Any other line only counts in the CRC.
        return true;
    }

    // Each row must be supplied exactly once from its first offset to its
    // last, or the file is not to be written: a row left out would be
    // reported restored while the radio keeps what it had.
    void checkCoverage()
    {
        for (int r = 0; r < kRangeRows; ++r) {
            bool exact = s.rowPresent[r] && !pastEnd[r];
            for (int o = 0; exact && o <= kRows[r].last; ++o)
                exact = s.supplied[r][o] == 1;
            if (!exact)
                s.badRows.push_back(r);
        }
    }
};

} // namespace

ConfigFileScan ScanConfigFile(const QByteArray& file)
{
    Reader reader;
    // The lines end at line feeds; carriage returns are dropped wherever
    // they stand. Every line but a CRC line counts in the CRC.
    QByteArray line;
    int lineNo = 0;
    bool stopped = false;
    for (char ch : file) {
        if (ch == '\r')
            continue;
        if (ch != '\n') {
            line.append(ch);
            continue;
        }
        ++lineNo;
        if (!IsCrc32(line))
            reader.reg = Crc32Update(reader.reg, line);
        if (!reader.handle(line, lineNo)) {
            stopped = true;
            break;
        }
        line.clear();
    }
    // Text after the last line end counts in the CRC but is never handled.
    if (!stopped && !line.isEmpty() && !IsCrc32(line))
        reader.reg = Crc32Update(reader.reg, line);
    reader.s.crcRegister = reader.reg;
    reader.checkCoverage();
    return reader.s;
}

} // namespace SaveRestoreZN7Config
