// The radio's replies as the calibration reads them, without the link:
// whether an answer of the command's kind can be read as one, the icons' TX
// TEST flag, the power meter's sample and the SWR from the display. Replies are
// single-byte text: each character's code is the byte's value.
#pragma once

#include <QByteArray>
#include <QString>

namespace CalibrationReplies {

// The kind of reply a command asks for: the letters of its last command
// ("BN05;BN;" asks "BN", "IC;" asks "IC"); empty when it asks nothing.
QString KindAsked(const QString& command);

// Whether one reply (ended by its one ";") is an answer to the command: its
// kind's letters (case ignored), then what that kind carries: the meter
// ("DB") and the display ("DS") any text, the icons ("IC") at least one
// byte, every other kind a value of digits and signs.
bool IsReplyTo(const QString& command, const QString& reply);

// The icon reply's TX TEST flag: bit 0x20 of its first icon byte. Only for
// a reply that IsReplyTo("IC;", reply) accepts.
bool ShowsTxTest(const QString& icReply);

// The SWR times ten read from a display reply ("DS" and the display's
// characters): "@" skipped, digits taken, a digit with bit 7 set (the
// decimal point before it) taken and ends it, ":" multiplies by ten and
// ends it, anything else ends it; 0 when the reply is not "DS".
int ParseSwr(const QString& reply);

// Whether a meter sample (the text after "DB") shows the calibration power
// of the phase: 4 W (phase 0) or 6 W (phase 1), within a tenth of a watt.
bool IsGoodCalibrationPower(const QString& sample, int phase);

// A meter sample as a person reads it: "  4.2 W;" gives "4.2 W".
QString SampleText(const QString& sample);

} // namespace CalibrationReplies
