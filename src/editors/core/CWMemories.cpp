/*
 * Reads, compares and writes the CW message memories in the radio's EEPROM. A read gathers chunks
 * in offset order and then turns them round into positions, because the text lies backwards. A
 * save compares each text with the one read, sends the changed codes and the end mark, and goes by
 * the read-back to decide what the radio holds. EnterEepromMode belongs before these transfers and
 * LeaveEepromMode after them; reading and saving each hold the radio-busy guard for their whole
 * run.
 */
#include "editors/core/CWMemories.h"

#include "config/core/EepromTransfer.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "editors/core/Morse.h"
#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/Exchange.h"
#include "link/EepromCommands.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"

#include <QStringList>

namespace CWMemories {

using namespace SaveRestoreZN7Config;

QString EnterEepromMode()
{
    return SendSetters({QByteArray(kTextToTerminalOff), QByteArray(kAutoInfoOff),
                        QByteArray(kEnterHiddenMode)});
}

void LeaveEepromMode()
{
    const QString refused = SendSetters({QByteArray(kLeaveHiddenMode)});
    if (!refused.isEmpty())
        Globals::SetStatusText(refused
                               + QStringLiteral(" The ZN7 may still be in its hidden command mode: "
                                                "switch it off and on to leave it."));
}

QByteArray PositionsFromOffsets(const QByteArray& offsets)
{
    QByteArray out;
    // With fewer than 251 bytes the second test already fails at k = 0 and the result is empty, so
    // a short read never yields a text that begins in its middle.
    for (int k = 0; k < kPositions && kTopOffset - k < offsets.size(); ++k) {
        const quint8 b = quint8(offsets.at(kTopOffset - k));
        out.append(char(b));
        if (b == Morse::kEndOfMessage || b == Morse::kErased)
            break;
    }
    return out;
}

MemoryRead ReadMemory(int memory, const std::function<bool()>& stopped)
{
    MemoryRead r;
    RadioBusy::Guard guard(QStringLiteral("Read CW Memory"));
    // Without the guard nothing is sent, and the caller sees the same end as for a radio that gave
    // no good reply.
    if (!guard) {
        r.end = ReadEnd::Unreadable;
        return r;
    }
    Asking how;
    how.readTries = kReadTries;
    how.stopped = stopped;
    QByteArray offsets;
    for (int offset = 0; offset < kPositions; offset += kChunkSize) {
        // The last chunk is cut to what is left: 64, 64, 64 and then 59 bytes, which ends the read
        // at offset 250.
        const int count = qMin(kChunkSize, kPositions - offset);
        const QString reply = ReadChunkReply(Page(memory), offset, count, how);
        if (reply.isEmpty()) {
            // Later chunks hold the start of the text: without them nothing of
            // this memory is known.
            r.end = stopped && stopped() ? ReadEnd::Stopped : ReadEnd::Unreadable;
            return r;
        }
        offsets.append(ResponseData(reply, count));
    }
    r.positions = PositionsFromOffsets(offsets);
    return r;
}

bool SameCharacter(QChar a, QChar b) { return a.toUpper() == b.toUpper(); }

// Reports only positions inside text, so a text that was merely shortened gives an empty list;
// Changed therefore compares the lengths as well.
QVector<int> ChangedPositions(const QString& original, const QString& text)
{
    QVector<int> out;
    for (int j = 0; j < text.size(); ++j) {
        if (j >= original.size() || !SameCharacter(original.at(j), text.at(j)))
            out << j;
    }
    return out;
}

bool Changed(const QString& original, const QString& text)
{
    return original.size() != text.size() || !ChangedPositions(original, text).isEmpty();
}

// An unchanged position keeps the code as read instead of being encoded again from its character,
// so a code that would not survive the way through the text and back is still expected as it was.
QByteArray Expected(const Memory& m)
{
    const int n = int(m.text.size());
    // Filled with n + 1 end marks of which the first n are overwritten, which leaves the mark in
    // the last byte.
    QByteArray out(n + 1, char(Morse::kEndOfMessage));
    // As long as original is no longer than positions, a place beyond the codes read also lies
    // beyond original, and the loop below replaces this 0.
    for (int j = 0; j < n; ++j)
        out[j] = j < m.positions.size() ? m.positions.at(j) : char(0);
    for (int j : ChangedPositions(m.original, m.text))
        out[j] = char(Morse::GetMorse(QString(m.text.at(j))));
    return out;
}

QString WriteCommand(int memory, int position, quint8 code)
{
    return FormatEWCommand(Page(memory), kTopOffset - position, 1, QByteArray(1, char(code)));
}

QString Names(const QList<int>& memories)
{
    QStringList names;
    for (int i : memories)
        names << QStringLiteral("M") + QString::number(i + 1);
    return names.join(QStringLiteral(", "));
}

namespace {

enum class Outcome { Held, NotHeld, NotConfirmed };

// Writes the positions, reads the memory back and writes again what differs;
// Held once the radio holds every expected byte. A memory is finished once
// begun, but not against a radio that has stopped answering (a stop asked
// for then is taken at once) nor over a link that has gone: what the radio
// holds is then not known.
Outcome writeVerified(int memory, const QByteArray& expected, QVector<int> todo,
                      const std::function<bool()>& stopped, const std::function<void()>& wrote)
{
    // The last expected byte is the end mark, so n is both the text's length and the position of
    // that mark.
    const int n = int(expected.size()) - 1;
    const auto stop = [&] { return stopped && stopped(); };
    Outcome last = Outcome::NotConfirmed;
    for (int round = 0; round < kWriteTries; ++round) {
        for (int k : todo) {
            // The reply to a write tells nothing about what the radio kept:
            // the read-back below does. No reply at all is a silent radio.
            const QString reply =
                SendCommandGetResponse(WriteCommand(memory, k, quint8(expected.at(k))));
            wrote();
            if (LinkState::isDown() || (reply.isEmpty() && stop()))
                return Outcome::NotConfirmed;
        }
        QByteArray back; // offsets 250 - n up to 250: position k at n - k
        // Reads only the bytes that matter: with n = 5 these are offsets 245 to 250, where
        // back.at(5) is position 0 and back.at(0) the end mark.
        if (!ReadEepromBytes(Page(memory), kTopOffset - n, n + 1, &back)) {
            if (LinkState::isDown() || stop())
                return Outcome::NotConfirmed;
            // Replaces a NotHeld from an earlier round: last describes the latest round only.
            last = Outcome::NotConfirmed;
            continue; // nothing known: the same bytes once more
        }
        // Rebuilt from the whole text, not only from what was just sent, so an unchanged position
        // that no longer holds the code read earlier is written in the next round too.
        todo.clear();
        for (int k = 0; k <= n; ++k) {
            if (back.at(n - k) != expected.at(k))
                todo << k;
        }
        if (todo.isEmpty())
            return Outcome::Held;
        last = Outcome::NotHeld;
    }
    return last;
}

} // namespace

QString SaveFailureText(const SaveResult& result)
{
    const bool complete = result.failed.isEmpty() && result.unconfirmed.isEmpty();
    // linkLost counts by itself: when the link is down before the first changed memory is begun,
    // both lists are empty and yet nothing was saved.
    if (complete && !result.linkLost)
        return QString();
    const QString head = QStringLiteral("CW Memory write failed");
    const QString lost = LinkState::lostTextIfDown(head);
    if (!lost.isEmpty())
        return lost;
    QStringList parts;
    if (!result.failed.isEmpty())
        parts << QStringLiteral("the radio does not hold the new text of ") + Names(result.failed)
                     + QLatin1Char('.');
    if (!result.unconfirmed.isEmpty())
        parts << QStringLiteral("the radio did not answer, so the new text of ")
                     + Names(result.unconfirmed) + QStringLiteral(" could not be confirmed.");
    QString text = parts.join(QLatin1Char(' '));
    if (parts.size() > 1) {
        // The first part's length plus the joining blank is where the second sentence starts; its
        // first letter becomes a capital.
        const int second = int(parts.first().size()) + 1;
        text[second] = text.at(second).toUpper();
    }
    // The heading speaks of a failed write only when failed has an entry; with unconfirmed
    // memories alone the new text may well be in the radio.
    return (result.failed.isEmpty() ? QStringLiteral("CW Memory write not confirmed") : head)
           + QStringLiteral(": ") + text;
}

SaveResult SaveMemories(const std::array<Memory, kCount>& memories,
                        const std::function<bool()>& stopped, OperationReport& report)
{
    SaveResult result;
    // One guard covers all the memories. When it is not obtained, the loop still runs and puts
    // each changed memory into failed, so the failure text can name them.
    RadioBusy::Guard guard(QStringLiteral("Write CW Memories"));
    int maximum = 0;
    for (const Memory& m : memories)
        maximum += int(ChangedPositions(m.original, m.text).size());
    int value = 0;
    report.progress(0, maximum);
    for (int i = 0; i < kCount; ++i) {
        const Memory& m = memories[i];
        if (!Changed(m.original, m.text))
            continue;
        if (stopped && stopped()) {
            result.stopped = true;
            break;
        }
        if (LinkState::isDown()) {
            result.linkLost = true;
            break;
        }
        // Tested before anything of the memory is written, so a text that is too long leaves it
        // untouched while later ones are still saved. With 250 characters the end mark falls on
        // offset 0; one more would put it at -1.
        if (!guard || m.text.size() > kMaxChars) {
            result.failed << i;
            continue;
        }
        QVector<int> todo = ChangedPositions(m.original, m.text);
        // Added even when no character changed: for "TEST" cut to "TES" the mark at position 3 is
        // the only write.
        todo << int(m.text.size()); // the end mark, last
        const Outcome outcome = writeVerified(i, Expected(m), todo, stopped, [&] {
            // End marks and repeated writes are not in the maximum, hence the cap: two memories
            // with one changed character each give a maximum of 2 but at least four writes, and
            // the fourth would report 3.
            report.progress(qMin(value, maximum), maximum);
            ++value;
        });
        switch (outcome) {
        case Outcome::Held: result.written << i; break;
        case Outcome::NotHeld: result.failed << i; break;
        case Outcome::NotConfirmed:
            result.unconfirmed << i;
            // NotConfirmed stands for a lost link as well as for a silent radio, so the link is
            // asked again to tell them apart.
            result.linkLost = result.linkLost || LinkState::isDown();
            break;
        }
    }
    report.progress(maximum, maximum);
    const QString failure = SaveFailureText(result);
    if (!failure.isEmpty())
        report.failure(failure);
    return result;
}

} // namespace CWMemories
