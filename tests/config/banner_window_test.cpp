// The banner editor opened from the main window's Configuration page, over
// TCP and over a paced pty: a link lost while the banner is read or saved is
// said (naming the link) where the user looks, nothing is reported as
// done, and Save is greyed; a box about a failed save is the top window,
// over the modal editor; a Save pressed while another window holds the
// radio says so; a banner sent leaves its line in the activity log.
#include "base/App.h"
#include "config/BannerWindow.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/CaptionFits.h"
#include "support/Presses.h"
#include "support/ProgramFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

struct Link {
    const char* name;
    Route route;
    bool paced;
};
const Link kLinks[] = {{"Tcp", Route::Tcp, false}, {"PacedPty9600", Route::Pty, true}};
void PrintTo(const Link& l, std::ostream* os) { *os << l.name; }

zn7sim::FaultRule fault(zn7sim::FaultRule::Kind kind, const char* match, int delayMs = 0)
{
    zn7sim::FaultRule f;
    f.kind = kind;
    f.match = match;
    f.delayMs = delayMs;
    return f;
}

struct BannerOnTheMainWindow : ProgramFixture, ::testing::WithParamInterface<Link> {
    QPointer<BannerWindow> banner;
    QObject pollers;

    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        findRadio(GetParam().route, GetParam().paced);
        sim.writeEeprom(0x83, 0xE0, QByteArray("OLD\0", 4));
        for (int i = 0; i < w->TabPanel1->count(); ++i)
            if (w->TabPanel1->tabText(i).startsWith("Configuration"))
                Presses::showTab(w->TabPanel1, i);
        sim.clearLog();
    }
    void TearDown() override
    {
        qDeleteAll(pollers.children());
        delete banner.data();
        delete MyMsgBoxWin::existing();
        ProgramFixture::TearDown();
    }

    // Runs f once, from inside the running exchange's waits, when ready().
    void when(const std::function<bool()>& ready, const std::function<void()>& f)
    {
        auto* t = new QTimer(&pollers);
        QObject::connect(t, &QTimer::timeout, [t, ready, f] {
            if (!ready())
                return;
            t->stop();
            f();
        });
        t->start(5);
    }
    bool heard(const char* prefix) const
    {
        for (const QByteArray& c : sim.commands())
            if (c.startsWith(prefix))
                return true;
        return false;
    }
    void pullTheCable()
    {
        if (GetParam().route == Route::Tcp)
            sim.dropConnections();
        else
            sim.closePty();
    }
    // Presses "Edit Power On Banner..." and runs inside() while the editor
    // is up (shown modally, as the program shows it).
    void editBanner(const std::function<void()>& inside)
    {
        prompter.onDialog = [this, inside](QDialog* d) {
            banner = qobject_cast<BannerWindow*>(d);
            EXPECT_TRUE(banner);
            if (!banner)
                return int(QDialog::Rejected);
            d->show();
            d->activateWindow();
            inside();
            return int(QDialog::Rejected);
        };
        QTest::mouseClick(w->EditBannerButton, Qt::LeftButton);
        EXPECT_EQ(prompter.dialogs, QStringList{"BannerWindow"});
    }
    void expectTheWindowShowsTheLoss()
    {
        ASSERT_TRUE(banner);
        EXPECT_EQ(banner->DisplayStatus->text(), BannerWindow::lostStatus());
        // The modal window keeps the person from the main window's tabs: the
        // text sends them out of it first (Cancel stays enabled for that).
        ASSERT_TRUE(banner->isModal());
        EXPECT_TRUE(banner->DisplayStatus->text().contains("close this window, then press Test Communications on the Port tab"));
        EXPECT_FALSE(banner->SaveButton->isEnabled());
        EXPECT_TRUE(banner->PushButton1->isEnabled());
        CaptionFits::expectAllFit(banner);
    }
};

} // namespace

