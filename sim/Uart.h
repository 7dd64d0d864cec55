// What a UART at one end of a serial line makes of bytes sent from the other
// end at another speed. Both ends frame a byte the same way (8N1): a start
// bit (space), eight data bits lowest first, a stop bit (mark); the line is
// at mark between bytes. The receiver looks at the line 16 times a bit; a
// fall from mark to space starts a frame, whose start bit must still be
// space at its middle (else it was a glitch and the receiver waits for the
// next fall); each data bit and the stop bit are read at their middles, by
// the majority of the looks at 7, 8 and 9 sixteenths of the bit. A byte
// whose stop bit reads as space (a framing error) is handed on as read, as
// most UARTs do. A look that falls exactly where one bit ends belongs to the
// next bit.
#pragma once

#include <QByteArray>

namespace zn7sim {

// The bytes a receiver at rxBitsPerSecond reads from bytes sent back to back
// at txBitsPerSecond, the line at mark before and after them, the
// receiver's first look at the moment the first start bit begins. At equal
// speeds, the bytes themselves.
QByteArray reframe(const QByteArray& sent, int txBitsPerSecond, int rxBitsPerSecond);

} // namespace zn7sim
