// The simulated radio on a TCP link for the configuration tests (the shared
// SimLink): the radio answers in its main firmware with a random EEPROM, and
// activity-log lines and prompts are recorded.
#pragma once

#include "app/core/Globals.h"
#include "config/SaveRestoreZN7Config.h"
#include "support/ScriptedPrompter.h"
#include "support/SimLink.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <functional>

namespace configtest {

// The ranges as the checker knows them: page and byte count, in file order.
struct Range {
    int page;
    int bytes;
};
inline constexpr Range kRanges[7] = {{0x00, 252}, {0x01, 256}, {0x02, 256}, {0x03, 254},
                              {0x68, 256}, {0x69, 256}, {0x7E, 32}};

// Records the suggested name of the save dialog too.
struct Prompts : ScriptedPrompter {
    QStringList suggested;
    std::function<void()> onPicker; // runs while a file picker is "open"
    QString saveFile(const QString& c, const QString& d, const QString& name, const QString& f,
                     QWidget* w) override
    {
        suggested << name;
        if (onPicker)
            onPicker();
        return ScriptedPrompter::saveFile(c, d, name, f, w);
    }
    QString openFile(const QString& c, const QString& d, const QString& f, QWidget* w) override
    {
        if (onPicker)
            onPicker();
        return ScriptedPrompter::openFile(c, d, f, w);
    }
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct SimRadio : ::testing::Test, SimLink {
    Prompts prompter;
    QString dir;

    void SetUp() override
    {
        ASSERT_TRUE(connect(Route::Tcp));
        sim.setResetMs(1000);
        Globals::m_FirmwareStatus = "Main";
        Globals::m_dwMcuRevision = 383;
        Globals::m_strMcuRevision = "03.83";
        dir = folder("cfg");
        Globals::m_ConfigFolderPath = dir;

        QByteArray image(65536, '\0');
        QRandomGenerator rng(1234);
        for (auto& b : image)
            b = char(rng.bounded(256));
        sim.setEeprom(image);
        sim.setSerialNumber(4660);
    }

    // Saves to dir/name (the save appends ".ZN7Config"); returns the path.
    QString save(const QString& name = "backup")
    {
        prompter.paths.push_back(dir + '/' + name);
        EXPECT_TRUE(SaveRestoreZN7Config::Save());
        return dir + '/' + name + ".ZN7Config";
    }
    bool restore(const QString& path)
    {
        prompter.paths.push_back(path);
        return SaveRestoreZN7Config::Restore();
    }
    QList<QByteArray> writes() const
    {
        QList<QByteArray> out;
        for (const QByteArray& c : sim.commands()) {
            if (c.startsWith("EW"))
                out << c;
        }
        return out;
    }
    void scrambleRanges()
    {
        QRandomGenerator rng(99);
        for (const Range& r : kRanges) {
            QByteArray junk(r.bytes, '\0');
            for (auto& b : junk)
                b = char(rng.bounded(256));
            sim.writeEeprom(r.page, 0, junk);
        }
    }
};

} // namespace configtest
