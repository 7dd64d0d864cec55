// Where the calibration reports: the wizard's own two text areas, the
// calibration log and the summary (never the activity log). The wizard
// window implements it over its text areas, tests over lists of strings. As
// an OperationReport (the link's reopening reports through it) log lines go
// to the calibration log and a failure to both areas.
#pragma once

#include "link/OperationReport.h"

class CalibrationReport : public OperationReport {
public:
    // One line of the calibration log, already made printable.
    virtual void calibrationLog(const QString& shownLine) = 0;
    // One line of the summary, as it is.
    virtual void summary(const QString& line) = 0;

    void log(const QString& text, bool verbose = false) override;
    void step(const QString& text) override;
    void progress(int, int) override {}
    void failure(const QString& text) override;
    int ask(const QString&, const QStringList&, int defaultIndex, int) override
    {
        return defaultIndex;
    }

    // A line as the log shows it: every character below code 32 or above
    // 126 becomes "\x" and its code in upper-case hexadecimal without
    // leading zeros (a carriage return gives \xD, the byte 0xB5 \xB5).
    static QString PrintableLine(const QString& line);
};
