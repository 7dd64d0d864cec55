#include "requests/core/asyncCommand.h"

#include "base/ModuleReset.h"
#include "link/Exchange.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <limits>
#include <memory>

namespace asyncCommand {

bool m_fRequestInProgress = false;
Globals::RequestType m_requestType = 0;
Globals::State2 m_stateCurrent = 0;
bool m_fRepeat = false;
bool m_fIntervalTimerSet = false;
double m_dwIntervalTicks = 0;
qint64 m_dwcRetry = 0;
bool m_fErrorStop = false;
qint64 m_dwErrorCode = 0;
bool m_fRestoring = false;
qint64 m_intervalPostSet = 0;
QString m_strCaption;
QString m_strGetCommand;
QString m_strResponsePrefix;
QString m_strGetResponse;
QString m_strSetCommand;
QString m_strCurrentResponse;
QString m_strExpectedVerifyPromResponse;
QString m_strPendingCommand;
PromIO::EEPromBank m_bank = 0;
qint64 m_offsetStart = 0;
qint64 m_offsetCurrent = 0;
qint64 m_bcb = 0;
quint8 m_bValue = 0;
quint8 m_bValuePrevious = 0;
qint64 m_dwcReads = 0;
qint64 m_dwcReadsRequired = 0;
bool m_fExpectedReread = false;
bool m_debugmode = false;

namespace {

using namespace Globals;

std::function<void()> g_complete;
std::function<void(const QString&)> g_statusLabel;
IntervalTimer* g_timer = nullptr;
std::unique_ptr<QtIntervalTimer> g_ownTimer;
RequestLink* g_link = nullptr;
DataIOLink g_dataIOLink;
// The request's first turn was put off because another operation held the
// radio: that turn first discards what was waiting, as a Begin does.
bool g_startPending = false;
// The radio, held from the request's first turn to its end; an operation
// that takes it meanwhile has the exchange in flight finish first.
RadioBusy::Hold g_hold;
// The period the interval timer was last armed with.
qint64 g_armedMs = 0;

void onExpiry();

IntervalTimer& timer()
{
    if (g_timer)
        return *g_timer;
    if (!g_ownTimer) {
        g_ownTimer = std::make_unique<QtIntervalTimer>();
        g_ownTimer->expired = onExpiry;
    }
    return *g_ownTimer;
}

RequestLink& link() { return g_link ? *g_link : g_dataIOLink; }

// A turn reads at most this much; what is left waits for the next turn.
constexpr int kFeedBudget = 64 * 1024;

// The engine's commands go through the link's one exchange, its turns
// apart: each takes only an answer of its own kind, and what else arrives
// is sorted beside it (and logged), never taken for it.
class EngineWire : public Exchange::Wire {
public:
    QByteArray read() override
    {
        QByteArray all;
        int budget = kFeedBudget;
        for (QByteArray b; budget > 0 && !(b = link().take(qMin(4096, budget))).isEmpty();) {
            budget -= int(b.size());
            all += b;
        }
        return all;
    }
    void write(const QByteArray& bytes) override { link().write(bytes); }
    bool await(const std::function<bool()>& done, int ms) override
    {
        return link().awaitReply(ms, done);
    }
};
EngineWire g_wire;
Exchange::Pending g_exchange(&g_wire);

double microseconds()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.nsecsElapsed()) / 1000.0;
}

// What arrived beside an answer: a verbose line in the activity log, written
// from the event loop after this turn (the log lets events run, and a turn
// must not run inside itself).
void logOthers(const Exchange::Result& r)
{
    const QString line = r.othersLine();
    if (line.isEmpty())
        return;
    AppendTrace(line);
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [line] { Globals::SetStatusText(line, true); },
                                  Qt::QueuedConnection);
}

// The exchange in flight ends: an answer that has not come whole is owed,
// and so known as late when it comes.
void endExchange()
{
    if (g_exchange.active())
        logOthers(g_exchange.Finish());
}

