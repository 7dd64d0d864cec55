// The pure halves of the two loaders: how an image becomes MCU boot-loader
// blocks and DSP frames, byte for byte, and which images are refused before
// any byte goes to the radio.
#include "HexImages.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/FirmwareImage.h"
#include "firmware/core/IntelHex.h"
#include "firmware/core/MCULoader.h"

#include "base/ModuleReset.h"

#include <gtest/gtest.h>

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed parse is
// recorded and the test goes on with the records read so far.
QVector<IntelHex::DataRecord> recordsOf(const QByteArray& hex)
{
    const auto img = IntelHex::parse(hex);
    EXPECT_TRUE(img.ok);
    return img.records;
}

QVector<IntelHex::DataRecord> mcuRecords(const QByteArray& memory)
{
    return recordsOf(HexImages::mcuHex(memory));
}

quint8 sum8(const QByteArray& b)
{
    quint8 s = 0;
    for (char c : b)
        s = quint8(s + quint8(c));
    return s;
}

// Adds big-endian 16-bit words modulo 0x10000: bytes 12 34 count as 0x1234. The casts to quint8
// matter, since where char is signed a low byte of 0x80 or more would otherwise set the high
// byte's bits too. An odd last byte is left out.
quint16 wordSum(const QByteArray& mem)
{
    quint16 s = 0;
    for (int i = 0; i + 1 < mem.size(); i += 2)
        s = quint16(s + ((quint8(mem[i]) << 8) | quint8(mem[i + 1])));
    return s;
}

} // namespace

// The image fills the window from 0x800 to 0x1FD7F: 0x1F580 bytes, or 1003 blocks of 128. The last
// one starts at 0x800 + 1002 * 128 = 0x1FD00.
TEST(McuBlocks, WholeWindowImage)
{
    const QByteArray mem = HexImages::randomBytes(0x1FD80 - 0x800, 99);
    QByteArray m = mem;
    // A zero first word would put the builder on its other path, where the first block and the
    // closing block carry different first words.
    m[0] = 0x12; // a first word other than zero
    const auto plan = MCULoader::BuildBlocks(mcuRecords(m));
    ASSERT_TRUE(plan.ok()) << plan.refusal.toStdString();
    ASSERT_EQ(plan.blocks.size(), 1003);
    EXPECT_EQ(plan.startAddress.front(), 0x800u);
    EXPECT_EQ(plan.startAddress.back(), 0x1FD00u);
    EXPECT_EQ(plan.startAddress.front() / 256, 8u);
    EXPECT_EQ(plan.startAddress.back() / 256, 509u);
    for (int i = 0; i < plan.blocks.size(); ++i) {
        const QByteArray& b = plan.blocks[i];
        // 128 data bytes, three address bytes with the lowest first, then a checksum byte that
        // brings the sum of all 132 to 0. The last block's address 0x1FD00 is stored as 00 FD 01.
        ASSERT_EQ(b.size(), 132);
        ASSERT_EQ(b.left(128), m.mid(128 * i, 128)) << i;
        const quint32 start = 0x800u + 128u * quint32(i);
        ASSERT_EQ(quint8(b[128]), quint8(start & 0xFF)) << i;
        ASSERT_EQ(quint8(b[129]), quint8(start >> 8)) << i;
        ASSERT_EQ(quint8(b[130]), quint8(start >> 16)) << i;
        ASSERT_EQ(sum8(b), 0) << i;
    }
    // The closing block: the first block again, marked final.
    QByteArray expectFinal = plan.blocks.front();
    // The 2 replaces the highest address byte. No image block can have it there, since the window
    // ends at 0x1FD7F and that byte is 0 or 1. It rises from 0 to 2 here, so the checksum must be
    // worked out again afterwards.
    expectFinal[130] = 2;
    expectFinal[131] = char(MCULoader::ComputeBlockChecksum(expectFinal, 131));
    EXPECT_EQ(plan.finalBlock, expectFinal);
    EXPECT_EQ(plan.imageSum, wordSum(m));
}

