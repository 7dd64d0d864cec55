// Stand-ins for the request engine's surroundings in its unit tests: a timer
// that fires only when the test says so (and tells how it was armed), and a
// scripted radio on the link that answers the commands the engine writes
// (modes, byte reads and writes) into what the next turn takes, with rules
// that drop or replace a reply. EngineTest installs both and records every
// completion call and status text.
#pragma once

#include "base/ModuleReset.h"
#include "requests/core/asyncCommand.h"
#include "support/TestEnv.h"

#include <QList>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace enginetest {

class ManualTimer : public asyncCommand::IntervalTimer {
public:
    bool armed = false;
    int ms = -1;        // the period last armed
    int arms = 0;
    void arm(int period) override
    {
        armed = true;
        ms = period;
        ++arms;
    }
    void disarm() override { armed = false; }
    // One expiry, as the real timer would give it; false when not armed.
    bool fire()
    {
        if (!armed)
            return false;
        if (expired)
            expired();
        return true;
    }
};

// A radio that answers at once: its replies wait on the link for the
// engine's next turn.
class ScriptedRadio : public asyncCommand::RequestLink {
public:
    QByteArray eeprom = QByteArray(65536, '\0');
    char autoInfo = '0', commandSet = '0', textToTerminal = '0';
    bool ignoreWrites = false;
    QList<QByteArray> commands; // every command written, in order
    QByteArray pending;         // what the next take() hands out
    // A rule sees each command the radio acted on and may change its reply
    // (empty: no reply).
    std::function<void(const QByteArray& command, QByteArray* reply)> fault;
    // Commands for which this holds are lost on the way: never acted on,
    // never answered.
    std::function<bool(const QByteArray& command)> lost;
    // The link to it has gone (the cable pulled, the adapter dropped).
    bool down = false;
    bool linkDown() const override { return down; }

    void write(const QByteArray& bytes) override
    {
        if (down)
            return;
        m_in += bytes;
        for (qsizetype end; (end = m_in.indexOf(';')) >= 0;) {
            const QByteArray cmd = m_in.left(end + 1);
            m_in.remove(0, end + 1);
            commands << cmd;
            if (lost && lost(cmd))
                continue;
            QByteArray reply = answer(cmd);
            if (fault)
                fault(cmd, &reply);
            pending += reply;
        }
    }
    QByteArray take(int max) override
    {
        const QByteArray out = pending.left(max);
        pending.remove(0, out.size());
        return out;
    }
    int count(const QByteArray& command) const { return int(commands.count(command)); }
    quint8 byte(int bank, int address) const { return quint8(eeprom.at(bank * 256 + address)); }
    void setByte(int bank, int address, quint8 v) { eeprom[bank * 256 + address] = char(v); }

private:
    static QByteArray n3(int v) { return QByteArray::number(v).rightJustified(3, '0'); }
    QByteArray answer(const QByteArray& cmd)
    {
        static const QRegularExpression read("^LDPR(\\d{3})\\.(\\d{3});$");
        static const QRegularExpression write("^LDPW(\\d{3})\\.(\\d{3})\\.(\\d{3});$");
        const QString c = QString::fromLatin1(cmd);
        if (auto m = read.match(c); m.hasMatch()) {
            const int at = m.captured(1).toInt() * 256 + m.captured(2).toInt();
            return cmd.left(11) + '.' + n3(quint8(eeprom.at(at))) + ';';
        }
        if (auto m = write.match(c); m.hasMatch()) {
            if (!ignoreWrites)
                eeprom[m.captured(1).toInt() * 256 + m.captured(2).toInt()] = char(m.captured(3).toInt());
            return {};
        }
        if (cmd == "AI;")
            return QByteArray("AI") + autoInfo + ';';
        if (cmd == "Q9;")
            return QByteArray("Q9") + commandSet + ';';
        if (cmd == "TT;")
            return QByteArray("TT") + textToTerminal + ';';
        if (cmd.size() == 4 && cmd.startsWith("AI")) {
            autoInfo = cmd.at(2);
            return {};
        }
        if (cmd.size() == 4 && cmd.startsWith("Q9")) {
            commandSet = cmd.at(2);
            return {};
        }
        if (cmd.size() == 4 && cmd.startsWith("TT")) {
            textToTerminal = cmd.at(2);
            return {};
        }
        return "?;";
    }
    QByteArray m_in;
};

struct EngineTest : ::testing::Test {
    ManualTimer timer;
    ScriptedRadio radio;
    int completions = 0;
    QStringList statusTexts;
    std::function<void()> onComplete; // what the client does in its completion method

    void SetUp() override
    {
        ModuleReset::runAll();
        asyncCommand::UseTimer(&timer);
        asyncCommand::UseLink(&radio);
        asyncCommand::SetRequestComplete([this] {
            ++completions;
            if (onComplete)
                onComplete();
        });
        asyncCommand::SetStatusLabel([this](const QString& t) { statusTexts << t; });
        asyncCommand::ResetState();
        // The CW memory editor's intervals.
        Globals::TimeIntervalNoResponse = 50;
        Globals::TimeIntervalNormal = 200;
        Globals::TimeIntervalRetry = 100;
    }
    void TearDown() override { ModuleReset::runAll(); }

    // Fires the timer until the request in hand has ended (at most limit
    // times); the number of expiries it took.
    int runToEnd(int limit = 100000)
    {
        const int before = completions;
        int n = 0;
        while (completions == before && n < limit && timer.fire())
            ++n;
        return n;
    }
    // Fills the shared buffer from index 0.
    static void fillBuffer(const QByteArray& bytes)
    {
        for (int i = 0; i < bytes.size(); ++i)
            Globals::m_pbBuffer[i] = bytes[i];
    }
};

} // namespace enginetest
