// A picture file's structure read before it is decoded: its kind, the size
// its decoder makes, and each bound on the work of decoding it, pinned just
// past its value (a file one step within it is read, one step past it is
// refused). The files are made here, a few kilobytes each.
#include "PictureBytes.h"

#include "help/core/PictureStructure.h"

#include <gtest/gtest.h>

#include <QImageReader>

namespace {

using namespace PictureBytes;
using PictureStructure::Kind;

// Repeated chunks of a kind a PNG decoder passes over.
QByteArray privateChunks(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += pngChunk("prVt", QByteArray::number(i));
    return out;
}

QByteArray texts(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += i % 3 == 0 ? text("Comment", "x") : i % 3 == 1 ? zText("Note", 100) : iText("Title", 100);
    return out;
}

// What a zTXt, a compressed iTXt and an iCCP chunk unpack to is counted
// together: the three unpack to `total` bytes.
QByteArray unpacking(qint64 total)
{
    const int third = int(total / 3);
    return zText("a", third) + iText("b", third) + profile(int(total - 2 * third));
}

// A JPEG with comment segments put in after its start.
QByteArray withComments(const QByteArray& jpeg, int count)
{
    return jpeg.left(2) + QByteArray("\xFF\xFE\x00\x04xx", 6).repeated(count) + jpeg.mid(2);
}

// The JPEG with its frame header's marker changed (the coding it names).
QByteArray withFrameMarker(QByteArray jpeg, char marker)
{
    for (const char* sof : {"\xFF\xC0", "\xFF\xC2"}) {
        const qsizetype at = jpeg.indexOf(sof);
        if (at >= 0)
            jpeg[at + 1] = marker;
    }
    return jpeg;
}

// A GIF whose 1 by 1 frame's codes make (count + 1)(count + 2) / 2 pixels.
QByteArray growing(int count) { return gif(1, 1, 1, 1, 2, growingCodes(2, count)); }

TEST(PictureStructure, EachBoundHoldsJustPastItsValue)
{
    const QByteArray progressive = jpeg(24, 16, true);
    ASSERT_LT(scans(progressive), 32);
    // The PNG's header counts among its chunks besides the pixels.
    const int pngChunksLeft = 64 - 1;
    const qint64 unpacked = 1 << 20;
    const struct {
        const char* what;
        QByteArray file;
        bool read;
    } files[] = {
        {"8 text chunks", png(3, 2, texts(8)), true},
        {"9 text chunks", png(3, 2, texts(9)), false},
        {"64 chunks besides the pixels", png(3, 2, privateChunks(pngChunksLeft)), true},
        {"65 chunks besides the pixels", png(3, 2, privateChunks(pngChunksLeft + 1)), false},
        {"1 MiB unpacked", png(3, 2, unpacking(unpacked)), true},
        {"1 MiB and a byte unpacked", png(3, 2, unpacking(unpacked + 1)), false},
        {"one chunk unpacking past 1 MiB", png(3, 2, profile(int(unpacked) + 1)), false},
        {"32 scans", withScans(progressive, 32), true},
        {"33 scans", withScans(progressive, 33), false},
        {"200 comments", withComments(jpeg(24, 16, false), 200), true},
        {"300 comments", withComments(jpeg(24, 16, false), 300), false},
        {"codes making 4,095 pixels for 1", growing(89), true},
        {"codes making 4,186 pixels for 1", growing(90), false},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const PictureStructure::Reading r = PictureStructure::read(f.file);
        EXPECT_EQ(r.ok(), f.read) << r.refusal.toStdString();
        EXPECT_NE(r.kind, Kind::Unknown);
    }
}

TEST(PictureStructure, KindsAndSizesAreThoseTheDecoderReads)
{
    QByteArray bmp;
    {
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        QImage(5, 4, QImage::Format_RGB32).save(&buffer, "BMP");
    }
    QByteArray noHeader = png(3, 2);
    noHeader.replace("IHDR", "IHDX");
    const struct {
        const char* what;
        QByteArray file;
        Kind kind;
        QSize size; // empty: refused
    } files[] = {
        {"PNG", png(7, 5), Kind::Png, {7, 5}},
        {"PNG with text", png(7, 5, texts(3)), Kind::Png, {7, 5}},
        {"baseline JPEG", jpeg(24, 16, false), Kind::Jpeg, {24, 16}},
        {"progressive JPEG", jpeg(24, 16, true), Kind::Jpeg, {24, 16}},
        {"GIF", gif(3, 2, 3, 2, 2, {4, 0, 1, 0, 1, 0, 1, 5}), Kind::Gif, {3, 2}},
        // The decoder makes a picture the size of its screen, or of its
        // first frame where the screen gives none.
        {"GIF with no screen", gif(0, 0, 3, 2, 2, {4, 0, 1, 0, 1, 0, 1, 5}), Kind::Gif, {3, 2}},
        {"GIF with a larger screen", gif(6, 4, 3, 2, 2, {4, 0, 1, 0, 1, 0, 1, 5}), Kind::Gif, {6, 4}},
        {"PNG with no header chunk", noHeader, Kind::Png, {}},
        {"PNG of no size", png(7, 5).replace(QByteArray("\0\0\0\x07\0\0\0\x05", 8), QByteArray(8, '\0')),
         Kind::Png, {}},
        {"lossless JPEG", withFrameMarker(jpeg(24, 16, false), char(0xC3)), Kind::Jpeg, {}},
        {"JPEG with no frame", jpeg(24, 16, false).left(4), Kind::Jpeg, {}},
        {"GIF with no frame", gif(3, 2, 3, 2, 2, {4, 5}).left(19) + char(0x3B), Kind::Gif, {}},
        {"BMP", bmp, Kind::Unknown, {}},
        {"text", "<svg xmlns='http://www.w3.org/2000/svg'/>", Kind::Unknown, {}},
        {"nothing", QByteArray(), Kind::Unknown, {}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        const PictureStructure::Reading r = PictureStructure::read(f.file);
        EXPECT_EQ(r.kind, f.kind);
        EXPECT_EQ(r.ok(), !f.size.isEmpty()) << r.refusal.toStdString();
        if (!r.ok())
            continue;
        EXPECT_EQ(QSize(r.width, r.height), f.size);
        // The decoder of that kind reads the same size, and the picture.
        QBuffer buffer;
        buffer.setData(f.file);
        QImageReader reader(&buffer, r.format());
        reader.setAutoDetectImageFormat(false);
        EXPECT_EQ(reader.size(), f.size);
        EXPECT_EQ(reader.read().size(), f.size);
    }
}

} // namespace