// The answer of the command in flight, once it has come whole, becomes the
// current reply; a reply cut in two is completed on a later turn.
void feedReplies()
{
    if (!g_exchange.active())
        return;
    if (!g_exchange.Take())
        return;
    const Exchange::Result r = g_exchange.Finish();
    m_strCurrentResponse = QString::fromLatin1(r.answer);
    logOthers(r);
}

// Writes a command through the exchange, what was still pending read first.
// The set command (a mode, an EEPROM byte) is answered only to be refused.
void writeCommand(const QString& command)
{
    // The same command again while its answer, cut at a pause, is still
    // coming: that answer's rest still completes it.
    if (g_exchange.answerBegun() && g_exchange.result().command == command.toLatin1()) {
        g_exchange.Again();
        return;
    }
    endExchange();
    Exchange::Expected expected;
    if (command == m_strSetCommand)
        expected.kind = QByteArrayLiteral("?;");
    if (!g_exchange.Start(command.toLatin1(), expected))
        logOthers(g_exchange.result());
}

// Input that waits when a request begins belongs to no exchange of it: it
// is read and sorted (and logged) before the request's first command goes.
void discardPending() { endExchange(); }

void putOff()
{
    m_fIntervalTimerSet = true;
    timer().arm(kBusyRetryMs);
}

bool awaitingReply()
{
    return m_fIntervalTimerSet
           && (m_stateCurrent == stCheckGet || m_stateCurrent == stCheckVerify
               || m_stateCurrent == stCheckReadByte || m_stateCurrent == stCheckWriteReadBack);
}

// An operation takes the radio between two turns: the reply to the command
// in flight is taken in first (for the step that looks at it on the next
// turn), so it never becomes the start of the operation's own; then the
// radio is given up, and the next turn takes it again.
void finishExchange()
{
    if (awaitingReply()) {
        const qint64 spentMs = qint64(microseconds() - m_dwIntervalTicks) / 1000;
        g_exchange.AwaitAnswer(int(qBound<qint64>(0, g_armedMs - spentMs, g_armedMs)));
    }
    feedReplies();
    // Not come in time: given up here, so that it is late, not the
    // operation's, when it comes.
    endExchange();
}

// Takes the radio for the request in hand unless it has it already; false
// while another operation or exchange holds it.
bool takeRadio()
{
    return g_hold.take(m_strCaption.isEmpty() ? QStringLiteral("a request to the radio")
                                              : m_strCaption,
                       finishExchange);
}

void releaseRadio() { g_hold.release(); }

// The link has gone: nothing more can reach the radio, so the request ends
// here (a restore included) with the failure of the step it was at.
bool endIfLinkLost()
{
    if (!link().linkDown())
        return false;
    const bool reading = m_stateCurrent <= stGetDone
                         || (m_stateCurrent >= stReadNext && m_stateCurrent <= stCheckReadByte);
    AppendTrace(m_strCaption + QStringLiteral(": link lost"));
    AppendText(LinkState::lostStatus());
    KillIntervalTimer(false);
    SetError(reading ? kErrNoReply : kErrVerify);
    SetState(stDone);
    Action(false);
    return true;
}

void onExpiry()
{
    if (!m_fIntervalTimerSet) {
        timer().disarm();
        return;
    }
    if (!takeRadio()) {
        putOff();
        return;
    }
    if (g_startPending) {
        g_startPending = false;
        discardPending();
    } else {
        feedReplies(); // a link that has gone is noticed as it is read
    }
    if (endIfLinkLost())
        return;
    Action(false);
}

bool stopWithoutRestore() { return m_fErrorStop && !m_fRestoring; }

bool equalsIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The get reply, when the current reply begins as one must.
bool takeGetReply()
{
    if (!StartsWith(m_strCurrentResponse, m_strResponsePrefix))
        return false;
    m_strGetResponse = m_strCurrentResponse;
    return true;
}

