// The one list of module resets: every module with state is on it, and one
// run puts them all back as at a fresh start.
#include "base/Globals.h"
#include "base/MOSSEasyPrefs.h"
#include "base/ModuleReset.h"
#include "base/RevisionedFilename.h"

#include <gtest/gtest.h>

TEST(ModuleReset, OneRunPutsEveryModuleBackAsAtAFreshStart)
{
    for (const char* name : {"Globals", "MOSSEasyPrefs", "RevisionedFilename", "App"})
        EXPECT_TRUE(ModuleReset::names().contains(name)) << name;

    Globals::m_FirmwareStatus = "Main";
    Globals::m_Verbose = true;
    MOSSEasyPrefs::SetPrefString("Key", "value");
    RevisionedFilename::m_mstrPath = "fmcu0151.hex";
    ModuleReset::runAll();
    EXPECT_TRUE(Globals::m_FirmwareStatus.isEmpty());
    EXPECT_FALSE(Globals::m_Verbose);
    EXPECT_EQ(MOSSEasyPrefs::prefNames, QStringList{QString()});
    EXPECT_TRUE(RevisionedFilename::m_mstrPath.isEmpty());
}

TEST(ModuleReset, ASecondRegistrationUnderOneNameReplacesTheFirst)
{
    int first = 0, second = 0;
    ModuleReset::add("probe", [&] { ++first; });
    ModuleReset::add("probe", [&] { ++second; });
    ModuleReset::runAll();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(ModuleReset::names().count("probe"), 1);
    ModuleReset::add("probe", [] {}); // nothing dangles after this test
}
