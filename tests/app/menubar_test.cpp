// The shared menu bar on plain main windows: its exact menus and items, the
// check marks shared by every window that shows it, the enabling rule that
// follows the frontmost window, and File > Quit closing every window; the
// item builder every menu shares, where a "-" caption is a separator.
#include "app/MenuBar1.h"
#include "app/MenuItems.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

struct Row {
    const char* menu;
    const char* menuCaption;
    const char* item;
    const char* caption;
    const char* shortcut;
    bool separator;
};

const Row kBar[] = {
    {"FileMenu", "File", "FileQuit", "Quit", "Ctrl+Q", false},
    {"ViewMenu", "View", "ViewAdvancedMode", "Advanced Mode", "", false},
    {"ViewMenu", "View", "ViewTrace", "Trace", "", false},
    {"ViewMenu", "View", "ViewVerboseLogging", "Verbose Logging", "", false},
    {"WindowMenu", "Window", "WindowMinimize", "Minimize", "Ctrl+M", false},
    {"WindowMenu", "Window", "WindowZoom", "Zoom", "", false},
    {"WindowMenu", "Window", "UntitledSeparator0", "", "", true},
    {"WindowMenu", "Window", "WindowSettodefaultposition", "Set To Default Position", "", false},
    {"HelpMenu", "Help", "HelpZN7UtilHelp", "ZN7Utility Help", "Ctrl+?", false},
    {"HelpMenu", "Help", "HelpReleaseNotes", "ZN7 Firmware Release Notes", "", false},
    {"HelpMenu", "Help", "HelpAboutZN7Util", "About ZN7 Utility", "", false},
    {"HelpMenu", "Help", "UntitledSeparator", "", "", true},
    {"HelpMenu", "Help", "BrowserHelp", "Open Help In Browser", "", false},
};

// Every item a window shows, read from the window's own bar.
std::vector<Row> shownRows(QMainWindow& w, std::vector<QByteArray>& keep)
{
    std::vector<Row> rows;
    QMenuBar* bar = w.menuBar();
    for (QAction* menuAction : bar->actions()) {
        QMenu* menu = menuAction->menu();
        if (!menu)
            continue;
        for (QAction* a : menu->actions()) {
            keep.push_back(menu->objectName().toUtf8());
            const char* menuName = keep.back().constData();
            keep.push_back(menu->title().toUtf8());
            const char* menuCaption = keep.back().constData();
            keep.push_back(a->objectName().toUtf8());
            const char* item = keep.back().constData();
            keep.push_back(a->text().toUtf8());
            const char* caption = keep.back().constData();
            keep.push_back(a->shortcut().toString(QKeySequence::PortableText).toUtf8());
            rows.push_back({menuName, menuCaption, item, caption, keep.back().constData(),
                            a->isSeparator()});
        }
    }
    return rows;
}

bool sameRow(const Row& a, const Row& b)
{
    return qstrcmp(a.menu, b.menu) == 0 && qstrcmp(a.menuCaption, b.menuCaption) == 0
           && qstrcmp(a.item, b.item) == 0 && qstrcmp(a.caption, b.caption) == 0
           && qstrcmp(a.shortcut, b.shortcut) == 0 && a.separator == b.separator;
}

std::string describe(const Row& r)
{
    return std::string(r.menu) + " \"" + r.menuCaption + "\" / " + r.item + " \"" + r.caption
           + "\" [" + r.shortcut + "]" + (r.separator ? " separator" : "");
}

bool activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    return TestEnv::waitUntil([&] { return QApplication::activeWindow() == &w; }, 3000);
}

// A handler toggling a View mode the way the main window does: by the check
// mark, not by a flag.
std::function<bool()> toggle(QAction* item, bool& flag)
{
    return [item, &flag] {
        if (item->isChecked()) {
            item->setChecked(false);
            flag = false;
        } else {
            item->setChecked(true);
            flag = true;
        }
        return false;
    };
}

} // namespace