void runStep(State2 step)
{
    switch (step) {
    case stStart:
        m_dwcRetry = 0;
        SetStateAndRepeat(stSendGet);
        break;
    case stSendGet:
        m_fExpectedReread = false;
        if (takeGetReply() || m_fErrorStop)
            SetStateAndRepeat(stGetDone);
        else
            SendCommand(m_strGetCommand, stCheckGet, TimeIntervalNormal);
        break;
    case stCheckGet:
        m_fExpectedReread = false;
        if (takeGetReply() || m_fErrorStop) {
            SetStateAndRepeat(stGetDone);
        } else if (m_dwcRetry < kGetRetries) {
            ++m_dwcRetry;
            UnexpectedResponseRetrying();
            SetStateAndRepeat(stSendGet);
        } else {
            UnexpectedResponse();
            SetStateAndRepeatAndError(stGetDone, kErrNoReply);
        }
        break;
    case stGetDone:
        if (m_requestType == rtGetSetVerify)
            SetStateAndRepeat(stDecideSet);
        else if (m_requestType == rtGet)
            SetStateAndRepeat(stDone);
        else
            SetStateAndRepeatAndError(stDone, kErrNoReply);
        break;
    case stDecideSet:
        m_dwcRetry = 0;
        if (m_requestType == rtGetSetVerify) {
            if (equalsIgnoringCase(m_strGetResponse, m_strSetCommand)) {
                // Already set: nothing to put back later either.
                m_strGetResponse.clear();
                SetStateAndRepeat(stDone);
            } else {
                SetStateAndRepeat(stSendSet);
            }
        } else if (m_requestType == rtRestore || m_requestType == rtRestoreVerify) {
            SetStateAndRepeat(m_strSetCommand.isEmpty() ? stDone : stSendSet);
        } else if (m_requestType == rtSet || m_requestType == rtSetVerify) {
            SetStateAndRepeat(stSendSet);
        } else {
            SetStateAndRepeatAndError(stDone, kErrNoSetBefore);
        }
        break;
    case stSendSet:
        if (stopWithoutRestore())
            SetStateAndRepeat(stSetDone);
        else
            SendCommand(m_strSetCommand, stSetDone, m_intervalPostSet);
        break;
    case stSetDone:
        if (m_requestType == rtGetSetVerify || m_requestType == rtRestoreVerify
            || m_requestType == rtSetVerify)
            SetStateAndRepeat(stVerify);
        else if (m_requestType == rtRestore || m_requestType == rtSet)
            SetStateAndRepeat(stDone);
        else
            SetStateAndRepeatAndError(stDone, kErrNoSetAfter);
        break;
    case stVerify:
        if (equalsIgnoringCase(m_strCurrentResponse, m_strSetCommand) || stopWithoutRestore())
            SetStateAndRepeat(stDone);
        else
            SendCommand(m_strGetCommand, stCheckVerify, TimeIntervalNormal);
        break;
    case stCheckVerify:
        if (equalsIgnoringCase(m_strCurrentResponse, m_strSetCommand) || stopWithoutRestore()) {
            SetStateAndRepeat(stDone);
        } else if (m_dwcRetry + 1 < kTries) {
            ++m_dwcRetry;
            UnexpectedResponseRetrying();
            SetIntervalTimer(stSendSet, TimeIntervalRetry);
        } else {
            UnexpectedResponse();
            SetStateAndRepeatAndError(stDone, kErrVerify);
        }
        break;
    case stReadNext:
        m_dwcRetry = 0;
        // Each byte needs its own run of equal replies; the byte before it
        // counts for nothing.
        m_dwcReads = 0;
        SetStateAndRepeat(m_offsetCurrent < m_offsetStart + m_bcb ? stReadByte : stDone);
        break;
    case stReadByte:
        m_fExpectedReread = false;
        if (IsExpectedReadPromResponse()) {
            StoreByte(m_bValue);
            SetStateAndRepeat(stReadNext);
        } else if (m_fErrorStop) {
            SetStateAndRepeat(stDone);
        } else {
            m_strGetCommand = PromIO::FormatReadByteCommand(m_bank, int(m_offsetCurrent));
            SendCommand(m_strGetCommand, stCheckReadByte, TimeIntervalNormal);
        }
        break;
    case stCheckReadByte:
        m_fExpectedReread = false;
        if (IsExpectedReadPromResponse()) {
            StoreByte(m_bValue);
            SetStateAndRepeat(stReadNext);
        } else if (m_fErrorStop) {
            SetStateAndRepeat(stDone);
        } else if (m_dwcRetry + 1 < kTries) {
            ++m_dwcRetry;
            if (!m_fExpectedReread)
                UnexpectedResponseRetrying();
            SetStateAndRepeat(stReadByte);
        } else {
            UnexpectedResponse();
            SetStateAndRepeatAndError(stDone, kErrNoReply);
        }
        break;
    case stWriteNext:
        m_dwcRetry = 0;
        SetStateAndRepeat(m_offsetCurrent < m_offsetStart + m_bcb ? stWriteByte : stDone);
        break;
    case stWriteByte: {
        if (stopWithoutRestore()) {
            SetStateAndRepeat(stDone);
            break;
        }
        const quint8 v = quint8(Globals::m_pbBuffer.at(int(m_offsetCurrent - m_offsetStart)));
        m_strSetCommand = PromIO::FormatWriteByteCommand(m_bank, int(m_offsetCurrent), v);
        m_strExpectedVerifyPromResponse =
            PromIO::FormatReadByteResponse(m_bank, int(m_offsetCurrent), v);
        SendCommandNoDelay(m_strSetCommand, stCheckWriteEcho);
        break;
    }
    case stCheckWriteEcho:
        if (equalsIgnoringCase(m_strCurrentResponse, m_strExpectedVerifyPromResponse)
            || stopWithoutRestore()) {
            ++m_offsetCurrent;
            SetStateAndRepeat(stWriteNext);
        } else {
            m_strGetCommand = PromIO::FormatReadByteCommand(m_bank, int(m_offsetCurrent));
            SendCommand(m_strGetCommand, stCheckWriteReadBack, TimeIntervalNormal);
        }
        break;
    case stCheckWriteReadBack:
        if (equalsIgnoringCase(m_strCurrentResponse, m_strExpectedVerifyPromResponse)
            || stopWithoutRestore()) {
            ++m_offsetCurrent;
            SetStateAndRepeat(stWriteNext);
        } else if (m_dwcRetry + 1 < kTries) {
            ++m_dwcRetry;
            UnexpectedResponseRetrying();
            SetIntervalTimer(stWriteByte, TimeIntervalRetry);
        } else {
            UnexpectedResponse();
            SetStateAndRepeatAndError(stDone, kErrVerify);
        }
        break;
    case stDone:
        // Given back first: the client may begin its next request here.
        releaseRadio();
        if (g_complete)
            g_complete();
        break;
    default:
        break;
    }
}

