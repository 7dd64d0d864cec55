// Firmware loads from the radio's side: the MCU boot loader's entry, its
// 132-byte blocks with acknowledgements and resynchronisation by fillers, and
// the DSP frames in the running firmware. The test plays the program with its
// own small block and frame builders.
#include "SimClient.h"
#include "sim/Simulator.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace zn7sim;
using simtest::TcpClient;

static bool TestEnvWait(const std::function<bool()>& f) { return TestEnv::waitUntil(f, 3000); }

namespace {

// Block as the radio expects it: 128 data bytes, the start address least
// significant byte first (byte 130 = 2 marks the final block), then a byte
// that makes the 8-bit sum of all 132 bytes 0.
QByteArray mcuBlock(const QByteArray& data, int address, bool final = false)
{
    QByteArray b = data.left(128);
    b += char(address & 0xFF);
    b += char((address >> 8) & 0xFF);
    b += char(final ? 2 : (address >> 16) & 0xFF);
    int sum = 0;
    for (char c : b) sum += quint8(c);
    b += char((0x100 - (sum & 0xFF)) & 0xFF);
    return b;
}

struct McuImage {
    int start = 0x800;
    QByteArray bytes;                 // consecutive, a multiple of 128
    QList<QByteArray> blocks;         // as sent, first block marker included
    QByteArray final;
};

// An image whose first word is 0, so the final block carries the checksum word.
McuImage makeImage(int blocks, quint32 seed)
{
    McuImage img;
    QRandomGenerator rng(seed);
    for (int i = 0; i < blocks * 128; ++i) img.bytes += char(rng.bounded(256));
    img.bytes[0] = 0;
    img.bytes[1] = 0;
    quint32 sum = 0;
    for (int i = 2; i < img.bytes.size(); i += 2)
        sum += quint32(quint8(img.bytes[i])) << 8 | quint8(img.bytes[i + 1]);
    const quint16 check = quint16(0x10000 - (sum & 0xFFFF));
    for (int k = 0; k < blocks; ++k) {
        QByteArray data = img.bytes.mid(k * 128, 128);
        if (k == 0) data[0] = char(0xAA);
        img.blocks << mcuBlock(data, img.start + k * 128);
    }
    QByteArray first = img.bytes.left(128);
    first[0] = char(check >> 8);
    first[1] = char(check & 0xFF);
    img.final = mcuBlock(first, img.start, true);
    img.bytes[0] = first[0];
    img.bytes[1] = first[1];
    return img;
}

// Sends bytes and returns once the radio has acted on them (and so sent any
// answer), which keeps the exchange in step however loaded the machine is.
void sendSettled(Simulator& sim, TcpClient& c, const QByteArray& bytes)
{
    const quint64 target = sim.bytesReceived() + quint64(bytes.size());
    c.send(bytes);
    QDeadlineTimer deadline(5000);
    while (sim.bytesReceived() < target && !deadline.hasExpired()) QThread::usleep(200);
}

// The program's side of one block: send, take the answer, and on anything
// else complete the radio's block with 0xAA fillers until it answers, then
// send again. Returns the fillers used per attempt.
QList<int> sendBlock(Simulator& sim, TcpClient& c, const QByteArray& block, char expected, bool* ok)
{
    QList<int> fillers;
    for (int attempt = 0; attempt < 5; ++attempt) {
        sendSettled(sim, c, block);
        const QByteArray r = c.readBytes(1, 200);
        if (r.size() == 1 && r.at(0) == expected) {
            *ok = true;
            return fillers;
        }
        int sent = 0;
        QByteArray answer;
        while (answer.isEmpty() && sent < 132) {
            sendSettled(sim, c, QByteArray(1, char(0xAA)));
            ++sent;
            answer = c.readBytes(1, 2);
        }
        fillers << sent;
        if (answer.isEmpty()) break;
    }
    *ok = false;
    return fillers;
}

struct LoaderFixture : ::testing::Test {
    Simulator sim;
    std::unique_ptr<TcpClient> c;
    void SetUp() override
    {
        sim.setResetMs(200);
        ASSERT_TRUE(sim.startTcp());
        c = std::make_unique<TcpClient>(sim.tcpPort());
    }
    void enterBootLoader()
    {
        sim.setSpeed(9600);
        c->send("LDM;");
        EXPECT_TRUE(c->readFor(50).isEmpty());
        EXPECT_EQ(sim.mode(), Mode::Boot);
        EXPECT_EQ(sim.speed(), 38400);
        EXPECT_EQ(c->exchange("I;"), "IZN7 BOOT;");
        c->send(".");
        EXPECT_EQ(c->readBytes(1), ".");
        c->send("D");
        EXPECT_EQ(c->readBytes(1), "D");
    }
};
}

