// The calibration wizard in the whole program: the main window opened and
// connected to the simulated radio over the network route (Test
// Communications found it, so the Calibrate launcher is on), the wizard
// opened from that launcher, and the run's waits on the test's own clock
// unless a test wants real time.
#pragma once

#include "VirtualLink.h"
#include "calibration/WizardWindow1.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTabWidget>

#include <memory>

class WizardTest : public ProgramFixture {
public:
    std::unique_ptr<VirtualLink> clock;
    zn7sim::TransceiverSettings before;
    QPointer<WizardWindow1> wizard;

    void SetUp() override
    {
        ProgramFixture::SetUp();
        open();
        useTcp();
        w->TestCommunicationsButton->click();
        if (MyMsgBoxWin* box = MyMsgBoxWin::existing())
            box->close();
        ASSERT_TRUE(w->CalibrateButton->isEnabled());
        sim.clearLog();
        sim.clearKeyTimeline();
        before = sim.transceiverSettings();
    }
    void TearDown() override
    {
        WizardLink::install(nullptr);
        if (wizard)
            delete wizard.data();
        ProgramFixture::TearDown();
    }

    // The run's waits on the test's clock.
    void virtualTime()
    {
        clock = std::make_unique<VirtualLink>(sim, *w->DataIO1);
        WizardLink::install(clock.get());
    }

    // Opens the wizard from the main window and goes to its calibration page.
    void openWizard(bool toCalibrationPage = true)
    {
        w->CalibrateButton->click();
        wizard = WizardWindow1::existing();
        ASSERT_TRUE(wizard);
        if (toCalibrationPage) {
            wizard->NextButton->click();
            wizard->NextButton->click();
            ASSERT_EQ(wizard->Wizardpanel->currentIndex(), WizardWindow1::CalibrationPage);
        }
    }

    // A key pressed in the wizard: it goes to the wizard's focus widget.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* focus = wizard->focusWidget();
        QTest::keyClick(focus ? focus : wizard.data(), Qt::Key(key), mods);
    }

    QStringList logLines() const
    {
        return wizard ? wizard->CalibrateText->toPlainText().split('\n', Qt::SkipEmptyParts)
                      : QStringList();
    }
    QStringList summaryLines() const
    {
        return wizard ? wizard->CalibrateSummaryText->toPlainText().split('\n', Qt::SkipEmptyParts)
                      : QStringList();
    }
    int writes(const QByteArray& bytes) const { return clock->writes(bytes); }
    void expectHandedBack() { ExpectHandedBack(sim, before); }
};
