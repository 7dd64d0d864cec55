/*
 * Matches a command against exact texts and fixed-width forms, one after another, and answers
 * nullopt when none fits or the value is refused. Lasting settings are read and written in the
 * TransceiverSettings passed in; the menu shown, both keying flags, the timeline and the meter
 * live in the object. TUNE and data keying each set their own flag and then go through
 * keyChange(), which logs only real changes of keyed(). The display texts are built from both
 * halves of the state, and of them only powerDisplay() changes anything.
 */
#include "sim/Transceiver.h"

#include "sim/RadioClock.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace zn7sim {

// Indexed by the "BN" number, both ends belonging to the band. The ranges do not overlap, so a
// frequency matches one entry at most: 14060000 lies in entry 5 only.
const BandEdges kBandEdges[kBandCount] = {
    {1800000, 2000000},   {3500000, 4000000},   {5330000, 5407000},   {7000000, 7300000},
    {10100000, 10150000}, {14000000, 14350000}, {18068000, 18168000}, {21000000, 21450000},
    {24890000, 24990000}, {28000000, 29700000}, {50000000, 54000000},
};

namespace {
// The QRP calling frequencies the band memories hold from the factory.
constexpr qint64 kFactoryVfoA[kBandCount] = {1830000,  3560000,  5357000,  7030000,
                                             10116000, 14060000, 18086000, 21060000,
                                             24906000, 28060000, 50096000};

// Value of `count` decimal digits from `from`, or -1 when any is not a digit.
int digits(const QByteArray& cmd, int from, int count)
{
    // A command too short for the field also gives -1; the test comes first because at() needs a
    // valid index.
    if (from + count > cmd.size()) return -1;
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        // The cast keeps bytes from 0x80 up from reaching isdigit() as negative values, for which
        // it is undefined.
        if (!std::isdigit(static_cast<unsigned char>(cmd.at(i)))) return -1;
        v = v * 10 + (cmd.at(i) - '0');
    }
    return v;
}

// Has its own loop in qint64 because eleven digits reach 99999999999, more than the int of
// digits() holds.
qint64 frequency(const QByteArray& cmd) // "FA" + 11 digits + ";"
{
    if (cmd.size() != 14) return -1;
    qint64 v = 0;
    for (int i = 2; i < 13; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(cmd.at(i)))) return -1;
        v = v * 10 + (cmd.at(i) - '0');
    }
    return v;
}

QByteArray number(qint64 v, int width)
{
    // Pads but never cuts. A negative value would get its zeros in front of the sign (-5 as
    // "00-5"), which is why "RO;" passes the absolute value and writes the sign itself.
    return QByteArray::number(v).rightJustified(width, '0');
}

// Letters, a value of `width` digits and ";": the value, or -1.
int setValue(const QByteArray& cmd, const char* letters, int width)
{
    const int n = int(qstrlen(letters));
    // The exact size keeps queries and settings apart: "BN05;" has 2 + 2 + 1 bytes and gives 5,
    // while "BN;" fails here.
    if (cmd.size() != n + width + 1 || !cmd.startsWith(letters) || !cmd.endsWith(';')) return -1;
    return digits(cmd, n, width);
}
}

// A field added to BandSettings must be compared here too, or settings that differ only in it
// count as equal.
bool BandSettings::operator==(const BandSettings& o) const
{
    return vfoA == o.vfoA && xit == o.xit && antenna == o.antenna && power == o.power
           && available == o.available;
}

TransceiverSettings::TransceiverSettings()
{
    for (int b = 0; b < kBandCount; ++b) bands[size_t(b)].vfoA = kFactoryVfoA[b];
    // TUNE runs at 5 W whatever the band's power, until this entry is set to 0.
    menuValues[kTunePowerMenu] = 5;
    menuValues[23] = 0; // the tuner module's menu
}

bool TransceiverSettings::operator==(const TransceiverSettings& o) const
{
    return band == o.band && bands == o.bands && vfoB == o.vfoB && ritOffset == o.ritOffset
           && rit == o.rit && j6 == o.j6 && displayMode == o.displayMode
           && menuValues == o.menuValues && txTest == o.txTest;
}