TEST(MenuBar, ShowsExactlyTheMenusItemsCaptionsNamesAndShortcuts)
{
    QMainWindow w;
    MenuBar1::instance().attach(&w);
    std::vector<QByteArray> keep;
    const std::vector<Row> shown = shownRows(w, keep);
    ASSERT_EQ(shown.size(), std::size(kBar));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(sameRow(shown[i], kBar[i]))
            << "row " << i << ": shown " << describe(shown[i]) << ", wanted " << describe(kBar[i]);

    QStringList menuOrder;
    for (QAction* a : w.menuBar()->actions())
        menuOrder << a->text();
    EXPECT_EQ(menuOrder, (QStringList{"File", "View", "Window", "Help"}));
}

TEST(MenuBar, ItemsAreFoundByNameAndNamedMembersMatch)
{
    MenuBar1& mb = MenuBar1::instance();
    for (const Row& r : kBar) {
        QAction* a = mb.item(QString::fromLatin1(r.item));
        ASSERT_NE(a, nullptr) << r.item;
        EXPECT_EQ(a->objectName(), QString::fromLatin1(r.item));
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(a->isChecked()) << r.item << " starts unchecked";
    }
    EXPECT_EQ(mb.item("ViewTrace"), mb.ViewTrace);
    EXPECT_EQ(mb.item("BrowserHelp"), mb.BrowserHelp);
    EXPECT_EQ(mb.item("UntitledSeparator0"), mb.UntitledSeparator0);
    EXPECT_EQ(mb.item("NoSuchItem"), nullptr);
    EXPECT_EQ(mb.FileQuit->menuRole(), QAction::QuitRole);
    EXPECT_EQ(mb.HelpAboutZN7Util->menuRole(), QAction::AboutRole);
    // The View items can carry check marks; nothing else does.
    for (QAction* a : {mb.ViewAdvancedMode, mb.ViewTrace, mb.ViewVerboseLogging})
        EXPECT_TRUE(a->isCheckable());
    EXPECT_FALSE(mb.WindowZoom->isCheckable());
}

TEST(MenuBar, ViewCheckMarksAreSharedBetweenWindowsAndOnlyTheHandlerTogglesThem)
{
    MenuBar1& mb = MenuBar1::instance();
    QMainWindow main, question;
    mb.attach(&main);
    mb.attach(&question);
    bool trace = false;
    mb.setHandler(&main, mb.ViewTrace, toggle(mb.ViewTrace, trace));

    auto shownTrace = [](QMainWindow& w) {
        QMenu* view = w.menuBar()->findChild<QMenu*>("ViewMenu");
        for (QAction* a : view->actions())
            if (a->text() == "Trace")
                return a;
        return static_cast<QAction*>(nullptr);
    };

    ASSERT_TRUE(activate(main));
    shownTrace(main)->trigger();
    EXPECT_TRUE(trace);
    EXPECT_TRUE(shownTrace(main)->isChecked());
    EXPECT_TRUE(shownTrace(question)->isChecked()) << "the other window shows the same mark";

    // Chosen twice in a row: mark and flag are back.
    shownTrace(main)->trigger();
    EXPECT_FALSE(trace);
    EXPECT_FALSE(shownTrace(question)->isChecked());

    // The handler goes by the check mark: a set mark with the flag off is cleared.
    mb.ViewTrace->setChecked(true);
    shownTrace(main)->trigger();
    EXPECT_FALSE(mb.ViewTrace->isChecked());
    EXPECT_FALSE(trace);

    // Chosen where no window answers it, nothing changes.
    ASSERT_TRUE(activate(question));
    mb.ViewTrace->setEnabled(true); // as if chosen anyway
    shownTrace(question)->trigger();
    EXPECT_FALSE(mb.ViewTrace->isChecked());
    EXPECT_FALSE(trace);
}

