// Small helpers the editors' radio tests share: fault rules for the
// simulated radio, byte lists, and the commands it heard by their start.
#pragma once

#include "base/Globals.h"
#include <gtest/gtest.h>
#include "sim/Simulator.h"
#include "support/SimLink.h"

#include <QByteArray>
#include <QList>
#include <initializer_list>
#include <ostream>

namespace editortest {

// The two ways every radio case runs: instantly over TCP, and paced at the
// wire rate on a 9600 bit/s pty.
struct Link {
    const char* name;
    Route route;
    int bps;
    bool paced;
};
inline void PrintTo(const Link& l, std::ostream* os) { *os << l.name; }
inline const Link kLinks[] = {{"Tcp", Route::Tcp, 0, false}, {"PacedPty9600", Route::Pty, 9600, true}};
// The instant link alone, for cases the link cannot change.
inline const Link kInstantLink[] = {kLinks[0]};
inline std::string linkName(const ::testing::TestParamInfo<Link>& i) { return i.param.name; }

// Opens the windowless link to the simulated radio in its main firmware.
inline bool linkUp(SimLink& s, const Link& l)
{
    if (l.route == Route::Pty)
        s.sim.setSpeed(l.bps);
    s.sim.setPacing(l.paced);
    if (!s.connect(l.route, l.bps))
        return false;
    Globals::m_dwBaudRate = l.route == Route::Pty ? l.bps : 0;
    Globals::m_FirmwareStatus = "Main";
    return true;
}

// The radio heard the hidden command mode left ("q9h;") and then the
// question that shows the setter taken, last.
inline bool modeLeft(const zn7sim::Simulator& sim)
{
    const QList<QByteArray> cmds = sim.commands();
    return cmds.size() >= 2 && cmds.mid(cmds.size() - 2) == QList<QByteArray>{"q9h;", "RVM;"};
}

inline zn7sim::FaultRule rule(zn7sim::FaultRule::Kind kind, const char* match, int times = -1,
                              int delayMs = 0)
{
    zn7sim::FaultRule f;
    f.kind = kind;
    f.match = match;
    f.times = times;
    f.delayMs = delayMs;
    return f;
}

inline QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

inline QList<QByteArray> commandsStarting(const zn7sim::Simulator& sim, const char* prefix)
{
    QList<QByteArray> out;
    for (const QByteArray& c : sim.commands())
        if (c.startsWith(prefix))
            out << c;
    return out;
}

// The EEPROM writes the radio took on a page since its counts were cleared.
inline int writesOnPage(const zn7sim::Simulator& sim, int page)
{
    int n = 0;
    for (int o = 0; o < 256; ++o)
        n += int(sim.eepromWriteCount(page, o));
    return n;
}

// Places CW codes from offset 250 downwards in memory i's page (4 + i).
inline void putMemory(zn7sim::Simulator& sim, int memory, const QByteArray& fromTop)
{
    QByteArray ascending(fromTop);
    std::reverse(ascending.begin(), ascending.end());
    sim.writeEeprom(4 + memory, 251 - int(fromTop.size()), ascending);
}

} // namespace editortest
