// The invisible divider between the terminal's output and input areas: its
// cursor, its drag, the limits the drag stops at, and how its result holds
// when the window is resized afterwards.
#include "Window1Fixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace {

class TermSplitterTest : public Window1Test {
protected:
    void SetUp() override
    {
        Window1Test::SetUp();
        w->TabPanel1->setCurrentIndex(Window1::TerminalPage);
        QTest::qWait(20);
    }
    // Presses in the divider at local y, then moves the mouse by dy in the
    // given steps, each step relative to the divider where it stands then.
    void drag(int dy, int step)
    {
        QWidget* s = w->TermSeparator;
        QTest::mousePress(s, Qt::LeftButton, {}, QPoint(200, 12));
        const int n = dy / step;
        for (int i = 0; i < n; ++i)
            QTest::mouseMove(s, QPoint(200, 12 + step));
        QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(200, 12));
    }
    QRect out() const { return windowRect(w->OutputText); }
    QRect in() const { return windowRect(w->InputText); }
    QRect sep() const { return windowRect(w->TermSeparator); }
    QRect check() const { return windowRect(w->AutoscrollCB); }
};

} // namespace

TEST_F(TermSplitterTest, DragMovesTheBoundaryAndEverythingAlongIt)
{
    drag(-40, -10);
    EXPECT_EQ(w->m_Mouse_initY, 12);
    EXPECT_EQ(out(), QRect(15, 220, 568, 146));
    EXPECT_EQ(in(), QRect(15, 388, 568, 118));
    EXPECT_EQ(sep(), QRect(104, 365, 479, 24));
    EXPECT_EQ(check(), QRect(16, 367, 100, 20));

    drag(30, 10);
    EXPECT_EQ(out().height(), 176);
    EXPECT_EQ(in(), QRect(15, 418, 568, 88));
}

TEST_F(TermSplitterTest, DragStopsBeforeEitherAreaIsTwentyPixelsOrLess)
{
    // Upwards one pixel at a time: the output area stops at 21.
    drag(-400, -1);
    EXPECT_EQ(out().height(), 21);
    EXPECT_EQ(in(), QRect(15, 263, 568, 243));
    EXPECT_EQ(sep().top(), 240);
    EXPECT_EQ(check().top(), 242);

    // Downwards: the input area stops at 21, its bottom never moving.
    drag(600, 1);
    EXPECT_EQ(in(), QRect(15, 485, 568, 21));
    EXPECT_EQ(out().height(), 243);
    EXPECT_EQ(sep().top(), 462);

    // One step that would overshoot is refused whole.
    const QRect before = in();
    drag(-460, -460);
    EXPECT_EQ(in(), before);
}

TEST_F(TermSplitterTest, ResizeAfterADragKeepsTheInputHeight)
{
    drag(-50, -10);
    resizeContent(680, 640);
    EXPECT_EQ(out(), QRect(15, 220, 648, 236));
    EXPECT_EQ(in(), QRect(15, 478, 648, 128));
    EXPECT_EQ(sep(), QRect(104, 455, 559, 24));
    EXPECT_EQ(check(), QRect(16, 457, 100, 20));
}

TEST_F(TermSplitterTest, CursorShowsOnlyOverTheDivider)
{
    QWidget* s = w->TermSeparator;
    EXPECT_FALSE(s->testAttribute(Qt::WA_SetCursor));
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(s, &enter);
    EXPECT_EQ(s->cursor().shape(), Qt::SizeVerCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(s, &leave);
    EXPECT_FALSE(s->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
}
