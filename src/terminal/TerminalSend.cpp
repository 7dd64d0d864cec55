// The Terminal page's sending: memories and typed text to the radio as "KY"
// commands, paced by the unconfirmed echo; transmit on and off; the RTTY
// and PSK31 idle filler and end of transmission; the KY debug display; and
// the coloured appends to both text areas.
#include "terminal/TerminalPage.h"

#include "app/WindowKit.h"
#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "terminal/TextAreas.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

using namespace Terminal;

namespace {
constexpr quint32 kFillerIntervalMs = 3500;

// The modes that have an end of transmission and a filler.
bool keyedMode(DataMode mode) { return mode == RTTY || mode == PSK31; }
} // namespace

void TerminalPage::AppendMessageMemory(qint64 index)
{
    InputText->mergeCurrentCharFormat(TextAreas::Format(m_charFormatNormal));
    const QString text = ReplaceBracketMacros(GetMemoryText(index));
    AppendToInput(text, m_charFormatNormal);
    if (m_fTxOn) {
        m_fTxOn = false;
        SetXmitAllowed(true);
    }
    WakeupTransmit();
}

void TerminalPage::AppendToInput(const QString& text, Colour colour)
{
    const qint64 end = m_inputText.size();
    replaceInput(end, end, text);
    if (colour != m_charFormatNormal) {
        QTextCursor c(InputText->document());
        c.setPosition(int(end));
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        m_ownEdit = true;
        c.mergeCharFormat(TextAreas::Format(colour));
        m_ownEdit = false;
    }
    QTextCursor caret = InputText->textCursor();
    caret.movePosition(QTextCursor::End);
    InputText->setTextCursor(caret);
    TextAreas::ScrollToEnd(InputText);
}

void TerminalPage::AppendToOutput(const QString& text, Colour colour)
{
    // One line break for CR LF, CR or LF, also when the CR came with the
    // previous piece; a very long line breaks at its next blank, or where
    // it stands when no blank comes (the scrollback counts lines).
    QTextDocument* doc = OutputText->document();
    int lineLength = doc->lastBlock().length() - 1;
    QString shown;
    shown.reserve(text.size());
    for (QChar c : text) {
        const bool cr = c == QLatin1Char('\r');
        const bool lf = c == QLatin1Char('\n');
        if (lf && m_outputAfterCR) {
            m_outputAfterCR = false;
            continue;
        }
        m_outputAfterCR = cr;
        if (cr || lf || (c == QLatin1Char(' ') && lineLength >= kLongestOutputLine)) {
            shown += QChar::ParagraphSeparator;
            lineLength = 0;
            continue;
        }
        if (lineLength >= 2 * kLongestOutputLine) {
            shown += QChar::ParagraphSeparator;
            lineLength = 0;
        }
        shown += c;
        ++lineLength;
    }
    if (!shown.isEmpty()) {
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        end.insertText(shown, TextAreas::Format(colour));
        TextAreas::TrimScrollback(OutputText);
    }
    if (AutoscrollCB->isChecked())
        TextAreas::ScrollToEnd(OutputText);
}

void TerminalPage::WakeupTransmit()
{
    if (LinkState::isDown() && m_fCommunicating) {
        sayLinkLost(); // the text waits for the link
    } else if (m_fTransmitAllowed) {
        PostSend();
    } else {
        m_said = Said::Nothing;
        WindowKit::SetStatusText(DisplayStatus,
                                 QStringLiteral("Press CTRL+T to toggle transmit"));
    }
}

void TerminalPage::PostSend()
{
    const bool transmitting = m_fTransmitAllowed;
    TerminalTimer->stop();
    TerminalTBtimer->stop();
    if (transmitting && m_strInput.size() < kMaxUnconfirmed) {
        const qint64 caret = InputText->textCursor().selectionStart();
        // Nothing is taken (and greyed as sent) unless it can be written.
        if (!canWrite()) {
            if (ChunkSize() > 0 && caret > m_cpInputUnsent)
                sayWhyNothingGoes(); // held until the link or the radio is free
        } else {
            // The poll's report first: a command never goes across its
            // exchange.
            finishOwnPoll();
            TerminalRadio::Outcome outcome;
            const TerminalRadio::Step step = m_radio.SendNext(caret, GetCurrentMode(), &outcome);
            if (!step.command.isEmpty())
                showCommand(step.command);
            if (step.taken > 0)
                showSent(step.from, step.taken);
            if (step.written) {
                if (m_said != Said::Nothing)
                    sayReady();
                m_dwTicksLastActivity = Now();
                m_fCharsSentAfterEot = true;
            }
            apply(outcome, false);
            if (step.command.isEmpty() && outcome.refusal.isEmpty() && m_fTransmitAllowed
                && GetCurrentMode() != CW) {
                sayReady();
                CheckTxIdle();
            }
        }
    }
    // The poll and the idle check run only while the terminal does.
    if (*m_TerminalActive) {
        TerminalTimer->start();
        TerminalTBtimer->start();
    }
}