TEST(McuBlocks, AddressBytesOfNamedBlocks)
{
    const QByteArray mem = HexImages::randomBytes(0x10900 - 0x800, 3);
    const auto plan = MCULoader::BuildBlocks(mcuRecords(mem));
    ASSERT_TRUE(plan.ok());
    // Indexes 20 and 512. The second block lies beyond 64 KB, so its address needs the third byte:
    // 0x10800 is stored as 00 08 01.
    const int at1200 = (0x1200 - 0x800) / 128, at10800 = (0x10800 - 0x800) / 128;
    EXPECT_EQ(plan.blocks[at1200].mid(128, 3), QByteArray::fromHex("001200"));
    EXPECT_EQ(plan.blocks[at10800].mid(128, 3), QByteArray::fromHex("000801"));
}

// With a zero first word the first block carries 0xAA00 in its place, and only the closing block
// brings the real checksum word.
TEST(McuBlocks, ZeroFirstWordCarriesTheChecksumWord)
{
    QByteArray mem = HexImages::randomBytes(0x400, 5);
    mem[0] = 0;
    mem[1] = 0;
    const auto plan = MCULoader::BuildBlocks(mcuRecords(mem));
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ(plan.firstWord, 0);
    EXPECT_EQ(quint8(plan.blocks[0][0]), 0xAA);
    EXPECT_EQ(quint8(plan.blocks[0][1]), 0x00);
    EXPECT_EQ(sum8(plan.blocks[0]), 0);
    const quint16 s = wordSum(mem); // the zero word adds nothing
    EXPECT_EQ(plan.imageSum, s);
    // The value that brings the 16-bit sum to zero: for s = 0x1234 it would be 0xEDCC, stored high
    // byte first.
    const quint16 word = quint16(0x10000 - s);
    EXPECT_EQ(quint8(plan.finalBlock[0]), word >> 8);
    EXPECT_EQ(quint8(plan.finalBlock[1]), word & 0xFF);
    // From byte 2 on, the closing block repeats the first one: 126 data bytes and the two lower
    // address bytes. Byte 130 and the checksum differ.
    EXPECT_EQ(plan.finalBlock.mid(2, 128), plan.blocks[0].mid(2, 128));
    EXPECT_EQ(quint8(plan.finalBlock[130]), 2);
    EXPECT_EQ(sum8(plan.finalBlock), 0);
    // With the checksum word first, the image's words sum to zero.
    QByteArray withWord = mem;
    withWord[0] = plan.finalBlock[0];
    withWord[1] = plan.finalBlock[1];
    EXPECT_EQ(wordSum(withWord), 0);
}

// Records outside 0x800 to 0x1FD7F are skipped without a check of their length, and a record at
// 0x20000 ends the image.
TEST(McuBlocks, RecordsOutsideTheWindow)
{
    using HexImages::record;
    const QByteArray mem = HexImages::randomBytes(0x100, 11);
    QByteArray hex;
    hex += record(0, 0x0700, QByteArray(16, 'x'));   // the boot loader's area
    hex += record(0, 0x0000, QByteArray(32, 'y'));   // below 0x800, any length
    for (int i = 0; i < 0x100; i += 16)
        hex += record(0, quint16(0x800 + i), mem.mid(i, 16));
    hex += HexImages::extendedLinear(1);
    hex += record(0, 0xFD80, QByteArray(16, 'z'));   // 0x1FD80: above the window
    hex += HexImages::extendedLinear(2);
    hex += record(0, 0x0000, QByteArray(16, 'w'));   // 0x20000: the image ends
    // Back to base 0, so the next record falls inside the window at 0x900. Its 3 bytes would be
    // refused if the builder went on reading, which shows that it stops at 0x20000.
    hex += HexImages::extendedLinear(0);
    hex += record(0, 0x0900, QByteArray(3, 'v'));    // never read
    hex += HexImages::endRecord();
    const auto plan = MCULoader::BuildBlocks(recordsOf(hex));
    ASSERT_TRUE(plan.ok()) << plan.refusal.toStdString();
    ASSERT_EQ(plan.blocks.size(), 2);
    EXPECT_EQ(plan.blocks[0].left(128) + plan.blocks[1].left(128), mem);
}

