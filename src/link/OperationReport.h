// How a radio operation tells the user what it does, without knowing who
// listens. Every radio operation and loader takes one; below the windows
// nothing opens a box or writes a widget. The main window's pages implement
// it over the activity log, the progress window and the Prompter's boxes;
// tests and console drivers implement it over lists of strings.
#pragma once

#include <QString>
#include <QStringList>

class OperationReport {
public:
    virtual ~OperationReport() = default;

    // A line for the activity log; a verbose line is shown only with
    // View > Verbose Logging.
    virtual void log(const QString& text, bool verbose = false) = 0;
    // A line for the operation's own progress log (the progress window):
    // its steps and, with View > Trace, every exchange.
    virtual void step(const QString& text) = 0;
    // How far the operation is; a maximum of 0 shows "busy, no measure".
    virtual void progress(int value, int maximum) = 0;
    // What went wrong, in the words the user is shown (a message box in the
    // window). The operation goes on to its own end; it only reports here.
    virtual void failure(const QString& text) = 0;
    // A question with its buttons; returns the index of the button chosen,
    // or cancelIndex when the question is dismissed.
    virtual int ask(const QString& question, const QStringList& buttons, int defaultIndex,
                    int cancelIndex) = 0;
    // Draws the user's attention to what follows (the window beeps).
    virtual void beep() {}
};

// A step of the operation's progress log shown only with View > Trace: each
// exchange with the radio, as sent and as answered.
void trace(OperationReport& report, const QString& line);
