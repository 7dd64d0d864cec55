// The progress window: its design state, the line writer (append, scroll,
// one pass of the event loop), the copy keys and the context menu of its
// log, and the Close button as the only way out.
#include "app/ProgressWin.h"

#include "DialogTestKit.h"
#include "link/LinkState.h"
#include "support/CaptionFits.h"
#include "support/NextMenu.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

namespace {

class ProgressWinTest : public testing::Test {
protected:
    void TearDown() override { delete ProgressWin::existing(); }

    static ProgressWin* fresh()
    {
        ProgressWin* w = ProgressWin::instance();
        w->show();
        return w;
    }

    static void select(ProgressWin* w, int from, int to)
    {
        QTextCursor c = w->ActivityLog->textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        w->ActivityLog->setTextCursor(c);
    }

    // Right-clicks the log and picks `item` from the menu that comes up
    // (empty: dismiss it); returns the menu's items as "Caption:enabled".
    static QStringList rightClick(ProgressWin* w, const QString& item)
    {
        NextMenu menu(item);
        QTest::mouseClick(w->ActivityLog->viewport(), Qt::RightButton, {}, QPoint(30, 10));
        return menu.entries();
    }
};

TEST_F(ProgressWinTest, DesignState)
{
    ProgressWin* w = fresh();
    EXPECT_EQ(w->windowTitle(), "Loading ZN7 Firmware");
    EXPECT_EQ(w->size(), QSize(500, 317));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w->GroupBox1->geometry(), QRect(12, 19, 476, 242));
    EXPECT_EQ(w->ActivityLog->geometry(), QRect(20, 28, 460, 225));
    EXPECT_TRUE(w->ActivityLog->toPlainText().isEmpty());
    EXPECT_TRUE(w->ActivityLog->isReadOnly());
    EXPECT_EQ(w->ProgressBar1->geometry(), QRect(12, 280, 360, 20));
    EXPECT_EQ(w->ProgressBar1->maximum(), 100);
    EXPECT_EQ(w->ProgressBar1->value(), 0);
    EXPECT_EQ(w->CloseIt->text(), "Close");
    EXPECT_EQ(w->CloseIt->geometry(), QRect(408, 277, 80, 30));
    EXPECT_FALSE(w->CloseIt->isEnabled());
    EXPECT_FALSE(w->CloseIt->isDefault());
    EXPECT_EQ(w->findChild<QMenuBar*>(), nullptr);
}

TEST_F(ProgressWinTest, LinesAppendScrollAndLetEventsRun)
{
    ProgressWin* w = fresh();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    w->SetActivityLog("MCU: erasing");
    EXPECT_TRUE(ran) << "each line lets pending events run once";

    w->SetActivityLog("");
    w->SetActivityLog("two\nlines");
    EXPECT_EQ(w->ActivityLog->toPlainText(), "MCU: erasing\n\ntwo\nlines\n");

    for (int i = 0; i < 40; ++i)
        w->SetActivityLog(QString("block %1").arg(i));
    QScrollBar* bar = w->ActivityLog->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in view";
    EXPECT_EQ(w->ActivityLog->textCursor().position(),
              w->ActivityLog->document()->characterCount() - 1);
}

// The lines that name a link (the lost link's, with its device or address)
// are longer than the log is wide: they are shown whole, on more lines.
TEST_F(ProgressWinTest, LongLinesAreShownWholeWithinTheLog)
{
    ProgressWin* w = fresh();
    w->SetActivityLog("MCU: erasing");
    emit LinkState::instance().lost(QString());
    w->SetActivityLog("Connecting to ftp://ftp.example.org/pub/firmware/zn7/ Please be patient, "
                      "this takes a few seconds.");
    EXPECT_TRUE(w->ActivityLog->toPlainText().contains(LinkState::lostStatus()));
    EXPECT_TRUE(CaptionFits::linesFit(w->ActivityLog));
}

TEST_F(ProgressWinTest, OneWindowUntilClosedThenFreshDesignState)
{
    ProgressWin* w = fresh();
    w->setWindowTitle("Saving ZN7 Configuration");
    w->SetActivityLog("saved");
    // A second caller while it is open continues in the same window.
    EXPECT_EQ(ProgressWin::instance(), w);
    ProgressWin::instance()->SetActivityLog("MCU load");
    EXPECT_EQ(w->ActivityLog->toPlainText(), "saved\nMCU load\n");
    EXPECT_EQ(w->windowTitle(), "Saving ZN7 Configuration");

    // Traced end of work: Close enabled, full bar; the user closes it.
    QPointer<ProgressWin> old = w;
    w->CloseIt->setEnabled(true);
    w->ProgressBar1->setMaximum(100);
    w->ProgressBar1->setValue(100);
    QTest::mouseClick(w->CloseIt, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return old.isNull(); }, 2000));
    EXPECT_EQ(ProgressWin::existing(), nullptr);

    ProgressWin* again = fresh();
    EXPECT_TRUE(again->ActivityLog->toPlainText().isEmpty());
    EXPECT_EQ(again->windowTitle(), "Loading ZN7 Firmware");
    EXPECT_FALSE(again->CloseIt->isEnabled());
    EXPECT_EQ(again->ProgressBar1->value(), 0);
}

