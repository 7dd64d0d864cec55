// A picture file read by its own structure before any decoder is handed it:
// what kind it is, the size the decoder would make of it, and whether the
// work of decoding it stays within bounds. Its pixels alone do not tell
// that work: a small progressive JPEG can repeat its scans thousands of
// times, a small PNG can carry text that unpacks to gigabytes, a small GIF
// can hold codes that expand far past its pixels. Used by the help's page
// view; no widgets.
#pragma once

#include <QByteArray>
#include <QString>

namespace PictureStructure {

enum class Kind { Unknown, Png, Jpeg, Gif };

// JPEG: a progressive picture as encoders write it has about ten scans,
// one made in sequence one to four; each scan is a pass over the whole
// picture. Segments (markers with what they hold) before and between the
// scans are counted too.
inline constexpr int kMaxJpegScans = 32;
inline constexpr int kMaxJpegSegments = 256;
// PNG: chunks other than the pixel data (IDAT), text chunks among them,
// and what the compressed ones (zTXt, compressed iTXt, iCCP) unpack to,
// together.
inline constexpr int kMaxPngChunks = 64;
inline constexpr int kMaxPngTextChunks = 8;
inline constexpr qint64 kMaxPngUnpackedBytes = 1 << 20;
// GIF: what the first frame's codes expand to (the decoder writes every
// pixel a code makes, inside the frame or past it), beyond the frame's
// own pixels.
inline constexpr qint64 kMaxGifExcessPixels = 4096;

struct Reading {
    Kind kind = Kind::Unknown;
    // The size of the picture the decoder makes.
    int width = 0;
    int height = 0;
    // Why the file is not handed to a decoder; empty when it may be.
    QString refusal;
    bool ok() const { return refusal.isEmpty(); }
    // The decoder's name for the kind ("png", "jpeg", "gif").
    QByteArray format() const;
};

// Reads the file's structure (never its pixels). Only PNG, JPEG and GIF
// are read; any other kind is refused.
Reading read(const QByteArray& file);

} // namespace PictureStructure
