// The program's questions and message windows, driven through their real
// controls offscreen: texts, layout, what each way of closing answers,
// Escape and default buttons, and the message box that replaces its text.
#include "app/DialogResults.h"
#include "app/MenuBar1.h"
#include "app/MessageChoice.h"
#include "app/MessageWindow.h"
#include "app/MyMsgBoxWin.h"
#include "app/MyYesWindow.h"

#include "DialogTestKit.h"
#include "app/WindowKit.h"
#include "support/CaptionFits.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using DialogTestKit::pressCloseBox;
using DialogTestKit::whenModal;

namespace {

// The ways a test can try to end a dialog. The first four are expected to close it; Return is
// expected to leave it open, so answer() follows it with Cancel.
enum class Way { Yes, Cancel, Escape, CloseBox, Return };

// Names the way in failure messages, since the tests loop over several ways and a bare mismatch
// would not tell which one failed.
const char* wayName(Way w)
{
    switch (w) {
    case Way::Yes: return "Yes";
    case Way::Cancel: return "Cancel";
    case Way::Escape: return "Escape";
    case Way::CloseBox: return "close box";
    case Way::Return: return "Return";
    }
    // Reached only by a value outside the enumerators; it keeps a return on every path.
    return "?";
}

// Answers a Yes/Cancel dialog the given way; a Return that closes nothing is
// followed by Cancel so the test goes on.
void answer(QDialog* d, Way way)
{
    // The final check is that the dialog is hidden, which would hold trivially for one that was
    // never shown.
    d->show();
    // Looked up by object name, so one helper serves MessageChoice and MyYesWindow alike. Renaming
    // either button leaves a null pointer here.
    auto* yes = d->findChild<QPushButton*>("YesButton");
    auto* cancel = d->findChild<QPushButton*>("CancelButton");
    switch (way) {
    case Way::Yes: QTest::mouseClick(yes, Qt::LeftButton); break;
    case Way::Cancel: QTest::mouseClick(cancel, Qt::LeftButton); break;
    case Way::Escape: QTest::keyClick(d, Qt::Key_Escape); break;
    case Way::CloseBox: pressCloseBox(d); break;
    case Way::Return:
        // A real keystroke goes to the control with the focus, so a focused button that reacts to
        // Return is caught too; the dialog itself gets the key only when nothing in it has the
        // focus.
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible()) << "Return must not answer: no default button";
        QTest::mouseClick(cancel, Qt::LeftButton);
        break;
    }
    // Holds for every way, Return included, because its case has clicked Cancel by now.
    EXPECT_FALSE(d->isVisible()) << wayName(way);
}

// The next control that Tab reaches from w.
QWidget* nextTabStop(QWidget* w)
{
    // The focus chain is a ring, so the walk ends on coming back to w. Labels and the like are
    // passed over for lack of the Tab policy. Visibility is not asked for, because the layout test
    // walks a dialog it has not shown.
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
        if ((n->focusPolicy() & Qt::TabFocus) && n->isEnabled())
            return n;
    return nullptr;
}

// ---------------------------------------------------------------- MessageChoice

TEST(MessageChoice, LayoutAndText)
{
    MessageChoice d;
    EXPECT_EQ(d.size(), QSize(296, 119));
    EXPECT_TRUE(d.windowTitle().isEmpty());
    EXPECT_EQ(d.MessageText->text(), "You have unsaved changes. Do you really want to leave?");
    EXPECT_EQ(d.YesButton->text(), "Yes");
    EXPECT_EQ(d.CancelButton->text(), "Cancel");
    // Cancel stands left of Yes; both keep their design height here.
    EXPECT_EQ(d.YesButton->geometry(), QRect(196, 86, 80, 20));
    // Cancel covers x 98 to 177 and Yes starts at 196, which leaves 18 pixels between them.
    EXPECT_EQ(d.CancelButton->geometry(), QRect(98, 86, 80, 20));
    // Qt makes push buttons in a QDialog auto-default unless told otherwise, and an auto-default
    // button with the focus answers to Return. Checking isDefault() alone would miss that.
    EXPECT_FALSE(d.YesButton->isDefault() || d.YesButton->autoDefault());
    EXPECT_FALSE(d.CancelButton->isDefault() || d.CancelButton->autoDefault());
    EXPECT_EQ(nextTabStop(d.YesButton), d.CancelButton);
    ASSERT_NE(d.Canvas1->pixmap().isNull(), true);
    EXPECT_EQ(d.Canvas1->pixmap().size(), QSize(48, 48));
    EXPECT_EQ(d.findChild<QMenuBar*>(), nullptr);
}

