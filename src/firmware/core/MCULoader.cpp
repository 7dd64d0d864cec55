#include "firmware/core/MCULoader.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "base/Quoted.h"
#include "base/RevisionedFilename.h"
#include "base/SafeFile.h"
#include "firmware/core/Fillers.h"
#include "firmware/core/ImageFileLimit.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <optional>

namespace FirmwareLoad {
Timings timings;
}

namespace MCULoader {

quint32 m_dwCurrentBlockRetries = 0;
quint32 m_dwHighestBlockRetries = 0;
quint32 m_dwTotalBlockRetries = 0;

namespace {

// Whether the load in hand has begun to talk to the radio: from then on a
// failure whose cause is the lost link is told as such.
bool g_radioReached = false;
// What the failure box says when the load in hand ended without knowing
// what the radio runs (its revision after the restart unknown); empty
// otherwise.
QString g_revisionUnknown;
// Whether the answer SendBlock last took for an acknowledgement held it
// more than once (a repeat that came with it).
bool g_answerRepeated = false;
// Whether the closing block's answer, taken as no acknowledgement of its
// own, held a "B" all the same (beside a foreign byte).
bool g_closingBesideB = false;

const ModuleReset::Registration g_reset(QStringLiteral("MCULoader"), [] {
    m_dwCurrentBlockRetries = m_dwHighestBlockRetries = m_dwTotalBlockRetries = 0;
    FirmwareLoad::timings = {};
    g_radioReached = false;
    g_revisionUnknown.clear();
    g_closingBesideB = false;
});

QString hexDump(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

QString elapsed(const LinkClock& clock)
{
    return QString::number(clock.nsecsElapsed() / 1000000) + QStringLiteral(" ms");
}

} // namespace

IntelHex::Image ReadImage(const QString& path, QString* cannotRead)
{
    QByteArray bytes;
    QString why;
    if (!SafeFile::ReadRegular(path, FirmwareImage::kMaxFileBytes, &bytes, &why)) {
        if (cannotRead)
            *cannotRead = QStringLiteral("Cannot read the firmware file \"") + path
                          + QStringLiteral("\": ") + why + QLatin1Char('.');
        return {};
    }
    if (cannotRead)
        cannotRead->clear();
    return IntelHex::parse(bytes);
}

bool Verify(const QString& path, OperationReport& report, QString* problem)
{
    QString cannotRead;
    const IntelHex::Image img = ReadImage(path, &cannotRead);
    if (!cannotRead.isEmpty()) {
        report.log(cannotRead);
        return false;
    }
    IntelHex::report(img, report);
    if (problem)
        *problem = img.problem;
    return img.ok;
}

bool ValidateIntelHex(const QString& name, OperationReport& report)
{
    QString problem;
    const bool ok = Verify(Globals::m_FolderPath + name, report, &problem);
    // A whole Intel HEX file whose blocks the boot loader would not take is
    // not called verified: the load says why it refuses it.
    if (ok && !BuildBlocks(ReadImage(Globals::m_FolderPath + name).records).ok())
        return true;
    if (ok) {
        report.step(quoted(name) + QStringLiteral(" verification succeeded"));
        report.log(QStringLiteral("MCU firmware file ") + quoted(name) + QStringLiteral(" verified"),
                   true);
    } else {
        // What is wrong with the file, as the refusals of whole files say it.
        if (!problem.isEmpty()) {
            const QString refused = QStringLiteral("MCU firmware image refused: ") + problem;
            report.step(refused);
            report.log(refused);
        }
        report.step(quoted(name) + QStringLiteral(" verification failed"));
        report.log(QStringLiteral("Verification of MCU firmware file ") + quoted(name)
                   + QStringLiteral(" failed"));
    }
    return ok;
}

quint8 ComputeBlockChecksum(const QByteArray& block, int count)
{
    quint8 sum = 0;
    for (int i = 0; i < count && i < block.size(); ++i)
        sum = quint8(sum + quint8(block.at(i)));
    return quint8(0x100 - sum);
}

BlockPlan BuildBlocks(const QVector<IntelHex::DataRecord>& records)
{
    BlockPlan plan;
    QByteArray block(kBlockSize, '\0');
    QVector<quint32> group; // addresses of the records in the block being filled
    QVector<quint32> taken; // start addresses of the blocks so far
    bool haveFirst = false;
    // The first data record, wherever it lies: an image whose data are all
    // outside the MCU's addresses is told by where they are.
    std::optional<quint32> firstData;

    for (const IntelHex::DataRecord& r : records) {
        if (!firstData && !r.data.isEmpty())
            firstData = r.address;
        if (((r.address >> 16) & 0xFF) > 1)
            break; // the image ends here; nothing after it belongs to the MCU
        if (r.address < kFirstAddress || r.address >= kEndAddress)
            continue; // the boot loader's own area, or above the image window
        if (r.data.size() != 16) {
            plan.refusal = QStringLiteral("MCU firmware image refused: the data record at "
                                          "address 0x%1 is not 16 bytes long")
                               .arg(QString::number(r.address, 16).toUpper());
            return plan;
        }
        block.replace(16 * group.size(), 16, r.data);
        group.push_back(r.address);
        if (group.size() < 8)
            continue;

        const quint32 last = group.back();
        const quint32 start = last - 0x70;
        for (int k = 0; k < 8; ++k) {
            if (group[k] != start + 16u * quint32(k) || (start & 0x7F) != 0) {
                plan.refusal = QStringLiteral("MCU firmware image refused: the records at "
                                              "address 0x%1 do not fill a whole block")
                                   .arg(QString::number(group[k], 16).toUpper());
                return plan;
            }
        }
        group.clear();
        // The radio keeps only the last copy of a block, but the image sum
        // would count both: the checksum word could never match.
        if (taken.contains(start)) {
            plan.refusal = QStringLiteral("MCU firmware image refused: the block at address 0x%1 "
                                          "is given twice")
                               .arg(QString::number(start, 16).toUpper());
            return plan;
        }
        taken.push_back(start);

        block[128] = char(quint8((last & 0xFF) - 0x70));
        block[129] = char(quint8(last >> 8));
        block[130] = char(quint8(last >> 16));

        int j0 = 0;
        if (start == kFirstAddress) {
            plan.firstWord = (quint8(block.at(0)) << 8) | quint8(block.at(1));
            if (plan.firstWord == 0) {
                block[0] = char(0xAA); // marks a first word the closing block supplies
                j0 = 1;
            }
        }
        for (int j = j0; j < 64; ++j)
            plan.imageSum = quint16(plan.imageSum + ((quint8(block.at(2 * j)) << 8)
                                                     | quint8(block.at(2 * j + 1))));
        if (start == kFirstAddress) {
            plan.finalBlock = block;
            haveFirst = true;
        }
        block[131] = char(ComputeBlockChecksum(block, 131));
        plan.blocks.push_back(block);
        plan.startAddress.push_back(start);
    }

    if (plan.blocks.isEmpty() && group.isEmpty()) {
        plan.refusal =
            firstData ? QStringLiteral("MCU firmware image refused: it holds no data at the MCU's "
                                       "addresses 0x800 to 0x1FD7F (its first data record is at "
                                       "address 0x%1)")
                            .arg(QString::number(*firstData, 16).toUpper())
                      : QStringLiteral("MCU firmware image refused: it holds no data");
        return plan;
    }
    if (!group.isEmpty()) {
        plan.refusal = QStringLiteral("MCU firmware image refused: the records from address "
                                      "0x%1 on do not fill a whole block")
                           .arg(QString::number(group.front(), 16).toUpper());
        return plan;
    }
    if (!haveFirst) {
        plan.refusal = QStringLiteral("MCU firmware image refused: it holds no block at "
                                      "address 0x800");
        return plan;
    }
    if (plan.firstWord == 0) {
        if (plan.imageSum == 0) {
            plan.zeroChecksum = true;
            plan.refusal = QStringLiteral("MCU programming failed.");
            return plan;
        }
        const quint16 word = quint16(0x10000 - plan.imageSum);
        plan.finalBlock[0] = char(word >> 8);
        plan.finalBlock[1] = char(word & 0xFF);
    }
    plan.finalBlock[130] = 2;
    plan.finalBlock[131] = char(ComputeBlockChecksum(plan.finalBlock, 131));
    return plan;
}

bool EnterDownloadMode(OperationReport& report)
{
    DataIO& io = DataIO::instance();
    report.log(QStringLiteral("Preparing ZN7 for MCU firmware download"), true);
    trace(report, QStringLiteral("Send \"LDM;\""));
    if (RadioState::isMain()) {
        io.Write(QByteArray("LDM;"));
        io.Pause(FirmwareLoad::timings.modeChangeMs, Wait::RunEvents);
    }
    trace(report, QStringLiteral("Timer Elapsed 2000 ms"));

    // Every probe the boot loader hears it echoes, so an echo that comes
    // late (after the probe that found it, even after the "D") answers a
    // probe that went before: as many echoes as probes are accounted for.
    int probesSent = 0;
    int echoesRead = 0;
    for (int probe = 0; probe < kProbes; ++probe) {
        io.Write(QByteArray("."));
        ++probesSent;
        io.Pause(kProbeMs, Wait::LinkOnly);
        if (io.Read(1) == ".") {
            ++echoesRead;
            RadioState::setStatus(QStringLiteral("BootLoader"));
            break;
        }
    }
    // A lost link is told by the load that called this, not as the radio's
    // fault.
    if (!RadioState::isBootLoader()) {
        if (!LinkState::isDown())
            report.failure(QStringLiteral("ZN7 failed to enter MCU firmware load mode"));
        return false;
    }

    // What waits now can only be the echoes of probes that went before
    // the one that was answered (late echoes): anything else answers
    // nothing that was asked, and the handshake is not begun over it.
    const QByteArray waiting = io.ReadAll();
    echoesRead += int(waiting.size());
    if (waiting.count('.') != waiting.size() || echoesRead > probesSent) {
        report.failure(QStringLiteral("ZN7 sent an unexpected answer while it entered MCU "
                                      "firmware load mode"));
        return false;
    }
    trace(report, QStringLiteral("Send \"D\""));
    io.Write(QByteArray("D"));
    LinkClock clock;
    clock.start();
    // One byte a look, each accounted for: a late probe echo is passed
    // over, the "D" ends the wait, and any other byte answers nothing that
    // was asked, so the load does not begin over it.
    QString response;
    io.Await([&] {
        for (;;) {
            response = QString::fromLatin1(io.Read(1));
            if (response == QLatin1String(".") && echoesRead < probesSent) {
                ++echoesRead;
                continue;
            }
            return !response.isEmpty();
        }
    }, FirmwareLoad::timings.handshakeMs, Wait::LinkOnly);
    trace(report, QStringLiteral("Response ") + quoted(response) + QLatin1Char(' ') + elapsed(clock));

    if (response.isEmpty()) {
        if (!LinkState::isDown())
            report.failure(QStringLiteral("ZN7 did not respond to firmware load request"));
        return false;
    }
    if (response.compare(QLatin1String("D"), Qt::CaseInsensitive) != 0) {
        report.failure(QStringLiteral("ZN7 responded incorrectly to firmware load request"));
        return false;
    }
    return true;
}

namespace {

// Whether bytes are one answer given once or more (letter case ignored),
// and nothing else.
bool onlyAnswer(const QByteArray& bytes, char answer)
{
    for (char b : bytes)
        if (QChar::fromLatin1(b).toUpper() != QChar::fromLatin1(answer).toUpper())
            return false;
    return !bytes.isEmpty();
}

// One block's exchange with the boot loader: the block written, its answer
// read and judged, and after a refusal or a silence the fillers that bring
// both ends back to a block boundary before it goes again. Each step says
// what an answer means; run() says what goes next.
class BlockExchange {
public:
    BlockExchange(const QByteArray& block, quint32 count, quint32 blockNumber,
                  const QString& expected, char repeat, OperationReport& report)
        : m_transmit(block.left(int(count))), m_count(count), m_blockNumber(blockNumber),
          m_ack(expected.isEmpty() ? 'A' : expected.at(0).toLatin1()), m_repeat(repeat),
          m_closing(expected.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0),
          m_report(report)
    {
    }

