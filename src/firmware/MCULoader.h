// The MCU firmware load: checks the Intel HEX image, cuts it into the boot
// loader's 132-byte blocks (a pure step, tested on its own), brings the radio
// into its boot loader, sends the blocks with acknowledgement, retry and
// resynchronisation, closes with the checksum block and checks the revision
// the radio reports afterwards. Talks to the radio only through
// DataIO::instance(); the DSP loader shares the resynchronisation and the
// retry counters.
#pragma once

#include "firmware/IntelHex.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

namespace MCULoader {

// Last one-character reply of the boot loader.
inline QString tcResponse;
// Resends of the block now being sent (MCU or DSP), and over one MCU load.
inline quint32 m_dwCurrentBlockRetries = 0;
inline quint32 m_dwHighestBlockRetries = 0;
inline quint32 m_dwTotalBlockRetries = 0;

constexpr int kBlockSize = 132;
constexpr quint32 kFirstAddress = 0x800;
constexpr quint32 kEndAddress = 0x1FD80;
constexpr int kProgressMaximum = 509;

// Reads and checks the file at path (a full path), reporting the reader's
// messages; false also when the file cannot be opened.
bool Verify(const QString& path);
// As Verify, plus the result in the progress window and the activity log.
// name is a file of the firmware folder.
bool ValidateIntelHex(const QString& name);
// Reads the file at path without reporting anything.
IntelHex::Image ReadImage(const QString& path, bool* opened = nullptr);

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
// an image whose records in the window are not 16 bytes long, do not fill
// whole aligned 128-byte blocks, that has no block at 0x800, or whose
// checksum word would be zero: such an image would leave a half-programmed
// radio, so it never reaches the boot loader.
BlockPlan BuildBlocks(const QVector<IntelHex::DataRecord>& records);

// Boot-loader entry and handshake; a message box on failure.
bool EnterDownloadMode();
// Sends block[0 .. count-1] until the radio answers `expected`, with up to
// four resynchronised resends.
bool WriteBlockToRadio(const QByteArray& block, quint32 count, quint32 blockNumber,
                       const QString& expected);
bool SynchronizeToBlockBoundary(quint32 count, quint32& sent, QString& response);
// Writes single filler bytes until the radio answers any character.
bool SynchronizeCommon(quint8 filler, quint32 count, quint32& sent, QString& response);

// Loads RevisionedFilename::m_mstrPath from the firmware folder; tells the
// user about any failure.
bool Load();
bool Load2(const QString& name);

} // namespace MCULoader
