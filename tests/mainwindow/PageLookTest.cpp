// How the pages look once the window has opened (push buttons 30 high, the
// tester's prompt moved): every caption fits its box in the fonts at hand,
// no two controls of a container overlap except where the design lays one
// over another, and a picture of each page goes to <build>/screenshots.
#include "Window1Fixture.h"

#include "app/WindowKit.h"
#include "support/CaptionFits.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>

namespace {

class PageLookTest : public Window1Test {
protected:
    void SetUp() override
    {
        Window1Test::SetUp();
        w->OpenControls();
        WindowKit::SetPushButtonHeights(w.get(), 30);
        QTest::qWait(20);
    }
};

} // namespace

TEST_F(PageLookTest, EveryCaptionFitsItsBox)
{
    for (QWidget* c : w->findChildren<QWidget*>()) {
        if (c->property("tabIndex").isValid())
            EXPECT_TRUE(CaptionFits::fits(c));
    }
    // All six tab titles show whole, without scrolling.
    EXPECT_LE(w->TabPanel1->tabBar()->sizeHint().width(), w->TabPanel1->width());
}

TEST_F(PageLookTest, OpenedPageShowsTheButtonsAndFieldsAsDesigned)
{
    EXPECT_EQ(windowRect(w->StaticText19), QRect(24, 45, 447, 20));
    EXPECT_EQ(windowRect(w->TesterField), QRect(15, 69, 568, 25));
    EXPECT_EQ(windowRect(w->CommandMacroButton[4]), QRect(22, 151, 130, 30));
    EXPECT_EQ(windowRect(w->EditMacrosButton).bottom(), 66);
    EXPECT_EQ(windowRect(w->MemButton[12]).bottom(), 219);
    EXPECT_EQ(windowRect(w->TestCommunicationsButton), QRect(296, 169, 160, 30));
}

TEST_F(PageLookTest, ControlsOfAContainerDoNotOverlapUnlessDesignedTo)
{
    // Overlaps the design lays on purpose (the later control on top).
    const QSet<QPair<QString, QString>> designed = {
        {"IPField", "IPLabel"},
        // The headings reach a few pixels into their group boxes.
        {"StaticText1", "GroupBox2"}, {"GroupBox2", "StaticText21"},
        {"StaticText22", "CheckNewFilesGroup"}, {"Firmwareversionstext", "DownloadGroup"},
        {"StaticText23", "GroupBox1"},
        {"DSP1installedText", "StaticText20"}, {"MCUinstalledText", "StaticText2"},
        {"GroupBox3", "TesterField"}, {"StaticText19", "EditMacrosButton"},
        {"TransmitButton", "CWModeText"}, {"CWModeText", "EditMemoriesButton"},
        {"MemButton", "OptionsButton"},
        {"OutputText", "TermSeparator"}, {"InputText", "TermSeparator"},
        {"AutoscrollCB", "TermSeparator"},
    };
    for (QWidget* parent : w->findChildren<QWidget*>()) {
        QList<QWidget*> kids;
        for (QObject* o : parent->children())
            if (auto* k = qobject_cast<QWidget*>(o); k && k->property("tabIndex").isValid())
                kids.append(k);
        for (int i = 0; i < kids.size(); ++i)
            for (int j = i + 1; j < kids.size(); ++j) {
                if (!kids[i]->geometry().intersects(kids[j]->geometry()))
                    continue;
                const auto pair = qMakePair(kids[i]->objectName(), kids[j]->objectName());
                EXPECT_TRUE(designed.contains(pair))
                    << pair.first.toStdString() << " overlaps " << pair.second.toStdString();
            }
    }
}

TEST_F(PageLookTest, PicturesOfEachPage)
{
    const QString dir = TestEnv::buildDir() + "/screenshots";
    ASSERT_TRUE(QDir().mkpath(dir));
    const char* const names[] = {"port", "firmware", "configuration", "calibration",
                                 "commandtester", "terminal"};
    for (int page = 0; page < 6; ++page) {
        w->TabPanel1->setCurrentIndex(page);
        QTest::qWait(30);
        const QPixmap shot = w->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QString("%1/window1-%2.png").arg(dir, names[page])));
    }
}
