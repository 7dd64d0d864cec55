// What a person does with the mouse, for window tests: a button pressed by
// a click on it (so a button whose connection to its handler breaks fails
// the test), a tab chosen by a click on its tab, Test Communications.
#pragma once

#include "app/MyMsgBoxWin.h"
#include "mainwindow/Window1.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace Presses {

inline void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

inline void showTab(QTabWidget* tabs, int index)
{
    QTabBar* bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    EXPECT_EQ(tabs->currentIndex(), index);
}

// Test Communications pressed on the Port tab and its box answered; the tab
// shown before comes back.
inline void testCommunications(Window1& w)
{
    const int tab = w.TabPanel1->currentIndex();
    showTab(w.TabPanel1, 0);
    click(w.TestCommunicationsButton);
    if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
        box->close();
    showTab(w.TabPanel1, tab);
}

} // namespace Presses
