// The About box and the licence viewer it opens: texts, keys and closing
// clicks of the box, and the licence shown as styled text (never markup),
// read once per viewer, with a missing file reported and no viewer left.
#include "app/AboutWindow.h"
#include "app/AppHooks.h"
#include "base/Globals.h"
#include "app/LicenseView.h"
#include "app/ProgressWheel.h"

#include "DialogTestKit.h"
#include "support/ScriptedPrompter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace {

class AboutLicenseTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(help.isValid());
        Globals::appHelpFolder = help.path();
        Globals::fileToDisplay.clear();
    }
    void TearDown() override
    {
        delete LicenseView::existing();
        delete AboutWindow::existing();
        Globals::appHelpFolder.clear();
        Globals::fileToDisplay.clear();
    }

    void shipLicence()
    {
        ASSERT_TRUE(QFile::copy(TestEnv::sourceDir() + "/Help/License.rtf",
                                help.filePath("License.rtf")));
    }
    void writeLicence(const QByteArray& rtf)
    {
        QFile f(help.filePath("License.rtf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rtf);
    }
    static int viewersOpen()
    {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<LicenseView*>(w))
                ++n;
        return n;
    }
    // The text of every bold stretch of the viewer's text.
    static QStringList boldTexts(QTextDocument* doc)
    {
        QStringList out;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                    out << it.fragment().text();
        return out;
    }

    QTemporaryDir help;
};

TEST_F(AboutLicenseTest, AboutBoxTexts)
{
    AboutWindow* a = AboutWindow::ShowAbout();
    ASSERT_TRUE(a->isVisible());
    EXPECT_EQ(a->windowTitle(), "About");
    EXPECT_EQ(a->size(), QSize(398, 213));
    ASSERT_FALSE(App::ShortVersion().isEmpty());
    EXPECT_EQ(a->StaticText2->text(), "Revision " + App::ShortVersion());
    EXPECT_EQ(a->StaticText1->text(), "Dorventa ZN7 Utility");
    EXPECT_EQ(a->StaticText3->text(), "All Rights Reserved");
    EXPECT_FALSE(a->StaticText4->text().isEmpty());
    EXPECT_EQ(a->StaticText3->font().pixelSize(), 12);
    // Single-line labels: every text fits its label.
    for (QLabel* l : {a->StaticText1, a->StaticText2, a->StaticText3, a->StaticText4,
                      a->StaticText5, a->StaticText6})
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
            << l->objectName().toStdString();
    EXPECT_EQ(a->PushButton1->text(), "View License Agreement");
    EXPECT_EQ(a->PushButton1->geometry(), QRect(20, 176, 182, 30));
    EXPECT_EQ(a->PushButton2->text(), "OK");
    EXPECT_EQ(a->PushButton2->geometry(), QRect(292, 176, 86, 30));
    EXPECT_TRUE(a->PushButton2->isDefault());
    EXPECT_EQ(a->findChild<QMenuBar*>(), nullptr);
    // OK is the default button but there is no cancel button.
    QTest::keyClick(a, Qt::Key_Escape);
    EXPECT_TRUE(a->isVisible()) << "Escape closed the About box";
    // A second showing while it is open brings the same box forward.
    EXPECT_EQ(AboutWindow::ShowAbout(), a);
}