    BlockFate run();

private:
    // What goes next once an answer has been judged.
    enum class Next {
        SendAgain,     // the same block once more
        Stop,          // the block's fate is settled (m_fate)
        PreviousAgain, // the block before this one goes again, then this one
    };
    // What waited on the link before the block went.
    enum class Waiting { Nothing, PreviousInDoubt, OutOfStep };

    Waiting judgeWaiting();
    QByteArray sendAndRead();
    Next judgeAnswer(QByteArray answer);
    Next resynchronise(QByteArray answer);
    Next sendAgainAfter(const QByteArray& answer);
    Next closingMayHaveBeenTaken(const QByteArray& answer);
    BlockFate outOfStep(bool beforeSend);
    QString which() const
    {
        return m_closing ? QStringLiteral("the closing MCU block")
                         : QStringLiteral("MCU block ") + QString::number(m_blockNumber);
    }

    const QByteArray m_transmit;
    const quint32 m_count;
    const quint32 m_blockNumber;
    const char m_ack;
    // The answer already counted whose repeats may wait before the block
    // goes ("A" after an image block, "D" after the handshake).
    const char m_repeat;
    // The closing block is answered "B" (or "?"), and the radio restarts
    // once it has taken it.
    const bool m_closing;
    OperationReport& m_report;
    BlockFate m_fate = BlockFate::NotAcknowledged;
    // How the last resynchronisation went, for the line that says how the
    // two ends found each other again.
    quint32 m_sent = 0;
    QString m_response;
};

BlockFate BlockExchange::run()
{
    m_dwCurrentBlockRetries = 0;
    // A block carries its own address (bytes 128-130), so a block sent again
    // after a lost acknowledgement or a refusal is stored at the same place
    // once more: resending it is harmless, unlike a DSP frame, which has no
    // address and would be appended a second time.
    while (m_dwCurrentBlockRetries < quint32(kMaxBlockSends)) {
        const Waiting waiting = judgeWaiting();
        if (waiting == Waiting::PreviousInDoubt)
            return BlockFate::PreviousInDoubt;
        if (waiting == Waiting::OutOfStep) {
            m_fate = outOfStep(true);
            break;
        }
        const Next next = judgeAnswer(sendAndRead());
        if (next == Next::PreviousAgain)
            return BlockFate::PreviousInDoubt;
        if (next == Next::Stop)
            break;
        ++m_dwCurrentBlockRetries;
    }
    if (m_dwHighestBlockRetries < m_dwCurrentBlockRetries)
        m_dwHighestBlockRetries = m_dwCurrentBlockRetries;
    m_dwTotalBlockRetries += m_dwCurrentBlockRetries;
    return m_fate;
}

// What waits before the block goes is looked at, never thrown away unread.
// Repeats of the answer already counted change nothing. Anything else may
// be the refusal of the block acknowledged before this one (its "A" a
// repeat, or the late acknowledgement of the one before that): that block
// goes again. Before the first block it leaves the answers out of step with
// the blocks. Before a resend, it is more of this block's own answer, which
// the resend settles.
BlockExchange::Waiting BlockExchange::judgeWaiting()
{
    const QByteArray waiting = DataIO::instance().ReadAll();
    if (waiting.isEmpty() || m_dwCurrentBlockRetries > 0 || onlyAnswer(waiting, m_repeat))
        return Waiting::Nothing;
    return m_repeat == 'A' ? Waiting::PreviousInDoubt : Waiting::OutOfStep;
}

// Writes the block and reads its answer. The acknowledgement is one byte:
// the wait ends at the first byte, and whatever came with it belongs to the
// answer. The closing block's wait passes over the image blocks' repeated
// "A"s. Empty when nothing came, or the link was lost (lastWaitEnd says).
QByteArray BlockExchange::sendAndRead()
{
    DataIO& io = DataIO::instance();
    trace(m_report, QStringLiteral("Send ") + QString::number(m_count) + QStringLiteral(" bytes 0x")
                        + (Globals::m_TraceMode ? hexDump(m_transmit) : QString()));
    io.Write(m_transmit);
    QByteArray reply;
    LinkClock clock;
    clock.start();
    int repeats = 0;
    io.Await([&] {
        reply += io.ReadAll().left(16);
        if (m_closing) {
            while (!reply.isEmpty() && QChar::fromLatin1(reply.at(0)).toUpper() == 'A') {
                reply.remove(0, 1);
                ++repeats;
            }
        }
        return !reply.isEmpty();
    }, FirmwareLoad::timings.blockAnswerMs, Wait::LinkOnly);
    trace(m_report, QStringLiteral("Response ")
                        + quoted(QString(repeats, QLatin1Char('A')) + QString::fromLatin1(reply))
                        + QLatin1Char(' ') + elapsed(clock));
    return reply;
}

// What the block's own answer means.
BlockExchange::Next BlockExchange::judgeAnswer(QByteArray answer)
{
    DataIO& io = DataIO::instance();
    if (io.lastWaitEnd() == WaitEnd::LinkLost)
        return Next::Stop; // the load says the link was lost
    if (onlyAnswer(answer, m_ack)) {
        m_fate = BlockFate::Acknowledged;
        g_answerRepeated = answer.size() > 1;
        if (m_dwCurrentBlockRetries > 0)
            m_report.log(QStringLiteral("Resynchronized at block %1, response %2, "
                                        "sent %3, %4 attempts")
                             .arg(m_blockNumber)
                             .arg(m_response)
                             .arg(m_sent)
                             .arg(m_dwCurrentBlockRetries + 1),
                         true);
        return Next::Stop;
    }
    // The closing block drew no answer of its own but its refusal: the
    // radio may have taken it and be restarting, deaf to fillers and to the
    // block sent again.
    if (m_closing && answer != "?")
        return closingMayHaveBeenTaken(answer);
    // Refused or unanswered: the radio may be waiting for bytes lost on the
    // way, or hold a byte too many, so the fillers bring it back to a block
    // boundary before the block goes again. Bytes that came as the wait
    // ended are more of this answer.
    if (answer.isEmpty() || answer == "?") {
        answer += io.ReadAll().left(16);
        if (answer.isEmpty() || answer == "?")
            return resynchronise(answer);
    }
    // A refusal of the closing block with more behind it (its "B" behind a
    // foreign byte): the radio may have taken it.
    if (m_closing)
        return closingMayHaveBeenTaken(answer);
    return sendAgainAfter(answer);
}

BlockExchange::Next BlockExchange::closingMayHaveBeenTaken(const QByteArray& answer)
{
    g_closingBesideB = answer.toUpper().contains('B');
    m_fate = BlockFate::Unacknowledged;
    return Next::Stop;
}

// After a refusal ("?") or a silence (empty answer): fillers until the
// radio answers one, and what that answer says.
BlockExchange::Next BlockExchange::resynchronise(QByteArray answer)
{
    Resync resync = SynchronizeToBlockBoundary(m_count, m_sent, m_response, m_report);
    // A radio that refused the closing block answers the fillers like any
    // other, with "?" once they make up a block, and the block goes again.
    // One that took it restarts, deaf to them: they draw nothing, or its
    // own "B" that a foreign byte in front of it kept from being read as
    // the block's answer. Whatever else came, the radio may have taken the
    // block, and the revision it reports after its restart tells.
    if (m_closing) {
        if (resync == Resync::Answered && m_response == QLatin1String("?"))
            return Next::SendAgain;
        return closingMayHaveBeenTaken(answer + m_response.toLatin1());
    }
    // An "A" that answers the first filler after a "?" is the rest of the
    // block's own answer (a radio at a boundary answers no filler before it
    // has a block's worth): it is moved over to that answer, and the filler
    // it crossed began a block in the radio, so the fillers go on.
    if (resync == Resync::Answered && answer == "?" && m_sent == 1
        && m_response.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) {
        answer += m_response.toLatin1();
        resync = SynchronizeToBlockBoundary(m_count, m_sent, m_response, m_report);
    }
    const bool bareRefusal = answer == "?";
    if (resync == Resync::Silent)
        return Next::Stop;
    if (resync == Resync::Unaccounted)
        return sendAgainAfter(answer + m_response.toLatin1()); // came before the first filler
    // The boot loader answers the fillers by refusing them as a block; any
    // other answer is an acknowledgement of something, or of no block at all.
    if (m_response != QLatin1String("?")) {
        m_fate = outOfStep(false);
        return Next::Stop;
    }
    // Refused as it arrived, then fewer fillers than a block made up the
    // next refusal: the radio held bytes that were not this block's. They
    // came with the block, or were left over from the block acknowledged
    // before it, which the radio then took a byte out of step (stored
    // wrongly, or at another address). Which cannot be told from here, so
    // that block goes again before this one. (Not before the closing block,
    // judged above: a radio that took it is restarting and would not answer
    // the block sent again; the image sum it checks, and its revision, tell
    // instead.)
    if (m_dwCurrentBlockRetries == 0 && bareRefusal && m_sent < m_count && m_repeat == 'A') {
        m_report.log(QStringLiteral("The ZN7 held bytes that were not those of ") + which()
                         + QStringLiteral(" when it refused it: the block before it goes again"),
                     true);
        return Next::PreviousAgain;
    }
    return Next::SendAgain;
}

// Any other answer (a damaged "A", a refusal behind a repeated one, a late
// acknowledgement behind a refusal) came from a radio that had the whole
// block and is at a boundary again: the block goes again at once. Were the
// radio out of step after all, the resend is refused and resynchronised
// like any refusal.
BlockExchange::Next BlockExchange::sendAgainAfter(const QByteArray& answer)
{
    m_response = QString::fromLatin1(answer);
    m_sent = 0;
    return Next::SendAgain;
}

BlockFate BlockExchange::outOfStep(bool beforeSend)
{
    const QString why =
        (beforeSend ? QStringLiteral("The ZN7 sent an answer nobody asked for before ") + which()
                    : QStringLiteral("The ZN7 answered ") + which()
                          + QStringLiteral(" with something other than its acknowledgement"))
        + QStringLiteral(": which blocks it took cannot be told, so the load stopped");
    m_report.log(why);
    m_report.step(why);
    return BlockFate::OutOfStep;
}

} // namespace

BlockFate SendBlock(const QByteArray& block, quint32 count, quint32 blockNumber,
                    const QString& expected, char repeat, OperationReport& report)
{
    return BlockExchange(block, count, blockNumber, expected, repeat, report).run();
}

bool WriteBlockToRadio(const QByteArray& block, quint32 count, quint32 blockNumber,
                       const QString& expected, OperationReport& report)
{
    return SendBlock(block, count, blockNumber, expected, 'A', report) == BlockFate::Acknowledged;
}

Resync SynchronizeToBlockBoundary(quint32 count, quint32& sent, QString& response,
                                  OperationReport& report)
{
    return Fillers::Send(0xAA, count, sent, response, report);
}

bool Load(OperationReport& report, const FirmwareLoad::Labels& labels)
{
    // The load sequence holds the radio already; this only keeps any other
    // caller from starting a load inside a running radio operation.
    RadioBusy::Guard guard(QStringLiteral("MCU firmware load"));
    if (!guard)
        return false;
    FirmwareLoad::lastEnding = FirmwareLoad::Ending::Failed;
    const QString name = RevisionedFilename::m_mstrPath;
    report.step(QStringLiteral("Verifying file ") + quoted(name));
    g_radioReached = false;
    g_revisionUnknown.clear();
    g_closingBesideB = false;
    const bool ok = ValidateIntelHex(name, report) && Load2(name, report, labels);
    FirmwareLoad::lastEnding = ok ? FirmwareLoad::Ending::Complete : FirmwareLoad::Ending::Failed;
    if (ok)
        return true;
    // The link lost under the load: neither the file nor the firmware is to
    // blame, and the person is told what to do about the link.
    const QString lost = g_radioReached
                             ? LinkState::lostTextIfDown(QStringLiteral("MCU firmware load failed"))
                             : QString();
    if (!lost.isEmpty()) {
        report.log(lost);
        report.failure(lost);
    } else if (!g_revisionUnknown.isEmpty()) {
        FirmwareLoad::lastEnding = FirmwareLoad::Ending::RevisionUnknown;
        report.failure(g_revisionUnknown);
    } else {
        report.failure(
            QStringLiteral("MCU programming failed.\n\nVerify file source and revision. Turn the "
                           "ZN7 off and back on, then re-try the firmware load."));
    }
    return false;
}

bool Load2(const QString& name, OperationReport& report, const FirmwareLoad::Labels& labels)
{
    DataIO& io = DataIO::instance();
    const QString logName = quoted(RevisionedFilename::m_mstrPath);
    m_dwTotalBlockRetries = 0;
    m_dwHighestBlockRetries = 0;

    auto commonExit = [&](bool result) {
        if (m_dwTotalBlockRetries > 0) {
            report.log(QStringLiteral("Total number of block retries was ")
                           + QString::number(m_dwTotalBlockRetries),
                       true);
            report.log(QStringLiteral("Greatest number of retries for any block was ")
                           + QString::number(m_dwHighestBlockRetries),
                       true);
        }
        labels.setInstalled(Globals::m_strMcuRevision);
        return result;
    };
    auto programmingFailed = [&] {
        report.beep();
        if (LinkState::isDown())
            return; // Load says the link was lost
        report.log(QStringLiteral("MCU programming failed. Verify file source and revision."));
        report.log(QStringLiteral("Turn the ZN7 off and back on, then re-try the download."));
    };

    QString cannotRead;
    const IntelHex::Image image = ReadImage(Globals::m_FolderPath + name, &cannotRead);
    if (!cannotRead.isEmpty()) {
        report.log(cannotRead);
        return commonExit(false);
    }
    if (!image.ok) {
        IntelHex::report(image, report);
        programmingFailed();
        return commonExit(false);
    }

    // Everything that can be known from the file is settled before the radio
    // leaves its main firmware.
    const BlockPlan plan = BuildBlocks(image.records);
    if (plan.zeroChecksum) {
        report.beep();
        report.failure(
            QStringLiteral("Checksum is zero -- alert Dorventa.\nNote: A checksum of zero is only "
                           "valid during\nfirmware development."));
        report.log(QStringLiteral("MCU programming failed."));
        return commonExit(false);
    }
    if (!plan.ok()) {
        report.step(plan.refusal);
        report.log(plan.refusal);
        return commonExit(false);
    }

    report.step(QStringLiteral("Preparing ZN7 for MCU firmware download"));
    report.progress(0, kProgressMaximum);

    g_radioReached = true;
    if (!EnterDownloadMode(report))
        return commonExit(false);

    labels.setInstalled(QStringLiteral("Loading"));
    const QString sending = QStringLiteral("Sending firmware file ") + logName
                            + QStringLiteral(" to MCU");
    report.log(sending);
    report.step(sending);

    // The image blocks and then the closing block, each acknowledged before
    // the next goes. A doubt about a block already acknowledged (what
    // waited before the next one was not a repeated "A") is settled by
    // sending that block again, kMaxBlockSends times at most.
    const int images = int(plan.blocks.size());
    QVector<int> doubts(images, 0);
    bool failed = false;
    bool checksumLogged = false;
    BlockFate closing = BlockFate::NotAcknowledged;
    for (int i = 0; i <= images;) {
        const bool last = i == images;
        if (last) {
            report.progress(0, 0);
            if (plan.firstWord != 0 && !checksumLogged)
                report.log(QStringLiteral("Adding all the words of the MCU load image results in ")
                               + QString::number(plan.imageSum, 16).toUpper(),
                           true);
            checksumLogged = true;
        }
        const BlockFate fate =
            SendBlock(last ? plan.finalBlock : plan.blocks[i], kBlockSize, quint32(i),
                      last ? QStringLiteral("B") : QStringLiteral("A"), i == 0 ? 'D' : 'A', report);
        if (fate == BlockFate::PreviousInDoubt) {
            if (++doubts[i - 1] < kMaxBlockSends) {
                ++m_dwTotalBlockRetries;
                --i;
                continue;
            }
            report.log(QStringLiteral("MCU Block write failed at address: ")
                       + QString::number(plan.startAddress[i - 1]));
            failed = true;
            break;
        }
        if (last) {
            closing = fate;
            break;
        }
        if (fate != BlockFate::Acknowledged) {
            // A lost link is no fault of the block's address: the load says
            // the link was lost instead.
            if (!LinkState::isDown())
                report.log(QStringLiteral("MCU Block write failed at address: ")
                           + QString::number(plan.startAddress[i]));
            failed = true;
            break;
        }
        report.progress(int(plan.startAddress[i] / 256), kProgressMaximum);
        io.Pause(0, Wait::RunEvents); // the windows show how far it is
        ++i;
    }
    if (failed) {
        report.progress(0, 0);
        programmingFailed();
        return commonExit(false);
    }

    if (closing == BlockFate::OutOfStep) {
        programmingFailed();
        return commonExit(false);
    }
    if (closing == BlockFate::NotAcknowledged) {
        if (LinkState::isDown())
            return commonExit(false); // Load says the link was lost
        report.log(QStringLiteral("ZN7 did not acknowledge end of download"));
        report.log(QStringLiteral("MCU programming failed. Verify file source and revision."));
        report.log(QStringLiteral("Turn the ZN7 off and back on, then re-try the download."));
        report.failure(
            QStringLiteral("ZN7 did not acknowledge end of download.  MCU programming failed. "
                           "Verify file source and revision. Turn the ZN7 off and back on, then "
                           "re-try the download."));
        return commonExit(false);
    }
    // No answer to the closing block of its own: the radio may have taken it
    // and restarted with the image, and sent again it would reach a radio
    // that is restarting. The revision it reports afterwards says what it
    // runs.
    if (closing == BlockFate::Unacknowledged) {
        const QString none =
            (g_closingBesideB
                 ? QStringLiteral("The ZN7 answered the end of the download with its "
                                  "acknowledgement beside bytes that answer nothing")
                 : QStringLiteral("No acknowledgement came for the end of the download"))
            + QStringLiteral(": the ZN7 may have taken it, so it is not sent again; the revision "
                             "it reports after its restart tells");
        report.log(none);
        report.step(none);
    }

    report.step(QStringLiteral("Waiting 8 seconds for MCU reset to complete"));
    io.Pause(FirmwareLoad::timings.mcuResetMs, Wait::RunEvents);
    // What came while the radio restarted is still its answer to the closing
    // block: more than its "B" says the answers were not as expected, and
    // only the revision can tell whether it took the load.
    const QByteArray afterEnd = io.ReadAll();
    if (closing == BlockFate::Acknowledged && (g_answerRepeated || !afterEnd.isEmpty()))
        report.log(QStringLiteral("The ZN7 answered the end of the download with more than its "
                                  "acknowledgement: the revision it reports after its restart "
                                  "tells whether it took the load"));

    // A main firmware that answered, though its serial number could not be
    // read, has its revision asked for all the same.
    const bool answered = RadioState::Refresh(10) || RadioState::mainAnswered();
    if (LinkState::isDown())
        return commonExit(false); // Load says the link was lost
    const QString& available = labels.available;
    // The radio acknowledged the closing block, or its answer was lost on
    // the way (the load goes on only after one of the two), and it answers
    // nothing after its restart: it may run the image all the same, so the
    // load is not called failed (nor the file blamed); what it runs is
    // unknown until it answers again.
    if (!answered) {
        const QString silent = QStringLiteral(
            "MCU verification failed: the ZN7 did not answer after its restart, so its MCU "
            "revision is unknown and the load may have taken");
        report.log(silent);
        report.step(silent);
        report.beep();
        g_revisionUnknown =
            QStringLiteral("The MCU firmware load may have taken, but the ZN7 did not answer "
                           "after its restart: its MCU revision is unknown.\n\nTurn the ZN7 off "
                           "and back on, then press \"Check Revisions Now\": if the installed MCU "
                           "revision is not ")
            + available + QStringLiteral(", re-try the firmware load.");
        // Still through the common exit: the label must not keep "Loading".
        return commonExit(false);
    }

    report.step(QStringLiteral("Verifying MCU firmware load"));
    report.log(QStringLiteral("Verifying MCU firmware load"), true);

    // A radio that restarts with an image whose checksum does not hold
    // stays in its boot loader: it reports no revision, and none is named
    // (the label shows what it shows for a boot loader).
    if (RadioState::isBootLoader()) {
        Globals::m_dwMcuRevision = 0;
        Globals::m_strMcuRevision = QStringLiteral("--");
        report.log(QStringLiteral("MCU verification failed: the ZN7 restarted in its boot loader, "
                                  "not in the loaded MCU firmware"));
        report.beep();
        return commonExit(false);
    }
    // The revision that decides the load: the refresh's answers and, a
    // moment later, the load's own, agreeing (a serial number the refresh
    // could not read does not keep the revision from being asked).
    const RadioState::Revision revision =
        FirmwareLoad::DecidingRevision(QStringLiteral("RVM;"), RadioState::m_mcuAnswers);
    if (LinkState::isDown())
        return commonExit(false);
    RadioState::m_mcuRevision = revision;
    Globals::m_dwMcuRevision = revision.known() ? revision.value : 9999;
    Globals::m_strMcuRevision = revision.shown();
    if (!revision.known()) {
        const QString unknown = QStringLiteral(
            "MCU verification failed: the ZN7's answers did not agree on one MCU revision, so "
            "the revision is unknown and the load may not have taken");
        report.log(unknown);
        report.step(unknown);
        report.beep();
        g_revisionUnknown = QStringLiteral(
            "The MCU firmware load may not have taken: the ZN7's MCU revision is unknown.\n\nTurn "
            "the ZN7 off and back on, then re-try the firmware load.");
        return commonExit(false);
    }

    const QString reported = revision.shown();
    if (available.compare(reported, Qt::CaseInsensitive) != 0) {
        report.log(QStringLiteral("MCU verification failed"));
        report.beep();
        report.failure(QStringLiteral("Loaded MCU revision ") + quoted(available)
                       + QStringLiteral(". ZN7 responded with revision ") + quoted(reported));
        return commonExit(false);
    }
    const QString loaded = QStringLiteral("Loaded MCU firmware revision ") + available
                           + QLatin1Char('\n') + QStringLiteral("ZN7 responded with revision ")
                           + reported;
    report.log(loaded);
    report.step(loaded);
    report.step(QStringLiteral("MCU firmware load is complete"));
    report.log(QStringLiteral("MCU firmware load is complete"));
    return commonExit(true);
}

} // namespace MCULoader
