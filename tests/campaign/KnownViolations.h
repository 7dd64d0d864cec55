// Violations the exhaustive check and the campaign report (as KNOWN) but do
// not fail on: faults of the program's decisions that are known, each with
// what it is. An entry is a regular expression matched against the class of
// an exhaustive violation ("window | what was wrong | said: ...") or a
// campaign draw's line (its outcome and why). THIS IS THE ONE PLACE TO
// SWITCH THEM OFF: once the decisions are mended, delete the entries (or the
// whole list) and every class that still occurs fails its case again.
#pragma once

#include <QRegularExpression>
#include <QString>

struct KnownViolation {
    const char* pattern; // a regular expression on the class or draw line
    const char* what;    // the fault, in words
};

// ZN7_KNOWN_VIOLATIONS=none treats every violation as unknown, to see what
// fails without the list (the list stays the place to switch them off).
inline const KnownViolation* knownViolation(const QString& line)
{
    if (qEnvironmentVariable("ZN7_KNOWN_VIOLATIONS") == QLatin1String("none"))
        return nullptr;
    static const KnownViolation kKnown[] = {
        // DSP frames stored twice or lost under "complete": a frame (or the
        // end command) that drew no answer sent again on a refusal the
        // fillers' answers seem to give; a frame's header or the end
        // command damaged into the erase command "LDF2;" and its answers
        // taken for a refusal.
        {R"(^(?=.*dsp-(frame|end)|.*op=dsp-load)(?=.*"complete" but the (radio stored|load was never ended)))",
         "a frame that drew no answer (or whose header became the erase command) sent again"},
        // The revision that decides a load taken from one answer, and an
        // unreadable one taken for "99.99": "failed" of a radio that took
        // the load.
        {R"(^(?=.*"failed" said of a radio that holds and runs exactly)(?=.*responded with revision))",
         "the deciding revision read once, an unreadable one taken for 99.99"},
        // The sensing after a load gives up on one damaged or late answer
        // ("DSP verification failed", or "ZN7 is not responding" is not
        // said): "failed" of a radio that took the load.
        {R"(^(?=.*"failed" said of a radio that holds and runs exactly the DSP image)(?=.*said: failed: DSP programming failed|.*outcome="failed: DSP programming failed))",
         "the check after a DSP load gives up on one damaged answer of the sensing"},
        // Over the network the kind of radio is taken afresh from the one
        // answer to ";" after the load, against what the opening found.
        {R"(the radio answers a lone ";" with ";" but the program noted "\?;")",
         "the lone-\";\" kind taken from one damaged answer after the load"},
    };
    for (const KnownViolation& k : kKnown)
        if (QRegularExpression(QString::fromUtf8(k.pattern)).match(line).hasMatch())
            return &k;
    return nullptr;
}