TEST_F(AboutLicenseTest, AboutBoxClosesByOkReturnCloseBoxAndBackgroundRelease)
{
    const std::function<void(AboutWindow*)> ways[] = {
        [](AboutWindow* a) { QTest::mouseClick(a->PushButton2, Qt::LeftButton); },
        [](AboutWindow* a) { QTest::keyClick(a, Qt::Key_Return); },
        [](AboutWindow* a) { DialogTestKit::pressCloseBox(a); },
        [](AboutWindow* a) {
            const QPoint background(250, 190); // below the frame, between the buttons
            QTest::mousePress(a, Qt::LeftButton, {}, background);
            EXPECT_TRUE(a->isVisible()) << "the press alone does not close";
            QTest::mouseRelease(a, Qt::LeftButton, {}, background);
        },
        [](AboutWindow* a) { QTest::mouseClick(a, Qt::RightButton, {}, QPoint(250, 190)); },
    };
    for (const auto& close : ways) {
        QPointer<AboutWindow> a = AboutWindow::ShowAbout();
        close(a);
        ASSERT_TRUE(TestEnv::waitUntil([&] { return a.isNull(); }, 2000));
        // The next showing starts afresh.
        AboutWindow* again = AboutWindow::ShowAbout();
        EXPECT_EQ(again->StaticText2->text(), "Revision " + App::ShortVersion());
        delete again;
    }
}

TEST_F(AboutLicenseTest, LicenceShowsAsStyledTextNotMarkup)
{
    shipLicence();
    AboutWindow* a = AboutWindow::ShowAbout();
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);

    LicenseView* v = LicenseView::existing();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), "ZN7 Utility License Agreement");
    EXPECT_EQ(Globals::fileToDisplay, "License.rtf");

    const QString shown = v->TextArea1->toPlainText();
    EXPECT_TRUE(shown.startsWith("ZN7 Utility License Agreement"));
    for (const char* markup : {"{\\rtf", "\\par", "\\b", "fonttbl", "Helvetica;", "\\'"})
        EXPECT_FALSE(shown.contains(markup)) << markup;
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Copyright \u00A9 Dorventa")));

    const QStringList bold = boldTexts(v->TextArea1->document());
    EXPECT_TRUE(bold.contains("1. Permission to use")) << bold.join(" | ").toStdString();
    EXPECT_FALSE(bold.join(' ').contains("You may install"));

    EXPECT_TRUE(v->TextArea1->isReadOnly());
    QScrollBar* bar = v->TextArea1->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0) << "the agreement is longer than the window";
    EXPECT_EQ(bar->value(), 0) << "it opens at its top";
    EXPECT_FALSE(v->ProgressWheel1->isVisible()) << "the wheel goes once the text is in";
    EXPECT_TRUE(a->isVisible()) << "the About box stays open";

    // Closing the About box leaves the viewer open.
    QPointer<AboutWindow> pa = a;
    a->close();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return pa.isNull(); }, 2000));
    EXPECT_TRUE(LicenseView::existing() && LicenseView::existing()->isVisible());
}

TEST_F(AboutLicenseTest, OpenViewerIsNotReadAgainClosedOneIs)
{
    writeLicence("{\\rtf1 first version}");
    AboutWindow* a = AboutWindow::ShowAbout();
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);
    QPointer<LicenseView> v = LicenseView::existing();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->TextArea1->toPlainText(), "first version");

    writeLicence("{\\rtf1 second version}");
    v->setWindowTitle("changed");
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);
    EXPECT_EQ(LicenseView::existing(), v.data());
    EXPECT_EQ(viewersOpen(), 1);
    EXPECT_EQ(v->TextArea1->toPlainText(), "first version");
    EXPECT_EQ(v->windowTitle(), "ZN7 Utility License Agreement");

    QTest::mouseClick(v->PushButton1, Qt::LeftButton);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return v.isNull(); }, 2000));
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);
    ASSERT_NE(LicenseView::existing(), nullptr);
    EXPECT_EQ(LicenseView::existing()->TextArea1->toPlainText(), "second version");
}

