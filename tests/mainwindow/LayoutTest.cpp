// The main window as built: every control where the design puts it, how the
// controls follow the window's size, and the window's minimum size.
#include "LayoutTable.h"
#include "Window1Fixture.h"

#include "base/Globals.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QSet>

namespace {

// The first matching type decides. QAbstractButton covers push buttons, check boxes and radio
// buttons alike; a control of a type not listed, such as a combo box, gives a null string.
QString captionOf(QWidget* c)
{
    if (auto* l = qobject_cast<QLabel*>(c))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(c))
        return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(c))
        return g->title();
    if (auto* t = qobject_cast<QPlainTextEdit*>(c))
        return t->toPlainText();
    return QString();
}

// Where a control must stand when the content area is dw wider and dh
// taller than designed.
QRect lockedRect(const ControlRow& row, int dw, int dh)
{
    const QString locks = QString::fromLatin1(row.locks);
    QRect r(row.left, row.top, row.width, row.height);
    const bool l = locks.contains('L'), t = locks.contains('T');
    const bool rt = locks.contains('R'), b = locks.contains('B');
    // Locked on both sides, a control stretches; locked on the right alone, it moves; otherwise it
    // keeps its left edge and width. TabPanel1, 583 wide by design, becomes 683 when dw is 100.
    if (l && rt)
        r.setWidth(r.width() + dw);
    else if (rt)
        r.translate(dw, 0);
    // The same rule holds for the height, independently of the width. InputText, designed at (15,
    // 428) and 568 by 78, stands at (15, 528) and 668 by 78 when both grow by 100: it stretches
    // sideways but only moves down.
    if (t && b)
        r.setHeight(r.height() + dh);
    else if (b)
        r.translate(0, dh);
    return r;
}

} // namespace

TEST_F(Window1Test, EveryControlStandsAsDesigned)
{
    // The table's rectangles hold for this content size, so a different size would make the row
    // checks below fail together.
    EXPECT_EQ(content()->size(), QSize(600, 540));
    EXPECT_EQ(w->windowTitle(), "Dorventa ZN7 Utility");
    // The loops below index the tabs and pages by number, so the count has to be right first.
    ASSERT_EQ(w->TabPanel1->count(), 6);
    const QStringList tabs = {"Port", "Firmware", "Configuration", "Calibration",
                              "Command Tester/ZN7 Macros", "Terminal"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w->TabPanel1->tabText(i), tabs[i]);
    EXPECT_EQ(w->TabPanel1->currentIndex(), 0);

    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        QWidget* c = control(QString::fromLatin1(row.name));
        ASSERT_NE(c, nullptr);
        // A negative page marks a control that sits directly on the content area instead of on a
        // tab page.
        if (row.page >= 0)
            EXPECT_TRUE(w->TabPanel1->widget(row.page)->isAncestorOf(c));
        else
            EXPECT_EQ(c->parentWidget(), content());
        EXPECT_EQ(windowRect(c), QRect(row.left, row.top, row.width, row.height));
        // A row without a caption leaves the text unchecked.
        if (row.caption)
            EXPECT_EQ(captionOf(c), QString::fromLatin1(row.caption));
        EXPECT_EQ(c->isEnabled(), row.enabled);
        // isVisible() would be false for controls on the pages behind the current one. isHidden()
        // tells only whether the control itself was hidden.
        EXPECT_EQ(!c->isHidden(), row.visible);
    }
}

