// The MCU firmware load: checks the Intel HEX image, cuts it into the boot
// loader's 132-byte blocks (a pure step, tested on its own), brings the radio
// into its boot loader, sends the blocks with acknowledgement, retry and
// resynchronisation, closes with the checksum block and checks the revision
// the radio reports afterwards. Talks to the radio only through
// DataIO::instance() and to the user only through the OperationReport it is
// handed; the Firmware page's labels come in as FirmwareLoad::Labels.
#pragma once

#include "firmware/core/Fillers.h"
#include "firmware/core/FirmwareLoad.h"
#include "firmware/core/IntelHex.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

class OperationReport;

namespace MCULoader {

// Resends of the block now being sent, and over one MCU load.
extern quint32 m_dwCurrentBlockRetries;
extern quint32 m_dwHighestBlockRetries;
extern quint32 m_dwTotalBlockRetries;

constexpr int kBlockSize = 132;
constexpr quint32 kFirstAddress = 0x800;
constexpr quint32 kEndAddress = 0x1FD80;
constexpr int kProgressMaximum = 509;

// The boot loader's numbers: how often a block goes out, and the probes
// that find it (its answer bounds are in FirmwareLoad::Timings).
constexpr int kMaxBlockSends = 5;
constexpr int kProbes = 30;
constexpr int kProbeMs = 50;

// Reads and checks the file at path (a full path), reporting the reader's
// messages; false also when the file cannot be read, and then why is logged.
// problem, when given, receives what is wrong with a file that was read.
bool Verify(const QString& path, OperationReport& report, QString* problem = nullptr);
// As Verify, plus the result as a step and in the log. name is a file of
// the firmware folder. A whole file whose blocks the boot loader would not
// take passes without the lines that call it verified (the load refuses it
// and says why).
bool ValidateIntelHex(const QString& name, OperationReport& report);
// Reads the file at path without reporting anything. A file that is not a
// regular file of at most FirmwareImage::kMaxFileBytes is not read: the
// image comes back empty and not ok, and *cannotRead (when given) says why.
IntelHex::Image ReadImage(const QString& path, QString* cannotRead = nullptr);

// The 8-bit value that makes the sum of block[0 .. count-1] plus it zero.
quint8 ComputeBlockChecksum(const QByteArray& block, int count);

// The image as the boot loader takes it.
struct BlockPlan {
    QVector<QByteArray> blocks;     // 132 bytes each, checksum in byte 131
    QVector<quint32> startAddress;  // of each block
    QByteArray finalBlock;          // the first block again, as the closing block
    quint16 imageSum = 0;           // 16-bit sum of the image's big-endian words
    int firstWord = 0;              // first data word of the block at 0x800
    QString refusal;                // why the image cannot be sent ("" when it can)
    bool zeroChecksum = false;      // refused because the checksum word would be 0
    bool ok() const { return refusal.isEmpty(); }
};
// Takes 16-byte records at 0x800 .. 0x1FD7F, stops at the first record at
// 0x20000 or above, skips records below 0x800 or above the window. Refuses
// an image that holds no data there, whose records in the window are not 16
// bytes long, do not fill whole aligned 128-byte blocks, that has no block
// at 0x800 (the smallest image the boot loader takes is that one block,
// which the closing block repeats), or whose checksum word would be zero:
// such an image would leave a half-programmed radio, so it never reaches
// the boot loader.
BlockPlan BuildBlocks(const QVector<IntelHex::DataRecord>& records);

// Boot-loader entry and handshake; a failure report when it fails.
bool EnterDownloadMode(OperationReport& report);

// How a resynchronisation ended (the fillers' own words).
using Resync = Fillers::Resync;

// How a block's exchange ended. The answer to an image block is its "A"
// (more than one "A" together: one is a repeat of an acknowledgement); a
// block carries its address, so whatever else answers it (a "?", a damaged
// byte, silence) is settled by a resynchronisation and the block sent again.
// The closing block is answered "B", or "?" (sent again likewise); "A"s in
// front of its "B" repeat the image blocks' acknowledgements. Silence or any
// other answer to the closing block leaves it unacknowledged: the radio may
// have taken it and be restarting, and its revision afterwards tells.
// Before a block goes, repeats of the answer already counted ("A" after an
// image block, "D" after the handshake) are accounted for and dropped;
// anything else puts the block acknowledged before it in doubt, which the
// load settles by sending that block again (PreviousInDoubt), or, before the
// first block, leaves the answers out of step with the blocks. So does a
// refusal whose fillers show that the radio held bytes from before the block
// (it may have taken the block before it out of step), except before the
// closing block. A refusal of the closing block goes again only when the
// fillers draw the refusal of a block; whatever else follows it (nothing,
// a "B" behind a foreign byte) leaves the block unacknowledged: a radio
// that took it restarts deaf to the fillers.
enum class BlockFate {
    Acknowledged,
    NotAcknowledged, // refused or unanswered after every send, or the link lost
    Unacknowledged,  // the closing block drew no answer of its own: it may have been taken
    OutOfStep,
    PreviousInDoubt, // the block before this one is to go again, then this one
};
// Sends block[0 .. count-1] until the radio answers `expected`, at most
// kMaxBlockSends times, each resend after a resynchronisation. repeat: the
// answer already counted whose repeats may wait before the block goes.
BlockFate SendBlock(const QByteArray& block, quint32 count, quint32 blockNumber,
                    const QString& expected, char repeat, OperationReport& report);
// True when SendBlock acknowledged the block.
bool WriteBlockToRadio(const QByteArray& block, quint32 count, quint32 blockNumber,
                       const QString& expected, OperationReport& report);
// The MCU fillers (0xAA), at most count of them.
Resync SynchronizeToBlockBoundary(quint32 count, quint32& sent, QString& response,
                                  OperationReport& report);

// Loads RevisionedFilename::m_mstrPath from the firmware folder; reports
// any failure. labels: the page's MCU labels.
bool Load(OperationReport& report, const FirmwareLoad::Labels& labels);
bool Load2(const QString& name, OperationReport& report, const FirmwareLoad::Labels& labels);

} // namespace MCULoader