Transceiver::Transceiver()
{
    for (auto& s : m_swr) s = {11, 45}; // a dummy load on ANT1, nothing matched on ANT2
}

std::optional<QByteArray> Transceiver::command(const QByteArray& cmd, TransceiverSettings& s,
                                               qint64 nowMs, const RadioClock& clock)
{
    // Bound to the band selected on entry. Setting "FA" may change s.band, so that branch indexes
    // the bands again instead of using this reference. s.band must be within 0 to kBandCount - 1.
    BandSettings& band = s.bands[size_t(s.band)];
    int v = -1;

    if (cmd == "FA;") return "FA" + number(band.vfoA, 11) + ';';
    if (cmd == "FB;") return "FB" + number(s.vfoB, 11) + ';';
    if (cmd.startsWith("FA") && frequency(cmd) >= 0) {
        // A frequency in another band the radio may use takes the radio there.
        const qint64 f = frequency(cmd);
        // When no available band holds the frequency, the band stays and still stores it: 15000000
        // sent on band 5 remains there, and outOfBand() then reports it.
        for (int b = 0; b < kBandCount; ++b)
            if (s.bands[size_t(b)].available && f >= kBandEdges[b].low && f <= kBandEdges[b].high)
                s.band = b;
        s.bands[size_t(s.band)].vfoA = f;
        return QByteArray();
    }
    if (cmd.startsWith("FB") && frequency(cmd) >= 0) {
        s.vfoB = frequency(cmd);
        return QByteArray();
    }
    if (cmd == "RO;")
        return QByteArray("RO") + (s.ritOffset < 0 ? '-' : '+') + number(std::abs(s.ritOffset), 4) + ';';
    // The sign is required, and the size test makes cmd[2] valid. "RO-0150;" stores -150.
    if (cmd.size() == 8 && cmd.startsWith("RO") && (cmd[2] == '+' || cmd[2] == '-') && cmd.endsWith(';')
        && (v = digits(cmd, 3, 4)) >= 0) {
        s.ritOffset = cmd[2] == '-' ? -v : v;
        return QByteArray();
    }
    if (cmd == "RT;") return "RT" + number(s.rit, 1) + ';';
    if (cmd == "XT;") return "XT" + number(band.xit, 1) + ';';
    if (cmd == "J6;") return "J6" + number(s.j6, 1) + ';';
    if (cmd == "BN;") return "BN" + number(s.band, 2) + ';';
    if (cmd == "AN;") return "AN" + number(band.antenna, 1) + ';';
    if (cmd == "PC;") return "PC" + number(band.power, 3) + ';';
    // From here on v is set inside each condition. A value out of range falls through the
    // remaining tests, so "RT2;" ends at the final nullopt.
    if ((v = setValue(cmd, "RT", 1)) >= 0 && v <= 1) { s.rit = v; return QByteArray(); }
    if ((v = setValue(cmd, "XT", 1)) >= 0 && v <= 1) { band.xit = v; return QByteArray(); }
    if ((v = setValue(cmd, "J6", 1)) >= 0) { s.j6 = v; return QByteArray(); }
    if ((v = setValue(cmd, "BN", 2)) >= 0 && v < kBandCount) { s.band = v; return QByteArray(); }
    if ((v = setValue(cmd, "AN", 1)) >= 1 && v <= 2) { band.antenna = v; return QByteArray(); }
    if ((v = setValue(cmd, "PC", 3)) >= 0) { band.power = v; return QByteArray(); }
    if ((v = setValue(cmd, "DB", 2)) >= 0) { s.displayMode = v; return QByteArray(); }

    if (cmd == "DS;") return "DS" + mainDisplay(s, nowMs, clock) + ';';
    if (cmd == "DB;") return "DB" + powerDisplay(s) + ';';
    if (cmd == "IC;") return "IC" + iconBytes(s) + ';';
    if (cmd == "TQ;") return QByteArray(keyed() ? "TQ1;" : "TQ0;");

    if (cmd == "MN;") return "MN" + number(m_menu, 3) + ';';
    if ((v = setValue(cmd, "MN", 3)) >= 0 || (v = setValue(cmd, "mn", 3)) >= 0) {
        if (v > kMenuNone) return std::nullopt;
        m_menu = v;
        return QByteArray();
    }
    if (cmd == "MP;" || (v = setValue(cmd, "MP", 3)) >= 0) {
        if (m_menu == kMenuNone) return std::nullopt; // no menu shown: nothing to read or set
        // value() reads a menu entry never set as 0 without adding it to the map, which operator[]
        // would do.
        if (cmd == "MP;") return "MP" + number(s.menuValues.value(m_menu, 0), 3) + ';';
        s.menuValues[m_menu] = v;
        return QByteArray();
    }

    if ((v = setValue(cmd, "SWH", 2)) >= 0) {
        // The TUNE switch held: TUNE toggles, as the front-panel switch does.
        if (v == 16) setTune(!m_tune, nowMs, cmd);
        return QByteArray();
    }
    // Other switch taps, and the VFO steps outside the time menu, are taken
    // without effect: this panel has nothing behind them.
    if (setValue(cmd, "SWT", 2) >= 0 || cmd == "UP;" || cmd == "DN;") return QByteArray();
    if (cmd == "RX;") {
        stop(nowMs, cmd);
        return QByteArray();
    }
    return std::nullopt;
}

