// The terminal's key-code table as the main window builds it: the digit and
// W codes its shortcuts poll, one entry per name holding the highest code,
// and the way back from a Qt key to a code.
#include "terminal/core/Keycodes.h"
#include "mainwindow/Window1.h"

#include <gtest/gtest.h>

namespace {

TEST(Keycodes, TableTheShortcutsRelyOn)
{
    Window1 w;
    w.dKeyCodes.insert("stale", 500);
    w.initKeycodes();
    EXPECT_FALSE(w.dKeyCodes.contains("stale")); // replaced whole

    const struct { const char* name; int code; } keys[] = {
        {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23}, {"6", 22},
        {"7", 26}, {"8", 28}, {"9", 25}, {"0", 29}, {"w", 13}, {"a", 0},
        {"return", 36}, {"up", 126},
    };
    for (const auto& k : keys)
        EXPECT_EQ(w.dKeyCodes.value(k.name, -1), k.code) << k.name;

    // Codes that name no key share the empty name; the highest one stays.
    EXPECT_EQ(w.dKeyCodes.value(""), 127);
    QSet<QString> names;
    for (int code = 0; code < Keycodes::kCount; ++code)
        names.insert(Keycodes::KeyName(code));
    EXPECT_EQ(w.dKeyCodes.size(), names.size());
}

TEST(Keycodes, QtKeysMapBackToCodes)
{
    EXPECT_EQ(Keycodes::CodeForQtKey(Qt::Key_W, false), 13);
    EXPECT_EQ(Keycodes::CodeForQtKey(Qt::Key_1, false), 18);
    EXPECT_EQ(Keycodes::CodeForQtKey(Qt::Key_5, true), 87); // keypad 5
    EXPECT_EQ(Keycodes::CodeForQtKey(Qt::Key_Control, false), 59);
    EXPECT_EQ(Keycodes::CodeForQtKey(0, false), -1);
    for (int code = 0; code < Keycodes::kCount; ++code) {
        if (Keycodes::QtKey(code) == 0)
            continue;
        EXPECT_EQ(Keycodes::CodeForQtKey(Keycodes::QtKey(code), Keycodes::IsKeypad(code)), code)
            << Keycodes::KeyName(code).toStdString();
    }
}

} // namespace
