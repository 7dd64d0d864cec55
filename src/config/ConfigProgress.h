// The progress window as the configuration save and restore drive it: opened
// centred over the main window, a log of step (and trace) lines, a bar, and
// at the end either closed or left open with its Close button.
#pragma once

#include <QString>

namespace ConfigProgress {

// Creates (or reuses) the progress window, appends the first line, zeroes
// the bar, centres it over the main window (50 pixels higher), titles and
// shows it in front without blocking.
void open(const QString& title, const QString& firstLine);
// Appends one line to the window's log (nothing when it is not open).
void log(const QString& line);
void setMaximum(int maximum);
void setValue(int value);
void add(int count);
// Leaves the window open with its Close button enabled and the bar full.
void endKeepOpen();
// Closes the window when it is open.
void close();
// The text of the open window's log (empty when none is open).
QString logText();

} // namespace ConfigProgress