// Whether one range of the table that get reads holds the whole span.
bool spanInOneRange(PromIO::ADDRESSRANGE (*get)(int), bool (*valid)(PromIO::EEPromBank, int),
                    PromIO::EEPromBank bank, int address, qint64 count)
{
    if (count < 0 || count > kMaxSpan || !valid(bank, address))
        return false;
    if (count == 0)
        return true;
    const qint64 last = address + count - 1;
    if (last > 255)
        return false;
    for (int i = 0; i < PromIO::kRangeCount; ++i) {
        const PromIO::ADDRESSRANGE r = get(i);
        if (r.bank == bank && r.addressLow <= address && last <= r.addressHigh)
            return true;
    }
    return false;
}

// The checks an EEPROM Begin makes before anything else: busy first, then
// the span (which the shared buffer must also hold); a refusal leaves its
// code and changes nothing else.
bool refusePromRequest(bool spanValid, qint64 count)
{
    spanValid = spanValid && count <= Globals::m_pbBuffer.size();
    if (m_fRequestInProgress) {
        Globals::m_LastError = kErrBusy;
        return true;
    }
    if (!spanValid) {
        Globals::m_LastError = kErrBadRange;
        return true;
    }
    return false;
}

void resetModule()
{
    if (m_fIntervalTimerSet && (g_timer || g_ownTimer))
        timer().disarm();
    m_fRequestInProgress = false;
    m_requestType = 0;
    m_stateCurrent = 0;
    m_fRepeat = m_fIntervalTimerSet = false;
    m_dwIntervalTicks = 0;
    m_dwcRetry = 0;
    m_fErrorStop = false;
    m_dwErrorCode = 0;
    m_fRestoring = false;
    m_intervalPostSet = 0;
    m_strCaption.clear();
    m_strGetCommand.clear();
    m_strResponsePrefix.clear();
    m_strGetResponse.clear();
    m_strSetCommand.clear();
    m_strCurrentResponse.clear();
    m_strExpectedVerifyPromResponse.clear();
    m_strPendingCommand.clear();
    m_bank = 0;
    m_offsetStart = m_offsetCurrent = m_bcb = 0;
    m_bValue = m_bValuePrevious = 0;
    m_dwcReads = m_dwcReadsRequired = 0;
    m_fExpectedReread = false;
    m_debugmode = false;
    g_complete = nullptr;
    g_statusLabel = nullptr;
    g_timer = nullptr;
    g_link = nullptr;
    g_exchange.Forget();
    g_startPending = false;
    g_armedMs = 0;
    releaseRadio();
}

