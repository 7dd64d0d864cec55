// The DSP firmware load: the running radio takes the image after "LDF2;" as
// 32-byte blocks, each behind a short "LDF2" header with count and sum and
// each acknowledged "A", then an all-0xFF block and the end command; after
// its reset the radio's DSP revision is compared with the image's. The block
// and frame builders are pure; the transfer talks to the radio only through
// DataIO::instance(), to the user only through its OperationReport, and
// resynchronises with the fillers both loaders use.
#pragma once

#include "firmware/core/Fillers.h"
#include "firmware/core/FirmwareLoad.h"
#include "firmware/core/IntelHex.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

class OperationReport;

namespace DSPLoader {

extern QString m_LoadCommand; // "LDF2;" once a load has begun
// Resends of the frame now being sent.
extern quint32 m_dwCurrentFrameRetries;

constexpr int kBlockSize = 32;

// How often a frame goes out, how many fillers one resynchronisation may
// write, and the pause after a resynchronisation (the wait for a frame's
// "A" is FirmwareLoad::Timings::frameAnswerMs).
constexpr int kMaxFrameSends = 10;
constexpr quint32 kFillersPerResync = 120;
constexpr int kResyncPauseMs = 50;

// 8-bit sum of block[0 .. n-1].
quint8 AccumulateSum(const QByteArray& block, quint32 n);
// The nine-byte header of a frame: the load command less its ";", the data
// count and the data's plain 8-bit sum as two upper-case hex digits each, ";".
QByteArray FrameHeader(const QString& loadCommand, const QByteArray& data);
// Header and data as they go over the link (the end command is an empty frame).
QByteArray Frame(const QString& loadCommand, const QByteArray& data);

// The image cut into blocks.
struct BlockPlan {
    QVector<QByteArray> blocks;  // 32 bytes each; the last one is all 0xFF
    QVector<quint32> offsets;    // the byte offset of each block in the image
    quint32 imageBytes = 0;      // data bytes in the image
    QString refusal;             // why the image cannot be sent ("" when it can)
    bool ok() const { return refusal.isEmpty(); }
};
// The blocks carry no address, so the radio stores them one after another
// from the start of its flash: an image whose records do not follow one
// another from address 0 without gap or overlap would be stored wrongly and
// is refused. So is an image of less than one block of data (none at all
// included): the erase would leave the radio without firmware.
BlockPlan BuildBlocks(const QVector<IntelHex::DataRecord>& records);

// How a frame's exchange ended.
enum class FrameFate {
    Stored,         // acknowledged with one "A"
    NotStored,      // refused every time, no filler answered, or the link lost
    Unacknowledged, // no acknowledgement: the radio may have stored it
    OutOfStep,      // bytes that answer nothing asked: which frames it stored is unknown
    // The end command only: one byte that is neither "A" nor "?" came as
    // its answer. Alone it is its "A" damaged on the way; with anything
    // behind it, it answers a frame before (which the radio may not have
    // stored). The caller reads on and tells.
    Doubtful,
};
// Sends one frame (count 0: the end command) until the radio answers "A",
// at most kMaxFrameSends times. The radio appends every frame it accepts,
// so a frame goes again only when the radio has said it did not store it:
// a "?" alone as the frame's own answer, before any filler is written. A
// frame that drew no answer within its bound is never sent again: the
// fillers then bring both ends back to a frame boundary, but nothing they
// draw tells a refusal of the frame they completed (bytes of it were lost)
// from its lost "A" followed by a lost or damaged byte of their answers,
// so its fate is unknown and the transfer fails rather than risk storing
// it twice. An "A" that comes before any filler acknowledges the frame.
// The answer to a frame is one byte: "A?", "AA", or bytes waiting before
// the frame goes, answer nothing the load asked, and stop it too.
FrameFate SendFrame(const QByteArray& block, quint32 count, double blockNumber,
                    OperationReport& report);
// True when SendFrame stored the frame.
bool SendBlockCheckResponse(const QByteArray& block, quint32 count, double blockNumber,
                            OperationReport& report);
// The DSP fillers (";"), at most maxFillers of them.
Fillers::Resync SynchronizeToSemicolon(quint32 maxFillers, quint32& sent, QString& response,
                                       OperationReport& report);

// Verifies the image file name of the firmware folder: a whole Intel HEX
// file whose blocks the radio can store (else the refusal is reported), and
// reports the result. plan, when given, receives the blocks.
bool PrepareHex(const QString& name, const QString& device, OperationReport& report,
                BlockPlan* plan = nullptr);
// Sends the blocks of a plan; true when every block was acknowledged.
bool LoadHexFile2(const BlockPlan& plan, OperationReport& report);
// Loads RevisionedFilename::m_strpath; reports any failure. labels: the
// page's DSP labels.
bool Load2(OperationReport& report, const FirmwareLoad::Labels& labels);

} // namespace DSPLoader
