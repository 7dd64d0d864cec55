// The simulated radio's front panel and transmitter, as remote commands see
// them: band and its per-band memories (VFO A, XIT, antenna, power), VFO B,
// RIT, J6, the menu and its values, the display texts ("DS;", "DB;", "IC;"),
// TUNE and the keyed state with a timeline of every key-down and key-up, a
// scripted power meter and an SWR per band. The persistent settings live in
// the radio's state (TransceiverSettings, saved in the state file); this
// class holds what a restart forgets and the test's knobs. Plain data: the
// radio calls it under its lock with its own elapsed-time reading.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <array>
#include <optional>

namespace zn7sim {

class RadioClock;

constexpr int kBandCount = 11;
constexpr int kMenuNone = 255;      // "MN255;" leaves the menu
constexpr int kTunePowerMenu = 58;  // 0: TUNE at the band's power, else TUNE at this many watts

struct BandSettings {
    qint64 vfoA = 0;       // Hz
    int xit = 0;           // "XT": 0 off, 1 on
    int antenna = 1;       // "AN": 1 or 2
    int power = 5;         // "PC": watts, 0-999
    bool available = true; // a band the radio may transmit on; else the display shows "BND END"
    bool operator==(const BandSettings& o) const;
    bool operator!=(const BandSettings& o) const { return !(*this == o); }
};

// Everything the calibration saves and restores, and the switches beside it.
struct TransceiverSettings {
    TransceiverSettings();
    int band = 5;                       // "BN": 0-10
    std::array<BandSettings, kBandCount> bands;
    qint64 vfoB = 14060000;             // "FB", Hz
    int ritOffset = 0;                  // "RO", Hz, -9999..9999
    int rit = 0;                        // "RT"
    int j6 = 1;                         // "J6"
    int displayMode = 0;                // "DBnn;"
    QMap<int, int> menuValues;          // menu entry → value ("MP")
    bool txTest = false;                // TX TEST instead of TX NORM (no power goes out)
    bool operator==(const TransceiverSettings& o) const;
    bool operator!=(const TransceiverSettings& o) const { return !(*this == o); }
};

// Band edges in Hz; a frequency set in VFO A selects the band it lies in.
struct BandEdges { qint64 low, high; };
extern const BandEdges kBandEdges[kBandCount];

// One change of the keyed state. `cause` is the command that made it
// ("SWH16;", "RX;", "KY", "EOT"), "idle" for a data transmission whose
// buffer stayed empty, "reset" for a restart, or "api" for a test's call.
struct KeyEvent {
    qint64 elapsedMs = 0; // since the simulator was created
    bool keyed = false;
    QByteArray cause;
};

// How the power meter behaves on a band while the transmitter is keyed.
// Readings advance one per "DB;" query, not with time, so a test sees the
// same sequence however fast it asks.
struct PowerProfile {
    double gain = 1.0;        // output = power set × gain: != 1 settles at a wrong power
    int settleReadings = 0;   // readings after key-down that still climb towards the output
    bool steady = true;       // false: the reading wanders by 0.2 W forever, never four alike
    QList<QByteArray> script; // display texts for the next keyed readings, used up one a query
};

class Transceiver {
public:
    Transceiver();

    // Handles the panel and transmitter commands; nullopt for any other.
    // A handled command returns its reply, empty when it has none.
    std::optional<QByteArray> command(const QByteArray& cmd, TransceiverSettings& s, qint64 nowMs,
                                      const RadioClock& clock);

    bool keyed() const { return m_tune || m_dataKeyed; }
    bool tuning() const { return m_tune; }
    void setTune(bool on, qint64 nowMs, const QByteArray& cause);
    // The data terminal keys and unkeys through this.
    void setDataKeyed(bool on, qint64 nowMs, const QByteArray& cause);
    // "RX;", a restart: TUNE off (the caller ends a data transmission).
    void stop(qint64 nowMs, const QByteArray& cause);

    int menuEntry() const { return m_menu; }
    void leaveMenu() { m_menu = kMenuNone; }

    QList<KeyEvent> timeline() const { return m_timeline; }
    void clearTimeline() { m_timeline.clear(); }
    // The longest stretch keyed so far; one still open counts up to now.
    qint64 longestKeyedMs(qint64 nowMs) const;

    void setPowerProfile(int band, const PowerProfile& p); // band -1: every band
    PowerProfile powerProfile(int band) const;
    void setSwr(int band, int antenna, int swrTimesTen);   // band -1: every band
    int swr(int band, int antenna) const;

    // The display texts, without their command letters and ";".
    QByteArray mainDisplay(const TransceiverSettings& s, qint64 nowMs, const RadioClock& clock) const;
    QByteArray powerDisplay(const TransceiverSettings& s); // advances the meter
    QByteArray iconBytes(const TransceiverSettings& s) const;

private:
    void keyChange(bool wasKeyed, qint64 nowMs, const QByteArray& cause);
    bool outOfBand(const TransceiverSettings& s) const;
    double outputWatts(const TransceiverSettings& s) const;

    int m_menu = kMenuNone;
    bool m_tune = false;
    bool m_dataKeyed = false;
    QList<KeyEvent> m_timeline;
    std::array<PowerProfile, kBandCount> m_power;
    std::array<std::array<int, 2>, kBandCount> m_swr;
    int m_readings = 0; // meter readings since the last key-down
};

} // namespace zn7sim
