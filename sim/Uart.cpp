#include "sim/Uart.h"

#include <cstdint>

namespace zn7sim {

namespace {

// The line as sent: time is counted in units of 1 / (16 * rx * tx) s, so
// that a sent bit (16 * rx units) and a receiver's look (tx units) are both
// whole numbers of units.
class Line {
public:
    Line(const QByteArray& sent, int64_t bitUnits) : m_sent(sent), m_bitUnits(bitUnits) {}

    // Mark (1) or space (0) at time t.
    int at(int64_t t) const
    {
        if (t < 0)
            return 1;
        const int64_t bit = t / m_bitUnits;
        const int64_t frame = bit / 10, inFrame = bit % 10;
        if (frame >= m_sent.size())
            return 1;
        if (inFrame == 0)
            return 0; // start bit
        if (inFrame == 9)
            return 1; // stop bit
        return (static_cast<uint8_t>(m_sent.at(int(frame))) >> (inFrame - 1)) & 1;
    }
    int64_t end() const { return int64_t(m_sent.size()) * 10 * m_bitUnits; }

private:
    const QByteArray& m_sent;
    int64_t m_bitUnits;
};

} // namespace

QByteArray reframe(const QByteArray& sent, int txBitsPerSecond, int rxBitsPerSecond)
{
    if (txBitsPerSecond <= 0 || rxBitsPerSecond <= 0 || txBitsPerSecond == rxBitsPerSecond)
        return sent;
    const int64_t tx = txBitsPerSecond, rx = rxBitsPerSecond;
    const Line line(sent, 16 * rx);
    const int64_t look = tx;          // one look: a sixteenth of a received bit
    const int64_t rxBit = 16 * look;
    // The majority of three looks around the middle of received bit n of a
    // frame that began at start.
    auto bitAt = [&](int64_t start, int n) {
        const int64_t b = start + n * rxBit;
        return line.at(b + 7 * look) + line.at(b + 8 * look) + line.at(b + 9 * look) >= 2 ? 1 : 0;
    };
    QByteArray out;
    const int64_t stop = line.end() + 12 * rxBit; // the last frame read to its end
    int previous = 1;
    for (int64_t t = 0; t <= stop;) {
        const int now = line.at(t);
        if (!(previous == 1 && now == 0)) {
            previous = now;
            t += look;
            continue;
        }
        if (bitAt(t, 0) != 0) { // no start bit after all
            previous = now;
            t += look;
            continue;
        }
        int byte = 0;
        for (int i = 0; i < 8; ++i)
            byte |= bitAt(t, 1 + i) << i;
        out += char(byte);
        // Ready for the next fall from the middle of the stop bit on.
        t += 9 * rxBit + 9 * look;
        previous = line.at(t);
        t += look;
    }
    return out;
}

} // namespace zn7sim