const ModuleReset::Registration g_reset(QStringLiteral("asyncCommand"), resetModule);

} // namespace

void SetRequestComplete(const std::function<void()>& complete) { g_complete = complete; }
void SetStatusLabel(const std::function<void(const QString&)>& show) { g_statusLabel = show; }

void UseTimer(IntervalTimer* t)
{
    if (m_fIntervalTimerSet)
        timer().disarm();
    g_timer = t;
    if (g_timer)
        g_timer->expired = onExpiry;
}

void UseLink(RequestLink* l) { g_link = l; }

void ResetState()
{
    KillIntervalTimer(false);
    m_dwcRetry = 0;
    m_dwIntervalTicks = 0;
    m_fErrorStop = m_fIntervalTimerSet = m_fRepeat = m_fRequestInProgress = false;
    m_requestType = 0;
    m_stateCurrent = stDone;
    g_startPending = false;
    releaseRadio();
}

// --- Begin ---

bool BeginCommon(RequestType kind, const QString& caption, const QString& getCommand,
                 const QString& setCommand, qint64 postSetInterval)
{
    if (m_fRequestInProgress)
        return false;
    m_dwcReads = 0;
    m_fErrorStop = false;
    m_fRequestInProgress = true;
    m_fRestoring = false;
    m_dwErrorCode = 0;
    m_intervalPostSet = postSetInterval;
    m_requestType = kind;
    m_strCaption = caption;
    m_strCurrentResponse.clear();
    m_strGetResponse.clear();
    m_strGetCommand = getCommand;
    m_strResponsePrefix = getCommand.isEmpty() ? QString() : getCommand.chopped(1);
    m_strSetCommand = setCommand;
    switch (kind) {
    case rtGet:
    case rtGetSetVerify: SetState(stStart); break;
    case rtGetPromRange: SetState(stReadNext); break;
    case rtRestore:
    case rtRestoreVerify:
        m_fRestoring = true;
        SetState(stDecideSet);
        break;
    case rtSet:
    case rtSetVerify: SetState(stDecideSet); break;
    case rtSetVerifyPromRange: SetState(stWriteNext); break;
    default: break;
    }
    AsyncCommandStart();
    return true;
}

bool BeginGet(const QString& caption, const QString& getCommand)
{
    return BeginCommon(rtGet, caption, getCommand, QString(), TimeIntervalNoResponse);
}

bool BeginGetQ9() { return BeginGet(QStringLiteral("Get Q9"), QStringLiteral("Q9;")); }

bool BeginSet(const QString& caption, const QString& /*getCommand*/, const QString& setCommand)
{
    return BeginCommon(rtSet, caption, QString(), setCommand, TimeIntervalNoResponse);
}

bool BeginSetTextToTerminal()
{
    return BeginSet(QStringLiteral("Set TextToTerminal"), QString(), QStringLiteral("TT0;"));
}

bool BeginGetSetVerify(const QString& caption, const QString& getCommand, const QString& setCommand)
{
    return BeginCommon(rtGetSetVerify, caption, getCommand, setCommand, TimeIntervalNoResponse);
}

