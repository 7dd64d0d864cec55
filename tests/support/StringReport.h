// An OperationReport over lists of strings, for tests: it keeps every line
// the activity log would show (verbose lines only with
// Globals::m_Verbose, as the log does), every progress-window step, every
// failure box and question, answers questions from a script, and remembers
// the progress last reported.
#pragma once

#include "base/Globals.h"
#include "link/OperationReport.h"

#include <deque>

class StringReport : public OperationReport {
public:
    QStringList lines;     // activity-log lines, in order
    QStringList steps;     // progress-window lines
    QStringList failures;  // the boxes' texts
    QStringList questions; // the questions' texts
    std::deque<int> answers; // answers for ask(), in order; default: defaultIndex
    int value = 0;
    int maximum = -1;      // -1: no progress reported yet
    int beeps = 0;

    void log(const QString& text, bool verbose = false) override
    {
        if (!text.isEmpty() && (!verbose || Globals::m_Verbose))
            lines << text;
    }
    void step(const QString& text) override { steps << text; }
    void progress(int v, int max) override
    {
        value = v;
        maximum = max;
    }
    void failure(const QString& text) override { failures << text; }
    int ask(const QString& question, const QStringList&, int defaultIndex, int) override
    {
        questions << question;
        if (answers.empty())
            return defaultIndex;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void beep() override { ++beeps; }

    bool logged(const QString& line) const { return lines.contains(line); }
    void clear()
    {
        lines.clear();
        steps.clear();
        failures.clear();
        questions.clear();
        answers.clear();
    }
};