TEST(MessageChoice, EveryWayOfClosingGivesItsAnswer)
{
    // Dismissing the question (Escape, close box) must keep the user's edits:
    // it answers Cancel (1), whatever the property held before.
    struct Case { Way way; int before; int expected; };
    // Except in the second row, the earlier value is the opposite of the expected one, so a way of
    // closing that leaves the property untouched fails. The second row checks that Yes gives 0
    // over an earlier 0 as well.
    const Case cases[] = {
        {Way::Yes, 1, 0},      {Way::Yes, 0, 0},      {Way::Cancel, 0, 1},
        {Way::Escape, 0, 1},   {Way::CloseBox, 0, 1}, {Way::Return, 0, 1},
    };
    for (const Case& c : cases) {
        // A new prompter for each case, so its list of dialogs starts empty and must hold exactly
        // one name afterwards.
        ScriptedPrompter p;
        // Takes the place of the modal loop: it ends the dialog the given way and hands back the
        // result code the dialog was left with.
        p.onDialog = [&](QDialog* d) {
            answer(d, c.way);
            return d->result();
        };
        DialogResults::m_ChoicePressed = c.before;
        // The answer comes out twice, as the return value and in the shared property, and the two
        // must agree.
        EXPECT_EQ(MessageChoice::Ask(), c.expected) << wayName(c.way);
        EXPECT_EQ(DialogResults::m_ChoicePressed, c.expected) << wayName(c.way);
        EXPECT_EQ(p.dialogs, QStringList{"MessageChoice"});
    }
}