bool BeginGetSetVerifyAutoInfo()
{
    return BeginGetSetVerify(QStringLiteral("Set Auto Info"), QStringLiteral("AI;"),
                             QStringLiteral("AI0;"));
}

bool BeginRestoreVerify(const QString& caption, const QString& getCommand,
                        const QString& setCommand, qint64 interval)
{
    return BeginCommon(rtRestoreVerify, caption, getCommand, setCommand, interval);
}

bool BeginRestoreVerifyQ9(const QString& caption, const QString& setCommand)
{
    return BeginRestoreVerify(caption, QStringLiteral("Q9;"), setCommand, TimeIntervalNoResponse);
}

bool BeginRestoreVerifyAutoInfo(const QString& caption, const QString& setCommand)
{
    return BeginRestoreVerify(caption, QStringLiteral("AI;"), setCommand, TimeIntervalNoResponse);
}

bool IsValidAddressRangeRead(PromIO::EEPromBank bank, int address, qint64 count)
{
    return spanInOneRange(PromIO::GetAddressRangeRead, PromIO::IsValidAddressRead, bank, address,
                          count);
}

bool IsValidAddressRangeWrite(PromIO::EEPromBank bank, int address, qint64 count)
{
    return spanInOneRange(PromIO::GetAddressRangeWrite, PromIO::IsValidAddressWrite, bank, address,
                          count);
}

bool BeginGetPromRange(const QString& caption, qint64 count, PromIO::EEPromBank bank, int address,
                       qint64 readsRequired)
{
    if (refusePromRequest(IsValidAddressRangeRead(bank, address, count), count))
        return false;
    m_bcb = count;
    m_bank = bank;
    m_offsetStart = m_offsetCurrent = address;
    m_dwcReadsRequired = readsRequired;
    return BeginCommon(rtGetPromRange, caption, QString(), QString(), TimeIntervalNoResponse);
}

bool BeginGetProm(const QString& caption, PromIO::EEPromBank bank, int address, qint64 readsRequired)
{
    return BeginGetPromRange(caption, 1, bank, address, readsRequired);
}

bool BeginSetVerifyPromRange(const QString& caption, qint64 count, PromIO::EEPromBank bank,
                             int address)
{
    if (refusePromRequest(IsValidAddressRangeWrite(bank, address, count), count))
        return false;
    m_bcb = count;
    m_bank = bank;
    m_offsetStart = m_offsetCurrent = address;
    m_dwcReadsRequired = 1;
    return BeginCommon(rtSetVerifyPromRange, caption, QString(), QString(), TimeIntervalNoResponse);
}

bool BeginSetVerifyProm(const QString& caption, PromIO::EEPromBank bank, int address, quint8 value)
{
    // The shared buffer is touched only for a write that will run.
    if (refusePromRequest(IsValidAddressRangeWrite(bank, address, 1), 1))
        return false;
    Globals::m_pbBuffer[0] = char(value);
    return BeginSetVerifyPromRange(caption, 1, bank, address);
}

// --- End ---

bool EndCommon1()
{
    if (m_stateCurrent == stDone)
        return true;
    Globals::m_LastError = kErrNotDone;
    return false;
}

bool EndCommon2()
{
    m_fRequestInProgress = false;
    Globals::m_LastError = m_dwErrorCode;
    return m_dwErrorCode == 0;
}

bool EndSet() { return EndCommon1() && EndCommon2(); }
bool EndRestore() { return EndSet(); }
bool EndRestoreVerify() { return EndSet(); }
bool EndCancel() { return EndSet(); }

namespace {
// The reply is handed over once the request has run to its end, also when
// it ended with an error (the result says which).
bool endWithReply(const QString& from, QString& reply)
{
    if (!EndCommon1())
        return false;
    reply = from;
    return EndCommon2();
}
} // namespace

bool EndGet(QString& reply) { return endWithReply(m_strGetResponse, reply); }

bool EndGetQ9(QString& reply) { return EndGet(reply); }
bool EndGetSetVerifyAutoInfo(QString& reply) { return EndGet(reply); }
bool EndGetPromRange() { return EndSet(); }
bool EndGetProm() { return EndGetPromRange(); }

