#include "firmware/core/DSPLoader.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "base/Quoted.h"
#include "base/RevisionedFilename.h"
#include "firmware/core/MCULoader.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <algorithm>

namespace DSPLoader {

QString m_LoadCommand;
quint32 m_dwCurrentFrameRetries = 0;

namespace {

const ModuleReset::Registration g_reset(QStringLiteral("DSPLoader"), [] {
    m_LoadCommand.clear();
    m_dwCurrentFrameRetries = 0;
});

QByteArray hex2(quint32 v) { return QByteArray::number(v & 0xFF, 16).toUpper().rightJustified(2, '0'); }

void both(OperationReport& report, const QString& line, bool verboseOnly = false)
{
    report.log(line, verboseOnly);
    report.step(line);
}

} // namespace

quint8 AccumulateSum(const QByteArray& block, quint32 n)
{
    quint8 sum = 0;
    for (quint32 i = 0; i < n && i < quint32(block.size()); ++i)
        sum = quint8(sum + quint8(block.at(int(i))));
    return sum;
}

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

BlockPlan BuildBlocks(const QVector<IntelHex::DataRecord>& records)
{
    BlockPlan plan;
    QByteArray image;
    for (const IntelHex::DataRecord& r : records) {
        if (r.data.isEmpty())
            continue;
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
    if (plan.imageBytes < quint32(kBlockSize)) {
        plan.refusal = plan.imageBytes == 0
                           ? QStringLiteral("DSP firmware image refused: it holds no data")
                           : QStringLiteral("DSP firmware image refused: it holds less than one "
                                            "32-byte block of data");
        return plan;
    }
    const quint32 end = (plan.imageBytes + 31u) & ~31u;
    for (quint32 s = 0; s < end; s += kBlockSize) {
        QByteArray block = image.mid(int(s), kBlockSize);
        block.append(QByteArray(kBlockSize - block.size(), char(0xFF)));
        plan.blocks.push_back(block);
        plan.offsets.push_back(s);
    }
    plan.blocks.push_back(QByteArray(kBlockSize, char(0xFF)));
    plan.offsets.push_back(end);
    return plan;
}

Fillers::Resync SynchronizeToSemicolon(quint32 maxFillers, quint32& sent, QString& response,
                                       OperationReport& report)
{
    return Fillers::Send(';', maxFillers, sent, response, report);
}

namespace {

bool isAck(char c) { return c == 'A' || c == 'a'; }

// Whether an answer begins with a frame's refusal: a "?" that is not the
// start of the "?;" a command or a lone ";" draws.
bool refusalFirst(const QByteArray& answer)
{
    return answer.startsWith('?') && !answer.startsWith("?;");
}

// What the radio says about a frame is a byte or two: more is kept of no
// answer, whatever a peer sends.
constexpr int kAnswerKept = 16;

// Appends what is pending to answer; returns what was read.
QByteArray takeAnswer(DataIO& io, QByteArray& answer)
{
    const QByteArray more = io.ReadAll();
    answer += more.left(qMax(0, kAnswerKept - int(answer.size())));
    return more;
}

// Whether bytes are exactly the answers of `fillers` lone ";" (each ";", or
// each "?;"), of the radio's kind when it is known. Where it is not, they
// must still be the answer the opening saw to its lone ";", when it saw
// one: a "?;" from a radio that answered ";" is the answer to a command the
// radio made of bytes the program did not send as one (a frame's header
// damaged into another command, its data then taken as a command), and
// what it stored then cannot be told.
bool answersToFillers(const QByteArray& bytes, quint32 fillers)
{
    const QByteArray& kind = RadioState::m_loneSemicolonAnswer.isEmpty()
                                 ? RadioState::m_loneSemicolonSeen
                                 : RadioState::m_loneSemicolonAnswer;
    return (kind != "?;" && bytes == QByteArray(";").repeated(int(fillers)))
           || (kind != ";" && bytes == QByteArray("?;").repeated(int(fillers)));
}

} // namespace

FrameFate SendFrame(const QByteArray& block, quint32 count, double blockNumber,
                    OperationReport& report)
{
    DataIO& io = DataIO::instance();
    const QByteArray data = block.left(int(count));
    const QByteArray header = FrameHeader(m_LoadCommand, data);
    const QString dump = Globals::m_TraceMode ? QString::fromLatin1(data.toHex().toUpper())
                                              : QString();
    // The end command is no block of the image: its lines name it as such.
    const bool endCommand = data.isEmpty();
    const QString where = endCommand
                              ? QStringLiteral("the end command")
                              : QStringLiteral("block ") + QString::number(blockNumber, 'f', 0);
    quint32 sent = 0;
    QString response;
    // The frame is stored: after a resend or a late "A", the verbose line
    // says how the two ends found each other again.
    auto stored = [&](bool late) {
        if (late || m_dwCurrentFrameRetries > 0)
            report.log(QStringLiteral("Resynchronized at %1, response %2, sent %3, %4 attempts")
                           .arg(where, response)
                           .arg(sent)
                           .arg(m_dwCurrentFrameRetries + 1),
                       true);
        return FrameFate::Stored;
    };
    // Nothing shows whether the radio stored the frame: sent again, it could
    // be stored twice, so the load stops here and the next one starts from
    // the erase.
    auto unknownFate = [&] {
        const QString unsure =
            endCommand ? QStringLiteral("No acknowledgement for the DSP end command: the ZN7 "
                                        "may have taken it, so it is not sent again")
                       : QStringLiteral("No acknowledgement for DSP ") + where
                             + QStringLiteral(": the ZN7 may have stored it, so it is not "
                                              "sent again");
        report.log(unsure);
        report.step(unsure);
        return FrameFate::Unacknowledged;
    };
    // Bytes that answer nothing the load expected (an acknowledgement sent
    // twice, a refusal behind an "A"): the answers no longer line up with
    // the frames, so which of them the radio stored cannot be told.
    // inDoubt: whether what came may not be the end command's own answer
    // at all (a refusal first, anything after a refusal, a stray first byte).
    auto outOfStep = [&](bool beforeSend, bool inDoubt = false) {
        // An answer to the end command that begins with its "A" (a foreign
        // byte behind it, the "A" doubled) leaves only whether the radio
        // took it, which the revision it reports after its restart tells:
        // the closing frame's refusal, come late behind an "A" that was not
        // its own, would come ahead of that "A", never behind it. Any other
        // first byte may be that refusal (see endAnswerAstray); and nothing
        // after a refusal of the end command is left to the revision, since
        // the refusal may have been the answer to a damaged copy of it (the
        // erase command, say).
        if (endCommand && !beforeSend && !inDoubt && m_dwCurrentFrameRetries == 0) {
            const QString decides =
                QStringLiteral("The ZN7 answered the DSP end command with something other than "
                               "its acknowledgement: the revision it reports after its restart "
                               "tells whether it took the load");
            report.log(decides);
            report.step(decides);
            return FrameFate::Unacknowledged;
        }
        const QString what = endCommand ? QStringLiteral("the DSP end command")
                                        : QStringLiteral("DSP ") + where;
        const QString why =
            (beforeSend ? QStringLiteral("The ZN7 sent an answer nobody asked for before ") + what
                        : QStringLiteral("The ZN7 answered ") + what
                              + QStringLiteral(" with something other than its acknowledgement"))
            + QStringLiteral(": which blocks it stored cannot be told, so the load stopped");
        report.log(why);
        report.step(why);
        return FrameFate::OutOfStep;
    };
    // The end command's answer begins with a byte that is neither its
    // acknowledgement nor a refusal. The closing frame's "A" may not have
    // been its own (a stray one ahead of its refusal, or the frame before
    // it acknowledged twice): then that frame's refusal, damaged on the way,
    // comes late as this byte, and the radio, which took the end command
    // for the end of a load without that frame, sends its own "A" behind it
    // and restarts. The revision it then reports cannot show a frame
    // missing. What the radio sent tells the two apart: the end command's
    // own "A" damaged on the way is all it sends before it restarts, while
    // that refusal has the end command's answer behind it. So a byte with
    // more behind it stops the load; a lone one is Doubtful, and the caller
    // reads on through the restart before it decides.
    auto endAnswerAstray = [&](const QByteArray& answer) {
        if (answer.size() > 1)
            return outOfStep(false, true);
        return FrameFate::Doubtful;
    };
    auto astray = [&](const QByteArray& answer) {
        return endCommand && m_dwCurrentFrameRetries == 0 && !answer.isEmpty()
               && !isAck(answer.at(0)) && answer != "?";
    };

    m_dwCurrentFrameRetries = 0;
    while (m_dwCurrentFrameRetries < quint32(kMaxFrameSends)) {
        // What waits before the frame goes answers nothing that was asked:
        // it is looked at, never thrown away.
        if (!io.ReadAll().isEmpty())
            return outOfStep(true);
        trace(report, QStringLiteral("Send ") + quoted(QString::fromLatin1(header))
                          + QStringLiteral(" and ") + QString::number(data.size())
                          + QStringLiteral(" bytes 0x") + dump);
        io.Write(header);
        if (!data.isEmpty())
            io.Write(data);
        LinkClock clock;
        clock.start();
        // The answer to a frame is one byte: "A" when it was stored, "?"
        // when it was not. The wait ends at the first byte; whatever came
        // with it belongs to the answer.
        QByteArray answer;
        io.Await([&] {
            takeAnswer(io, answer);
            return !answer.isEmpty();
        }, FirmwareLoad::timings.frameAnswerMs, Wait::LinkOnly);
        trace(report, QStringLiteral("Response ") + quoted(QString::fromLatin1(answer))
                          + QLatin1Char(' ') + QString::number(clock.nsecsElapsed() / 1000000)
                          + QStringLiteral(" ms"));
        if (io.lastWaitEnd() == WaitEnd::LinkLost)
            return FrameFate::NotStored; // the caller says the link is gone
        if (answer.size() == 1 && isAck(answer.at(0)))
            return stored(false);
        // The radio refused the frame, or said nothing (bytes lost on the
        // way leave it waiting for the rest); an answer of anything else
        // ("A?", "AA", a byte of no answer) leaves the frame's fate unknown.
        bool refused = answer == "?";
        if (astray(answer))
            return endAnswerAstray(answer);
        // A ";" ends the answer to a command or a filler, never a frame's,
        // and no byte damaged on the way makes one of an "A": it answers
        // something other than this frame (a filler whose answer came late,
        // a command the radio made of a damaged header), so the answers are
        // out of step with the frames.
        if (answer == ";")
            return outOfStep(false);
        if (answer.size() == 1 && !refused)
            return unknownFate(); // a byte of no answer: an "A" damaged on the way?
        if (!refused && !answer.isEmpty())
            return outOfStep(false, refusalFirst(answer));
        if (!refused) {
            // What came as the silent wait ended, before any filler went,
            // still answers this frame alone.
            takeAnswer(io, answer);
            if (answer.size() == 1 && isAck(answer.at(0))) {
                sent = 0;
                response = QStringLiteral("A");
                return stored(true);
            }
            refused = answer == "?";
            if (astray(answer))
                return endAnswerAstray(answer);
            if (!refused && !answer.isEmpty())
                return outOfStep(false, refusalFirst(answer));
        }
        const Fillers::Resync resync =
            SynchronizeToSemicolon(kFillersPerResync, sent, response, report);
        if (io.lastWaitEnd() == WaitEnd::LinkLost)
            return FrameFate::NotStored;
        // Each filler has one answer, ended by its ";": they are read whole,
        // however far apart their bytes come, so that none is left for what
        // follows; then whatever more came is read with them.
        QByteArray drawn = response.toLatin1();
        if (resync == Fillers::Resync::Answered) {
            const int bound = 2 * int(sent) + kAnswerKept;
            auto takeDrawn = [&] {
                const QByteArray more = io.ReadAll();
                drawn += more.left(qMax(0, bound - int(drawn.size())));
            };
            io.Await([&] {
                takeDrawn();
                return drawn.count(';') >= int(sent);
            }, FirmwareLoad::timings.frameAnswerMs, Wait::LinkOnly);
            if (io.lastWaitEnd() == WaitEnd::LinkLost)
                return FrameFate::NotStored;
            io.Pause(kResyncPauseMs, Wait::LinkOnly);
            takeDrawn();
            if (io.lastWaitEnd() == WaitEnd::LinkLost)
                return FrameFate::NotStored;
        }
        // Silence: the frame may be stored with its "A" lost, or be waiting
        // for bytes lost on the way. Nothing the fillers then draw tells the
        // two apart (a refusal of the frame they complete, and a lost "A"
        // followed by one damaged or lost byte of their answers, arrive as
        // the same bytes), so the frame is never sent again: the fillers
        // only bring both ends back to a frame boundary before the load
        // stops.
        if (!refused)
            return unknownFate();
        // Refused as its own answer, the frame is stored nowhere: it goes
        // again once the fillers' answers, and nothing else, came (an "A"
        // acknowledges something no filler asked for).
        if (resync == Fillers::Resync::Unaccounted)
            return outOfStep(false, true);
        if (resync == Fillers::Resync::Silent)
            return FrameFate::NotStored;
        if (!answersToFillers(drawn, sent))
            return outOfStep(false, true);
        ++m_dwCurrentFrameRetries;
    }
    return FrameFate::NotStored;
}

bool SendBlockCheckResponse(const QByteArray& block, quint32 count, double blockNumber,
                            OperationReport& report)
{
    return SendFrame(block, count, blockNumber, report) == FrameFate::Stored;
}

bool PrepareHex(const QString& name, const QString& device, OperationReport& report,
                BlockPlan* plan)
{
    report.step(QStringLiteral("Verifying file ") + quoted(name));
    QString problem;
    bool ok = MCULoader::Verify(Globals::m_FolderPath + name, report, &problem);
    if (!problem.isEmpty())
        both(report, device + QStringLiteral(" firmware image refused: ") + problem);
    if (ok) {
        // A whole Intel HEX file is not yet one the radio can store as it
        // stands: the file is verified only once its blocks are too.
        const IntelHex::Image image = MCULoader::ReadImage(Globals::m_FolderPath + name);
        BlockPlan blocks = BuildBlocks(image.records);
        if (!image.ok) {
            ok = false; // the file changed since it was read
        } else if (!blocks.ok()) {
            both(report, blocks.refusal);
            ok = false;
        }
        if (plan)
            *plan = blocks;
    }
    if (ok) {
        report.step(quoted(name) + QStringLiteral(" verification succeeded"));
        report.log(device + QStringLiteral(" firmware file ") + quoted(name)
                       + QStringLiteral(" verified"),
                   true);
        return true;
    }
    report.step(quoted(name) + QStringLiteral(" verification failed"));
    report.log(QStringLiteral("Verification of ") + device + QStringLiteral(" firmware file ")
               + quoted(name) + QStringLiteral(" failed"));
    return false;
}

bool LoadHexFile2(const BlockPlan& plan, OperationReport& report)
{
    report.progress(0, int(plan.imageBytes));
    for (int i = 0; i < plan.blocks.size(); ++i) {
        if (!SendBlockCheckResponse(plan.blocks[i], kBlockSize, plan.offsets[i], report))
            return false;
        if (i + 1 == plan.blocks.size())
            break; // the closing all-0xFF block moves no bar
        report.progress(int(plan.offsets[i] + kBlockSize), int(plan.imageBytes));
        DataIO::instance().Pause(0, Wait::RunEvents); // the windows show how far it is
    }
    return true;
}

bool Load2(OperationReport& report, const FirmwareLoad::Labels& labels)
{
    RadioBusy::Guard guard(QStringLiteral("DSP firmware load"));
    if (!guard)
        return false;
    FirmwareLoad::lastEnding = FirmwareLoad::Ending::Failed;
    const QString name = RevisionedFilename::m_strpath;
    const QString device = QStringLiteral("DSP");
    m_LoadCommand = QStringLiteral("LDF2;");
    labels.setInstalled(QStringLiteral("Loading"));
    DataIO& io = DataIO::instance();

    bool result = false;
    bool radioReached = false;
    // Whether the radio was asked what it runs after the end command.
    bool verified = false;
    // The failure box when the radio may run the image all the same (its
    // revision afterwards unknown); empty otherwise.
    QString revisionUnknown;
    // A file that fails its check, or that cannot be stored as it stands,
    // never reaches the radio: no erase, no blocks, no end command.
    BlockPlan plan;
    if (PrepareHex(name, device, report, &plan)) {
        radioReached = true;
        io.Write(m_LoadCommand);
        report.step(QStringLiteral("Waiting 10 seconds for flash memory erase"));
        io.Pause(FirmwareLoad::timings.dspEraseMs, Wait::RunEvents);
        // The radio says nothing while it erases: anything that came is an
        // answer nobody accounted for, and no block is sent over it.
        const bool quietErase = io.ReadAll().isEmpty();
        if (!quietErase)
            both(report, QStringLiteral("The ZN7 sent an answer nobody asked for while it erased "
                                        "its DSP flash memory: no block was sent"));
        else
            both(report, QStringLiteral("Sending firmware file ") + quoted(name)
                             + QStringLiteral(" to ") + device);

        if (quietErase && LoadHexFile2(plan, report)) {
            report.log(QStringLiteral("Waiting 6 seconds for reset to complete"), true);
            report.progress(0, 0);
            report.step(QStringLiteral("Waiting 6 seconds for reset to complete"));
            // Acknowledged or not, the radio may have taken the end command
            // and restarted with the image: the revision it reports after
            // the reset says what it now runs.
            // An end command whose answer is out of step with it in a way
            // that may hide a refused frame (see SendFrame) says the frames
            // before it may not be stored as sent: the revision cannot tell
            // that, so the load stops.
            FrameFate end = SendFrame(QByteArray(), 0, 0, report);
            io.Pause(FirmwareLoad::timings.dspResetMs, Wait::RunEvents);
            // What came while the radio restarted is still its answer to
            // the end command.
            const QByteArray afterEnd = io.ReadAll();
            if (end == FrameFate::Stored && !afterEnd.isEmpty())
                report.log(QStringLiteral("The ZN7 answered the DSP end command with more than "
                                          "its acknowledgement: the revision it reports after "
                                          "its restart tells whether it took the load"));
            if (end == FrameFate::Doubtful && afterEnd.isEmpty()) {
                both(report, QStringLiteral("The ZN7 answered the DSP end command with one byte "
                                            "that is not its acknowledgement, and nothing after "
                                            "it: the revision it reports after its restart tells "
                                            "whether it took the load"));
                end = FrameFate::Unacknowledged;
            } else if (end == FrameFate::Doubtful) {
                both(report, QStringLiteral("The ZN7 answered the DSP end command with a byte that "
                                            "is not its acknowledgement, and then with more: that "
                                            "byte may be a late refusal of the closing block, and "
                                            "which blocks it stored cannot be told, so the load "
                                            "stopped"));
                end = FrameFate::OutOfStep;
            }
            if (end != FrameFate::OutOfStep && !LinkState::isDown()) {
                verified = true;
                report.step(QStringLiteral("Verifying ") + device + QStringLiteral(" firmware load"));
                // A main firmware that answered, though its serial number
                // could not be read, has its revision asked for all the same.
                // The revision that decides the load: the refresh's answers
                // and, a moment later, the load's own, agreeing.
                const bool answered = RadioState::Refresh(10) || RadioState::mainAnswered();
                RadioState::Revision revision;
                if (answered && !LinkState::isDown()) {
                    revision = FirmwareLoad::DecidingRevision(QStringLiteral("RVD;"),
                                                              RadioState::m_dspAnswers);
                    RadioState::m_dspRevision = revision;
                }
                const QString& available = labels.available;
                if (revision.known()) {
                    Globals::m_dwDspRevision = revision.value;
                    Globals::m_strDspRevision = revision.shown();
                    const QString reported = revision.shown();
                    result = reported.compare(available, Qt::CaseInsensitive) == 0;
                    if (result) {
                        both(report, QStringLiteral("Loaded DSP firmware revision ") + available
                                         + QLatin1Char('\n')
                                         + QStringLiteral("ZN7 responded with revision ") + reported);
                    } else {
                        report.log(device + QStringLiteral(" verification failed"));
                        report.beep();
                        report.failure(QStringLiteral("Loaded DSP revision ") + quoted(available)
                                       + QStringLiteral(". DSP responded with revision ")
                                       + quoted(reported));
                        report.step(device + QStringLiteral(" verification failed"));
                    }
                } else if (LinkState::isDown()) {
                    // the failure below names the lost link
                } else if (answered && RadioState::isMain()) {
                    // Not one revision is shown as the radio's: what it runs
                    // is unknown, and the person is told the load may not
                    // have taken.
                    Globals::m_dwDspRevision = 9999;
                    Globals::m_strDspRevision = revision.shown();
                    both(report, device + QStringLiteral(" verification failed: the ZN7's answers did "
                                                         "not agree on one DSP revision, so the "
                                                         "revision is unknown and the load may not "
                                                         "have taken"));
                    report.beep();
                    revisionUnknown = QStringLiteral(
                        "The DSP firmware load may not have taken: the ZN7's DSP revision is "
                        "unknown.\n\nTurn the ZN7 off and back on, then re-try the firmware load.");
                } else if (!answered
                           && (end == FrameFate::Stored || end == FrameFate::Unacknowledged)) {
                    // The radio acknowledged the end command, or its answer
                    // was lost on the way, and then answers nothing: it may
                    // run the image all the same, so the load is not called
                    // failed; what it runs is unknown until it answers again.
                    both(report, device + QStringLiteral(" verification failed: the ZN7 did not "
                                                         "answer after its restart, so its DSP "
                                                         "revision is unknown and the load may have "
                                                         "taken"));
                    report.beep();
                    revisionUnknown =
                        QStringLiteral("The DSP firmware load may have taken, but the ZN7 did not "
                                       "answer after its restart: its DSP revision is unknown.\n\n"
                                       "Turn the ZN7 off and back on, then press \"Check Revisions "
                                       "Now\": if the installed DSP revision is not ")
                        + available + QStringLiteral(", re-try the firmware load.");
                } else {
                    both(report, device + QStringLiteral(" verification failed"));
                }
            }
        }
    }

    // A load that reached the radio and stopped before asking it what it
    // runs has left its DSP flash erased, or part-written: the revision
    // read before the load is no longer the radio's.
    if (radioReached && !verified) {
        RadioState::m_dspRevision = RadioState::Revision{};
        Globals::m_dwDspRevision = 9999;
        Globals::m_strDspRevision = RadioState::m_dspRevision.shown();
    }
    labels.setInstalled(Globals::m_strDspRevision);
    FirmwareLoad::lastEnding = result ? FirmwareLoad::Ending::Complete : FirmwareLoad::Ending::Failed;
    if (result) {
        both(report, device + QStringLiteral(" firmware load is complete"));
        return true;
    }
    // The link lost under the load: the firmware is not to blame, and the
    // person is told what to do about the link.
    const QString lost =
        radioReached ? LinkState::lostTextIfDown(QStringLiteral("DSP firmware load failed"))
                     : QString();
    if (!lost.isEmpty()) {
        report.log(lost);
        report.failure(lost);
    } else if (!revisionUnknown.isEmpty()) {
        FirmwareLoad::lastEnding = FirmwareLoad::Ending::RevisionUnknown;
        report.failure(revisionUnknown);
    } else {
        report.failure(QStringLiteral(
            "DSP programming failed.\n\nTurn the ZN7 off and back on, then re-try the firmware load."));
    }
    return false;
}

} // namespace DSPLoader