TEST(MenuBar, ItemsAreEnabledExactlyWhileTheFrontWindowAnswersThem)
{
    MenuBar1& mb = MenuBar1::instance();
    auto main = std::make_unique<QMainWindow>();
    QMainWindow question;
    mb.attach(main.get());
    mb.attach(&question);
    int answered = 0;
    QList<QAction*> items;
    for (const Row& r : kBar) {
        QAction* a = mb.item(QString::fromLatin1(r.item));
        if (a->isSeparator())
            continue;
        items << a;
        if (a != mb.FileQuit)
            mb.setHandler(main.get(), a, [&answered] { ++answered; return true; });
    }
    ASSERT_EQ(items.size(), 11);

    ASSERT_TRUE(activate(*main));
    for (QAction* a : items)
        EXPECT_TRUE(a->isEnabled()) << qPrintable(a->objectName()) << " with the main window in front";
    mb.WindowZoom->trigger();
    EXPECT_EQ(answered, 1);

    ASSERT_TRUE(activate(question));
    for (QAction* a : items)
        EXPECT_EQ(a->isEnabled(), a == mb.FileQuit)
            << qPrintable(a->objectName()) << " with the question in front";

    ASSERT_TRUE(activate(*main));
    EXPECT_TRUE(mb.HelpZN7UtilHelp->isEnabled());

    // A window's registrations end with it.
    main.reset();
    ASSERT_TRUE(activate(question));
    mb.EnableMenuItems();
    EXPECT_FALSE(mb.HelpZN7UtilHelp->isEnabled());
    EXPECT_TRUE(mb.FileQuit->isEnabled());
}

TEST(MenuBar, WindowsThatMustNotShowTheBarRemoveIt)
{
    QMainWindow w;
    MenuBar1::instance().attach(&w);
    EXPECT_NE(w.findChild<QMenuBar*>("MenuBar1"), nullptr);
    MenuBar1::detach(&w);
    EXPECT_EQ(w.findChild<QMenuBar*>("MenuBar1"), nullptr);
    w.show(); // the window still lays out without its bar
}

namespace {
class ClosingWindow : public QMainWindow {
public:
    bool refuse = false;
    int closes = 0;
protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        if (refuse)
            e->ignore();
        else
            e->accept();
    }
};
} // namespace

TEST(MenuBar, CtrlQClosesEveryWindowThenEndsTheProgram)
{
    MenuBar1& mb = MenuBar1::instance();
    ClosingWindow main, other;
    mb.attach(&main);
    ASSERT_TRUE(activate(other));
    ASSERT_TRUE(activate(main));

    // A window that refuses to close stops the quit.
    other.refuse = true;
    mb.FileQuit->trigger();
    EXPECT_EQ(other.closes, 1);
    EXPECT_TRUE(other.isVisible());

    other.refuse = false;
    ASSERT_TRUE(activate(main));
    QTimer::singleShot(0, &main, [&] { QTest::keyClick(&main, Qt::Key_Q, Qt::ControlModifier); });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the event loop ended by the quit command";
    EXPECT_GE(main.closes, 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(other.isVisible());
}

TEST(MenuBar, ShortcutsReachTheFrontWindowsHandlers)
{
    MenuBar1& mb = MenuBar1::instance();
    QMainWindow main;
    mb.attach(&main);
    QStringList ran;
    mb.setHandler(&main, mb.WindowMinimize, [&] { ran << "Minimize"; return false; });
    mb.setHandler(&main, mb.HelpZN7UtilHelp, [&] { ran << "Help"; return false; });
    ASSERT_TRUE(activate(main));

    QTest::keyClick(&main, Qt::Key_M, Qt::ControlModifier);
    // On a desktop the platform's key mapper turns Control+Shift+/ into
    // Ctrl+?; the offscreen platform has none, so send Ctrl+? itself.
    QTest::keyClick(&main, Qt::Key_Question, Qt::ControlModifier);
    EXPECT_EQ(ran, (QStringList{"Minimize", "Help"}));
}

TEST(MenuItems, ADashCaptionIsASeparatorThatCannotBeChosen)
{
    QMenu menu;
    const QList<QAction*> items = MenuItems::append(menu, {"Cut", "-", "Select All", "-x"});
    ASSERT_EQ(menu.actions(), items);
    EXPECT_FALSE(items[0]->isSeparator());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[1]->text(), ""); // the desktop style draws a separator's text beside its line
    EXPECT_FALSE(items[3]->isSeparator()); // only the caption "-" itself
    EXPECT_TRUE(MenuItems::make("-", &menu)->isSeparator());

    // Shown, the keyboard walks over it: from "Cut" the next item is "Select All".
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.setActiveAction(items[0]);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(menu.activeAction(), items[2]);
    menu.close();
}
