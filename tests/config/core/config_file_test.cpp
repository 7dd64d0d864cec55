// The backup file format on its own: CRC-32 against zlib, the lines the save
// writes, and the reader on small files built here (their CRC line computed
// with zlib, not with the code under test).
#include "config/core/ConfigFile.h"
#include "config/core/SaveRestoreZN7Config.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QRandomGenerator>

using namespace SaveRestoreZN7Config;

namespace {

// A start value of 0 with zlib's own pre- and post-inversion gives the standard CRC-32, so the
// result can be compared directly with Crc32Update started from 0.
quint32 zcrc(const QByteArray& b)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef*>(b.constData()), uInt(b.size())));
}

// The file stores the bitwise complement of the CRC, padded to eight upper-case digits. For the
// text "abc" the CRC is 352441C2 and the line reads CADBBE3D; for no text at all the CRC is 0 and
// the line reads FFFFFFFF.
QByteArray crcLineFor(const QByteArray& fed)
{
    return "CRC32 = 0x" + QByteArray::number(~zcrc(fed), 16).rightJustified(8, '0').toUpper();
}

// Joins the lines with CR LF and appends a CRC line over them (unless
// withCrc is false); extra goes after the CRC line.
QByteArray fileOf(const QList<QByteArray>& lines, bool withCrc = true,
                  const QList<QByteArray>& extra = {})
{
    // Two buffers are kept because the CRC covers the text of the lines but not their CR LF: out
    // is the file, fed is what the CRC is computed over. Feeding the line ends too would make
    // every file built here fail its check.
    QByteArray out;
    QByteArray fed;
    for (const QByteArray& l : lines) {
        out += l + "\r\n";
        fed += l;
    }
    if (withCrc)
        out += crcLineFor(fed) + "\r\n";
    // These lines are outside the computed CRC. With withCrc false they are also the way to put a
    // hand-made, malformed CRC line at the end of the file.
    for (const QByteArray& l : extra)
        out += l + "\r\n";
    return out;
}

// Gives n bytes counting up from start as two-digit hex; the cast to quint8 wraps the count from
// FF to 00, so a long run never yields three digits.
QByteArray hexOf(int n, quint8 start)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += QByteArray::number(quint8(start + i), 16).rightJustified(2, '0').toUpper();
    return out;
}

// Builds the line without checking anything, so the cases below can ask for counts or offsets the
// reader must refuse, such as 33 bytes or a run over the end of a page.
QByteArray mem2(int page, int offset, int count, quint8 start = 0)
{
    auto h2 = [](int v) { return QByteArray::number(v, 16).rightJustified(2, '0').toUpper(); };
    return "MEM2 " + h2(page) + ' ' + h2(offset) + ' ' + h2(count) + ' ' + hexOf(count, start);
}

// All data lines of one row, as the save writes them.
QList<QByteArray> rowLines(int page, int lastOffset)
{
    QList<QByteArray> out;
    // lastOffset is inclusive, hence the + 1. For a last offset of 0xFB the final line starts at
    // 0xE0 and holds 252 - 224 = 28 bytes. Passing the offset as the start value makes each byte
    // equal to its own offset, so a byte stored in the wrong place shows up.
    for (int off = 0; off <= lastOffset; off += 32)
        out << mem2(page, off, qMin(32, lastOffset + 1 - off), quint8(off));
    return out;
}

// The data lines of the first `rows` rows of the range table, as the save
// writes them.
QList<QByteArray> savedRows(int rows = 7)
{
    // The sizes are 252, 256, 256, 254, 256, 256 and 32, together 1562 bytes in 49 lines. The
    // first six rows hold 1530, the figure expected below when row 6 contributes nothing.
    const int lasts[7] = {0xFB, 0xFF, 0xFF, 0xFD, 0xFF, 0xFF, 0x1F};
    const int pages[7] = {0x00, 0x01, 0x02, 0x03, 0x68, 0x69, 0x7E};
    QList<QByteArray> out;
    for (int r = 0; r < rows; ++r)
        out += rowLines(pages[r], lasts[r]);
    return out;
}

} // namespace

TEST(ConfigCrc, MatchesZlibOverRandomTextsAndSplits)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator rng(7);
    for (int round = 0; round < 50; ++round) {
        QByteArray text(int(rng.bounded(300)), '\0');
        for (auto& c : text)
            c = char(rng.bounded(256));
        // Lengths run from 0 to 299, so an empty text may come up as well. It has no position to
        // cut at, which is why cut is then set to 0 instead of being drawn.
        EXPECT_EQ(Crc32Update(0, text), zcrc(text));
        // Fed in pieces, the register still holds the CRC of the whole.
        const int cut = text.isEmpty() ? 0 : int(rng.bounded(text.size()));
        EXPECT_EQ(Crc32Update(Crc32Update(0, text.left(cut)), text.mid(cut)), zcrc(text));
    }
}