// The viewer is wider than the About box: centred over a box near an edge
// of the screen it would stand past that edge, its title bar out of reach.
// It is centred over the box as far as the screen lets it be, and wholly on
// the screen.
TEST_F(AboutLicenseTest, ViewerOpensOnTheScreenWhereverTheAboutBoxIs)
{
    writeLicence("{\\rtf1 licence}");
    AboutWindow* a = AboutWindow::ShowAbout();
    const QRect screen = a->screen()->availableGeometry();
    const struct {
        const char* name;
        QPoint at; // the About box's top left corner
    } places[] = {
        {"left edge", screen.topLeft()},
        {"right edge", QPoint(screen.right() + 1 - a->frameGeometry().width(), screen.top() + 40)},
        {"bottom edge", QPoint(screen.left() + 40, screen.bottom() + 1 - a->frameGeometry().height())},
        {"middle", screen.center() - QPoint(a->width() / 2, a->height() / 2)},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        delete LicenseView::existing();
        a->move(p.at);
        QTest::mouseClick(a->PushButton1, Qt::LeftButton);
        LicenseView* v = LicenseView::existing();
        ASSERT_TRUE(v);
        const QRect r = v->frameGeometry();
        EXPECT_TRUE(screen.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        if (QByteArray(p.name) == "middle")
            EXPECT_LE((r.center() - a->frameGeometry().center()).manhattanLength(), 2);
    }
}

TEST_F(AboutLicenseTest, MissingLicenceIsReportedAndLeavesNoViewer)
{
    ScriptedPrompter p;
    AboutWindow* a = AboutWindow::ShowAbout();
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);
    EXPECT_EQ(p.messages, QStringList{"ERROR: File not found! (License.rtf)"});
    EXPECT_EQ(LicenseView::existing(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(viewersOpen(), 0);
    EXPECT_TRUE(a->isVisible());

    // A folder of that name is no licence either.
    ASSERT_TRUE(QDir(help.path()).mkdir("License.rtf"));
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);
    EXPECT_EQ(p.messages.size(), 2);
    EXPECT_EQ(viewersOpen(), 0);
}

// The licence is read whole into memory: a file past 1 MB is not read, and
// the user is told why instead of seeing a viewer.
TEST_F(AboutLicenseTest, OversizedLicenceIsRefusedWithAMessage)
{
    QByteArray rtf = "{\\rtf1 ";
    rtf += QByteArray((1 << 20) - rtf.size(), 'x') + "}";
    writeLicence(rtf);
    ScriptedPrompter p;
    AboutWindow* a = AboutWindow::ShowAbout();
    QTest::mouseClick(a->PushButton1, Qt::LeftButton);
    EXPECT_EQ(p.messages,
              QStringList{"ERROR: File not read! (License.rtf: it is larger than 1 MB)"});
    EXPECT_EQ(LicenseView::existing(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(viewersOpen(), 0);
}

TEST_F(AboutLicenseTest, ViewerLayoutEscapeAndResize)
{
    writeLicence("{\\rtf1 text}");
    Globals::fileToDisplay = "License.rtf";
    LicenseView* v = LicenseView::Obtain();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->windowTitle(), "ZN7 License Agreement");
    v->show();
    EXPECT_EQ(v->size(), QSize(765, 503));
    EXPECT_EQ(v->TextArea1->geometry(), QRect(13, 14, 739, 438));
    EXPECT_EQ(v->PushButton1->text(), "Close");
    EXPECT_EQ(v->PushButton1->geometry(), QRect(655, 464, 80, 30));
    EXPECT_EQ(v->ProgressWheel1->geometry(), QRect(366, 217, 32, 32));
    EXPECT_EQ(v->TextArea1->focusPolicy(), Qt::NoFocus);

    // The text follows the window's edges; the wheel and Close stay put.
    v->resize(865, 603);
    QApplication::processEvents();
    EXPECT_EQ(v->TextArea1->geometry(), QRect(13, 14, 839, 538));
    EXPECT_EQ(v->PushButton1->geometry(), QRect(655, 464, 80, 30));
    EXPECT_EQ(v->ProgressWheel1->geometry(), QRect(366, 217, 32, 32));

    // The text cannot be edited.
    QTest::keyClicks(v->TextArea1, "typed");
    EXPECT_EQ(v->TextArea1->toPlainText(), "text");

    QPointer<LicenseView> pv = v;
    QTest::keyClick(v, Qt::Key_Escape);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return pv.isNull(); }, 2000));
}

} // namespace
