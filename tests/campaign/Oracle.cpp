/*
 * Holds what the program says and believes against what the radio is, and puts each disagreement
 * into words; an empty list means none was found. For a load, the caller fills a Load, its
 * cannotTell flag coming from saysItCannotTell, and judge weighs the flags against each other. For
 * beliefs, closingCheck comes first because it can change the program's globals, then Held::now
 * copies them, and beliefs compares that copy with a Radio.
 */
#include "Oracle.h"

#include "base/Globals.h"
#include "link/LinkState.h"
#include "link/RadioState.h"
#include "support/StringReport.h"

namespace oracle {

// The match is a case-sensitive substring within a single line, so a phrase split over two lines
// is not found, and a reworded message in the loads needs its entry here changed too.
bool saysItCannotTell(const StringReport& report)
{
    // The loads' own words for a fate nobody can know. A line that only
    // defers to a later check ("the revision it reports after its restart
    // tells") is none of these: that check then decides.
    static const char* const kWords[] = {
        "may have stored it",  // a DSP frame's fate
        "cannot be told",      // answers out of step: which frames or blocks were stored
        "may not have taken",  // a deciding revision not read alike twice
        "may have taken",
        "fate unknown",
        "revision is unknown",
        "ZN7 is not responding", // nothing answered after the load: nothing to tell by
    };
    for (const QStringList* said : {&report.lines, &report.steps, &report.failures})
        for (const QString& line : *said)
            for (const char* w : kWords)
                if (line.contains(QLatin1String(w)))
                    return true;
    return false;
}

QStringList judge(const Load& l)
{
    QStringList out;
    if (l.complete && !l.radioHasImage)
        out << QStringLiteral("\"complete\" but %1").arg(l.radioHolds);
    // A load that never began is left out, since the radio may have held this image beforehand.
    // The chain goes from the weakest claim to the strongest: twinAnswersAlike counts only once
    // twinWithoutImage is true, and with all three flags true nothing is reported.
    if (!l.complete && l.radioHasImage && l.loadBegan) {
        if (!l.cannotTell)
            out << QStringLiteral("\"failed\" said of a radio that holds and runs exactly the %1 "
                                  "image")
                       .arg(l.device);
        else if (!l.twinWithoutImage)
            out << QStringLiteral("\"cannot tell\" said of a radio that holds and runs exactly the "
                                  "%1 image, where no run within the faults tried in which the "
                                  "radio did not take it gave the program the same")
                       .arg(l.device);
        else if (!l.twinAnswersAlike)
            out << QStringLiteral("\"cannot tell\" said of a radio that holds and runs exactly the "
                                  "%1 image, where the revision after its restart would have "
                                  "told, and the program did not ask it")
                       .arg(l.device);
    }
    // Independent of the chain above, so one load can yield both violations.
    if (!l.complete && !l.saidFailure && l.loadBegan)
        out << QStringLiteral("the load failed without saying so");
    return out;
}

namespace {
// Checks the three places a revision is kept and joins the wrong ones into one violation. With
// radio 157 and before 150, a kept 150 passes as left over, while 142 is reported.
void judgeRevision(QStringList& out, const char* device, int radio, int before, double value,
                   const QString& text, int read)
{
    if (radio < 0)
        return;
    // 0 and 9999 become -1, which wrongOne passes over.
    const int fromValue = value > 0 && value != 9999 ? int(value) : -1;
    const int fromText = RadioState::ParseRevisionText(text.trimmed());
    const int fromRead = read;
    auto wrongOne = [&](int v) { return v >= 0 && v != radio && v != before; };
    QStringList wrong;
    if (wrongOne(fromText))
        wrong << QStringLiteral("shows %1").arg(text.trimmed());
    if (wrongOne(fromValue))
        wrong << QStringLiteral("holds %1").arg(RadioState::RevisionText(fromValue));
    // A read equal to the mirror was already judged there, so it is not named twice.
    if (wrongOne(fromRead) && fromRead != fromValue)
        wrong << QStringLiteral("read %1").arg(RadioState::RevisionText(fromRead));
    if (!wrong.isEmpty())
        out << QStringLiteral("the radio reports %1 revision %2 but the program %3")
                   .arg(QLatin1String(device), RadioState::RevisionText(radio),
                        wrong.join(QStringLiteral(", ")));
}
} // namespace

Held Held::now()
{
    Held h;
    h.status = Globals::m_FirmwareStatus;
    h.baud = Globals::m_dwBaudRate;
    h.lone = RadioState::m_loneSemicolonAnswer;
    h.serialRead = Globals::m_SerialNumberRead;
    h.serial = Globals::m_SerialNumber;
    h.mcuValue = Globals::m_dwMcuRevision;
    h.dspValue = Globals::m_dwDspRevision;
    h.mcuText = Globals::m_strMcuRevision;
    h.dspText = Globals::m_strDspRevision;
    h.mcuRead = RadioState::m_mcuRevision.value;
    h.dspRead = RadioState::m_dspRevision.value;
    return h;
}

// shown gates the status, speed and revisions only; the lone ";" answer and the serial number are
// judged even when it is false.
QStringList beliefs(const Radio& radio, const Held& held, bool shown, bool statusShown)
{
    QStringList out;
    // Only the two definite statuses can be wrong; "Unknown" passes.
    if (shown && statusShown && (held.status == "Main" || held.status == "BootLoader")
        && held.status != radio.kind)
        out << QStringLiteral("the radio runs %1 but the program says %2").arg(radio.kind, held.status);
    if (shown && radio.speed > 0 && held.baud != 0 && int(held.baud) != radio.speed)
        out << QStringLiteral("the radio runs at %1 bit/s but the program says %2")
                   .arg(radio.speed)
                   .arg(held.baud);
    if (radio.kind == "Main" && !held.lone.isEmpty() && held.lone != radio.lone)
        out << QStringLiteral("the radio answers a lone \";\" with \"%1\" but the program "
                              "noted \"%2\"")
                   .arg(QString::fromLatin1(radio.lone), QString::fromLatin1(held.lone));
    if (shown) {
        judgeRevision(out, "MCU", radio.mcuRevision, radio.mcuBefore, held.mcuValue, held.mcuText,
                      held.mcuRead);
        judgeRevision(out, "DSP", radio.dspRevision, radio.dspBefore, held.dspValue, held.dspText,
                      held.dspRead);
    }
    if (held.serialRead && held.serial != radio.serial)
        out << QStringLiteral("serial number read as %1").arg(held.serial);
    return out;
}

void closingCheck()
{
    const bool refreshed = RadioState::Refresh(2);
    // Asked after Refresh, whose outcome it interprets: if the main firmware answered and the link
    // is up, a failed refresh leaves the status as it is.
    const bool serialUnread = !refreshed && RadioState::mainAnswered() && !LinkState::isDown();
    if (!refreshed && !serialUnread)
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");
}

// mem needs at least two bytes. For 00 00 12 34 F0 00 the sum wraps to 0x0234, so the first word
// becomes 0xFDCC and the total wraps to zero.
QByteArray mcuImageAsHeld(const QByteArray& mem)
{
    quint16 sum = 0;
    // Starts at 2 so that the old first word has no influence; an odd last byte is not summed.
    for (int i = 2; i + 1 < mem.size(); i += 2)
        sum = quint16(sum + ((quint8(mem[i]) << 8) | quint8(mem[i + 1])));
    QByteArray want = mem;
    want[0] = char(quint16(0x10000 - sum) >> 8);
    want[1] = char(quint16(0x10000 - sum) & 0xFF);
    return want;
}

} // namespace oracle