TEST_F(LoaderFixture, McuLoadEndsWithTheImageInMemoryAndTheNewRevision)
{
    sim.setRevisionAfterMcuLoad(151);
    const McuImage img = makeImage(6, 1);
    enterBootLoader();
    for (const QByteArray& b : img.blocks) {
        bool ok = false;
        EXPECT_TRUE(sendBlock(sim, *c, b, 'A', &ok).isEmpty());
        ASSERT_TRUE(ok);
    }
    bool ok = false;
    sendBlock(sim, *c, img.final, 'B', &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sim.mcuImageValid());
    EXPECT_EQ(sim.mcuBlocksAccepted(), 6);
    // The memory holds the image, the checksum word first.
    const QByteArray mem = sim.mcuMemory();
    EXPECT_EQ(mem.mid(img.start, img.bytes.size()), img.bytes);
    EXPECT_EQ(mem.left(img.start), QByteArray(img.start, char(0xFF)));

    // Restarting: deaf, then the main firmware at its old speed, new revision.
    EXPECT_TRUE(sim.resetting());
    EXPECT_TRUE(c->exchange(";", 1, 50).isEmpty());
    ASSERT_TRUE(TestEnvWait([&] { return !sim.resetting(); }));
    EXPECT_EQ(sim.mode(), Mode::Main);
    EXPECT_EQ(sim.speed(), 9600);
    EXPECT_EQ(c->exchange("RVM;"), "RVM01.51;");
    EXPECT_FALSE(sim.log().last().bytes.isEmpty());
}