// No scripted prompter here, so Ask() blocks in a real modal loop until the window closes.
TEST(MessageChoice, RealModalShowingEndsOnEscape)
{
    // 0 is the answer for Yes, so a value left over cannot pass for the expected 1.
    DialogResults::m_ChoicePressed = 0;
    QString seen;
    // Must be set up before Ask(), which does not return while the dialog is open; the helper's
    // timer fires inside the modal loop. Capturing by reference works because Ask() returns only
    // after the action has closed the window.
    whenModal([&](QWidget* w) {
        seen = w->findChild<QLabel*>("MessageText")->text();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(MessageChoice::Ask(), 1);
    EXPECT_EQ(seen, "You have unsaved changes. Do you really want to leave?");
}

// ------------------------------------------------------------------ MyYesWindow

TEST(MyYesWindow, LayoutTextsAndMenuBar)
{
    MyYesWindow w;
    EXPECT_TRUE(w.windowTitle().isEmpty());
    // Sizes and positions are taken within Body, which lies below the menu bar, so the bar's
    // height does not enter the numbers.
    EXPECT_EQ(w.Body->size(), QSize(509, 185));
    // Yes stands left of Cancel here, the reverse of MessageChoice: it ends at x 398 and Cancel
    // starts at 410.
    EXPECT_EQ(w.YesButton->geometry(), QRect(318, 157, 80, 20));
    EXPECT_EQ(w.CancelButton->geometry(), QRect(410, 157, 80, 20));
    EXPECT_EQ(w.GroupBox1->geometry(), QRect(7, 24, 495, 121));
    // Group-box children sit at their window coordinates.
    EXPECT_EQ(w.LabelText->mapTo(w.Body, QPoint(0, 0)), QPoint(80, 39));
    // mapTo() adds the group box's own offset of (7, 24), so this label sits at (73, 65) inside
    // the box.
    EXPECT_EQ(w.LabelText2->mapTo(w.Body, QPoint(0, 0)), QPoint(80, 89));
    EXPECT_EQ(w.Canvas1->mapTo(w.Body, QPoint(0, 0)), QPoint(14, 39));
    EXPECT_TRUE(w.LabelText->font().bold());
    EXPECT_EQ(w.LabelText->font().pixelSize(), 14);
    // The folder question's two lines must fit the heading's design size, or
    // the user never sees the question itself.
    const QString question =
        "The folder path entered does not exist\nDo you want to create this folder?";
    // Measures the question wrapped at 410 pixels. The height of 1000 is only room to lay it out
    // in; the rectangle returned has the height the text really takes.
    const QRect need = QFontMetrics(w.LabelText->font())
                           .boundingRect(QRect(0, 0, 410, 1000), Qt::TextWordWrap, question);
    EXPECT_LE(need.height(), w.LabelText->height());
    EXPECT_FALSE(w.LabelText2->font().bold());
    EXPECT_TRUE(w.LabelText->text().isEmpty() && w.LabelText2->text().isEmpty());

    auto* bar = w.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr) << "the question shows the program's menu bar";
    QStringList menus;
    for (QAction* a : bar->actions())
        menus << a->text();
    // Compared as a list, so the order of the menus counts as well as their names.
    EXPECT_EQ(menus, (QStringList{"File", "View", "Window", "Help"}));
    EXPECT_GE(w.Body->y(), bar->height());
}

TEST(MyYesWindow, AnswersAndResetOnOpen)
{
    // The window resets the answer when it opens, so an earlier "Yes" never
    // carries over; only "Yes" answers true.
    const Way ways[] = {Way::Yes, Way::Cancel, Way::Escape, Way::CloseBox, Way::Return};
    for (Way way : ways) {
        ScriptedPrompter p;
        QString heading, text;
        // The texts are copied out before the dialog is answered, so the checks after Ask() need
        // no dialog to be alive.
        p.onDialog = [&](QDialog* d) {
            heading = d->findChild<QLabel*>("LabelText")->text();
            text = d->findChild<QLabel*>("LabelText2")->text();
            answer(d, way);
            return d->result();
        };
        // Start from an earlier Yes: if opening did not reset it, Cancel, Escape and the close box
        // would still read true.
        DialogResults::m_MyYesWindowResponse = true;
        const bool r = MyYesWindow::Ask(
            "The folder path entered does not exist\nDo you want to create this folder?",
            "/home/op/ZN7", nullptr);
        EXPECT_EQ(r, way == Way::Yes) << wayName(way);
        EXPECT_EQ(DialogResults::m_MyYesWindowResponse, way == Way::Yes) << wayName(way);
        EXPECT_EQ(heading,
                  "The folder path entered does not exist\nDo you want to create this folder?");
        EXPECT_EQ(text, "/home/op/ZN7");
    }
}

TEST(MyYesWindow, FocusGoesToCancelOnEveryActivation)
{
    MyYesWindow w;
    w.show();
    w.activateWindow();
    // Activation arrives through the event loop, so the focus is worth checking only once the
    // window is really active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.focusWidget(), w.CancelButton);

    // Away to another window and back: Cancel again, not Yes.
    w.YesButton->setFocus();
    // Qt remembers the focused control of each window and gives it the focus back on return, which
    // would be Yes here. Only a real change of active window shows that activation moves it to
    // Cancel.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(w.focusWidget(), w.CancelButton);

}

TEST(MyYesWindow, TallerWindowMovesOnlyTheButtons)
{
    MyYesWindow w;
    w.show();
    // Taken before resizing, as the reference for the parts that must stay put.
    const QRect box = w.GroupBox1->geometry(), label = w.LabelText->geometry();
    const QRect icon = w.Canvas1->geometry();
    w.resize(w.width() + 60, w.height() + 40);
    QApplication::processEvents();
    // The window grew by 60 by 40: y goes from 157 to 197, while x stays 318 despite the extra
    // width.
    EXPECT_EQ(w.YesButton->geometry(), QRect(318, 197, 80, 20));
    EXPECT_EQ(w.CancelButton->geometry(), QRect(410, 197, 80, 20));
    EXPECT_EQ(w.GroupBox1->geometry(), box);
    EXPECT_EQ(w.LabelText->geometry(), label);
    EXPECT_EQ(w.Canvas1->geometry(), icon);
}

// ------------------------------------------------------------------ MyMsgBoxWin

class MyMsgBoxTest : public testing::Test {
protected:
    void TearDown() override
    {
        // The message window outlives the call that showed it, so it is removed here to keep one
        // test's window out of the next. Deleting null does nothing, so a test that already closed
        // it is fine.
        delete MyMsgBoxWin::existing();
    }
};

TEST_F(MyMsgBoxTest, ReplacesTextInsteadOfQueueing)
{
    MyMsgBoxWin::ShowMessage("Unable to write to Q9");
    MyMsgBoxWin* first = MyMsgBoxWin::existing();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    MyMsgBoxWin::ShowMessage("Cannot create folder!\nInvalid Path!");
    EXPECT_EQ(MyMsgBoxWin::existing(), first);
    EXPECT_EQ(first->MyMsgBoxText->text(), "Cannot create folder!\nInvalid Path!");

    // existing() can name only one window, so a second one left on the screen would show up only
    // in this count.
    int shown = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MyMsgBoxWin*>(w) && w->isVisible())
            ++shown;
    EXPECT_EQ(shown, 1);

    // An empty message is still a message: it blanks the text and does not close the window.
    MyMsgBoxWin::ShowMessage("");
    EXPECT_TRUE(first->MyMsgBoxText->text().isEmpty());
    EXPECT_TRUE(first->isVisible());
}