// Callers take keyed() before they change a flag. If TUNE ends while data is still keyed, keyed()
// stays true, so nothing is logged and the meter count runs on.
void Transceiver::keyChange(bool wasKeyed, qint64 nowMs, const QByteArray& cause)
{
    if (keyed() == wasKeyed) return;
    if (keyed()) m_readings = 0;
    m_timeline << KeyEvent{nowMs, keyed(), cause};
}

void Transceiver::setTune(bool on, qint64 nowMs, const QByteArray& cause)
{
    const bool was = keyed();
    m_tune = on;
    keyChange(was, nowMs, cause);
}

void Transceiver::setDataKeyed(bool on, qint64 nowMs, const QByteArray& cause)
{
    const bool was = keyed();
    m_dataKeyed = on;
    keyChange(was, nowMs, cause);
}

void Transceiver::stop(qint64 nowMs, const QByteArray& cause)
{
    setTune(false, nowMs, cause);
}

qint64 Transceiver::longestKeyedMs(qint64 nowMs) const
{
    // A since of -1 means no stretch is open. Down at 100, up at 400, down at 900 and now 1500
    // gives 300, then 600. A key-up without a key-down, as after clearTimeline() during a
    // transmission, is skipped.
    qint64 longest = 0, since = -1;
    for (const KeyEvent& e : m_timeline) {
        if (e.keyed && since < 0) since = e.elapsedMs;
        if (!e.keyed && since >= 0) {
            longest = std::max(longest, e.elapsedMs - since);
            since = -1;
        }
    }
    if (since >= 0) longest = std::max(longest, nowMs - since);
    return longest;
}

void Transceiver::setPowerProfile(int band, const PowerProfile& p)
{
    // Each band gets its own copy, so a script is used up on one band without touching the others.
    // A number past the last band changes nothing.
    for (int b = 0; b < kBandCount; ++b)
        if (band < 0 || band == b) m_power[size_t(b)] = p;
}

PowerProfile Transceiver::powerProfile(int band) const
{
    return m_power[size_t(std::clamp(band, 0, kBandCount - 1))];
}

void Transceiver::setSwr(int band, int antenna, int swrTimesTen)
{
    for (int b = 0; b < kBandCount; ++b)
        if (band < 0 || band == b) m_swr[size_t(b)][size_t(antenna == 2 ? 1 : 0)] = std::max(0, swrTimesTen);
}

int Transceiver::swr(int band, int antenna) const
{
    return m_swr[size_t(std::clamp(band, 0, kBandCount - 1))][size_t(antenna == 2 ? 1 : 0)];
}

bool Transceiver::outOfBand(const TransceiverSettings& s) const
{
    const BandSettings& b = s.bands[size_t(s.band)];
    const BandEdges& e = kBandEdges[s.band];
    return !b.available || b.vfoA < e.low || b.vfoA > e.high;
}