TEST_F(ProgressWinTest, OnlyCloseOrCallerClosesIt)
{
    ProgressWin* w = fresh();
    DialogTestKit::pressCloseBox(w);
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible()) << "the desktop's close is refused";
    QTest::keyClick(w->ActivityLog, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());

    QPointer<ProgressWin> p = w;
    w->close(); // a caller ends it
    ASSERT_TRUE(TestEnv::waitUntil([&] { return p.isNull(); }, 2000));
}

TEST_F(ProgressWinTest, StaysInFrontOfTheWindowItReportsFor)
{
    QWidget main;
    main.show();
    ProgressWin* w = ProgressWin::instance(&main);
    w->show();
    // A dialog with the main window as its transient parent: the desktop
    // keeps it above that window when the user clicks there.
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    ASSERT_TRUE(w->windowHandle());
    EXPECT_EQ(w->windowHandle()->transientParent(), main.windowHandle());
    EXPECT_FALSE(w->isModal());
    delete w;
}

TEST_F(ProgressWinTest, BusyBarWithMaximumZero)
{
    ProgressWin* w = fresh();
    w->ProgressBar1->setMaximum(0);
    EXPECT_EQ(w->ProgressBar1->minimum(), 0);
    EXPECT_EQ(w->ProgressBar1->maximum(), 0);
    w->ProgressBar1->setMaximum(40);
    w->ProgressBar1->setValue(10);
    EXPECT_EQ(w->ProgressBar1->value(), 10);
}

TEST_F(ProgressWinTest, CopyKeys)
{
    ProgressWin* w = fresh();
    w->SetActivityLog("alpha");
    w->SetActivityLog("beta");
    QClipboard* cb = QApplication::clipboard();
    QPlainTextEdit* log = w->ActivityLog;

    // Control+C copies and leaves the log alone.
    select(w, 0, 5);
    cb->setText("before");
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(cb->text(), "alpha");
    EXPECT_EQ(log->toPlainText(), "alpha\nbeta\n");

    // Control+X copies and removes; the caret goes to the end.
    select(w, 6, 10);
    QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cb->text(), "beta");
    EXPECT_EQ(log->toPlainText(), "alpha\n\n");
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);
    EXPECT_FALSE(log->textCursor().hasSelection());

    // With no selection both do nothing, and are swallowed.
    cb->setText("kept");
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cb->text(), "kept");
    EXPECT_EQ(log->toPlainText(), "alpha\n\n");

    // Control+V and any other Control key change nothing.
    cb->setText("PASTED");
    QTest::keyClick(log, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(log->toPlainText(), "alpha\n\n");

    // Control+A and Shift+Control+A select everything.
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                    Qt::ControlModifier | Qt::ShiftModifier}) {
        select(w, 0, 0);
        QTest::keyClick(log, Qt::Key_A, m);
        EXPECT_EQ(log->textCursor().selectedText().size(), log->toPlainText().size());
    }

    // Typing without Control changes nothing (read-only).
    QTest::keyClicks(log, "xyz");
    EXPECT_EQ(log->toPlainText(), "alpha\n\n");
}

TEST_F(ProgressWinTest, ContextMenu)
{
    ProgressWin* w = fresh();
    w->SetActivityLog("first line");
    w->SetActivityLog("second line");
    QClipboard* cb = QApplication::clipboard();

    // Nothing selected: the three items are there but disabled.
    select(w, 3, 3);
    EXPECT_EQ(rightClick(w, QString()), (QStringList{"Copy:off", "Cut:off", "Delete:off"}));
    EXPECT_EQ(w->ActivityLog->textCursor().position(), 3)
        << "the right click moves neither caret nor selection";

    select(w, 0, 5);
    EXPECT_EQ(rightClick(w, "Copy"), (QStringList{"Copy:on", "Cut:on", "Delete:on"}));
    EXPECT_EQ(cb->text(), "first");
    EXPECT_EQ(w->ActivityLog->textCursor().selectedText(), "first");

    cb->setText("untouched");
    select(w, 0, 6);
    rightClick(w, "Delete");
    EXPECT_EQ(cb->text(), "untouched");
    EXPECT_EQ(w->ActivityLog->toPlainText(), "line\nsecond line\n");

    select(w, 5, 12);
    rightClick(w, "Cut");
    EXPECT_EQ(cb->text(), "second ");
    EXPECT_EQ(w->ActivityLog->toPlainText(), "line\nline\n");

    // Dismissing the menu changes nothing.
    select(w, 0, 4);
    rightClick(w, QString());
    EXPECT_EQ(w->ActivityLog->toPlainText(), "line\nline\n");
}

TEST_F(ProgressWinTest, CallerClosingTheWindowUnderItsMenuIsSafe)
{
    // A long operation's caller may close the window while the user has the
    // log's menu open (events run under the menu).
    QPointer<ProgressWin> w = fresh();
    w->SetActivityLog("line");
    QTimer::singleShot(50, [&] {
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            menu->close();
    });
    // Only the press: the window is gone before a release could reach it.
    QTest::mousePress(w->ActivityLog->viewport(), Qt::RightButton, {}, QPoint(30, 10));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return w.isNull(); }, 2000));
    EXPECT_EQ(ProgressWin::existing(), nullptr);
}

} // namespace