TEST(ConfigCrc, LineHoldsTheComplementWithEightDigits)
{
    EXPECT_EQ(Crc32Update(0, "abc"), 0x352441C2u);
    EXPECT_EQ(CrcLine(0x352441C2u), "CRC32 = 0xCADBBE3D");
    // The ends of the complement: an all-ones register gives eight zeros, and the next value shows
    // that a leading zero digit is kept.
    EXPECT_EQ(CrcLine(0xFFFFFFFFu), "CRC32 = 0x00000000");
    EXPECT_EQ(CrcLine(0xF0FFFFFFu), "CRC32 = 0x0F000000");
}

TEST(ConfigFormat, RangeTableAndChunks)
{
    EXPECT_EQ(GetMemoryByteCount(), 1562);
    EXPECT_EQ(s_iRangeCount, 7);
    // Row 2's name keeps its first 42 bytes only.
    EXPECT_EQ(QByteArray(s_range[2].pszName, 42),
              QByteArray("Transverter band working memories & configuration").left(42));
    int lines = 0;
    for (int r = 0; r < 7; ++r)
        lines += int(ChunksOfRow(r, 32).size());
    EXPECT_EQ(lines, 49);
    // Row 0 has 252 bytes: seven chunks of 32 reach offset 0xE0, and the eighth takes the 28 left.
    const auto row0 = ChunksOfRow(0, 32);
    EXPECT_EQ(row0.back().offset, 0xE0);
    EXPECT_EQ(row0.back().count, 28);
    // 254 bytes in chunks of 64 are three full ones and a last of 62. Row 6 is exactly 32 bytes
    // and must give one chunk, with no empty one after it.
    const auto row3w = ChunksOfRow(3, 64);
    ASSERT_EQ(row3w.size(), 4u);
    EXPECT_EQ(row3w.back().count, 62);
    ASSERT_EQ(ChunksOfRow(6, 32).size(), 1u);
}

TEST(ConfigFormat, LinesAndFileName)
{
    const QDateTime when(QDate(2024, 1, 5), QTime(4, 3, 2));
    EXPECT_EQ(TimeStampedFilename(when, true, 42), "SN00042.20240105T040302.ZN7Config");
    EXPECT_EQ(TimeStampedFilename(when, true, 65535), "SN65535.20240105T040302.ZN7Config");
    EXPECT_EQ(TimeStampedFilename(when, false, 42), "20240105T040302.ZN7Config");
    EXPECT_EQ(HeaderLines(when).first(), "*ZN7 Configuration saved on 2024-01-05 at 04:03:02");
    EXPECT_EQ(SerialNumberLine(42), "ZN7 Serial Number = 00042");
    // Page, offset and count are formatted as two upper-case digits, while the data digits go in
    // as given, here in lower case.
    EXPECT_EQ(Mem2Line(0x7E, 0, 2, "ab01"), "MEM2 7E 00 02 ab01");
}

TEST(ConfigReader, SavedFileReadsBackWhole)
{
    const QList<QByteArray> lines =
        QList<QByteArray>{"*ZN7 Configuration saved on 2024-01-05 at 04:03:02",
                          "ZN7 Serial Number = 01234"}
        + savedRows();
    const ConfigFileScan s = ScanConfigFile(fileOf(lines));
    EXPECT_TRUE(s.result);
    EXPECT_TRUE(s.crcLineFound);
    EXPECT_TRUE(s.crcVerified);
    EXPECT_TRUE(s.dataUsable());
    EXPECT_EQ(s.bytesToWrite(), 1562);
    // Only the MEM2 lines are counted, not the two header lines.
    EXPECT_EQ(s.dataLines, 49);
    ASSERT_EQ(s.serials.size(), 1u);
    // The leading zero does not make the number octal: 01234 is read as decimal 1234.
    EXPECT_EQ(s.serials[0], 1234);
    EXPECT_EQ(s.bytes[0][0xFB], 0xFB);
    EXPECT_EQ(s.bytes[4][0x21], 0x21);
}

