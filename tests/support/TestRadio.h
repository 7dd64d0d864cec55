// The simulated radio a radio test talks to in this run. CTest runs the
// radio tests of the link, the loaders and the configuration once for each
// radio (zn7_test_radios), named in ZN7_TEST_RADIO: "unknown" is a main
// firmware that answers a lone ";" with "?;" (else it answers ";"), "paced"
// carries bytes at the wire rate (else at once), "unknown,paced" both.
#pragma once

#include <QString>
#include <QStringList>

namespace TestRadio {

inline bool has(const char* word)
{
    return qEnvironmentVariable("ZN7_TEST_RADIO").split(QLatin1Char(',')).contains(QLatin1String(word));
}

inline bool answersUnknown() { return has("unknown"); }
inline bool paced() { return has("paced"); }

// The same radio as arguments of the zn7sim program.
inline QStringList arguments()
{
    QStringList args;
    if (answersUnknown())
        args << QStringLiteral("--lone-semicolon") << QStringLiteral("unknown");
    if (paced())
        args << QStringLiteral("--pace");
    return args;
}

} // namespace TestRadio
