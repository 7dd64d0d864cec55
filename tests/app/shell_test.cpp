// The application object's events, the configuration file types, the
// program's pictures and the activity-log writer's contract.
#include "app/AppHooks.h"
#include "app/FileTypes1.h"
#include "base/Globals.h"
#include "app/OSXVersionInfo.h"
#include "app/Pictures.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QTimer>

// --- file types ------------------------------------------------------------

TEST(FileTypes, AllNamesBothTypesEachEndedBySemicolon)
{
    // The type fields are static; filling them here keeps the test independent of whether another
    // one ran first.
    FileTypes1::_Initialize();
    EXPECT_EQ(FileTypes1::All(), "ZN7 Configuration File;Windows ZN7 Config File;");
    // Both types share one extension, so the pattern appears twice; ";;" is Qt's separator between
    // dialog filters, unlike the single ";" that ends each name in All().
    EXPECT_EQ(FileTypes1::DialogFilter(),
              "ZN7 Configuration File (*.ZN7Config);;Windows ZN7 Config File (*.ZN7Config)");
    EXPECT_EQ(FileTypes1::pZN7Config.MacType, "ttxt");
    EXPECT_EQ(FileTypes1::pWindowsZN7Config.MacType, "????");
    EXPECT_EQ(FileTypes1::pWindowsZN7Config.MacCreator, "ZN7U");
    EXPECT_TRUE(FileTypes1::pZN7Config.Imported);
}

