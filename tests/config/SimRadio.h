// The simulated radio on a TCP link for the configuration tests (the shared
// SimLink): the radio answers in its main firmware with a random EEPROM;
// what the operations report and the file pickers they ask are recorded.
#pragma once

#include "base/Globals.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <deque>
#include <functional>

namespace configtest {

// The ranges as the checker knows them: page and byte count, in file order.
struct Range {
    int page;
    int bytes;
};
inline constexpr Range kRanges[7] = {{0x00, 252}, {0x01, 256}, {0x02, 256}, {0x03, 254},
                              {0x68, 256}, {0x69, 256}, {0x7E, 32}};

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
    QString dir;
    // The file pickers as the engine asks them: the paths they answer, in
    // order (empty: cancelled), the names the save suggested, and what runs
    // while a picker is "open".
    std::deque<QString> paths;
    QStringList suggested;
    std::function<void()> onPicker;

    SaveRestoreZN7Config::SavePicker savePicker()
    {
        return [this](const QString& name) {
            suggested << name;
            return nextPath();
        };
    }
    SaveRestoreZN7Config::OpenPicker openPicker()
    {
        return [this] { return nextPath(); };
    }
    QString nextPath()
    {
        if (onPicker)
            onPicker();
        if (paths.empty())
            return QString();
        const QString p = paths.front();
        paths.pop_front();
        return p;
    }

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
        paths.push_back(dir + '/' + name);
        EXPECT_TRUE(SaveRestoreZN7Config::Save(report, savePicker()));
        return dir + '/' + name + ".ZN7Config";
    }
    bool restore(const QString& path)
    {
        paths.push_back(path);
        return SaveRestoreZN7Config::Restore(report, openPicker());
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
