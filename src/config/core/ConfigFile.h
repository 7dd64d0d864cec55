// The configuration backup file: the seven EEPROM ranges it carries, the
// CRC-32 that guards it, the lines the save writes and the reader that the
// restore checks a file with. No radio and no widgets here: the save and the
// restore (SaveRestoreZN7Config.h) feed these functions and act on what they
// return.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace SaveRestoreZN7Config {

// One EEPROM range: a page and the first and last offset in it (inclusive).
struct MEMORYRANGE {
    quint8 bPage = 0;
    quint8 bFirst = 0;
    quint8 bLast = 0;
    char pszName[42] = {};
};

constexpr int kRangeRows = 7;
constexpr int kChunkBytes = 32;       // bytes per data line and per read command
constexpr int kTotalBytes = 1562;     // all seven ranges

// The range table: rows 0 to 6 in file order (the eighth entry is unused).
extern const MEMORYRANGE s_range[8];
constexpr int s_iRangeCount = kRangeRows;

// The number of bytes the range table covers (1562).
int GetMemoryByteCount();
// Bytes in row r of the table.
int RowByteCount(int row);
// Row of the table that holds the page, or -1; and the page of a row.
int RowOfPage(int page);
int PageOfRow(int row);

// --- CRC-32 (reflected polynomial 0xEDB88320) ---
// Advances a register over the bytes: complement, table steps, complement,
// so feeding texts one after another gives the CRC of them joined.
quint32 Crc32Update(quint32 reg, const QByteArray& bytes);
// Advances Globals::m_dwCrc32 over the text's bytes (Latin-1 for the ASCII the
// writer makes).
void CalcCrc32(const QString& text);
// The CRC line for a register value: "CRC32 = 0x" and eight digits of NOT reg.
QString CrcLine(quint32 reg);

// A hexadecimal digit of either case (one character).
bool isDigit(QChar c);

// --- What the save writes ---
// "SN01234.20240115T143005.ZN7Config", or without a serial number
// "20240115T143005.ZN7Config".
QString TimeStampedFilename(const QDateTime& when, bool haveSerial, qint64 serial);
// The three header lines for the moment given.
QStringList HeaderLines(const QDateTime& when);
QString UtilityRevisionLine(const QString& shortVersion);
QString McuRevisionLine(const QString& mcuRevisionText);
QString SerialNumberLine(qint64 serial);
// "MEM2 pp oo cc " followed by the data digits as given.
QString Mem2Line(int page, int offset, int count, const QString& hexDigits);

// Offsets and counts of the data lines of one row (32-byte chunks).
struct Chunk {
    int offset;
    int count;
};
std::vector<Chunk> ChunksOfRow(int row, int chunkBytes);

// --- What the restore reads ---
// What one pass over a configuration file found. The file is read once; the
// restore decides from this what to ask, refuse or write.
struct ConfigFileScan {
    // Serial numbers of the serial-number lines met before the reading
    // stopped, in file order (each is compared with the radio's).
    std::vector<qint64> serials;

    // A CRC line ended the reading: malformed (crcLineFound false) or not
    // matching (crcLineFound true). crcMessages are the boxes to show, in order.
    bool crcStop = false;
    QStringList crcMessages;

    bool crcLineFound = false;  // a well-formed CRC line was read
    bool crcVerified = false;   // the last one matched and no data line followed
    bool result = true;         // the result of the last line handled
    quint32 crcRegister = 0;    // the register after the last line fed

    // The bytes the file supplies, by row and offset, and which offsets it
    // supplied (and how often: an offset given twice is an overlap).
    std::array<std::array<quint8, 256>, kRangeRows> bytes{};
    std::array<std::array<quint8, 256>, kRangeRows> supplied{};
    std::array<bool, kRangeRows> rowPresent{};

    int dataLines = 0;          // data lines read and stored
    int skippedLines = 0;       // well-formed data lines whose address is in no range

    // Data lines that are not well-formed (1-based line numbers).
    std::vector<int> malformedLines;
    // Rows not covered exactly once from their first to their last offset
    // (missing from the file, a gap, an overlap or bytes past the row's end).
    std::vector<int> badRows;

    // True when every row is covered exactly once and no data line was
    // malformed: only then may the bytes be written.
    bool dataUsable() const { return malformedLines.empty() && badRows.empty(); }
    // Bytes the write would send.
    int bytesToWrite() const;
};

ConfigFileScan ScanConfigFile(const QByteArray& file);

// The line tests, on a line without line end (prefixes ignore case).
bool IsSerialNumber(const QByteArray& line);
bool IsCrc32(const QByteArray& line);
// A data line; *oldMemLineFormat tells the older "MEM " form from "MEM2 ".
bool IsMem(const QByteArray& line, bool* oldMemLineFormat = nullptr);

} // namespace SaveRestoreZN7Config