TEST(FileTypes, BackupFilesMatchBothTypesOtherFilesNeither)
{
    // Only the last suffix counts: "ZN7Config" has no dot and so no suffix, and
    // "backup.ZN7Config.txt" ends in txt. Since both types use the same suffix, one expected value
    // serves for both.
    FileTypes1::_Initialize();
    const struct {
        const char* name;
        bool matches;
    } cases[] = {
        {"ZN7_00123_2026-12-16.ZN7Config", true},
        {"backup.zn7config", true}, // suffixes compare ignoring case
        {"notes.txt", false},
        {"ZN7Config", false},
        {"backup.ZN7Config.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileTypes1::pZN7Config.matches(c.name), c.matches) << c.name;
        EXPECT_EQ(FileTypes1::pWindowsZN7Config.matches(c.name), c.matches) << c.name;
    }
}

// --- application object ----------------------------------------------------

TEST(AppOpen, LocatesHelpBesideTheProgramBeforeTheHelpEngineComesUp)
{
    // Emptied first, so a path left by an earlier test cannot pass for the one Event_Open sets.
    Globals::appHelpFolder.clear();
    QString seenByEngine;
    // The hook copies the folder at the moment it is called. If Event_Open called it before
    // setting the folder, seenByEngine would stay empty and the second check below would fail.
    App::CreateHelpEngine = [&] { seenByEngine = Globals::appHelpFolder; };
    App::Event_Open();
    // The hook refers to the local seenByEngine, so it must not outlive this test.
    App::CreateHelpEngine = nullptr;

    const QString expected = QCoreApplication::applicationDirPath() + "/Help";
    EXPECT_EQ(Globals::appHelpFolder, expected);
    EXPECT_EQ(seenByEngine, expected) << "the engine (and the main window) see the folder";
    // Set whether or not the folder is there: the main window's opening tests it.
    EXPECT_FALSE(QDir(expected).exists());
}

TEST(AppEvents, HasFocusFollowsTheProgramsActivation)
{
    App::Constructor();
    // Starts false, so the wait below can end only when activation has set the flag.
    Globals::hasFocus = false;
    auto w = std::make_unique<QMainWindow>();
    w->show();
    w->activateWindow();
    EXPECT_TRUE(TestEnv::waitUntil([] { return Globals::hasFocus; }, 3000));
    // The offscreen platform never makes the program inactive; send the
    // platform's notice the way a desktop would when another program is chosen.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // The flag is read straight after the emit, with no wait: the handler has to run inside the
    // emit, not queued for later.
    EXPECT_FALSE(Globals::hasFocus);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(Globals::hasFocus);
}

TEST(AppEvents, WindowsWithoutATitleCarryTheProgramsName)
{
    App::Constructor();
    EXPECT_EQ(QCoreApplication::applicationName(), "Dorventa ZN7 Utility");
}

TEST(AppEvents, ClosingTheLastWindowQuitsOnlyWithAutoQuit)
{
    App::Constructor();
    // The exit code tells the two outcomes apart: 0 means closing the window ended the loop, 99
    // means the loop was still running after a second and the fallback timer stopped it. The close
    // is put on a timer because it has to happen once exec() is running.
    for (bool autoQuit : {false, true}) {
        App::AutoQuit = autoQuit;
        QMainWindow w;
        w.show();
        QTimer::singleShot(0, &w, [&] { w.close(); });
        QTimer::singleShot(1000, qApp, [] { QCoreApplication::exit(99); });
        EXPECT_EQ(QCoreApplication::exec(), autoQuit ? 0 : 99) << "AutoQuit " << autoQuit;
    }
    // AutoQuit is shared by the whole program; left on, a later test that closes its last window
    // could end its event loop early.
    App::AutoQuit = false;
}

// --- pictures --------------------------------------------------------------

TEST(Pictures, EachGetterLoadsItsPictureOnceAndKeepsIt)
{
    const struct {
        const QPixmap& (*get)();
        QSize size;
    } pictures[] = {
        {Pictures::_x_icon48, {48, 48}},   {Pictures::_x_icon48mask, {48, 48}},
        {Pictures::_x_Clock48, {48, 48}},  {Pictures::_x_ZN7, {165, 312}},
        {Pictures::_x_littleZN7, {78, 53}},
    };
    for (const auto& p : pictures) {
        const QPixmap& first = p.get();
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(first.size(), p.size);
        // The same address twice shows that the getter hands out a stored pixmap, and the equal
        // cache key that its contents were not loaded anew in between.
        EXPECT_EQ(&p.get(), &first);
        EXPECT_EQ(p.get().cacheKey(), first.cacheKey());
    }
    EXPECT_EQ(&Pictures::icon48(), &Pictures::_x_icon48());
}

TEST(Pictures, IconIsTransparentWhereItsMaskIsWhiteAndOpaqueWhereBlack)
{
    const QImage icon = Pictures::_x_icon48().toImage();
    const QImage mask = Pictures::_x_icon48mask().toImage().convertToFormat(QImage::Format_Grayscale8);
    ASSERT_TRUE(icon.hasAlphaChannel());
    // Only pure white and pure black pixels are compared; greys in the mask are passed over. The
    // two counts make sure the loop really compared something, since a mask with neither would
    // otherwise pass unchecked.
    int white = 0, black = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const int m = qGray(mask.pixel(x, y));
            const int a = qAlpha(icon.pixel(x, y));
            if (m == 255) {
                ++white;
                EXPECT_EQ(a, 0) << x << "," << y;
            } else if (m == 0) {
                ++black;
                EXPECT_EQ(a, 255) << x << "," << y;
            }
        }
    }
    EXPECT_GT(white, 100) << "the mask has transparent parts";
    EXPECT_GT(black, 100) << "the mask has opaque parts";
}

TEST(Pictures, MaskGreysGiveInBetweenOpacity)
{
    QImage picture(2, 1, QImage::Format_RGB32);
    // This format carries no alpha of its own, so the opacity in the result comes from the mask
    // alone.
    picture.fill(qRgb(10, 20, 30));
    QImage mask(2, 1, QImage::Format_Grayscale8);
    mask.setPixel(0, 0, qRgb(0, 0, 0));
    mask.setPixelColor(1, 0, QColor(128, 128, 128));
    const QImage out = Pictures::applyMask(picture, mask);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 255);
    // Opacity is the inverse of the mask's grey: 255 - 128 = 127, while black gives 255 - 0 = 255.
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 127);
    // The colour is kept as it was and not dimmed along with the opacity; scaled by 127/255, red
    // would read about 5 instead of 10.
    EXPECT_EQ(qRed(out.pixel(1, 0)), 10);
}

