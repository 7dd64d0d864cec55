// The wizard's four read-only text areas, one family of handlers: the
// context menu's Copy, Cut and Delete (live only with a selection), the
// Control+A, C and X keys, typing that changes nothing, and the end of the
// calibration log kept in view.
#include "WizardFixture.h"
#include "support/NextMenu.h"

#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

namespace {

struct LogAreas : WizardTest, ::testing::WithParamInterface<const char*> {
    QPlainTextEdit* area = nullptr;

    void SetUp() override
    {
        WizardTest::SetUp();
        openWizard(false);
        area = wizard->findChild<QPlainTextEdit*>(GetParam());
        ASSERT_TRUE(area);
        // The area's page in front, the area with the focus.
        wizard->Wizardpanel->setCurrentWidget(area->parentWidget());
        area->setFocus();
        area->setPlainText("alpha\nbeta\ngamma");
        QGuiApplication::clipboard()->setText("kept");
    }

    // Opens the menu with a context click, notes its enabled items and
    // picks one (none: dismiss).
    void menu(const QString& pick, QStringList* enabled = nullptr)
    {
        NextMenu m(pick);
        contextClick(area);
        EXPECT_TRUE(m.shown());
        EXPECT_EQ(m.captions(), (QStringList{"Copy", "Cut", "Delete"}));
        if (enabled)
            *enabled << m.captions(true);
    }

    void select(const QString& word)
    {
        QTextCursor c(area->document());
        const int at = area->toPlainText().indexOf(word);
        c.setPosition(at);
        c.setPosition(at + word.size(), QTextCursor::KeepAnchor);
        area->setTextCursor(c);
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
};

} // namespace

TEST_P(LogAreas, TheMenuActsOnTheSelectionOnly)
{
    QTextCursor at(area->document());
    at.setPosition(3);
    area->setTextCursor(at);
    QStringList enabled;
    menu("Copy", &enabled);
    EXPECT_TRUE(enabled.isEmpty());
    EXPECT_EQ(area->toPlainText(), "alpha\nbeta\ngamma");
    EXPECT_EQ(area->textCursor().position(), 3);
    EXPECT_EQ(clipboard(), "kept");

    select("beta");
    enabled.clear();
    menu("Copy", &enabled);
    EXPECT_EQ(enabled, (QStringList{"Copy", "Cut", "Delete"}));
    EXPECT_EQ(clipboard(), "beta");
    EXPECT_EQ(area->toPlainText(), "alpha\nbeta\ngamma");

    select("gamma");
    menu("Delete");
    EXPECT_EQ(area->toPlainText(), "alpha\nbeta\n");
    EXPECT_EQ(clipboard(), "beta");

    select("alpha");
    menu("Cut");
    EXPECT_EQ(area->toPlainText(), "\nbeta\n");
    EXPECT_EQ(clipboard(), "alpha");

    select("beta");
    menu(QString()); // dismissed
    EXPECT_EQ(area->toPlainText(), "\nbeta\n");

    // A plain click is the area's own: no menu.
    NextMenu none((QString()));
    QTest::mouseClick(area->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::qWait(100);
    EXPECT_FALSE(none.shown());
    EXPECT_EQ(area->toPlainText(), "\nbeta\n");
}

TEST_P(LogAreas, ControlKeysSelectCopyAndCut)
{
    press(Qt::Key_C, Qt::ControlModifier); // nothing selected
    EXPECT_EQ(clipboard(), "kept");
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(area->toPlainText(), "alpha\nbeta\ngamma");

    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(area->textCursor().selectedText(), QString("alpha\u2029beta\u2029gamma"));
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "alpha\nbeta\ngamma");

    select("beta");
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "beta");
    EXPECT_EQ(area->toPlainText(), "alpha\n\ngamma");

    // Typing changes nothing.
    press(Qt::Key_Z);
    press(Qt::Key_Backspace);
    press(Qt::Key_Delete);
    EXPECT_EQ(area->toPlainText(), "alpha\n\ngamma");

    // In an empty area Control+A selects nothing, and Control+C keeps the
    // clipboard as it was.
    area->clear();
    QGuiApplication::clipboard()->setText("kept");
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard(), "kept");
}

INSTANTIATE_TEST_SUITE_P(Areas, LogAreas,
                         ::testing::Values("CalibrateText", "CalibrateSummaryText",
                                           "Calibrate50WattText", "CalibrateMilliwattText"));

// The calibration log keeps its end in view as lines come and as text is
// cut from it.
TEST_F(WizardTest, TheLogKeepsItsEndInView)
{
    openWizard();
    QScrollBar* bar = wizard->CalibrateText->verticalScrollBar();
    for (int i = 0; i < 60; ++i)
        wizard->AppendText(QStringLiteral("line %1\r").arg(i));
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(logLines().last(), "line 59\\xD");

    bar->setValue(0);
    wizard->CalibrateText->setFocus();
    QTextCursor c(wizard->CalibrateText->document());
    c.setPosition(0);
    c.setPosition(8, QTextCursor::KeepAnchor);
    wizard->CalibrateText->setTextCursor(c);
    bar->setValue(0);
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
}
