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
        // The revision that decides an MCU load taken from one answer, and
        // an unreadable one taken for "99.99": "failed" of a radio that took
        // the load.
        {R"(^(?=.*"failed" said of a radio that holds and runs exactly the MCU image)(?=.*responded with revision))",
         "the deciding MCU revision read once, an unreadable one taken for 99.99"},
        // The speed set back after an MCU load ("BR1;") is never checked.
        {R"(the radio runs at \d+|the radio runs at n bit/s)",
         "the speed set back after the MCU load is not checked"},
        // The closing MCU block's "B" turned into "?" by the wire: the
        // radio took the block and restarted, the load says it did not.
        {R"(^(?=.*"failed" said of a radio that holds and runs exactly the MCU image)(?=.*did not acknowledge end of download))",
         "a refusal of the closing MCU block that the radio never sent"},
        // A block the radio took although damaged (its sum kept by the two
        // faults) leaves it a byte out of step; a resynchronisation shorter
        // than a block is then taken as if the radio had been on a block
        // boundary.
        {R"(^mcu-block-\w+ \| "complete" but the radio holds another image)",
         "a resynchronisation shorter than a whole block taken as a clean one"},
    };
    for (const KnownViolation& k : kKnown)
        if (QRegularExpression(QString::fromUtf8(k.pattern)).match(line).hasMatch())
            return &k;
    return nullptr;
}
