// The Configuration tab's status text tells how the last save or restore
// ended, as things stand now: a failure put down to a lost link keeps its
// outcome, and what a restore that had begun writing left the radio with,
// but drops the lost link once Test Communications has opened the link
// again, and the next operation's outcome replaces it. On the serial
// route (the adapter pulled out and plugged in again) and on the network
// route (the adapter drops its connection), driven by clicks.
#include "support/LinkLoss.h"
#include "support/ProgramFixture.h"

#include "link/LinkState.h"

#include <QLabel>
#include <QPushButton>

namespace {

struct ConfigStatusText : ProgramFixture, ::testing::WithParamInterface<Route> {
    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        chooseRadio(GetParam(), false);
        pressTestCommunications();
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        closeMessageWindow();
        showPage(Window1::ConfigurationPage);
    }
    QString status() const { return w->ConfigStatusText->text(); }
    // The radio back where the person left it, and Test Communications pressed.
    void reconnect(LinkLoss& loss)
    {
        ASSERT_TRUE(loss.restore());
        pressTestCommunications();
        closeMessageWindow();
        ASSERT_FALSE(LinkState::isDown());
        ASSERT_EQ(Globals::m_FirmwareStatus, "Main");
        showPage(Window1::ConfigurationPage);
    }
};

TEST_P(ConfigStatusText, ALostLinkIsNoLongerBlamedOnceItIsBack)
{
    const QString dir = tmp.path();
    prompter.paths.push_back(dir + "/whole");
    click(w->SaveConfigButton);
    ASSERT_EQ(status(), "Configuration was saved to \"whole.ZN7Config\"");

    const struct {
        const char* name;
        QPushButton* Window1::*button;
        const char* path; // picked in the file dialog
        const char* losesAt;
        int nth;
        const char* head;    // the outcome
        const char* partWay; // what the radio was left with; stays true
    } cases[] = {
        {"save", &Window1::SaveConfigButton, "/cut", "^ER", 10, "Configuration was not saved", ""},
        // The link goes just after the radio heard the third write: the
        // read-back of that write may or may not have been answered first.
        {"restore", &Window1::RestoreConfigButton, "/whole.ZN7Config", "^EW", 3,
         "Configuration was not restored",
         "%1 of the 25 writes to the ZN7's memory were confirmed. The ZN7 may now hold part of "
         "the file and part of its old settings: restore again from the same file "
         "(\"whole.ZN7Config\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinkLoss loss(sim, GetParam());
        loss.armAt(c.losesAt, c.nth);
        prompter.paths.push_back(dir + c.path);
        click(w.get()->*c.button);
        ASSERT_TRUE(loss.happened());
        QString partWay = c.partWay;
        if (partWay.contains("%1"))
            partWay = partWay.arg(status().contains(partWay.arg(3)) ? 3 : 2);
        ASSERT_TRUE(LinkState::isDown());
        const QString lost = LinkState::lostText(c.head).section('\n', 0, 0);
        EXPECT_EQ(status(), partWay.isEmpty() ? lost : lost + '\n' + partWay);
        prompter.messages.clear();

        reconnect(loss);
        EXPECT_EQ(status(), partWay.isEmpty() ? QString(c.head) : c.head + QString(": ") + partWay);
        EXPECT_FALSE(status().contains("link")) << status().toStdString();
    }

    // A link that comes back leaves an outcome that did not blame it alone.
    prompter.paths.push_back(dir + "/again");
    click(w->SaveConfigButton);
    ASSERT_EQ(status(), "Configuration was saved to \"again.ZN7Config\"");
    pressTestCommunications();
    closeMessageWindow();
    EXPECT_EQ(status(), "Configuration was saved to \"again.ZN7Config\"");
}

INSTANTIATE_TEST_SUITE_P(Routes, ConfigStatusText, ::testing::Values(Route::Pty, Route::Tcp),
                         [](const ::testing::TestParamInfo<Route>& info) {
                             return std::string(routeName(info.param));
                         });

} // namespace
