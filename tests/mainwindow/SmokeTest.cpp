/*
 * Constructs the main window, without showing it, and expects six tabs.
 */
#include "mainwindow/Window1.h"
#include <gtest/gtest.h>
#include <QTabWidget>
TEST(Window1Smoke, Builds) { Window1 w; EXPECT_EQ(w.TabPanel1->count(), 6); }
