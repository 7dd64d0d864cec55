// The macro editor's byte-wise path: the command texts of macros 1-8 moved
// one byte at a time with the radio's byte commands ("LDPR" read, "LDPW"
// write), each read repeated until its reply is well formed and each write
// read back, up to 11 times. The text of macro i, character c, lies on page
// 117 + i / 2 at (i % 2) * 128 + 8 + c; a 0x00 ends it. Synchronous, under
// the radio-busy guard, over the editor's own exchange.
#include "editors/CommandMacroWin1.h"

#include "editors/EditorField.h"
#include "editors/core/MacroRecords.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"
#include "requests/core/PromIO.h"

namespace {

constexpr int kRepeats = 10; // after the first send: 11 sends in all
constexpr int kTextOffset = 8;
constexpr int kTextBytes = 120;

int codeOf(const QString& element) { return element.isEmpty() ? 0 : element.at(0).unicode(); }

} // namespace

bool CommandMacroWin1::BeginGetPromByte(qint64 bank, int address, const QString& kind)
{
    if (IsRequestActive())
        return false;
    m_dwcRetry = 0;
    m_strGetCommand = PromIO::FormatReadByteCommand(bank, address);
    return ReadProm(kind);
}

bool CommandMacroWin1::ReadProm(const QString& kind)
{
    m_pCurrentState = 4;
    QPointer<CommandMacroWin1> self(this);
    bool got = false;
    for (;;) {
        m_strCurrentResponse = SendCommandGetResponse(m_strGetCommand);
        if (!self)
            return false;
        if (PromIO::ParseReadResponse(m_strGetCommand, m_strCurrentResponse, m_pbByte)) {
            got = true;
            const QString c = QString(QChar(ushort(m_pbByte)));
            const size_t at = size_t(m_ixChar);
            if (kind.compare(QLatin1String("TEXT"), Qt::CaseInsensitive) == 0 && at < m_rgbText.size())
                m_rgbText[at] = c;
            else if (kind.compare(QLatin1String("CAPTION"), Qt::CaseInsensitive) == 0
                     && at < m_rgbCaption.size())
                m_rgbCaption[at] = c;
            break;
        }
        if (m_dwcRetry >= kRepeats)
            break;
        ++m_dwcRetry;
    }
    m_pCurrentState = m_finalstate;
    return got;
}

bool CommandMacroWin1::BeginSetPromByte(qint64 bank, int address, quint8 value)
{
    if (IsRequestActive())
        return false;
    m_dwcRetry = 0;
    m_strSetCommand = PromIO::FormatWriteByteCommand(bank, address, value);
    m_strGetCommand = PromIO::FormatReadByteCommand(bank, address);
    m_strExpectedResponse = PromIO::FormatReadByteResponse(bank, address, value);
    return WriteProm();
}

bool CommandMacroWin1::WriteProm()
{
    m_pCurrentState = 8;
    QPointer<CommandMacroWin1> self(this);
    bool kept = false;
    for (;;) {
        SendCommandNoResponse(m_strSetCommand);
        if (!self)
            return false;
        m_strCurrentResponse = SendCommandGetResponse(m_strGetCommand);
        if (!self)
            return false;
        if (m_strCurrentResponse.compare(m_strExpectedResponse, Qt::CaseInsensitive) == 0) {
            kept = true;
            break;
        }
        if (m_dwcRetry >= kRepeats)
            break;
        ++m_dwcRetry;
    }
    m_pCurrentState = m_finalstate;
    return kept;
}

void CommandMacroWin1::ReadTextByte()
{
    // A boot loader would take the bytes as firmware; another operation's
    // exchange must not be broken into.
    RadioBusy::Guard guard(QStringLiteral("Read Macros"));
    if (!guard || !RadioState::isMain())
        return;
    QPointer<CommandMacroWin1> self(this);
    m_unread.clear();
    m_failedWrite = -1;
    m_pCurrentState = 6;
    if (!IsValidZN7Macro(m_ixMemory)) {
        ExitQ9H();
        return;
    }
    bool whole = true; // every byte of the macro in hand came
    do {
        if (m_ixChar == 0) {
            for (QString& e : m_rgbText)
                e.clear();
            whole = true;
        }
        m_Bank = MacroRecords::Page(int(m_ixMemory));
        const int offset = MacroRecords::Offset(int(m_ixMemory));
        whole = BeginGetPromByte(m_Bank, offset + kTextOffset + int(m_ixChar), QStringLiteral("TEXT"))
                && whole;
        if (!self)
            return;
        QString& got = m_rgbText[size_t(m_ixChar)];
        if (codeOf(got) == 0xFF) // an erased byte ends the text
            got = QString(QChar(0));
        ++m_ixChar;
        if (codeOf(m_rgbText[size_t(m_ixChar - 1)]) == 0 || m_ixChar >= kTextBytes) {
            const int row = int(m_ixMemory);
            // A byte that never came would cut the text short: the row keeps
            // what it had rather than show a text the radio does not hold.
            if (whole) {
                QString text;
                for (qint64 k = 0; k < m_ixChar; ++k)
                    if (codeOf(m_rgbText[size_t(k)]) != 0)
                        text += m_rgbText[size_t(k)];
                MacroCommand[size_t(row)]->setText(text);
            } else {
                m_unread << row;
            }
            MacroCommand[size_t(row)]->setEnabled(true);
            m_ixChar = 0;
            ++m_ixMemory;
        }
    } while (!m_fCancelled && IsValidZN7Macro(m_ixMemory));
    ExitQ9H();
}

void CommandMacroWin1::WriteTextByte()
{
    RadioBusy::Guard guard(QStringLiteral("Send Macros"));
    if (!guard || !RadioState::isMain())
        return;
    QPointer<CommandMacroWin1> self(this);
    m_unread.clear();
    m_failedWrite = -1;
    m_pCurrentState = 9;
    if (!IsValidZN7Macro(m_ixMemory)) {
        ExitQ9H();
        return;
    }
    do {
        const int row = int(m_ixMemory);
        if (m_ixChar == 0) {
            const QString text = MacroCommand[size_t(row)]->text().left(MacroRecords::kTextChars);
            for (int k = 0; k < text.size(); ++k)
                m_rgbText[size_t(k)] = text.mid(k, 1);
            m_rgbText[size_t(text.size())] = QString(QChar(0));
        }
        m_Bank = MacroRecords::Page(row);
        const int offset = MacroRecords::Offset(row);
        const QString& c = m_rgbText[size_t(m_ixChar)];
        const quint8 v = quint8(c.isEmpty() ? 0 : MacroRecords::ByteOf(c.at(0)));
        const bool kept = BeginSetPromByte(m_Bank, offset + kTextOffset + int(m_ixChar), v);
        if (!self)
            return;
        if (!kept && m_failedWrite < 0)
            m_failedWrite = row;
        ++m_ixChar;
        if (codeOf(m_rgbText[size_t(m_ixChar - 1)]) == 0 || m_ixChar >= kTextBytes) {
            MacroCommand[size_t(row)]->setEnabled(true);
            m_ixChar = 0;
            ++m_ixMemory;
        }
    } while (!m_fCancelled && IsValidZN7Macro(m_ixMemory));
    ExitQ9H();
}
