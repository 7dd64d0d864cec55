// The one step every radio action takes first: the chosen link opened, and
// what the radio runs asked where it is not known. While that step tells
// the person why it failed (its box is up, and the event loop runs under
// it), a second action goes no further: one box says why.
#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/LinkOpening.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The box of a step: the event loop runs while it is up, and the person
// starts a second action meanwhile.
bool boxUpWhile(const std::function<void()>& secondAction)
{
    QEventLoop box;
    QTimer::singleShot(0, &box, [&] {
        secondAction();
        box.quit();
    });
    box.exec();
    return false; // the step failed, and said why
}

} // namespace

TEST(LinkOpening, ASecondActionWhileTheFirstOnesBoxIsUpGoesNoFurther)
{
    const struct {
        const char* name;
        bool sensing; // the step that fails is the sensing, else the opening
    } cases[] = {{"opening", false}, {"sensing", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleReset::runAll();
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");
        int steps = 0;
        bool secondWentOn = true;
        const auto failing = [&](QObject*) {
            // The person starts the second action under the first box only.
            if (++steps > 1)
                return false;
            return boxUpWhile([&] { secondWentOn = LinkOpening::ensureKnown(nullptr); });
        };
        if (c.sensing) {
            LinkOpening::install([](QObject*) { return true; });
            LinkOpening::installSenser(failing);
        } else {
            LinkOpening::install(failing);
            LinkOpening::installSenser([](QObject*) { return true; });
        }

        EXPECT_FALSE(LinkOpening::ensureKnown(nullptr));
        EXPECT_EQ(steps, 1);
        EXPECT_FALSE(secondWentOn);

        // Once the box is down, the next action tries again.
        EXPECT_FALSE(LinkOpening::ensureKnown(nullptr));
        EXPECT_EQ(steps, 2);
    }
    ModuleReset::runAll();
}

// A radio whose firmware is known is not asked again; one that is not
// known is, and the action goes on only when it answered.
TEST(LinkOpening, TheRadioIsSensedOnlyWhereWhatItRunsIsNotKnown)
{
    const struct {
        const char* status;
        bool answers;
        int sensings;
        bool goesOn;
    } cases[] = {
        {"Main", false, 0, true},    {"BootLoader", false, 0, true}, {"Unknown", true, 1, true},
        {"Unknown", false, 1, false}, {"", true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.answers ? " answers" : " silent"));
        ModuleReset::runAll();
        Globals::m_FirmwareStatus = QString::fromLatin1(c.status);
        int sensings = 0;
        LinkOpening::install([](QObject*) { return true; });
        LinkOpening::installSenser([&](QObject*) {
            ++sensings;
            return c.answers;
        });
        EXPECT_EQ(LinkOpening::ensureKnown(nullptr), c.goesOn);
        EXPECT_EQ(sensings, c.sensings);
    }
    ModuleReset::runAll();
}