TEST_F(LoaderFixture, ImageWhoseWordsDoNotSumToZeroLeavesTheRadioInItsBootLoader)
{
    sim.setRevisionAfterMcuLoad(151);
    McuImage img = makeImage(2, 2);
    QByteArray first = img.final.left(128);
    first[5] = char(first[5] ^ 0x01);
    img.final = mcuBlock(first, img.start, true);
    enterBootLoader();
    bool ok = false;
    for (const QByteArray& b : img.blocks) sendBlock(sim, *c, b, 'A', &ok);
    sendBlock(sim, *c, img.final, 'B', &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(sim.mcuImageValid());
    ASSERT_TRUE(TestEnvWait([&] { return !sim.resetting(); }));
    EXPECT_EQ(sim.mode(), Mode::Boot);
    EXPECT_EQ(sim.mcuRevision(), 383);
    EXPECT_EQ(c->exchange("I;"), "IZN7 BOOT;");
}

// Each fault hits block 1 once; the fillers the radio needs before it speaks
// again tell how it kept count of the bytes.
TEST_F(LoaderFixture, BlocksRecoverAfterLostCorruptedOrUnansweredBytes)
{
    struct Case {
        const char* name;
        FaultRule::Kind kind;
        QByteArray data;
        int fillers;   // before the radio answered the resynchronisation
    };
    const Case cases[] = {
        {"three bytes lost", FaultRule::DropBytes, {}, 3},
        {"bytes corrupted", FaultRule::CorruptBytes, {}, 132},
        {"acknowledgement lost", FaultRule::Drop, {}, 132},
        {"wrong character", FaultRule::Replace, "X", 132},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim.setMode(Mode::Main);
        sim.setMcuMemory({});
        sim.clearFaults();
        FaultRule r;
        r.kind = k.kind;
        r.block = 1;
        r.times = 1;
        r.offset = 40;
        r.count = 3;
        r.data = k.data;
        sim.addFault(r);
        const McuImage img = makeImage(3, 3);
        enterBootLoader();
        QList<int> fillers;
        bool ok = false;
        for (const QByteArray& b : img.blocks) {
            fillers += sendBlock(sim, *c, b, 'A', &ok);
            ASSERT_TRUE(ok);
        }
        EXPECT_EQ(fillers, QList<int>{k.fillers});
        sendBlock(sim, *c, img.final, 'B', &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(sim.mcuMemory().mid(img.start, img.bytes.size()), img.bytes);
        EXPECT_TRUE(sim.mcuImageValid());
        ASSERT_TRUE(TestEnvWait([&] { return !sim.resetting(); }));
    }
}

TEST_F(LoaderFixture, RadioSilentAfterBlockZeroAnswersNothingMore)
{
    FaultRule r;
    r.kind = FaultRule::SilentAfter;
    r.block = 0;
    sim.addFault(r);
    const McuImage img = makeImage(2, 4);
    enterBootLoader();
    bool ok = false;
    EXPECT_TRUE(sendBlock(sim, *c, img.blocks[0], 'A', &ok).isEmpty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(sendBlock(sim, *c, img.blocks[1], 'A', &ok), QList<int>{132});
    EXPECT_FALSE(ok);
    EXPECT_EQ(sim.mode(), Mode::Silent);
}

TEST_F(LoaderFixture, HandshakeFaultsAsTheEntryMeetsThem)
{
    sim.setMode(Mode::Boot);
    FaultRule lower;
    lower.kind = FaultRule::Replace;
    lower.match = "^D$";
    lower.data = "d";
    FaultRule noEcho;
    noEcho.kind = FaultRule::Drop;
    noEcho.match = "^\\.$";
    sim.addFault(lower);
    sim.addFault(noEcho);
    c->send(".");
    EXPECT_TRUE(c->readFor(100).isEmpty());
    c->send("D");
    EXPECT_EQ(c->readBytes(1), "d");
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{".", "D"}));
}

TEST_F(LoaderFixture, BlockBytesArriveBitExactOverBothRoutes)
{
    // Bytes a text path would mangle: NUL, ";", the filler, the high half.
    QByteArray data;
    for (int i = 0; i < 128; ++i) {
        const char pick[] = {0x00, 0x3B, char(0xAA), char(0x80 + i), char(0xFF), char(0x0D)};
        data += pick[i % 6];
    }
    for (bool overPty : {false, true}) {
        SCOPED_TRACE(overPty ? "pty" : "tcp");
        sim.setMode(Mode::Boot);
        sim.setSpeed(38400);
        sim.setMcuMemory({});
        if (overPty) {
            ASSERT_TRUE(sim.startPty());
            simtest::PtyClient line(sim.ptyPath());
            line.setSpeed(38400);
            line.send("D");
            EXPECT_EQ(line.readBytes(1), "D");
            line.send(mcuBlock(data, 0x1000));
            EXPECT_EQ(line.readBytes(1), "A");
        } else {
            c->send("D");
            EXPECT_EQ(c->readBytes(1), "D");
            c->send(mcuBlock(data, 0x1000));
            EXPECT_EQ(c->readBytes(1), "A");
        }
        EXPECT_EQ(sim.mcuMemory().mid(0x1000, 128), data);
    }
}

// ----------------------------------------------------------------- DSP

namespace {
QByteArray dspFrame(const QByteArray& data)
{
    int sum = 0;
    for (char ch : data) sum += quint8(ch);
    QByteArray h = "LDF2" + QByteArray::number(data.size(), 16).toUpper().rightJustified(2, '0')
                   + QByteArray::number(sum & 0xFF, 16).toUpper().rightJustified(2, '0') + ";";
    return h + data;
}
}

TEST_F(LoaderFixture, DspFramesFillTheFlashInTurnAndTheEndCommandRestarts)
{
    sim.setRevisionAfterDspLoad(290);
    c->send("LDF2;");
    EXPECT_TRUE(c->readFor(50).isEmpty());
    QByteArray image;
    QRandomGenerator rng(9);
    for (int i = 0; i < 3 * 32; ++i) image += char(rng.bounded(256));
    image[5] = ';';
    for (int k = 0; k < 3; ++k) {
        c->send(dspFrame(image.mid(32 * k, 32)));
        EXPECT_EQ(c->readBytes(1), "A") << k;
    }
    // A frame whose sum is wrong is refused and stored nowhere.
    QByteArray bad = dspFrame(QByteArray(32, char(0xFF)));
    bad[7] = '1';
    c->send(bad);
    EXPECT_EQ(c->readBytes(1), "?");
    EXPECT_EQ(c->exchange(";"), ";");  // the running firmware still answers
    c->send(dspFrame(QByteArray(32, char(0xFF))));
    EXPECT_EQ(c->readBytes(1), "A");
    c->send("LDF20000;");
    EXPECT_EQ(c->readBytes(1), "A");
    EXPECT_EQ(sim.dspFlash(), image + QByteArray(32, char(0xFF)));
    EXPECT_TRUE(sim.dspLoadEnded());
    EXPECT_TRUE(sim.resetting());
    ASSERT_TRUE(TestEnvWait([&] { return !sim.resetting(); }));
    EXPECT_EQ(c->exchange("RVD;"), "RVD02.90;");
}

TEST_F(LoaderFixture, DspFrameMissingBytesIsCompletedByFillersAndRefused)
{
    FaultRule r;
    r.kind = FaultRule::DropBytes;
    r.block = 0;
    r.times = 1;
    r.offset = 10;
    r.count = 2;
    sim.addFault(r);
    c->send("LDF2;");
    const QByteArray data(32, char(0x11));
    c->send(dspFrame(data));
    EXPECT_TRUE(c->readFor(150).isEmpty());   // still waiting for two bytes
    c->send(";");
    EXPECT_TRUE(c->readFor(50).isEmpty());
    c->send(";");
    EXPECT_EQ(c->readBytes(1), "?");
    c->send(";");                              // now on a frame boundary
    EXPECT_EQ(c->readBytes(1), ";");
    c->send(dspFrame(data));
    EXPECT_EQ(c->readBytes(1), "A");
    EXPECT_EQ(sim.dspFlash(), data);
}

TEST_F(LoaderFixture, EndCommandWithoutAnEraseRestartsButLoadsNothing)
{
    sim.setRevisionAfterDspLoad(290);
    c->send("LDF20000;");
    EXPECT_EQ(c->readBytes(1), "A");
    EXPECT_FALSE(sim.dspLoadEnded());
    ASSERT_TRUE(TestEnvWait([&] { return !sim.resetting(); }));
    EXPECT_EQ(sim.dspRevision(), 284);
}
