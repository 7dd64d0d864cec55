// The CW memory editor's second way to move one memory: a step machine over
// the request engine (asyncCommand). Each state either runs at once or
// starts one engine request and waits; the engine calls RequestComplete when
// that request has ended, and the machine goes on from the state it set.
// Start: text output off, auto-information noted and switched off, the
// command set noted and the hidden mode entered. Then the bytes (a read
// from offset 250 down to the end byte; a write of the end mark and of the
// characters whose code differs from what was read), each write verified by
// the engine. Last, after success or failure alike, the noted modes go back.
#include "editors/CWMemoryEdit.h"

#include "config/core/SaveRestoreZN7Config.h"
#include "editors/EditorField.h"
#include "editors/core/Morse.h"
#include "link/DataIO.h"
#include "link/Exchange.h"
#include "link/EepromCommands.h"
#include "link/RadioBusy.h"
#include "requests/core/asyncCommand.h"

namespace {

constexpr int kWriteByteTries = 3;

// A noted mode reply goes back only as the one command that sets the mode;
// nothing noted, nothing to put back.
QString sendBack(const QString& noted, const char* prefix, const char* fallback)
{
    if (noted.isEmpty())
        return noted;
    return SaveRestoreZN7Config::ModeToSendBack(noted, QString::fromLatin1(prefix),
                                                QString::fromLatin1(fallback));
}

QString decimal3(qint64 n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

// The position of the first end byte (0xCC or 0xFF) of a memory's codes:
// what lies beyond it was not part of the last read and is not known.
qint64 firstEnd(const std::array<quint8, CWMemories::kPositions>& codes)
{
    for (qint64 k = 0; k < qint64(codes.size()); ++k) {
        if (codes[size_t(k)] == Morse::kEndOfMessage || codes[size_t(k)] == Morse::kErased)
            return k;
    }
    return qint64(codes.size());
}

} // namespace

bool CWMemoryEdit::BeginReadMemory(quint32 memory)
{
    return BeginCommon(false, QStringLiteral("Get Message Memory"), memory, QString());
}

bool CWMemoryEdit::BeginWriteMemory(quint32 memory, const QString& text)
{
    return BeginCommon(true, QStringLiteral("Set Message Memory"), memory, text);
}

bool CWMemoryEdit::BeginCommon(bool write, const QString& caption, quint32 memory,
                               const QString& text)
{
    // The codes are kept for memories 0 to 7 (pages 4 to 11) only.
    if (m_fRequestInProgress || m_transferRunning || memory >= m_rgbMorse.size())
        return false;
    m_dwErrorCodeAtRestore = 0;
    m_fPathError = false;
    m_fRequestInProgress = true;
    m_fPathWriting = write;
    m_strMemory = write ? text : QString();
    m_nMemory = memory;
    m_Bank = int(memory) + CWMemories::kFirstPage;
    m_strCaption = caption;
    m_strResponse.clear();
    // Modes noted by an earlier transfer must not be put back by this one.
    m_strOriginalAutoInfo.clear();
    m_strOriginalQ9.clear();

    QPointer<CWMemoryEdit> self(this);
    asyncCommand::SetRequestComplete([self] {
        if (self)
            self->RequestComplete();
    });
    asyncCommand::SetStatusLabel([self](const QString& t) {
        if (self)
            self->setMainStatus(t);
    });
    SetState(PathStep::Start);
    if (m_strMemory.size() > CWMemories::kMaxChars) {
        SetError();
        SetState(PathStep::Idle);
    }
    RequestComplete();
    return true;
}

void CWMemoryEdit::SetState(PathStep state) { m_stateCurrent = state; }

void CWMemoryEdit::SetStateAndRepeat(PathStep state)
{
    m_fRepeat = true;
    SetState(state);
}

void CWMemoryEdit::SetStateAndRepeat2(PathStep state, PathStep stateOnError)
{
    m_fRepeat = true;
    SetState(m_fPathError ? stateOnError : state);
}

void CWMemoryEdit::SetError() { m_fPathError = true; }

void CWMemoryEdit::SetStateAndError(PathStep state)
{
    SetError();
    SetState(state);
}

void CWMemoryEdit::SetStateAndRepeatAndError(PathStep state)
{
    SetError();
    SetStateAndRepeat(state);
}

void CWMemoryEdit::RequestComplete()
{
    using namespace asyncCommand;
    using S = PathStep;
    // A request can end inside its own Begin (one with nothing to send, such
    // as putting back a mode that was never noted): the engine's call comes
    // before the step has set the state to wait in. It is noted, and the
    // step's wait state runs as soon as the step is over.
    if (m_inRequestComplete) {
        m_requestEndedMeanwhile = true;
        return;
    }
    m_inRequestComplete = true;
    QPointer<CWMemoryEdit> self(this);
    // started: wait for the engine in next; else the closing steps at once.
    auto begun = [this](bool started, S next) {
        if (started)
            SetState(next);
        else
            SetStateAndRepeatAndError(S::Closing);
    };
    auto ended = [this](bool ok, S next) {
        if (ok)
            SetStateAndRepeat(next);
        else
            SetStateAndRepeatAndError(S::Closing);
    };
    auto& codes = m_rgbMorse[size_t(m_nMemory)];
    QString reply;
    do {
        m_fRepeat = false;
        m_requestEndedMeanwhile = false;
        switch (m_stateCurrent) {
        case S::Start: SetStateAndRepeat(S::TextOutputOff); break;
        case S::TextOutputOff: begun(BeginSetTextToTerminal(), S::AwaitTextOutputOff); break;
        case S::AwaitTextOutputOff: ended(EndSet(), S::AutoInfoOff); break;
        case S::AutoInfoOff: begun(BeginGetSetVerifyAutoInfo(), S::AwaitAutoInfoOff); break;
        case S::AwaitAutoInfoOff:
            ended(EndGetSetVerifyAutoInfo(m_strOriginalAutoInfo), S::AskCommandSet);
            break;
        case S::AskCommandSet: begun(BeginGetQ9(), S::AwaitCommandSet); break;
        case S::AwaitCommandSet: ended(EndGetQ9(m_strOriginalQ9), S::HiddenModeOn); break;
        case S::HiddenModeOn:
            begun(BeginSet(QStringLiteral("Set Q9"), QString(), PromIO::GetQ9HCommand()),
                  S::AwaitHiddenModeOn);
            break;
        case S::AwaitHiddenModeOn:
            ended(EndSet(), m_fPathWriting ? S::WriteBegin : S::ReadFromTheTop);
            break;

        // Reading, from offset 250 down to the first end byte.
        case S::ReadFromTheTop:
            m_ix = 0;
            SetStateAndRepeat(S::ReadNextOrStop);
            break;
        case S::ReadNextOrStop:
            SetStateAndRepeat(m_ix < CWMemories::kMaxChars ? S::ReadByte : S::Closing);
            break;
        case S::ReadByte:
            begun(BeginGetProm(QStringLiteral("Read CW Memory byte"), m_Bank,
                               int(CWMemories::kTopOffset - m_ix), 1),
                  S::AwaitByteRead);
            break;
        case S::AwaitByteRead:
            if (EndGetProm()) {
                m_bMorse = quint8(Globals::m_pbBuffer.at(0));
                SetStateAndRepeat(S::KeepByteRead);
            } else {
                // What the radio holds from here on is not known.
                codes[size_t(m_ix)] = Morse::kErased;
                m_unknownAt[size_t(m_nMemory)] = m_ix;
                SetStateAndRepeatAndError(S::Closing);
            }
            break;
        case S::KeepByteRead:
            if (m_unknownAt[size_t(m_nMemory)] == m_ix)
                m_unknownAt[size_t(m_nMemory)] = -1;
            codes[size_t(m_ix)] = m_bMorse;
            ++m_ix;
            SetStateAndRepeat(m_bMorse != Morse::kEndOfMessage && m_bMorse != Morse::kErased
                                  ? S::ReadNextOrStop
                                  : S::Closing);
            break;

        // Writing: the end mark first, then the characters that differ.
        case S::WriteBegin:
            m_ix = m_strMemory.size();
            // Only the codes up to the end byte read last are what the
            // radio holds; the characters are compared with those alone.
            m_knownEnd = firstEnd(codes);
            if (m_ix > CWMemories::kMaxChars)
                SetStateAndRepeatAndError(S::Closing);
            else if (m_knownEnd == m_ix && m_unknownAt[size_t(m_nMemory)] != m_ix)
                SetStateAndRepeat(S::WriteFromTheTop); // the text already ends there (0xCC or erased)
            else
                SetStateAndRepeat(S::WriteEndMark);
            break;
        case S::WriteEndMark:
            begun(BeginSetVerifyProm(QStringLiteral("Write Terminator"), m_Bank,
                                     int(CWMemories::kTopOffset - m_ix), Morse::kEndOfMessage),
                  S::AwaitEndMarkWritten);
            break;
        case S::AwaitEndMarkWritten:
        case S::AwaitCharacterWritten: {
            // The codes follow the radio: a byte the engine verified is what
            // it holds; one it could not verify is unknown: marked so, with
            // the erased code (which no character has), so that the text
            // as known ends there and the next write sends it.
            const bool endMark = m_stateCurrent == S::AwaitEndMarkWritten;
            const bool ok = EndSetVerifyProm(reply);
            codes[size_t(m_ix)] = !ok       ? Morse::kErased
                                  : endMark ? Morse::kEndOfMessage
                                            : m_bMorse;
            m_unknownAt[size_t(m_nMemory)] =
                !ok ? m_ix : m_unknownAt[size_t(m_nMemory)] == m_ix ? -1 : m_unknownAt[size_t(m_nMemory)];
            ended(ok, endMark ? S::WriteFromTheTop : S::NextCharacter);
            break;
        }
        case S::WriteFromTheTop:
            m_ix = 0;
            SetStateAndRepeat(S::WriteNextOrStop);
            break;
        case S::WriteNextOrStop:
            SetStateAndRepeat(m_ix < m_strMemory.size() && m_ix < CWMemories::kMaxChars
                                  ? S::CompareCharacter
                                  : S::Closing);
            break;
        case S::CompareCharacter:
            m_bMorse = Morse::GetMorse(m_strMemory.mid(int(m_ix), 1));
            SetStateAndRepeat(m_ix < m_knownEnd && codes[size_t(m_ix)] == m_bMorse ? S::NextCharacter
                                                                                  : S::WriteCharacter);
            break;
        case S::WriteCharacter:
            if (m_ix > CWMemories::kMaxChars)
                SetStateAndRepeatAndError(S::Closing);
            else
                begun(BeginSetVerifyProm(QStringLiteral("Write CW Memory BYTE"), m_Bank,
                                         int(CWMemories::kTopOffset - m_ix), m_bMorse),
                      S::AwaitCharacterWritten);
            break;
        case S::NextCharacter:
            ++m_ix;
            SetStateAndRepeat(S::WriteNextOrStop);
            break;

        // Closing, after the bytes and after any failure: the noted modes
        // go back, the command set first, then auto-information.
        case S::Closing:
            m_dwErrorCodeAtRestore = quint32(Globals::m_LastError);
            EndCancel();
            SetStateAndRepeat(S::RestoreCommandSet);
            break;
        case S::RestoreCommandSet:
            if (BeginRestoreVerifyQ9(QStringLiteral("Restore Q9"), sendBack(m_strOriginalQ9, "Q9", "Q90;")))
                SetState(S::AwaitCommandSetRestored);
            else
                SetStateAndRepeatAndError(S::AwaitCommandSetRestored);
            break;
        case S::AwaitCommandSetRestored:
            if (!EndRestoreVerify())
                SetError();
            SetStateAndRepeat(S::RestoreAutoInfo);
            break;
        case S::RestoreAutoInfo:
            if (BeginRestoreVerifyAutoInfo(QStringLiteral("Restore AI"),
                                           sendBack(m_strOriginalAutoInfo, "AI", "AI0;")))
                SetState(S::AwaitAutoInfoRestored);
            else
                SetStateAndRepeatAndError(S::AwaitAutoInfoRestored);
            break;
        case S::AwaitAutoInfoRestored:
            if (!EndRestoreVerify())
                SetError();
            SetStateAndRepeat(S::Idle);
            break;
        case S::Idle: RequestDone(); break;
        }
        if (self && m_requestEndedMeanwhile)
            m_fRepeat = true;
    } while (self && m_fRepeat);
    if (self)
        m_inRequestComplete = false;
}

void CWMemoryEdit::RequestDone()
{
    const bool ok = m_fPathWriting ? EndWriteMemory() : EndReadMemory();
    const int memory = int(m_nMemory);
    if (memory < CWMemories::kCount) {
        if (ok && !m_fPathWriting) {
            const QString t = GetMemory(memory);
            m_CWmemFieldOriginal[size_t(memory)] = t;
            m_CWmemField[size_t(memory)] = t;
            m_fUnreadable[size_t(memory)] = false;
            CWmemfield[size_t(memory)]->setPlaceholderText(QString());
            CWmemfield[size_t(memory)]->setText(t);
        } else if (m_fPathWriting) {
            // What the radio now holds (as far as it is known) is what a
            // later save and Cancel compare the field with.
            m_CWmemFieldOriginal[size_t(memory)] = GetMemory(memory);
        }
    }
    if (m_closeWhenDone)
        close();
}

bool CWMemoryEdit::EndCommon1()
{
    if (m_stateCurrent == PathStep::Idle)
        return true;
    Globals::m_LastError = asyncCommand::kErrNotDone;
    return false;
}

bool CWMemoryEdit::EndCommon2()
{
    m_fRequestInProgress = false;
    // The restores at the end may succeed after a byte failed: the code of
    // the first failure stands, and the error flag speaks for failures
    // that have none (a text too long, a restore that failed).
    if (Globals::m_LastError == 0)
        Globals::m_LastError = m_dwErrorCodeAtRestore;
    return Globals::m_LastError == 0 && !m_fPathError;
}

bool CWMemoryEdit::EndReadMemory() { return EndCommon1() && EndCommon2(); }
bool CWMemoryEdit::EndWriteMemory() { return EndCommon1() && EndCommon2(); }

bool CWMemoryEdit::writeByte(qint64 bank, qint64 address, quint8 value)
{
    RadioBusy::Guard guard(QStringLiteral("Write CW Memory byte"));
    if (!guard || !DataIO::hasInstance())
        return false;
    const QString write = QStringLiteral("LDPW") + decimal3(bank) + '.' + decimal3(address) + '.'
                          + decimal3(value) + ';';
    const QString readBack = QStringLiteral("LDPR") + decimal3(bank) + '.' + decimal3(address) + ';';
    const QString expected = PromIO::FormatReadByteResponse(bank, int(address), value);
    for (int i = 0; i < kWriteByteTries; ++i) {
        // The radio answers the write only to refuse it: a refusal is read
        // before the read-back goes, and the read-back says what it holds.
        const ::Exchange::Result set = ::Exchange::Set(write.toLatin1());
        ::Exchange::LogOthers(set);
        if (set.setterRefused() || set.outcome == ::Exchange::Outcome::Busy)
            return false;
        const QString reply = SaveRestoreZN7Config::SendCommandGetResponse(readBack);
        if (reply.compare(expected, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