TEST_P(BannerOnTheMainWindow, ALinkLostWhileTheBannerIsReadIsShown)
{
    sim.addFault(fault(zn7sim::FaultRule::Delay, "^ER83", 300));
    when([&] { return heard("ER83E01687;"); }, [&] { pullTheCable(); });
    editBanner([&] {
        ASSERT_TRUE(LinkState::isDown());
        expectTheWindowShowsTheLoss();
        EXPECT_TRUE(banner->DisplayStatus->text().contains(LinkState::linkName()));
        EXPECT_EQ(banner->EditField1->text(), "");
        EXPECT_EQ(banner->EditField1->placeholderText(), "Could not be read from the radio");
        EXPECT_EQ(shownMessage(), QString());
        // Control+S with Save greyed sends nothing.
        QTest::keyClick(banner->EditField1, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(shownMessage(), QString());
        EXPECT_TRUE(banner->isVisible());
    });
    EXPECT_TRUE(logLines().filter("Banner sent").isEmpty());
}

TEST_P(BannerOnTheMainWindow, ALinkLostWhileTheUserTypesIsShownAtOnce)
{
    editBanner([&] {
        ASSERT_TRUE(banner->SaveButton->isEnabled());
        pullTheCable();
        EXPECT_TRUE(TestEnv::waitUntil(
            [&] { return banner->DisplayStatus->text() == BannerWindow::lostStatus(); }, 5000));
        expectTheWindowShowsTheLoss();

        // The modal editor keeps the user from the Port tab (the tabs are
        // off), but the link opened again (and closed again) shows as well.
        if (GetParam().route == Route::Pty) {
            ASSERT_TRUE(sim.startPty());
            w->DataIO1->SerialPort = sim.ptyPath();
        }
        ASSERT_TRUE(w->DataIO1->Open(report));
        EXPECT_EQ(banner->DisplayStatus->text(), "");
        EXPECT_TRUE(banner->SaveButton->isEnabled());
        w->DataIO1->Close();
        EXPECT_EQ(banner->DisplayStatus->text(), BannerWindow::lostStatus());
        EXPECT_FALSE(banner->SaveButton->isEnabled());
    });
}

TEST_P(BannerOnTheMainWindow, ALinkLostWhileTheBannerIsSavedIsSaid)
{
    editBanner([&] {
        ASSERT_EQ(banner->EditField1->text(), "OLD");
        EXPECT_EQ(banner->DisplayStatus->text(), "");
        QTest::keyClicks(banner->EditField1, "new");
        sim.addFault(fault(zn7sim::FaultRule::Delay, "^E[RW]", 100));
        when([&] { return heard("EW"); }, [&] { pullTheCable(); });
        QTest::mouseClick(banner->SaveButton, Qt::LeftButton);
        ASSERT_TRUE(LinkState::isDown());
        EXPECT_EQ(prompter.messages, QStringList{LinkState::lostText("The banner was not saved")});
        EXPECT_TRUE(prompter.messages.value(0).contains(LinkState::linkName()));
        EXPECT_EQ(prompter.parents, QList<QWidget*>{banner.data()});
        EXPECT_EQ(shownMessage(), QString());
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->EditField1->text(), "NEW");
        expectTheWindowShowsTheLoss();
    });
    EXPECT_TRUE(logLines().filter("Banner sent").isEmpty());
}

// The link lost while the new characters are read back: they went in, so the
// banner is not said to be unsaved, only unconfirmed, naming the lost link.
TEST_P(BannerOnTheMainWindow, ALinkLostUnderTheReadBackLeavesTheBannerUnconfirmed)
{
    editBanner([&] {
        QTest::keyClicks(banner->EditField1, "new");
        // The characters' read-back answers late; the cable goes meanwhile.
        sim.addFault(fault(zn7sim::FaultRule::Delay, "^ER83E003", 300));
        when([&] { return heard("ER83E003"); }, [&] { pullTheCable(); });
        QTest::mouseClick(banner->SaveButton, Qt::LeftButton);
        ASSERT_TRUE(LinkState::isDown());
        EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 4), QByteArray("NEW\0", 4));
        EXPECT_EQ(prompter.messages,
                  QStringList{LinkState::lostText(
                      "The new banner was sent, but could not be confirmed")});
        EXPECT_EQ(prompter.parents, QList<QWidget*>{banner.data()});
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->EditField1->text(), "NEW");
        expectTheWindowShowsTheLoss();
    });
    EXPECT_TRUE(logLines().filter("Banner sent").isEmpty());
}

// The box of a failed save is the window on top: it belongs to the modal
// editor, not to the main window under it.
TEST_P(BannerOnTheMainWindow, TheFailureBoxIsTheTopWindow)
{
    sim.setIgnoreEepromWrites(true);
    editBanner([&] {
        QTest::keyClicks(banner->EditField1, "new");
        QTest::mouseClick(banner->SaveButton, Qt::LeftButton);
        ASSERT_EQ(shownMessage(), "Unable to write to Q9");
        MyMsgBoxWin* box = MyMsgBoxWin::existing();
        EXPECT_EQ(box->parentWidget(), banner.data());
        ASSERT_TRUE(box->windowHandle() && banner->windowHandle());
        // Above the modal editor in the window stack, and the active window.
        EXPECT_EQ(QGuiApplication::modalWindow(), banner->windowHandle());
        EXPECT_EQ(box->windowHandle()->transientParent(), banner->windowHandle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 3000));
        // Answered with the keyboard, it goes; the editor stays with its text.
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(shownMessage(), QString());
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->EditField1->text(), "NEW");
    });
}

TEST_P(BannerOnTheMainWindow, ASaveWhileTheRadioIsBusySaysSoAndASentBannerIsLogged)
{
    editBanner([&] {
        QTest::keyClicks(banner->EditField1, "cq");
        sim.clearLog();
        {
            RadioBusy::Guard other(QStringLiteral("Save ZN7 Configuration"));
            App::PumpScope itsWait; // the press comes through the other operation's wait
            QTest::mouseClick(banner->SaveButton, Qt::LeftButton);
        }
        EXPECT_EQ(banner->DisplayStatus->text(), "The ZN7 is busy with Save ZN7 Configuration.");
        EXPECT_TRUE(sim.commands().isEmpty());
        EXPECT_EQ(shownMessage(), QString());
        EXPECT_TRUE(banner->isVisible());

        QTest::keyClick(banner->EditField1, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(banner && banner->isVisible());
    });
    EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 3), QByteArray("CQ\0", 3));
    EXPECT_EQ(logLines().filter("Banner"), QStringList{"Banner sent"});
}

INSTANTIATE_TEST_SUITE_P(Links, BannerOnTheMainWindow, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<Link>& i) { return std::string(i.param.name); });