// One case per way a file can be refused or read.
struct ReaderCase {
    const char* name;
    QByteArray file;
    // The flags are independent. usable speaks of the data rows alone, so an altered byte leaves
    // it true while crcVerified is false. crcStop is set for a CRC line that does not match and
    // also for a malformed one, which does not count as found.
    bool crcLineFound, crcVerified, crcStop, usable;
    // A row counts with its full size as soon as one of its lines is accepted: 16 of row 6's 32
    // bytes still give 1562, though the gap makes the file unusable.
    int bytesToWrite;
    const char* firstMessageStart; // "" when the reader has no message
};

TEST(ConfigReader, TableOfFiles)
{
    // Rows 0 to 5 as the save writes them; each case adds row 6 its way.
    const QList<QByteArray> others = savedRows(6);
    const QList<QByteArray> all = savedRows();
    auto with = [&](const QList<QByteArray>& row6) { return others + row6; };
    QByteArray tampered = fileOf(all);
    // Character 20 is the first digit of the fourth data byte, so 03 becomes A3. The line stays
    // well formed and only the CRC can tell the change.
    tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
    QByteArray noFinalLf = fileOf(all);
    // Takes away both CR and LF; a CRC line that is not ended is not recognised as one.
    noFinalLf.chop(2);
    const QByteArray lowerCrcFile = fileOf(all).replace("CRC32 = 0x", "crc32 = 0X");
    QByteArray crInside = fileOf(all);
    crInside.replace("MEM2 7E", "MEM2\r 7E"); // a CR inside a line is dropped
    const QByteArray row6 = mem2(0x7E, 0, 32);

    // Bad data lines are included in the CRC, so these files verify and are refused for their data
    // alone. A line that starts outside the ranges is skipped harmlessly: page 5, or offset 0xFC
    // where row 0 ends at 0xFB. One that starts inside a row but runs out of it spoils the file:
    // 0x10 + 32 passes row 6's 0x20 bytes, and 0xF0 + 32 passes the page's 0x100.
    const std::vector<ReaderCase> cases = {
        {"empty file", "", false, false, false, false, 0, ""},
        {"only a CRC line of the empty register", "CRC32 = 0xFFFFFFFF\r\n", true, true, false,
         false, 0, ""},
        {"every row", fileOf(all), true, true, false, true, 1562, ""},
        {"a row left out", fileOf(others), true, true, false, false, 1530, ""},
        {"one row only", fileOf(rowLines(0x7E, 0x1F)), true, true, false, false, 32, ""},
        {"lower-case CRC prefix and X", lowerCrcFile, true, true, false, true, 1562, ""},
        {"carriage return inside a line", crInside, true, true, false, true, 1562, ""},
        {"altered byte", tampered, true, false, true, true, 1562,
         "CRC compare failure, expected 0x"},
        {"no CRC line", fileOf(all, false), false, false, false, true, 1562, ""},
        {"CRC line without its line end", noFinalLf, false, false, false, true, 1562, ""},
        {"data line after the CRC line", fileOf(all, true, {row6}), true, false, false, false,
         1562, ""},
        {"seven CRC digits", fileOf(all, false, {"CRC32 = 0x1234567"}), false, false, true, true,
         1562, "The configuration file is incomplete."},
        {"CRC digit not hex", fileOf(all, false, {"CRC32 = 0x1234567G"}), false, false, true,
         true, 1562, "The configuration file is incomplete."},
        {"page in no range is skipped", fileOf(all + QList<QByteArray>{mem2(5, 0, 32)}), true,
         true, false, true, 1562, ""},
        {"offset outside its row is skipped", fileOf(all + QList<QByteArray>{mem2(0, 0xFC, 4)}),
         true, true, false, true, 1562, ""},
        {"short data", fileOf(with({row6.chopped(2)})), true, true, false, false, 1530, ""},
        {"long data", fileOf(with({row6 + "00"})), true, true, false, false, 1530, ""},
        {"non-hex data", fileOf(with({QByteArray(row6).replace(20, 1, "Z")})), true, true, false,
         false, 1530, ""},
        {"count above 32", fileOf(with({mem2(0x7E, 0, 33)})), true, true, false, false, 1530, ""},
        {"gap in a row", fileOf(with({mem2(0x7E, 0, 16)})), true, true, false, false, 1562, ""},
        {"overlap in a row", fileOf(all + QList<QByteArray>{mem2(0x7E, 0x10, 1)}), true, true,
         false, false, 1562, ""},
        {"past the row's end", fileOf(with({mem2(0x7E, 0, 16), mem2(0x7E, 0x10, 32)})), true,
         true, false, false, 1562, ""},
        {"past the page's end", fileOf(all + QList<QByteArray>{mem2(1, 0xF0, 32)}), true, true,
         false, false, 1562, ""},
        {"older form, value 256", fileOf(with({"MEM 126.000 = 256"})), true, true, false, false,
         1530, ""},
        {"older form, letter", fileOf(with({"MEM 1A6.000 = 001"})), true, true, false, false,
         1530, ""},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigFileScan s = ScanConfigFile(c.file);
        EXPECT_EQ(s.crcLineFound, c.crcLineFound);
        EXPECT_EQ(s.crcVerified, c.crcVerified);
        EXPECT_EQ(s.crcStop, c.crcStop);
        EXPECT_EQ(s.dataUsable(), c.usable);
        EXPECT_EQ(s.bytesToWrite(), c.bytesToWrite);
        // Without this a case that expects a message would pass on an empty list, since the
        // comparison below is then not made.
        if (*c.firstMessageStart)
            ASSERT_FALSE(s.crcMessages.isEmpty()) << c.name;
        if (!s.crcMessages.isEmpty())
            EXPECT_TRUE(s.crcMessages.first().startsWith(c.firstMessageStart))
                << s.crcMessages.first().toStdString();
    }
}

