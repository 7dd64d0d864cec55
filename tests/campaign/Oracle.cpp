#include "Oracle.h"

#include "base/Globals.h"
#include "link/RadioState.h"
#include "support/StringReport.h"

namespace oracle {

bool saysItCannotTell(const StringReport& report)
{
    // The loads' own words for a fate nobody can know. A line that only
    // defers to a later check ("the revision it reports after its restart
    // tells") is none of these: that check then decides.
    static const char* const kWords[] = {
        "may have stored it",  // a DSP frame's fate
        "cannot be told",      // answers out of step: which frames or blocks were stored
        "may not have taken",  // a deciding revision not read alike twice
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
    if (!l.complete && l.radioHasImage && l.loadBegan && !l.cannotTell)
        out << QStringLiteral("\"failed\" said of a radio that holds and runs exactly the %1 "
                              "image, and nothing said it could not tell")
                   .arg(l.device);
    if (!l.complete && !l.saidFailure && l.loadBegan)
        out << QStringLiteral("the load failed without saying so");
    return out;
}

QStringList beliefs(const Radio& radio, bool shown)
{
    QStringList out;
    const QString status = Globals::m_FirmwareStatus;
    if (shown && (status == "Main" || status == "BootLoader") && status != radio.kind)
        out << QStringLiteral("the radio runs %1 but the program says %2").arg(radio.kind, status);
    if (shown && radio.speed > 0 && Globals::m_dwBaudRate != 0
        && int(Globals::m_dwBaudRate) != radio.speed)
        out << QStringLiteral("the radio runs at %1 bit/s but the program says %2")
                   .arg(radio.speed)
                   .arg(Globals::m_dwBaudRate);
    if (radio.kind == "Main" && !RadioState::m_loneSemicolonAnswer.isEmpty()
        && RadioState::m_loneSemicolonAnswer != radio.lone)
        out << QStringLiteral("the radio answers a lone \";\" with \"%1\" but the program "
                              "noted \"%2\"")
                   .arg(QString::fromLatin1(radio.lone),
                        QString::fromLatin1(RadioState::m_loneSemicolonAnswer));
    if (Globals::m_SerialNumberRead && Globals::m_SerialNumber != radio.serial)
        out << QStringLiteral("serial number read as %1").arg(Globals::m_SerialNumber);
    return out;
}

QByteArray mcuImageAsHeld(const QByteArray& mem)
{
    quint16 sum = 0;
    for (int i = 2; i + 1 < mem.size(); i += 2)
        sum = quint16(sum + ((quint8(mem[i]) << 8) | quint8(mem[i + 1])));
    QByteArray want = mem;
    want[0] = char(quint16(0x10000 - sum) >> 8);
    want[1] = char(quint16(0x10000 - sum) & 0xFF);
    return want;
}

} // namespace oracle