TEST_F(Window1Test, MembersAreTheNamedControlsAndNoneIsMissingFromTheTable)
{
    // Handlers in other files reach controls through the members; tests and
    // tools reach them by name. Both must be the same widget.
    EXPECT_EQ(w->StatusField, control("StatusField"));
    EXPECT_EQ(w->TesterTermField, control("TesterTermField"));
    EXPECT_EQ(w->TermSeparator, control("TermSeparator"));
    EXPECT_EQ(w->SendZN7AllButton, control("SendZN7AllButton"));
    EXPECT_EQ(w->SerialPortMenu, control("SerialPortMenu"));
    for (int k = 0; k < 16; ++k) {
        // The sixteen buttons of an array share one object name, so the index property is what
        // tells them apart.
        EXPECT_EQ(w->CommandMacroButton[k]->objectName(), "CommandMacroButton");
        EXPECT_EQ(w->CommandMacroButton[k]->property("index").toInt(), k);
        EXPECT_EQ(w->MemButton[k]->objectName(), "MemButton");
        EXPECT_EQ(w->MemButton[k]->property("index").toInt(), k);
    }

    // A set drops repeats, so two rows that lead to the same widget make it smaller than the
    // table, which the size check at the end catches.
    QSet<QWidget*> listed;
    for (const ControlRow& row : kControls)
        listed.insert(control(QString::fromLatin1(row.name)));
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Widgets without this property, such as those Qt creates inside a scroll area, need no
        // row.
        if (c->property("tabIndex").isValid())
            EXPECT_TRUE(listed.contains(c)) << c->objectName().toStdString();
    }
    EXPECT_EQ(listed.size(), int(std::size(kControls)));
}

TEST_F(Window1Test, ResizingMovesAndStretchesExactlyTheLockedControls)
{
    struct Case {
        int dw, dh;
    };
    // Growth in both directions, in each alone, and by unequal amounts. Each case starts from the
    // size the previous one left, so the window also shrinks on the way and rounding or drift
    // would show.
    for (const Case& k : {Case{100, 100}, Case{100, 0}, Case{0, 100}, Case{250, 37}}) {
        SCOPED_TRACE(QString("grown by %1, %2").arg(k.dw).arg(k.dh).toStdString());
        resizeContent(600 + k.dw, 540 + k.dh);
        // If the window did not reach the size asked for, every row would fail for that reason
        // alone, so the test stops here.
        ASSERT_EQ(content()->size(), QSize(600 + k.dw, 540 + k.dh));
        for (const ControlRow& row : kControls) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(windowRect(control(QString::fromLatin1(row.name))),
                      lockedRect(row, k.dw, k.dh));
        }
    }

    // The examples the design gives, spelled out.
    resizeContent(700, 640);
    // These numbers are written out rather than taken from lockedRect, so they also check the
    // table and that function.
    EXPECT_EQ(windowRect(w->TabPanel1), QRect(8, 0, 683, 616));
    EXPECT_EQ(windowRect(w->DisplayStatus), QRect(8, 619, 549, 18));
    EXPECT_EQ(windowRect(w->StatusField), QRect(34, 335, 632, 266));
    EXPECT_EQ(windowRect(w->TesterTermField), QRect(15, 294, 668, 305));
    EXPECT_EQ(windowRect(w->OutputText), QRect(15, 220, 668, 286));
    EXPECT_EQ(windowRect(w->InputText), QRect(15, 528, 668, 78));
    EXPECT_EQ(windowRect(w->AutoscrollCB), QRect(16, 507, 100, 20));
    EXPECT_EQ(windowRect(w->TermSeparator), QRect(104, 505, 579, 24));
    EXPECT_EQ(windowRect(w->BrowseButton), QRect(482, 61, 80, 20));
    EXPECT_EQ(windowRect(w->MemButton[15]), QRect(448, 190, 130, 20));

    // Back to the design size: everything where it started.
    resizeContent(600, 540);
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(windowRect(control(QString::fromLatin1(row.name))),
                  QRect(row.left, row.top, row.width, row.height));
    }
}

TEST_F(Window1Test, WindowKeepsItsMinimumSize)
{
    // The request is below the minimum in both directions, so the content stays at 600 by 540 and
    // the controls keep their design rectangles.
    resizeContent(300, 200);
    EXPECT_EQ(content()->size(), QSize(600, 540));
    EXPECT_EQ(windowRect(w->TabPanel1), QRect(8, 0, 583, 516));
    EXPECT_EQ(windowRect(w->StatusField), QRect(34, 335, 532, 166));
    EXPECT_EQ(windowRect(w->InputText), QRect(15, 428, 568, 78));
}

TEST_F(Window1Test, PortPageDoesNotFollowTheWindow)
{
    QList<QWidget*> port;
    for (const ControlRow& row : kControls)
        if (row.page == 0)
            port.append(control(QString::fromLatin1(row.name)));
    QList<QRect> before;
    // Measured positions are compared with measured ones, without the table's lock letters, so a
    // wrong letter there cannot hide a control that moves.
    for (QWidget* c : port)
        before.append(windowRect(c));
    resizeContent(900, 800);
    for (int i = 0; i < port.size(); ++i)
        EXPECT_EQ(windowRect(port[i]), before[i]) << port[i]->objectName().toStdString();
}