TEST(McuBlocks, RefusedImages)
{
    using HexImages::record;
    const QByteArray mem = HexImages::randomBytes(0x200, 21);
    auto hexOf = [&](const QVector<QPair<quint16, QByteArray>>& recs) {
        QByteArray h;
        for (const auto& r : recs)
            h += record(0, r.first, r.second);
        return h + HexImages::endRecord();
    };
    // 32 records of 16 bytes, eight to a block: indexes 0 to 7 make the block at 0x800, 8 to 15
    // the one at 0x880. The faulty lists below are made from this one.
    QVector<QPair<quint16, QByteArray>> whole;
    for (int i = 0; i < mem.size(); i += 16)
        whole.push_back({quint16(0x800 + i), mem.mid(i, 16)});

    auto withLong = whole;
    withLong[3].second += QByteArray(16, 'q'); // a 32-byte record in the window
    auto leftOver = whole.mid(0, 15);          // seven records after the first block
    auto misaligned = whole;
    for (auto& r : misaligned)
        r.first += 0x10; // every block starts one record late
    auto gap = whole;
    // Removes the record at 0x8A0. The record added at 0xA00 keeps the total at 32, so the refusal
    // comes from the hole and not from a count that is no multiple of eight.
    gap.remove(10);
    gap.push_back({quint16(0x800 + mem.size()), mem.left(16)});
    auto swapped = whole;
    std::swap(swapped[9], swapped[10]);
    auto noFirst = whole.mid(8);
    auto twice = whole + whole.mid(8, 8); // the block at 0x880 again

    struct C {
        const char* name;
        QByteArray hex;
        const char* refusal;
    } cases[] = {
        {"record_not_16_bytes", hexOf(withLong),
         "MCU firmware image refused: the data record at address 0x830 is not 16 bytes long"},
        {"records_left_over", hexOf(leftOver),
         "MCU firmware image refused: the records from address 0x880 on do not fill a whole block"},
        {"misaligned_block", hexOf(misaligned),
         "MCU firmware image refused: the records at address 0x810 do not fill a whole block"},
        {"gap_in_block", hexOf(gap),
         "MCU firmware image refused: the records at address 0x880 do not fill a whole block"},
        {"out_of_order_in_block", hexOf(swapped),
         "MCU firmware image refused: the records at address 0x8A0 do not fill a whole block"},
        {"no_block_at_0x800", hexOf(noFirst),
         "MCU firmware image refused: it holds no block at address 0x800"},
        {"block_given_twice", hexOf(twice),
         "MCU firmware image refused: the block at address 0x880 is given twice"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = MCULoader::BuildBlocks(recordsOf(c.hex));
        EXPECT_EQ(plan.refusal.toStdString(), std::string(c.refusal));
        EXPECT_FALSE(plan.zeroChecksum);
    }

    EXPECT_EQ(MCULoader::BuildBlocks({}).refusal, "MCU firmware image refused: it holds no data");

    // The first word and the sum are both zero, so the checksum word would be zero again. This has
    // its own flag, which the refusals above leave clear.
    const auto zero = MCULoader::BuildBlocks(mcuRecords(QByteArray(0x100, '\0')));
    EXPECT_FALSE(zero.ok());
    EXPECT_TRUE(zero.zeroChecksum);
}

TEST(McuBlocks, BlockChecksum)
{
    QByteArray b(131, '\0');
    // 131 bytes summing to 0x1234: 18 bytes of 0xFF (0x11EE) + one of 0x46.
    for (int i = 0; i < 18; ++i)
        b[i] = char(0xFF);
    b[18] = 0x46;
    // The low byte of 0x1234 is 0x34, and 0x100 - 0x34 = 0xCC. In the next two lines a low byte of
    // 0 must give 0, and the count, not the array's size, says how many bytes are added.
    EXPECT_EQ(MCULoader::ComputeBlockChecksum(b, 131), 0xCC);
    EXPECT_EQ(MCULoader::ComputeBlockChecksum(QByteArray(131, char(0x80)).left(2), 2), 0);
    EXPECT_EQ(MCULoader::ComputeBlockChecksum(b, 0), 0);
}

TEST(DspFrames, HeaderAndEndCommand)
{
    // The command is given with its semicolon, and the header puts four hex digits in front of it:
    // two for the byte count, two for the checksum.
    const QString cmd = QStringLiteral("LDF2;");
    EXPECT_EQ(DSPLoader::Frame(cmd, QByteArray()), QByteArray("LDF20000;"));
    EXPECT_EQ(DSPLoader::Frame(cmd, QByteArray()).size(), 9);
    // Here the checksum is the plain low byte of the sum, not its negative as in an MCU block: 32
    // * 0xFF = 0x1FE0 gives E0.
    EXPECT_EQ(DSPLoader::Frame(cmd, QByteArray(32, char(0xFF))),
              QByteArray("LDF220E0;") + QByteArray(32, char(0xFF)));
    QByteArray to256(32, '\0');
    to256[0] = char(0x80);
    to256[1] = char(0x80);
    EXPECT_EQ(DSPLoader::FrameHeader(cmd, to256), QByteArray("LDF22000;"));
    QByteArray ten(32, '\0');
    ten[5] = 0x0A;
    EXPECT_EQ(DSPLoader::FrameHeader(cmd, ten), QByteArray("LDF2200A;"));
    QByteArray all;
    for (int i = 0; i < 32; ++i)
        all += char(0xE0 + i); // 0xE0..0xFF, none escaped or re-encoded
    EXPECT_EQ(DSPLoader::Frame(cmd, all).mid(9), all);
}

TEST(DspFrames, BlocksOfTheImage)
{
    struct C {
        int bytes;
        int recordSize;
        QVector<quint32> offsets;
    } cases[] = {
        {80, 16, {0, 32, 64, 96}},  // three image blocks, the last padded, then 0xFF
        {64, 16, {0, 32, 64}},      // exact multiple of 32
        {32, 8, {0, 32}},           // the smallest image: one block
        {100, 10, {0, 32, 64, 96, 128}},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray img = HexImages::transparencyBytes(c.bytes);
        // Blocks need not line up with records: with 10-byte records the fourth covers bytes 30 to
        // 39 and is split between two blocks.
        const auto plan = DSPLoader::BuildBlocks(recordsOf(HexImages::dspHex(img, HexImages::Variant::Whole, c.recordSize)));
        ASSERT_TRUE(plan.ok()) << plan.refusal.toStdString();
        EXPECT_EQ(plan.offsets, c.offsets);
        EXPECT_EQ(plan.imageBytes, quint32(c.bytes));
        QByteArray joined;
        for (const auto& b : plan.blocks) {
            ASSERT_EQ(b.size(), 32);
            joined += b;
        }
        // Rounds up to whole blocks: 80 bytes become 96, so 16 bytes of 0xFF pad the image and 32
        // more make the closing block. 64 bytes need no padding and get only the closing block.
        const int padded = (c.bytes + 31) / 32 * 32;
        EXPECT_EQ(joined, img + QByteArray(padded - c.bytes + 32, char(0xFF)));
    }
}

// DSP records need not be 16 bytes long, but they must follow on from address 0 without a break,
// because a frame carries no address. An address above the expected one is a gap, one below it an
// overlap; swapped records are refused as a gap, since the later one is met first.
TEST(DspFrames, RefusedImages)
{
    using HexImages::record;
    const QByteArray img = HexImages::randomBytes(96, 4);
    struct C {
        const char* name;
        QByteArray hex;
        const char* refusal;
    } cases[] = {
        {"gapped", HexImages::dspHex(img, HexImages::Variant::Gapped),
         "DSP firmware image refused: the data record at address 0x40 leaves a gap"},
        {"out_of_order", HexImages::dspHex(img, HexImages::Variant::OutOfOrder),
         "DSP firmware image refused: the data record at address 0x30 leaves a gap"},
        {"overlap",
         record(0, 0, img.left(16)) + record(0, 8, img.mid(8, 16)) + HexImages::endRecord(),
         "DSP firmware image refused: the data record at address 0x8 is out of order or overlaps"},
        {"starts_above_0", record(0, 0x20, img.left(16)) + HexImages::endRecord(),
         "DSP firmware image refused: the data record at address 0x20 leaves a gap"},
        // An erase followed by nothing would leave the radio without firmware.
        {"no_data", HexImages::endRecord(), "DSP firmware image refused: it holds no data"},
        {"only_empty_records", record(0, 0, {}) + HexImages::endRecord(),
         "DSP firmware image refused: it holds no data"},
        {"less_than_one_block", HexImages::dspHex(img.left(31)),
         "DSP firmware image refused: it holds less than one 32-byte block of data"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DSPLoader::BuildBlocks(recordsOf(c.hex)).refusal.toStdString(),
                  std::string(c.refusal));
    }
}

// The one check of an image wherever it comes from (the download routes
// keep only what passes, the loaders refuse the same before the radio
// hears a byte): by the name's kind, the same rules as the block builders.
TEST(ImageCheck, RefusesWhatTheLoadersWouldRefuse)
{
    const QByteArray mcu = HexImages::mcuHex(HexImages::randomBytes(256, 5));
    const QByteArray dsp = HexImages::dspHex(HexImages::randomBytes(100, 6));
    const QByteArray blankLines = QByteArray(1000, '\n') + HexImages::endRecord();
    // An empty refusal means the file passes. The name picks the rules, in upper or lower case, so
    // a good image under the other kind's name is refused.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* refusal;
    } cases[] = {
        {"fmcu0245.hex", mcu, ""},
        {"FDSP0130.HEX", dsp, ""},
        {"fmcu0245.hex", dsp,
         "MCU firmware image refused: it holds no data at the MCU's addresses 0x800 to 0x1FD7F "
         "(its first data record is at address 0x0)"},
        {"fdsp0130.hex", mcu, "DSP firmware image refused: the data record at address 0x800 leaves a gap"},
        {"fmcu0245.hex", HexImages::endRecord(), "MCU firmware image refused: it holds no data"},
        {"fdsp0130.hex", blankLines, "DSP firmware image refused: it holds no data"},
        {"fdsp0130.hex", HexImages::dspHex(HexImages::randomBytes(20, 1)),
         "DSP firmware image refused: it holds less than one 32-byte block of data"},
        {"fmcu0245.hex", mcu.left(mcu.size() / 2), "it is not a whole Intel HEX image"},
        {"fmcu0245.hex", HexImages::mcuHex(QByteArray(128, '\0')),
         "MCU firmware image refused: its checksum is zero"},
        {"ffwnotes.rtf", "{\\rtf1 notes}", ""}, // not an image: not judged here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirmwareImage::Refusal(c.name, c.bytes).toStdString(), std::string(c.refusal));
    }
}