bool EndSetVerifyPromRange(QString& reply) { return endWithReply(m_strCurrentResponse, reply); }

bool EndSetVerifyProm(QString& reply) { return EndSetVerifyPromRange(reply); }

// --- Steps and tools ---

void AsyncCommandStart()
{
    if (!takeRadio()) {
        // Another operation holds the radio (this Begin came from a handler
        // inside its wait, or between the turns of its exchange): the first
        // steps run on the first turn after it.
        g_startPending = true;
        putOff();
        return;
    }
    g_startPending = false;
    if (endIfLinkLost())
        return;
    discardPending();
    Action(false);
}

void Action(bool /*flag*/)
{
    KillIntervalTimer(false);
    do {
        m_fRepeat = false;
        runStep(m_stateCurrent);
    } while (m_fRepeat);
}

void SetState(State2 step) { m_stateCurrent = step; }

void SetStateAndRepeat(State2 step)
{
    m_fRepeat = true;
    SetState(step);
}

void SetError(qint64 code)
{
    m_dwErrorCode = code;
    m_fErrorStop = true;
}

void SetStateAndRepeatAndError(State2 step, qint64 code)
{
    SetError(code);
    SetStateAndRepeat(step);
}

void SendCommand(const QString& command, State2 nextStep, qint64 ms)
{
    m_strPendingCommand = command;
    writeCommand(command);
    SetIntervalTimer(nextStep, ms);
}

void SendCommandNoDelay(const QString& command, State2 nextStep)
{
    AppendTrace(QStringLiteral("Send '") + command + '\'');
    m_strPendingCommand = command;
    writeCommand(command);
    SetStateAndRepeat(nextStep);
}

void SetIntervalTimer(State2 nextStep, qint64 ms)
{
    m_stateCurrent = nextStep;
    m_dwIntervalTicks = microseconds();
    g_armedMs = qBound(qint64(0), ms, qint64(std::numeric_limits<int>::max()));
    timer().arm(int(g_armedMs));
    m_fIntervalTimerSet = true;
}

void KillIntervalTimer(bool /*flag*/)
{
    if (!m_fIntervalTimerSet)
        return;
    timer().disarm();
    m_fIntervalTimerSet = false;
}

bool StartsWith(const QString& text, const QString& prefix)
{
    return text.size() >= prefix.size()
        && text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

bool IsExpectedReadPromResponse()
{
    quint8 value = 0;
    if (!PromIO::ParseReadResponse(m_strGetCommand, m_strCurrentResponse, value))
        return false;
    m_bValue = value;
    if (m_dwcReads > 0 && m_bValue != m_bValuePrevious)
        m_dwcReads = 0;
    m_bValuePrevious = m_bValue;
    ++m_dwcReads;
    const bool enough = m_dwcReads >= m_dwcReadsRequired;
    if (!enough)
        m_fExpectedReread = true;
    // Each reply is taken once.
    m_strCurrentResponse.clear();
    return enough;
}

void StoreByte(quint8 value)
{
    const qint64 index = m_offsetCurrent - m_offsetStart;
    if (index >= 0 && index < Globals::m_pbBuffer.size())
        Globals::m_pbBuffer[int(index)] = char(value);
    ++m_offsetCurrent;
}

void AppendTrace(const QString& text)
{
    if (m_debugmode)
        Globals::SetStatusText(text, false);
}

void AppendText(const QString& text)
{
    if (g_statusLabel)
        g_statusLabel(text);
}

void UnexpectedResponseRetrying()
{
    AppendTrace(m_strCaption + QStringLiteral(": Retry after response '") + m_strCurrentResponse
                + '\'');
}

void UnexpectedResponse()
{
    AppendTrace(m_strCaption + QStringLiteral(": Unexpected response '") + m_strCurrentResponse
                + '\'');
    AppendText(QStringLiteral("Unable to read EEPROM. Response '") + m_strCurrentResponse + '\'');
}

} // namespace asyncCommand
