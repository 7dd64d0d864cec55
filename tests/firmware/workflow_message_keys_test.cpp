// The result box of Test Communications answers the keys a user tries:
// Return and Escape close it, so the next Test Communications is a keystroke
// away.
#include "WorkflowFixture.h"

#include <QPointer>
#include <QTest>

namespace {

struct MessageKeys : Workflow {};

TEST_F(MessageKeys, ReturnAndEscapeCloseTheTestCommunicationsBox)
{
    open();
    useTcp();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        w->TestCommunicationsButton->click();
        ASSERT_TRUE(shownMessage().startsWith("ZN7 MCU revision 03.83."));
        QPointer<MyMsgBoxWin> box = MyMsgBoxWin::existing();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.data()));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box.data(), key);
        EXPECT_TRUE(TestEnv::waitUntil([&] { return box.isNull(); }, 2000)) << key;
    }
}

} // namespace
