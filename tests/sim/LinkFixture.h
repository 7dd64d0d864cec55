// One simulator on TCP with one test client, run twice by the test
// parameter: with the bytes carried instantly and at the wire rate.
#pragma once

#include "SimClient.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>
#include <memory>

namespace simtest {

struct LinkFixture : ::testing::TestWithParam<bool> {
    zn7sim::Simulator sim;
    std::unique_ptr<TcpClient> c;
    void SetUp() override
    {
        sim.setPacing(GetParam());
        ASSERT_TRUE(sim.startTcp());
        c = std::make_unique<TcpClient>(sim.tcpPort());
        ASSERT_TRUE(c->connected());
    }
    // One command (or several) and the answer that ends with the first ";".
    QByteArray ask(const QByteArray& cmd) { return c->exchange(cmd, 1, 3000); }
};

// A fault rule of one kind for the commands `match` finds, `times` times
// (-1: always).
inline zn7sim::FaultRule rule(zn7sim::FaultRule::Kind kind, const QString& match, int times = -1)
{
    zn7sim::FaultRule r;
    r.kind = kind;
    r.match = match;
    r.times = times;
    return r;
}

// Names the two runs of a LinkFixture suite.
inline std::string pacedName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "Paced" : "Instant";
}

} // namespace simtest