TEST_F(MyMsgBoxTest, LayoutAndPlainBoldText)
{
    // Left to detect the format itself, a QLabel would take this for rich text and swallow the
    // tags. The bold comes from the label's font, not from the markup.
    MyMsgBoxWin::ShowMessage("<b>ER;</b> reply & more");
    MyMsgBoxWin* w = MyMsgBoxWin::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->windowTitle().isEmpty());
    EXPECT_EQ(w->size(), QSize(382, 137));
    EXPECT_EQ(w->MyMsgBoxText->geometry(), QRect(88, 41, 266, 76));
    EXPECT_EQ(w->MyMsgBoxText->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->MyMsgBoxText->font().bold());
    EXPECT_EQ(w->PushButton1->text(), "OK");
    EXPECT_EQ(w->PushButton1->geometry(), QRect(274, 105, 80, 30));
    EXPECT_TRUE(w->PushButton1->isDefault()); // Return presses "OK"
    EXPECT_EQ(w->Canvas1->geometry(), QRect(20, 41, 48, 48));

    // Resizing moves nothing and the label keeps its size.
    w->resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(w->MyMsgBoxText->geometry(), QRect(88, 41, 266, 76));
    EXPECT_EQ(w->PushButton1->geometry(), QRect(274, 105, 80, 30));
}

// A message longer than the laid-out box (a lost link names a device and
// says what to do) is shown whole, OK under it inside the window; the next
// short message has the window as laid out again.
TEST_F(MyMsgBoxTest, ALongMessageIsShownWholeAndAShortOneHasTheLayoutBack)
{
    // Mixes a long device path without spaces, a line break and ordinary words, so the height
    // depends on how the text really wraps.
    const QString lost =
        "Test Communications: the link to the ZN7 (the serial port "
        "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0) was lost.\nCheck the "
        "cable and that the serial adapter is plugged in, press Test Communications to "
        "reconnect, then try again.";
    MyMsgBoxWin::ShowMessage(lost);
    MyMsgBoxWin* w = MyMsgBoxWin::existing();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(CaptionFits::fits(w->MyMsgBoxText));
    // QRect::bottom() is the last row inside the rectangle, so a greater y means the button starts
    // below the text.
    EXPECT_GT(w->PushButton1->y(), w->MyMsgBoxText->geometry().bottom());
    EXPECT_LE(w->PushButton1->geometry().bottom(), w->height());
    // The window makes room by growing in height only.
    EXPECT_EQ(w->width(), 382);

    MyMsgBoxWin::ShowMessage("ZN7 is not responding.");
    // The same window is used again, so the growth for the long message has to be undone rather
    // than avoided by starting afresh.
    EXPECT_EQ(MyMsgBoxWin::existing(), w);
    EXPECT_EQ(w->size(), QSize(382, 137));
    EXPECT_EQ(w->MyMsgBoxText->geometry(), QRect(88, 41, 266, 76));
    EXPECT_EQ(w->PushButton1->geometry(), QRect(274, 105, 80, 30));
}

// A one-line status line given a text wider than itself wraps it and grows
// upwards, its bottom and sides kept; a text that fits has it back at its
// own height.
TEST(StatusLine, ALongTextIsShownWholeAndAShortOneHasTheLineBack)
{
    QWidget window;
    window.resize(600, 540);
    auto* line = new QLabel(&window);
    line->setGeometry(8, 519, 549, 18);
    window.show();
    const QString lost = "Link to the ZN7 lost (the serial port "
                         "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0): press "
                         "Test Communications on the Port tab";
    WindowKit::SetStatusText(line, lost);
    EXPECT_EQ(line->text(), lost);
    EXPECT_TRUE(CaptionFits::fits(line));
    EXPECT_GT(line->height(), 18);
    // The line starts at y 519 and is 18 high, so its last row is 519 + 18 - 1 = 536. A taller
    // label must therefore have a smaller y.
    EXPECT_EQ(line->geometry().bottom(), 536);
    EXPECT_EQ(line->x(), 8);
    EXPECT_EQ(line->width(), 549);

    WindowKit::SetStatusText(line, "Ready");
    // After the long text the label no longer has its first geometry, so the short text must bring
    // back both the height and the top edge.
    EXPECT_EQ(line->geometry(), QRect(8, 519, 549, 18));
}

