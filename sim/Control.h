// The control lines of a running zn7sim (option --control, one a line on its
// standard input): what a test does through the C++ API, for people and
// scripts that run the radio as a program — received text for the terminal,
// holding and stepping its drain, the clock, TUNE, TX TEST, the keyed
// timeline and the state.
#pragma once

#include <QString>

namespace zn7sim {

class Simulator;

constexpr int kMaxControlLine = 64 * 1024;

// Carries out one line and returns what to print (never empty; an error
// begins with "error: ").
QString controlCommand(Simulator& sim, const QString& line);

// The help text of the control lines.
QString controlHelp();

// "\r", "\n", "\t", "\\" and "\xHH" in a control line, as bytes.
bool unescape(const QString& text, QByteArray* out);
// Bytes as a control line shows them: printable ASCII as is, others escaped.
QString escaped(const QByteArray& bytes);

} // namespace zn7sim
