// The request engine: one request at a time against the radio without
// blocking the user interface. A request writes a ";"-terminated command,
// arms the engine's own interval timer, and at each expiry looks at the
// last reply that came, then sends the next command or finishes: get, set,
// verify, get-set-verify, restore, and runs of EEPROM bytes read or written
// (and read back) with the byte commands of PromIO.
//
// A client starts a request with a Begin operation, is called back through
// the completion hook once the request has ended (possibly inside the Begin
// call), and collects the result with the matching End operation: the
// Boolean result, the code in Globals::m_LastError, and the family's text or
// the bytes in Globals::m_pbBuffer.
//
// Replies reach m_strCurrentResponse only on the engine's own turns: each
// command goes through the link's one exchange (Exchange::Pending), and a
// timer expiry takes what has arrived: the answer of the command in flight
// once it is whole, of that command's kind (or the refusal "?;"); anything
// else is sorted beside it as late or unasked and written to the log. A request holds the radio from its first turn to its end (a
// RadioBusy::Hold, across the turns between a command and its reply), so no
// poller writes into its exchanges or takes its replies; an operation that
// takes the radio meanwhile has the reply in flight taken in first, and the
// request goes on after it. While another operation or exchange holds the
// radio, a turn is put off. A request whose link is lost ends at its next
// turn, with the lost link in the status label.
#pragma once

#include "base/Globals.h"
#include "requests/core/EngineSeams.h"
#include "requests/core/PromIO.h"

#include <QString>
#include <functional>

namespace Globals {
// Request kinds.
enum : RequestType {
    rtGet = 1,
    rtGetPromRange = 2,
    rtGetSetVerify = 3,
    rtRestore = 4,
    rtRestoreVerify = 5,
    rtSet = 6,
    rtSetVerify = 7,
    rtSetVerifyPromRange = 8,
};
// Engine steps.
enum : State2 {
    stStart = 0,
    stSendGet = 1,
    stCheckGet = 2,
    stGetDone = 3,
    stDecideSet = 4,
    stSendSet = 5,
    stSetDone = 6,
    stVerify = 7,
    stCheckVerify = 8,
    stReadNext = 9,
    stReadByte = 10,
    stCheckReadByte = 11,
    stWriteNext = 12,
    stWriteByte = 13,
    stCheckWriteEcho = 14,
    stCheckWriteReadBack = 15,
    stDone = 16,
};
} // namespace Globals