TEST_F(MyMsgBoxTest, OkReturnEscapeAndCloseBoxDiscardTheWindow)
{
    // Return and the keypad's Enter are separate keys in Qt, so each is tried.
    const std::function<void(MyMsgBoxWin*)> ways[] = {
        [](MyMsgBoxWin* w) { QTest::mouseClick(w->PushButton1, Qt::LeftButton); },
        [](MyMsgBoxWin* w) { QTest::keyClick(w, Qt::Key_Return); },
        [](MyMsgBoxWin* w) { QTest::keyClick(w, Qt::Key_Enter); },
        [](MyMsgBoxWin* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](MyMsgBoxWin* w) { pressCloseBox(w); },
    };
    for (const auto& close : ways) {
        MyMsgBoxWin::ShowMessage("first");
        // A QPointer turns null when the window is destroyed, which a plain pointer could not
        // show.
        QPointer<MyMsgBoxWin> w = MyMsgBoxWin::existing();
        close(w);
        // Waits for the destruction instead of checking at once, as it may be left to the event
        // loop.
        ASSERT_TRUE(TestEnv::waitUntil([&] { return w.isNull(); }, 2000));
        EXPECT_EQ(MyMsgBoxWin::existing(), nullptr);
        // The next message gets a fresh window.
        MyMsgBoxWin::ShowMessage("second");
        ASSERT_NE(MyMsgBoxWin::existing(), nullptr);
        EXPECT_EQ(MyMsgBoxWin::existing()->MyMsgBoxText->text(), "second");
        // Without this the next round's "first" would only replace the text of this window, and
        // that round would not start from a new one.
        delete MyMsgBoxWin::existing();
    }
}

// ---------------------------------------------------------------- MessageWindow

TEST(MessageWindow, NoticeTextsAndButtons)
{
    int notes = 0;
    QWidget* over = nullptr;
    // Stands for showing the release notes: it counts the calls and keeps the window it was
    // handed.
    MessageWindow w(nullptr, [&](QWidget* notice) {
        ++notes;
        over = notice;
    });
    EXPECT_EQ(w.windowTitle(), "ZN7 New Firmware");
    EXPECT_EQ(w.size(), QSize(333, 120));
    EXPECT_EQ(w.StaticText1->text(), "New firmware is available for your ZN7.");
    EXPECT_EQ(w.PushButton1->text(), "View Release Notes");
    EXPECT_EQ(w.PushButton2->text(), "Close");
    // Both buttons 30 high once open, 4 pixels above the bottom edge.
    EXPECT_EQ(w.PushButton1->geometry(), QRect(20, 86, 163, 30));
    EXPECT_EQ(w.PushButton2->geometry(), QRect(244, 86, 69, 30));
    EXPECT_EQ(w.findChild<QMenuBar*>(), nullptr);

    w.show();
    // Clicked twice to show that the button works again after its first use.
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    QTest::mouseClick(w.PushButton1, Qt::LeftButton);
    EXPECT_EQ(notes, 2);
    EXPECT_EQ(over, &w) << "what is said of the notes goes over the notice";
    EXPECT_TRUE(w.isVisible()) << "the notice stays open after the notes";

    // Neither button is the cancel or the default button.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        // A QDialog normally closes on Escape, and Return presses a default or auto-default
        // button; the notice must do neither.
        QTest::keyClick(&w, Qt::Key(key));
        EXPECT_TRUE(w.isVisible()) << "key " << key << " closed the notice";
    }
    // Return could also have pressed View Release Notes, which would leave the window open; the
    // unchanged count rules that out.
    EXPECT_EQ(notes, 2);
}

TEST(MessageWindow, CloseAndCloseBoxReturnAlike)
{
    const std::function<void(MessageWindow*)> ways[] = {
        [](MessageWindow* w) { QTest::mouseClick(w->PushButton2, Qt::LeftButton); },
        [](MessageWindow* w) { pressCloseBox(w); },
    };
    for (const auto& close : ways) {
        MessageWindow w;
        ScriptedPrompter p;
        p.onDialog = [&](QDialog* d) {
            d->show();
            // The cast holds because the only dialog run through this prompter is w.
            close(static_cast<MessageWindow*>(d));
            return d->result();
        };
        // Rejected is 0, which is also the result of a dialog that was never closed, so the
        // visibility check after it is what proves the closing.
        EXPECT_EQ(Prompter::instance().exec(&w), QDialog::Rejected);
        EXPECT_FALSE(w.isVisible());
    }
}

} // namespace
