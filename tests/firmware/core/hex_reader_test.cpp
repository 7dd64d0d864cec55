// The Intel HEX reader as a table of small files: what it accepts, the
// absolute addresses it gives, and the exact messages of each failure.
#include "HexImages.h"
#include "firmware/core/IntelHex.h"

#include <gtest/gtest.h>

using IntelHex::Channel;
using HexImages::record;

namespace {

// Compared character for character, so a change of wording in the reader fails this table. In the
// rows below kBadChar comes on the MessageBox channel and the other four on Log.
const QString kNoStart = QStringLiteral("Expected start character \":\" not found");
const QString kBadChar = QStringLiteral("ERROR: Bad character in BIN file");
const QString kChecksum = QStringLiteral("Intel Hex checksum verification failed");
const QString kBadType = QStringLiteral("Intel Hex file contains an unrecognized record type");
const QString kNoEnd = QStringLiteral("End File record was not found");

// A failed file can still have addresses: the records read before the fault stay in the image, so
// ok and addresses are set independently in each row.
struct Case {
    const char* name;
    QByteArray file;
    bool ok;
    QVector<quint32> addresses;          // of the data records returned
    QVector<IntelHex::Message> messages; // exactly these, in this order
    QString problem = {};                // what is wrong, in plain words
};

const QString kCutShort =
    QStringLiteral("it ends without the end-of-file record (it may have been cut short)");
QString noColon(int line)
{
    return QStringLiteral("line %1 does not begin with \":\"").arg(line);
}

QByteArray d16(int first) // 16 bytes first, first+1, ...
{
    QByteArray b;
    for (int i = 0; i < 16; ++i)
        b += char(first + i);
    return b;
}

// In the record's text the colon is at index 0, the count at 1 and 2, the address at 3 to 6, the
// type at 7 and 8 and the first data byte at 9 and 10. The edits in cases() rely on these
// positions.
const QByteArray kData = record(0, 0x0100, d16(1));   // ":10010000..."
const QByteArray kEnd = HexImages::endRecord();

QByteArray noLineEnds(QByteArray b) { return b.replace("\r", "").replace("\n", ""); }

// Rows with a base address expect it added to the record's 0x100: extended linear 0x0001 is
// shifted by 16 bits and extended segment 0x1000 by 4, so both give 0x10100. A row that leaves out
// problem expects an empty one.
std::vector<Case> cases()
{
    const QByteArray two = kData + record(0, 0x0110, d16(0x20));
    QByteArray crInside = kData;
    crInside.insert(5, "\r\n"); // inside the address field
    QByteArray lower = kData;
    lower = lower.toLower();
    // A bad digit where a 0 stood (high digit of the first data byte): the
    // sum still holds, so the box is the only message.
    QByteArray badOneDigit = record(0, 0x0100, QByteArray(16, '\0'));
    badOneDigit[9] = 'z';
    // These replace the digits 0, 1 and 0. Losing the 1 breaks the sum, so the checksum message
    // follows the box, and three bad digits still give one box.
    QByteArray badMany = kData;
    badMany[9] = 'G';
    badMany[10] = 'H';
    badMany[11] = '?';
    QByteArray badSum = kData;
    // The two characters of the line end follow the checksum, so size() - 3 is its last digit. The
    // swap picks a different digit whatever stood there.
    badSum[badSum.size() - 3] = badSum[badSum.size() - 3] == '0' ? '1' : '0';
    QByteArray b255(255, '\x5A');
    QByteArray cut = kData;
    // Takes off the line end, the checksum and the last data byte, so the file stops in the middle
    // of a record. The reader then reports only the missing end record; a file that stops between
    // records also gets the start character message.
    cut.chop(6);
    QByteArray nulDigit = kData;
    nulDigit[9] = '\0'; // where a 0 stood: the sum still holds

    return {
        {"crlf", two + kEnd, true, {0x100, 0x110}, {}},
        {"lf_only", QByteArray(two + kEnd).replace("\r", ""), true, {0x100, 0x110}, {}},
        {"no_separators", noLineEnds(two + kEnd), true, {0x100, 0x110}, {}},
        {"cr_lf_inside_record", crInside + kEnd, true, {0x100}, {}},
        {"lower_case_digits", lower + kEnd, true, {0x100}, {}},
        {"extended_linear_0001", HexImages::extendedLinear(1) + kData + kEnd, true, {0x10100}, {}},
        {"extended_segment_1000", record(2, 0, QByteArray::fromHex("1000")) + kData + kEnd, true,
         {0x10100}, {}},
        {"extended_linear_0102", HexImages::extendedLinear(0x0102) + kData + kEnd, true,
         {0x01020100}, {}},
        {"start_records_consumed",
         record(3, 0, QByteArray::fromHex("12345678")) + kData
             + record(5, 0, QByteArray::fromHex("00000800")) + kEnd,
         true, {0x100}, {}},
        {"count_255", record(0, 0, b255) + kEnd, true, {0}, {}},
        {"count_0_data_record", record(0, 0x40, {}) + kEnd, true, {0x40}, {}},
        {"bytes_after_end_ignored", kData + kEnd + "garbage :zz\r\n", true, {0x100}, {}},
        {"empty_file", QByteArray(), false, {}, {{Channel::Log, kNoEnd}, {Channel::Log, kNoStart}},
         kCutShort},
        {"no_end_record", noLineEnds(kData), false, {0x100},
         {{Channel::Log, kNoEnd}, {Channel::Log, kNoStart}}, kCutShort},
        {"no_end_record_final_line_end", kData, false, {0x100},
         {{Channel::Log, kNoEnd}, {Channel::Log, kNoStart}}, kCutShort},
        {"cut_inside_record", kData + cut, false, {0x100}, {{Channel::Log, kNoEnd}}, kCutShort},
        {"byte_order_mark", "\xEF\xBB\xBF" + kData + kEnd, false, {}, {{Channel::Log, kNoStart}},
         noColon(1)},
        {"leading_blank", " " + kData + kEnd, false, {}, {{Channel::Log, kNoStart}}, noColon(1)},
        {"blank_between_records", kData + " " + kEnd, false, {0x100}, {{Channel::Log, kNoStart}},
         noColon(2)},
        {"bad_checksum", badSum + kEnd, false, {}, {{Channel::Log, kChecksum}},
         "the checksum of the record on line 1 does not match its bytes"},
        {"bad_digit_sum_holds", badOneDigit + kEnd, false, {}, {{Channel::MessageBox, kBadChar}},
         "it holds the character \"z\" where a hexadecimal digit belongs on line 1"},
        {"nul_for_a_digit", nulDigit + kEnd, false, {}, {{Channel::MessageBox, kBadChar}},
         "it holds a NUL byte on line 1"},
        {"nul_between_records", kData + '\0' + kEnd, false, {0x100}, {{Channel::Log, kNoStart}},
         "it holds a NUL byte on line 2"},
        {"many_bad_digits_one_box", badMany + kEnd, false, {},
         {{Channel::MessageBox, kBadChar}, {Channel::Log, kChecksum}},
         "it holds the character \"G\" where a hexadecimal digit belongs on line 1"},
        {"record_type_06", record(6, 0, {}) + kEnd, false, {}, {{Channel::Log, kBadType}},
         "the record on line 1 is of a type Intel HEX does not have"},
        {"error_stops_the_pass", kData + record(7, 0, {}) + badSum + kEnd, false, {0x100},
         {{Channel::Log, kBadType}}, "the record on line 2 is of a type Intel HEX does not have"},
    };
}

// Puts channel, text and order into one string, so a single comparison checks all three and a
// failure prints readable text. An empty list gives an empty string.
QString describe(const QVector<IntelHex::Message>& ms)
{
    QStringList out;
    for (const auto& m : ms)
        out << (m.channel == Channel::MessageBox ? "box: " : "log: ") + m.text;
    return out.join(" | ");
}

} // namespace

