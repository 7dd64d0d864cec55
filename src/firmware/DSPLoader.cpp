/*
 * Writes a hex firmware image into the radio's DSP and confirms it by reading the revision back.
 * Load2 runs the whole sequence: it checks the file, cuts it into blocks, starts the erase, sends
 * the blocks and an empty end frame, and compares the reported revision with the available one.
 * Blocks and end frame both go through SendBlockCheckResponse, which waits for an "A" and
 * resynchronizes before it tries again. m_LoadCommand must be set before a block is sent, because
 * the frame headers are built from it; the retry counter lives in MCULoader.
 */
#include "firmware/DSPLoader.h"

#include "app/App.h"
#include "app/core/Globals.h"
#include "app/Prompter.h"
#include "app/core/RevisionedFilename.h"
#include "firmware/FirmwareLoadUi.h"
#include "firmware/MCULoader.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QElapsedTimer>

namespace DSPLoader {
namespace {

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Keeps the low byte only: 5 gives "05", 0x1A3 gives "A3" and 256 gives "00". A block's byte count
// must therefore stay below 256 to survive in the header.
QByteArray hex2(quint32 v) { return QByteArray::number(v & 0xFF, 16).toUpper().rightJustified(2, '0'); }

// Leaves the status text alone, unlike both(). Callers build the line before the flag is tested
// here, so costly parts belong under the same flag at the caller, as with the dump in
// SendBlockCheckResponse.
void trace(const QString& line)
{
    if (!Globals::m_TraceMode)
        return;
    FirmwareLoadUi::progressLog(line);
    FirmwareLoadUi::repaintProgress();
}

// verboseOnly affects the status text alone; the progress log gets the line either way.
void both(const QString& line, bool verboseOnly = false)
{
    Globals::SetStatusText(line, verboseOnly);
    FirmwareLoadUi::progressLog(line);
    FirmwareLoadUi::repaintProgress();
}

} // namespace

// The sum wraps at 256: 0xF0 + 0x20 gives 0x10. An n beyond the end of the block stops at its last
// byte.
quint8 AccumulateSum(const QByteArray& block, quint32 n)
{
    quint8 sum = 0;
    for (quint32 i = 0; i < n && i < quint32(block.size()); ++i)
        sum = quint8(sum + quint8(block.at(int(i))));
    return sum;
}

// The command loses its semicolon, then byte count and sum follow as two hex digits each. With
// "LDF2;" and the bytes 01 FF the count is 02 and the sum 0x100 wraps to 00, so the header is
// "LDF20200;". Empty data gives "LDF20000;".
QByteArray FrameHeader(const QString& loadCommand, const QByteArray& data)
{
    QByteArray cmd = loadCommand.toLatin1();
    if (cmd.endsWith(';'))
        cmd.chop(1);
    return cmd + hex2(quint32(data.size())) + hex2(AccumulateSum(data, quint32(data.size())))
           + ';';
}

QByteArray Frame(const QString& loadCommand, const QByteArray& data)
{
    return FrameHeader(loadCommand, data) + data;
}

// Accepts only records that follow one another without a break from address 0, since the blocks
// carry no address and the image is rebuilt from its order alone. On a refusal the plan comes back
// with its text set and no blocks.
BlockPlan BuildBlocks(const QVector<IntelHex::DataRecord>& records)
{
    BlockPlan plan;
    QByteArray image;
    for (const IntelHex::DataRecord& r : records) {
        if (r.data.isEmpty())
            continue;
        // The bytes gathered so far are also the next address expected. After 16 bytes that is
        // 0x10: a record at 0x20 leaves a gap, one at 0x08 is out of order or overlaps.
        const quint32 next = quint32(image.size());
        if (r.address != next) {
            plan.refusal =
                QStringLiteral("DSP firmware image refused: the data record at address 0x%1 %2")
                    .arg(QString::number(r.address, 16).toUpper(),
                         r.address < next ? QStringLiteral("is out of order or overlaps")
                                          : QStringLiteral("leaves a gap"));
            return plan;
        }
        image += r.data;
    }
    plan.imageBytes = quint32(image.size());
    // Rounds up to a multiple of 32: 70 bytes give 101 & ~31 = 96, while 64 stay 64.
    const quint32 end = (plan.imageBytes + 31u) & ~31u;
    for (quint32 s = 0; s < end; s += kBlockSize) {
        QByteArray block = image.mid(int(s), kBlockSize);
        // The image's last block may come out short; 0xFF fills it so that each block has the full
        // size.
        block.append(QByteArray(kBlockSize - block.size(), char(0xFF)));
        plan.blocks.push_back(block);
        plan.offsets.push_back(s);
    }
    // One more block of 0xFF closes the plan, even for an image without data. LoadHexFile2 relies
    // on it being the last entry.
    plan.blocks.push_back(QByteArray(kBlockSize, char(0xFF)));
    plan.offsets.push_back(end);
    return plan;
}

bool SynchronizeToSemicolon(quint32 maxFillers, quint32& sent, QString& response)
{
    return MCULoader::SynchronizeCommon(';', maxFillers, sent, response);
}

// Sends one frame and waits for the radio's "A", with up to ten attempts (retries 0 to 9). A count
// of 0 sends the header alone, which is how Load2 ends the load. blockNumber is used only in the
// status text; LoadHexFile2 passes the block's byte offset there.
bool SendBlockCheckResponse(const QByteArray& block, quint32 count, double blockNumber)
{
    DataIO& io = DataIO::instance();
    // Must come before the first write, or it could take away the answer to this very block.
    io.Flush();
    const QByteArray data = block.left(int(count));
    const QByteArray header = FrameHeader(m_LoadCommand, data);
    // Made only when tracing, which spares a normal load the hex conversion of each block.
    const QString dump = Globals::m_TraceMode ? QString::fromLatin1(data.toHex().toUpper())
                                              : QString();
    quint32 sent = 0;
    QString response;

    MCULoader::m_dwCurrentBlockRetries = 0;
    while (MCULoader::m_dwCurrentBlockRetries <= 9) {
        trace(QStringLiteral("Send ") + quoted(QString::fromLatin1(header)) + QStringLiteral(" and ")
              + QString::number(data.size()) + QStringLiteral(" bytes 0x") + dump);
        io.Write(header);
        if (!data.isEmpty())
            io.Write(data);
        QElapsedTimer clock;
        clock.start();
        // The tick count decides when to give up; the elapsed timer only supplies the milliseconds
        // for the trace line.
        const qint64 start = App::Ticks();
        QString reply;
        for (;;) {
            io.Sleep(5);
            reply = QString::fromUtf8(io.Read(1));
            // Anything other than "A" or "a" is dropped and the reading goes on until the limit.
            // The limit is tested after the read, so an "A" found in the last pass still counts.
            if (reply.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
                break;
            if (App::Ticks() - start > 120)
                break;
        }
        trace(QStringLiteral("Response ") + quoted(reply) + QLatin1Char(' ')
              + QString::number(clock.nsecsElapsed() / 1000000) + QStringLiteral(" ms"));
        if (reply.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0) {
            if (MCULoader::m_dwCurrentBlockRetries > 0)
                Globals::SetStatusText(QStringLiteral("Resynchronized at block %1, response %2, "
                                                      "sent %3, %4 attempts")
                                           .arg(QString::number(blockNumber, 'f', 0), response)
                                           .arg(sent)
                                           .arg(MCULoader::m_dwCurrentBlockRetries + 1),
                                       true);
            return true;
        }
        // After a missing answer the radio may still be expecting data bytes, so the next header
        // must not go out until both sides agree again. If that fails, the remaining attempts are
        // given up. sent and response are kept for the status text of a later success.
        if (!SynchronizeToSemicolon(120, sent, response))
            return false;
        App::SleepCurrentThread(50);
        ++MCULoader::m_dwCurrentBlockRetries;
    }
    return false;
}

// Reports the outcome in the progress log and the status text. Success passes true for the
// verbose-only flag, while a failure is reported without it.
bool PrepareHex(const QString& name, const QString& device)
{
    FirmwareLoadUi::progressLog(QStringLiteral("Verifying file ") + quoted(name));
    FirmwareLoadUi::repaintProgress();
    if (MCULoader::Verify(Globals::m_FolderPath + name)) {
        FirmwareLoadUi::progressLog(quoted(name) + QStringLiteral(" verification succeeded"));
        FirmwareLoadUi::repaintProgress();
        Globals::SetStatusText(device + QStringLiteral(" firmware file ") + quoted(name)
                                   + QStringLiteral(" verified"),
                               true);
        return true;
    }
    FirmwareLoadUi::progressLog(quoted(name) + QStringLiteral(" verification failed"));
    FirmwareLoadUi::repaintProgress();
    Globals::SetStatusText(QStringLiteral("Verification of ") + device
                           + QStringLiteral(" firmware file ") + quoted(name)
                           + QStringLiteral(" failed"));
    return false;
}

// Stops at the first block that gets no acknowledgement; the blocks after it are not sent.
bool LoadHexFile2(const BlockPlan& plan)
{
    FirmwareLoadUi::progressMaximum(int(plan.imageBytes));
    for (int i = 0; i < plan.blocks.size(); ++i) {
        if (!SendBlockCheckResponse(plan.blocks[i], kBlockSize, plan.offsets[i]))
            return false;
        if (i + 1 == plan.blocks.size())
            break; // the closing all-0xFF block moves no bar
        // Padding can carry this value past the image size set as the maximum; progressValue cuts
        // it back.
        FirmwareLoadUi::progressValue(int(plan.offsets[i] + kBlockSize));
        FirmwareLoadUi::repaintProgress();
        App::DoEvents(-1);
    }
    return true;
}

// Returns true only when the radio reports the available revision after the load. If the radio is
// busy it returns at once, before the label or the load command changes; any later failure reaches
// the closing message.
bool Load2()
{
    RadioBusy::Guard guard(QStringLiteral("DSP firmware load"));
    if (!guard)
        return false;
    const QString name = RevisionedFilename::m_strpath;
    const QString device = QStringLiteral("DSP");
    m_LoadCommand = QStringLiteral("LDF2;");
    FirmwareLoadUi::setDspInstalled(QStringLiteral("Loading"));
    DataIO& io = DataIO::instance();

    bool result = false;
    // A file that fails its check, or that cannot be stored as it stands,
    // never reaches the radio: no erase, no blocks, no end command.
    bool ready = PrepareHex(name, device);
    BlockPlan plan;
    if (ready) {
        bool opened = false;
        const IntelHex::Image image = MCULoader::ReadImage(Globals::m_FolderPath + name, &opened);
        // The plan's refusal is shown only if the file was opened and parsed; otherwise the plan
        // is ignored.
        plan = BuildBlocks(image.records);
        if (!opened || !image.ok) {
            ready = false;
        } else if (!plan.ok()) {
            both(plan.refusal);
            ready = false;
        }
    }

    if (ready) {
        io.Write(m_LoadCommand);
        FirmwareLoadUi::progressLog(QStringLiteral("Waiting 10 seconds for flash memory erase"));
        FirmwareLoadUi::repaintProgress();
        // The erase has to finish before the first block goes out. Whatever arrived during the
        // wait is then flushed, so it cannot pass for an answer.
        App::DoEvents(FirmwareLoad::timings.dspEraseMs);
        io.Flush();
        both(QStringLiteral("Sending firmware file ") + quoted(name) + QStringLiteral(" to ")
             + device);

        if (LoadHexFile2(plan)) {
            Globals::SetStatusText(QStringLiteral("Waiting 6 seconds for reset to complete"), true);
            FirmwareLoadUi::progressMaximum(0);
            FirmwareLoadUi::progressLog(QStringLiteral("Waiting 6 seconds for reset to complete"));
            FirmwareLoadUi::repaintProgress();
            // No data and a count of 0 make the end frame "LDF20000;". The reset wait that follows
            // runs even if this frame was not acknowledged.
            const bool ended = SendBlockCheckResponse(QByteArray(), 0, kEndCommandBlockNumber);
            App::DoEvents(FirmwareLoad::timings.dspResetMs);
            if (ended) {
                FirmwareLoadUi::progressLog(QStringLiteral("Verifying ") + device
                                            + QStringLiteral(" firmware load"));
                FirmwareLoadUi::repaintProgress();
                bool read = false;
                if (RadioState::Refresh(10)) {
                    // Eleven tries with ten pauses between them, so at 500 ms each a radio that is
                    // slow to restart gets about five seconds of pauses.
                    for (int tries = 0; tries < 11; ++tries) {
                        if (tries > 0)
                            App::SleepCurrentThread(FirmwareLoad::timings.revisionRetryMs);
                        if (RadioState::SendReadRevisionCommand(QStringLiteral("RVD;"))) {
                            read = true;
                            break;
                        }
                    }
                }
                if (read) {
                    Globals::m_dwDspRevision = RadioState::dwRevisionResult;
                    // A reported "99.99" is shown as "N/A", so it fails the comparison below
                    // unless the available label reads the same.
                    Globals::m_strDspRevision =
                        RadioState::strRevisionResult == QLatin1String("99.99")
                            ? QStringLiteral("N/A")
                            : RadioState::strRevisionResult;
                    const QString available = FirmwareLoadUi::dspAvailable();
                    const QString reported = RadioState::RevisionText(Globals::m_dwDspRevision);
                    result = Globals::m_strDspRevision.compare(available, Qt::CaseInsensitive) == 0;
                    if (result) {
                        both(QStringLiteral("Loaded DSP firmware revision ") + available
                             + QLatin1Char('\n') + QStringLiteral("ZN7 responded with revision ")
                             + reported);
                    } else {
                        Globals::SetStatusText(device + QStringLiteral(" verification failed"));
                        FirmwareLoadUi::beep();
                        Prompter::instance().message(
                            QStringLiteral("Loaded DSP revision ") + quoted(available)
                            + QStringLiteral(". DSP responded with revision ") + quoted(reported));
                        FirmwareLoadUi::progressLog(device + QStringLiteral(" verification failed"));
                        FirmwareLoadUi::repaintProgress();
                    }
                } else {
                    both(device + QStringLiteral(" verification failed"));
                }
            }
        }
    }

    // Replaces "Loading" in every outcome. If no revision was read, the global still holds its
    // earlier text and the label returns to that.
    FirmwareLoadUi::setDspInstalled(Globals::m_strDspRevision);
    if (result)
        both(device + QStringLiteral(" firmware load is complete"));
    else
        Prompter::instance().message(QStringLiteral(
            "DSP programming failed.\n\nTurn the ZN7 off and back on, then re-try the firmware load."));
    return result;
}

} // namespace DSPLoader