TEST(OSVersion, IsAllZeroOnThisPlatform)
{
    const OSXVersionInfo::OSVersionInfo v = OSXVersionInfo::OSVersion();
    EXPECT_EQ(v.Major, 0);
    EXPECT_EQ(v.Minor, 0);
    EXPECT_EQ(v.Patch, 0);
}

// --- activity-log writer ---------------------------------------------------

namespace {
// Records what the writer asked of the main window.
struct SinkLog {
    int stamps = 0, scrolls = 0;
    QStringList lines;
};

// The callbacks hold a reference to log, so the sink must be replaced or cleared before anything
// writes a status line after log is gone.
void installSink(SinkLog& log)
{
    Globals::StatusSink sink;
    sink.updateTimeStamp = [&log] {
        ++log.stamps;
        // A fixed stamp makes whole lines comparable; its trailing space is what parts it from the
        // message, as appendLine joins the two directly.
        Globals::mTIMESTAMP = "12:00:00 ";
    };
    sink.appendLine = [&log] { log.lines << Globals::mTIMESTAMP + Globals::m_StatusMsg; };
    sink.scrollAndRepaint = [&log] { ++log.scrolls; };
    Globals::setStatusSink(sink);
}
} // namespace

TEST(SetStatusText, ShowsLinesByVerboseModeAndAlwaysRefreshesAndPumps)
{
    // A line is shown unless it is empty, or is verbose-only while verbose mode is off. Only the
    // empty text skips the refresh as well.
    const struct {
        const char* text;
        bool verboseOnly;
        bool verboseMode;
        bool shown;
        bool refreshed;
    } cases[] = {
        {"", false, true, false, false},         // empty: nothing at all
        {"Port opened", false, false, true, true},
        {"detail", true, false, false, true},    // hidden, but still refreshes and pumps
        {"detail", true, true, true, true},
    };
    for (const auto& c : cases) {
        SinkLog log;
        installSink(log);
        Globals::m_Verbose = c.verboseMode;
        // A marker value: it survives when the line is empty or hidden, which shows that the
        // writer stores the message only for lines it appends.
        Globals::m_StatusMsg = "before";
        bool pumped = false;
        QTimer::singleShot(0, qApp, [&] { pumped = true; });
        QCoreApplication::sendPostedEvents(); // the timer is armed, not yet due

        Globals::SetStatusText(c.text, c.verboseOnly);

        SCOPED_TRACE(std::string("\"") + c.text + "\" verboseOnly " + (c.verboseOnly ? "1" : "0")
                     + " verbose " + (c.verboseMode ? "1" : "0"));
        EXPECT_EQ(log.lines, c.shown ? QStringList{QString("12:00:00 ") + c.text} : QStringList{});
        EXPECT_EQ(Globals::m_StatusMsg, c.shown ? QString(c.text) : QString("before"));
        EXPECT_EQ(log.stamps, c.refreshed ? 1 : 0);
        EXPECT_EQ(log.scrolls, c.refreshed ? 1 : 0);
        // The timer writes to this pass's own pumped, so it has to fire before that variable goes
        // out of scope; an empty line is not expected to have run any events.
        if (!c.refreshed)
            TestEnv::waitUntil([&] { return pumped; }, 1000); // drain before the next case
    }
    Globals::clearStatusSink();
    Globals::m_Verbose = false;
}

TEST(SetStatusText, AHandlerRunDuringTheLineWritesBeforeTheCallersNextLine)
{
    SinkLog log;
    installSink(log);
    // A queued call waits until events are processed, so it runs inside the first SetStatusText,
    // after "first" was appended and before that call returns. Processing events before appending
    // would put "from a timer" on top, and not processing them would leave it out of the log.
    QMetaObject::invokeMethod(qApp, [] { Globals::SetStatusText("from a timer"); },
                              Qt::QueuedConnection);
    Globals::SetStatusText("first");
    Globals::SetStatusText("second");
    EXPECT_EQ(log.lines, (QStringList{"12:00:00 first", "12:00:00 from a timer",
                                      "12:00:00 second"}));
    Globals::clearStatusSink();
}