TEST(HexReader, FixtureTable)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const IntelHex::Image img = IntelHex::parse(c.file);
        EXPECT_EQ(img.ok, c.ok);
        QVector<quint32> got;
        // Collected even when parsing failed, since rows such as no_end_record expect the records
        // before the fault.
        for (const auto& r : img.records)
            got << r.address;
        EXPECT_EQ(got, c.addresses);
        EXPECT_EQ(describe(img.messages), describe(c.messages));
        EXPECT_EQ(img.problem, c.problem);
    }
}

// The count_255 row checks only the address; this test compares the bytes, with a different value
// in each of the 255 places so that a lost or moved byte shows.
TEST(HexReader, DataBytesAndLongestRecord)
{
    QByteArray b255;
    for (int i = 0; i < 255; ++i)
        b255 += char(i);
    const auto img = IntelHex::parse(record(0, 0x1234, b255) + HexImages::endRecord());
    // ASSERT stops the test here, because records[0] below needs a record to be there.
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.records.size(), 1);
    EXPECT_EQ(img.records[0].data, b255);
}

TEST(HexReader, GeneratedImagesAndTheirFaults)
{
    const QByteArray mem = HexImages::randomBytes(0x400, 7);
    const auto whole = IntelHex::parse(HexImages::mcuHex(mem));
    ASSERT_TRUE(whole.ok);
    QByteArray back;
    for (const auto& r : whole.records)
        back += r.data;
    EXPECT_EQ(back, mem);

    struct F {
        HexImages::Variant v;
        bool ok;
        // When empty, no message is checked. Only the first message is compared, because a missing
        // end record, for one, also brings the start character message.
        QString first;
    } faults[] = {
        {HexImages::Variant::Gapped, true, {}},
        {HexImages::Variant::OutOfOrder, true, {}},
        {HexImages::Variant::BadChecksum, false, kChecksum},
        {HexImages::Variant::BadCharacter, false, kBadChar},
        {HexImages::Variant::MissingEnd, false, kNoEnd},
    };
    // Gapped and out-of-order images pass here: the reader does not judge the layout, the block
    // builders do.
    for (const F& f : faults) {
        const auto img = IntelHex::parse(HexImages::mcuHex(mem, f.v));
        EXPECT_EQ(img.ok, f.ok) << int(f.v);
        if (!f.first.isEmpty()) {
            ASSERT_FALSE(img.messages.isEmpty());
            EXPECT_EQ(img.messages.first().text, f.first);
        }
    }
}