TEST_F(Window1Test, CodeThatMovesAControlKeepsItsLocks)
{
    // The opening makes push buttons 30 high and moves the tester's prompt
    // and entry field; later resizes must start from there, not undo it.
    w->OpenControls();
    // Only the height is changed, to 25. The later growth of 50 in width must give 618 by 25, with
    // the new height kept.
    w->TesterField->resize(w->TesterField->width(), 25);
    // Only the top edge moves: (34, 335) with height 166 becomes (34, 345) with height 156.
    // Growing the content by 50 and 60 then gives 582 by 216.
    w->StatusField->setGeometry(w->StatusField->geometry().adjusted(0, 10, 0, 0));
    EXPECT_EQ(windowRect(w->StaticText19), QRect(24, 45, 447, 20));
    EXPECT_EQ(windowRect(w->TesterField), QRect(15, 69, 568, 25));

    resizeContent(650, 600);
    EXPECT_EQ(windowRect(w->StaticText19), QRect(24, 45, 447, 20));
    EXPECT_EQ(windowRect(w->TesterField), QRect(15, 69, 618, 25));
    EXPECT_EQ(windowRect(w->StatusField), QRect(34, 345, 582, 216));

    // A change made while the window is enlarged holds when it shrinks back.
    w->StatusField->setGeometry(w->StatusField->geometry().adjusted(0, 5, 0, 0));
    resizeContent(600, 540);
    EXPECT_EQ(windowRect(w->StatusField), QRect(34, 350, 532, 151));
    EXPECT_EQ(windowRect(w->TesterField), QRect(15, 69, 568, 25));
}

TEST(Window1Unshown, ControlsStandInPlaceBeforeTheWindowIsShown)
{
    // Areas that build on the window test it without showing it.
    Window1 w;
    QWidget* content = w.centralWidget();
    for (const ControlRow& row : kControls) {
        // Buttons of an array share an object name that has no index in it, so a row name with a
        // bracket cannot be found by a plain findChild.
        if (QString(row.name).contains('('))
            continue;
        SCOPED_TRACE(row.name);
        QWidget* c = w.findChild<QWidget*>(row.name);
        ASSERT_NE(c, nullptr);
        // mapTo adds up the offsets of the parents, so the position can be read although no window
        // is on the screen.
        EXPECT_EQ(QRect(c->mapTo(content, QPoint(0, 0)), c->size()),
                  QRect(row.left, row.top, row.width, row.height));
    }
}

TEST_F(Window1Test, TabKeyFollowsTheDesignedOrder)
{
    // Keyboard focus follows the active window, so the key presses mean nothing until activation
    // has come through.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    // Tab passes over disabled widgets, so this has to be set before the page comes to the front,
    // or the macro buttons could be missing from the chain.
    Globals::m_FirmwareStatus = QStringLiteral("Main"); // the page arms its macros
    w->TabPanel1->setCurrentIndex(Window1::CommandTesterPage);
    QTest::qWait(20);

    QList<QWidget*> expected = {w->EditMacrosButton, w->ClearTextButton, w->TesterField};
    for (QPushButton* b : w->CommandMacroButton)
        expected.append(b);
    w->EditMacrosButton->setFocus(Qt::TabFocusReason);
    // The first control was given the focus by hand, so the steps start at 1. Each key goes to
    // whatever holds the focus, so one wrong step usually makes the later ones fail too.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i])
            << "step " << i << " at "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                             : std::string("nothing"));
    }

    // The Port page: the hidden network block is skipped.
    w->TabPanel1->setCurrentIndex(Window1::PortPage);
    QTest::qWait(20);
    w->SerialPortMenu->setFocus(Qt::TabFocusReason);
    // Two presses from the port menu must reach the refresh button and then the test button, with
    // nothing in between.
    QTest::keyClick(w->SerialPortMenu, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->RefreshPortButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w->TestCommunicationsButton);
}