double Transceiver::outputWatts(const TransceiverSettings& s) const
{
    if (s.txTest || outOfBand(s)) return 0.0;
    const int tunePower = s.menuValues.value(kTunePowerMenu, 0);
    // With menu 58 at 5 and the band's power at 50, TUNE gives 5 W and data keying 50 W; with both
    // on, TUNE decides.
    const int watts = m_tune && tunePower != 0 ? tunePower : s.bands[size_t(s.band)].power;
    return watts * m_power[size_t(s.band)].gain;
}

// The meter line: "BND END" out of band, else the output in watts with one
// decimal ("  4.0 W"), 0.0 while the transmitter is not keyed.
QByteArray Transceiver::powerDisplay(const TransceiverSettings& s)
{
    if (outOfBand(s)) return "BND END";
    if (!keyed()) return "  0.0 W";
    PowerProfile& p = m_power[size_t(s.band)];
    // Queries out of band or unkeyed have returned by now and do not count. Scripted readings do
    // count, so they also use up settling steps.
    const int k = m_readings++;
    if (!p.script.isEmpty()) return p.script.takeFirst();
    const double target = outputWatts(s);
    double w = target;
    // With a target of 4 W and three settling readings, k = 0, 1, 2 gives 1.0, 2.0 and 3.0, then
    // 4.0.
    if (k < p.settleReadings) w = target * (k + 1) / (p.settleReadings + 1);
    else if (!p.steady && k % 2 == 1) w = target + 0.2;
    return QByteArray::number(w, 'f', 1).rightJustified(5, ' ') + " W";
}

// Ten display characters: the SWR while keyed, the menu entry shown (the
// time menu shows the clock), else VFO A in kHz. A decimal point is bit 7 of
// the digit after it.
QByteArray Transceiver::mainDisplay(const TransceiverSettings& s, qint64 nowMs,
                                    const RadioClock& clock) const
{
    const auto pointed = [](const QByteArray& digitsText, int pointBefore) {
        QByteArray out = digitsText;
        out[pointBefore] = char(out[pointBefore] | 0x80);
        return out;
    };
    QByteArray text;
    // The order is the priority: a keyed transmitter hides the menu, and a menu hides the
    // frequency.
    if (keyed()) {
        const int v = swr(s.band, s.bands[size_t(s.band)].antenna);
        // The SWR is held times ten: 11 shows as 1.1 and 5 is padded to "05" for 0.5. From 100 on
        // the decimal is dropped, so 125 shows as "12:1".
        if (v < 100) {
            const QByteArray d = QByteArray::number(v).rightJustified(2, '0');
            text = "@" + pointed(d, 1) + ":1";
        } else {
            text = QByteArray::number(v / 10) + ":1";
        }
    } else if (m_menu == kTimeMenuEntry) {
        text = "TM" + clock.displayBytes(nowMs);
    } else if (m_menu != kMenuNone) {
        text = "M" + number(m_menu, 3) + "  " + number(s.menuValues.value(m_menu, 0), 3);
    } else {
        // 14060000 Hz becomes "1406000" with the point before the sixth digit, 14060.00; the last
        // Hz digit is cut off. Padding to three digits keeps that index valid for small values.
        const qint64 tenHz = s.bands[size_t(s.band)].vfoA / 10; // kHz with two decimals
        const QByteArray d = QByteArray::number(tenHz).rightJustified(3, '0');
        return pointed(d, d.size() - 2).rightJustified(10, ' ', true);
    }
    return text.leftJustified(10, ' ', true);
}

// Five icon bytes, bit 7 always set so that none can be taken for ";".
// Byte 1: 0x20 TX TEST, 0x02 TUNE, 0x01 keyed. Byte 2: 0x01 RIT, 0x02 XIT.
QByteArray Transceiver::iconBytes(const TransceiverSettings& s) const
{
    QByteArray out(5, char(0x80));
    // TUNE on with TX TEST off gives 0x80 + 0x02 + 0x01 = 0x83, since TUNE also means keyed.
    out[0] = char(0x80 | (s.txTest ? 0x20 : 0) | (m_tune ? 0x02 : 0) | (keyed() ? 0x01 : 0));
    out[1] = char(0x80 | (s.rit ? 0x01 : 0) | (s.bands[size_t(s.band)].xit ? 0x02 : 0));
    return out;
}

} // namespace zn7sim