namespace asyncCommand {

// Result codes (Globals::m_LastError after an End or a refused EEPROM Begin).
constexpr qint64 kErrBusy = 0xE2000001;         // refused: a request is in progress
constexpr qint64 kErrNotDone = 0xE2000002;      // End before the request finished
constexpr qint64 kErrNoReply = 0xE2000003;      // no expected reply to a get or byte read
constexpr qint64 kErrVerify = 0xE2000004;       // a set or byte write never verified
constexpr qint64 kErrNoSetAfter = 0xE2000006;   // set step reached by a kind without a set
constexpr qint64 kErrNoSetBefore = 0xE2000007;  // decide step reached by a kind without a set
constexpr qint64 kErrBadRange = 0xE200000A;     // refused: the span is not one valid range

// Tries of a get (1 + 15), and of a verify, byte read or byte write (1 + 14).
constexpr int kGetRetries = 15;
constexpr int kTries = 15;
// The most bytes one EEPROM request moves: a whole bank.
constexpr int kMaxSpan = 256;
// How soon a turn that found the radio busy with another operation is tried again.
constexpr int kBusyRetryMs = 10;
// The longest reply kept (the radio's longest is 2 x 255 + 11 characters).
constexpr int kMaxReply = 2 * 255 + 11;

// --- Engine state (one engine in the program) ---
extern bool m_fRequestInProgress;
extern Globals::RequestType m_requestType;
extern Globals::State2 m_stateCurrent;
extern bool m_fRepeat;
extern bool m_fIntervalTimerSet;
extern double m_dwIntervalTicks;     // microsecond clock when the timer was last armed
extern qint64 m_dwcRetry;
extern bool m_fErrorStop;
extern qint64 m_dwErrorCode;
extern bool m_fRestoring;
extern qint64 m_intervalPostSet;
extern QString m_strCaption;
extern QString m_strGetCommand;
extern QString m_strResponsePrefix;
extern QString m_strGetResponse;
extern QString m_strSetCommand;
extern QString m_strCurrentResponse;
extern QString m_strExpectedVerifyPromResponse;
extern QString m_strPendingCommand;
extern PromIO::EEPromBank m_bank;
extern qint64 m_offsetStart;
extern qint64 m_offsetCurrent;
extern qint64 m_bcb;                 // bytes of an EEPROM request, 0..256
extern quint8 m_bValue;
extern quint8 m_bValuePrevious;
extern qint64 m_dwcReads;
extern qint64 m_dwcReadsRequired;
extern bool m_fExpectedReread;
extern bool m_debugmode;

// --- Hooks ---
// The client's completion method, called once at the end of every request.
void SetRequestComplete(const std::function<void()>& complete);
// Where the engine's error text goes (the main window's status label).
void SetStatusLabel(const std::function<void(const QString&)>& show);
// Stand-ins for the timer and the link (nullptr: the program's own).
void UseTimer(IntervalTimer* timer);
void UseLink(RequestLink* link);

// What the CW memory editor's opening does: no request under way, step 16,
// the timer off.
void ResetState();

// --- Begin operations: true when the request started ---
bool BeginCommon(Globals::RequestType kind, const QString& caption, const QString& getCommand,
                 const QString& setCommand, qint64 postSetInterval);
bool BeginGet(const QString& caption, const QString& getCommand);
bool BeginGetQ9();
bool BeginSet(const QString& caption, const QString& getCommand, const QString& setCommand);
bool BeginSetTextToTerminal();
bool BeginGetSetVerify(const QString& caption, const QString& getCommand, const QString& setCommand);
bool BeginGetSetVerifyAutoInfo();
bool BeginRestoreVerify(const QString& caption, const QString& getCommand,
                        const QString& setCommand, qint64 interval);
bool BeginRestoreVerifyQ9(const QString& caption, const QString& setCommand);
bool BeginRestoreVerifyAutoInfo(const QString& caption, const QString& setCommand);
// EEPROM spans: refused with kErrBusy while a request runs and with
// kErrBadRange unless one range of the table holds every byte of the span
// (count 0..256); a refused call changes nothing else.
bool BeginGetPromRange(const QString& caption, qint64 count, PromIO::EEPromBank bank, int address,
                       qint64 readsRequired);
bool BeginGetProm(const QString& caption, PromIO::EEPromBank bank, int address, qint64 readsRequired);
// The bytes to write are in Globals::m_pbBuffer from index 0.
bool BeginSetVerifyPromRange(const QString& caption, qint64 count, PromIO::EEPromBank bank,
                             int address);
bool BeginSetVerifyProm(const QString& caption, PromIO::EEPromBank bank, int address, quint8 value);

// Whether one range of the read (write) table holds address .. address + count - 1.
bool IsValidAddressRangeRead(PromIO::EEPromBank bank, int address, qint64 count);
bool IsValidAddressRangeWrite(PromIO::EEPromBank bank, int address, qint64 count);

// --- End operations: true when the request ended without error ---
bool EndCommon1();
bool EndCommon2();
bool EndSet();
bool EndRestore();
bool EndRestoreVerify();
bool EndCancel();
bool EndGet(QString& reply);
bool EndGetQ9(QString& reply);
bool EndGetSetVerifyAutoInfo(QString& reply);
bool EndGetPromRange();
bool EndGetProm();
bool EndSetVerifyPromRange(QString& reply);
bool EndSetVerifyProm(QString& reply);

// --- The engine's steps and tools ---
void AsyncCommandStart();
void Action(bool flag);
void SetState(Globals::State2 step);
void SetStateAndRepeat(Globals::State2 step);
void SetError(qint64 code);
void SetStateAndRepeatAndError(Globals::State2 step, qint64 code);
void SendCommand(const QString& command, Globals::State2 nextStep, qint64 ms);
void SendCommandNoDelay(const QString& command, Globals::State2 nextStep);
void SetIntervalTimer(Globals::State2 nextStep, qint64 ms);
void KillIntervalTimer(bool flag);
bool StartsWith(const QString& text, const QString& prefix);
bool IsExpectedReadPromResponse();
void StoreByte(quint8 value);
void AppendTrace(const QString& text);
void AppendText(const QString& text);
void UnexpectedResponseRetrying();
void UnexpectedResponse();

} // namespace asyncCommand