void TerminalPage::showSent(qint64 from, qint64 count)
{
    QTextCursor grey(InputText->document());
    grey.setPosition(int(from));
    grey.setPosition(int(from + count), QTextCursor::KeepAnchor);
    m_ownEdit = true;
    grey.mergeCharFormat(TextAreas::Format(m_charFormatProtected));
    m_ownEdit = false;
    QTextCursor end = InputText->textCursor();
    end.movePosition(QTextCursor::End);
    InputText->setTextCursor(end);
    InputText->setCurrentCharFormat(TextAreas::Format(m_charFormatNormal));
}

void TerminalPage::showUnsentAgain(qint64 count)
{
    if (count <= 0)
        return;
    QTextCursor c(InputText->document());
    c.setPosition(int(m_cpInputUnsent));
    c.setPosition(int(std::min<qint64>(m_cpInputUnsent + count, m_inputText.size())), QTextCursor::KeepAnchor);
    m_ownEdit = true;
    c.mergeCharFormat(TextAreas::Format(m_charFormatNormal));
    m_ownEdit = false;
}

void TerminalPage::showCommand(const QByteArray& command)
{
    if (m_fDiagnosticSpew)
        AppendToOutput(QString::fromLatin1(command), kDebugColour);
    if (Globals::m_Verbose)
        WindowKit::SetStatusText(DisplayStatus, QString::fromLatin1(command));
}

bool TerminalPage::SendText(const QString& text)
{
    const bool filler = text == Filler();
    showCommand(KyCommand(text));
    bool written = false;
    if (canWrite()) {
        finishOwnPoll();
        TerminalRadio::Outcome outcome;
        written = m_radio.SendText(text, GetCurrentMode(), QString(), &outcome);
        apply(outcome, false);
    }
    if (written && !filler)
        m_dwTicksLastActivity = Now();
    m_fCharsSentAfterEot = true;
    return written;
}

bool TerminalPage::SendKyCommand(const QByteArray& command)
{
    showCommand(command);
    if (!canWrite())
        return false;
    finishOwnPoll();
    TerminalRadio::Outcome outcome;
    const bool written = m_radio.SendSetter(command, &outcome);
    apply(outcome, false);
    return written;
}

void TerminalPage::DropCarrier()
{
    if (!keyedMode(GetCurrentMode()) || !m_fCharsSentAfterEot || !m_fTransmitAllowed)
        return;
    showCommand(KyCommand(EndOfTransmission()));
    if (canWrite()) {
        finishOwnPoll();
        TerminalRadio::Outcome outcome;
        m_radio.SendText(EndOfTransmission(), GetCurrentMode(), QString(), &outcome);
        apply(outcome, false);
    }
    m_fCharsSentAfterEot = false;
}

void TerminalPage::SetXmitAllowed(bool allowed)
{
    // Transmit goes on only once the terminal has started with the radio in
    // its main firmware, and never while the link is down.
    if (allowed && m_fCommunicating && LinkState::isDown()) {
        QApplication::beep();
        sayLinkLost();
        allowed = false;
    }
    m_fTransmitAllowed = allowed && m_fCommunicating;
    if (m_fTransmitAllowed) {
        TransmitButton->setText(QStringLiteral("Stop"));
        // The idle time-out and the filler's interval run from here when
        // nothing is typed yet: else switching on in RTTY or PSK31 before
        // typing would end at once (or start with a filler), the last text
        // having gone out long ago.
        ExtendActivityTimeout();
        m_dwTicksNonEmptyKyBuffer = m_dwTicksLastActivity;
        PostSend();
    } else {
        TransmitButton->setText(QStringLiteral("Transmit"));
    }
}

void TerminalPage::StartTransmitting() { SetXmitAllowed(true); }

void TerminalPage::StopTransmitting()
{
    m_fTxOff = false;
    if (!m_fTransmitAllowed)
        return;
    DropCarrier(); // while transmit is still on
    SetXmitAllowed(false);
}

void TerminalPage::ToggleXmitAllowed()
{
    if (m_fTransmitAllowed)
        StopTransmitting();
    else
        StartTransmitting();
}

void TerminalPage::ToggleDiagnosticOutput()
{
    m_fDiagnosticSpew = !m_fDiagnosticSpew;
    AppendToOutput(m_fDiagnosticSpew ? QStringLiteral("KY debug display ON\n")
                                     : QStringLiteral("KY debug display OFF\n"),
                   kDebugColour);
}

void TerminalPage::CheckTxIdle()
{
    if (!m_strInput.isEmpty()) {
        ExtendActivityTimeout();
        m_dwTicksNonEmptyKyBuffer = m_dwTicksLastActivity;
        return;
    }
    const quint32 idle = ElapsedTicks(m_dwTicksLastActivity);
    if (m_fTxOff || idle >= m_dwIdleTimeout) {
        StopTransmitting();
        return;
    }
    if (m_dwTicksNonEmptyKyBuffer == 0)
        m_dwTicksNonEmptyKyBuffer = Now();
    if (m_fTransmitAllowed && ElapsedTicks(m_dwTicksNonEmptyKyBuffer) > kFillerIntervalMs) {
        m_dwTicksNonEmptyKyBuffer = Now();
        ExtendDiddle();
    }
}

void TerminalPage::ExtendActivityTimeout() { m_dwTicksLastActivity = Now(); }

void TerminalPage::ExtendDiddle()
{
    if (keyedMode(GetCurrentMode()))
        SendText(Filler());
}