// The loaders' waits and counts as the radio needs them (the tests shorten
// the fixed waits, so only this checks what a real load waits).
TEST(LoaderTimings, DefaultsAreTheRadiosNumbers)
{
    const FirmwareLoad::Timings t;
    EXPECT_EQ(t.modeChangeMs, 2000);   // after "LDM;"
    EXPECT_EQ(t.mcuResetMs, 8000);     // after the final MCU block
    EXPECT_EQ(t.dspEraseMs, 10000);    // after "LDF2;"
    EXPECT_EQ(t.dspResetMs, 5500);     // after the DSP end command
    EXPECT_EQ(t.revisionRetryMs, 500); // between "RVD;" tries
    // A tick is 1/60 s.
    EXPECT_EQ(t.handshakeMs, 1200 * 1000 / 60);
    EXPECT_EQ(t.blockAnswerMs, 120 * 1000 / 60);
    // Integer division cuts 83.3 down to 83.
    EXPECT_EQ(t.fillerAnswerMs, 5 * 1000 / 60);
    EXPECT_EQ(t.frameAnswerMs, 120 * 1000 / 60);
    // Nine different values stand in for a test's own waits; after runAll() the defaults must be
    // back, or one test's waits would reach the next.
    FirmwareLoad::timings = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ModuleReset::runAll();
    EXPECT_EQ(FirmwareLoad::timings.mcuResetMs, 8000);
    EXPECT_EQ(FirmwareLoad::timings.dspEraseMs, 10000);
    EXPECT_EQ(FirmwareLoad::timings.fillerAnswerMs, 83);
    EXPECT_EQ(FirmwareLoad::timings.frameAnswerMs, 2000);

    EXPECT_EQ(MCULoader::kProbes, 30);
    EXPECT_EQ(MCULoader::kProbeMs, 50);
    // Both send limits count the first send, so five means one send and at most four repeats.
    EXPECT_EQ(MCULoader::kMaxBlockSends, 5);
    EXPECT_EQ(DSPLoader::kMaxFrameSends, 10);
    EXPECT_EQ(DSPLoader::kFillersPerResync, 120u);
    EXPECT_EQ(DSPLoader::kResyncPauseMs, 50);
}