TEST(ConfigReader, OlderFormAndCrcMessages)
{
    // Row 6 given byte by byte in the older form, beside the other rows.
    QList<QByteArray> lines = savedRows(6);
    // Page, offset and value are three-digit decimals here, 126 being page 0x7E. Values run from
    // 200 to 231, each different, so a misplaced byte is noticed.
    for (int o = 0; o < 32; ++o)
        lines << QByteArray("MEM 126.") + QByteArray::number(o).rightJustified(3, '0') + " = "
                + QByteArray::number(200 + o % 50).rightJustified(3, '0');
    ConfigFileScan s = ScanConfigFile(fileOf(lines));
    EXPECT_TRUE(s.dataUsable());
    EXPECT_EQ(s.bytes[6][31], 200 + 31);

    // The two values of a mismatch, upper case without leading zeros.
    s = ScanConfigFile("x\r\nCRC32 = 0x0000ABCD\r\n");
    ASSERT_EQ(s.crcMessages.size(), 2);
    EXPECT_EQ(s.crcMessages[0], "CRC compare failure, expected 0xABCD, computed 0x"
                                    + QString::number(~zcrc("x"), 16).toUpper());
    EXPECT_TRUE(s.crcMessages[1].startsWith("The configuration file has been modified since it\n"));

    // A serial number read from character 21 on; reading stops at a failing CRC line.
    s = ScanConfigFile("ZN7 Serial Number = 00042\r\nCRC32 = 0x00000000\r\nZN7 Serial "
                       "Number = 7\r\n");
    ASSERT_EQ(s.serials.size(), 1u);
    EXPECT_EQ(s.serials[0], 42);
}

TEST(ConfigModes, RepliesSentBackOnlyAsTheExpectedCommand)
{
    // A reply is sent back only if it is the prefix, one character and a semicolon, and nothing
    // more. "AI;;" has the right length but a semicolon as its mode, and "Q9\n;" a control
    // character, so both give the fallback. "AI2;" and "Q9H;" differ from their fallbacks and so
    // prove that the reply itself is returned.
    struct Case {
        const char* reply;
        const char* prefix;
        const char* sent;
    } cases[] = {
        {"AI0;", "AI", "AI0;"},
        {"AI2;", "AI", "AI2;"},
        {"Q9H;", "Q9", "Q9H;"},
        {"", "AI", "AI0;"},
        {"AI2;FA00014074000;", "AI", "AI0;"},
        {"AI;", "AI", "AI0;"},
        {"AI;;", "AI", "AI0;"},
        {"AI0", "AI", "AI0;"},
        {"FA0;", "AI", "AI0;"},
        {"Q9\n;", "Q9", "Q90;"},
        {"Q90;AI1;", "Q9", "Q90;"},
    };
    for (const Case& c : cases) {
        const QString fallback = QString(c.prefix) + "0;";
        EXPECT_EQ(ModeToSendBack(c.reply, c.prefix, fallback), QString(c.sent)) << c.reply;
    }
    // The limit lies between 382 and 383; a revision of 0 counts as below it.
    EXPECT_TRUE(NeedsHiddenCommandMode(0));
    EXPECT_TRUE(NeedsHiddenCommandMode(382));
    EXPECT_FALSE(NeedsHiddenCommandMode(383));
    EXPECT_FALSE(NeedsHiddenCommandMode(9999));
}
