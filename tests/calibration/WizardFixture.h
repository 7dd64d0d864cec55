// The calibration wizard in the whole program: the main window opened and
// connected to the simulated radio over the network route (Test
// Communications found it, so the Calibrate launcher is on), the wizard
// opened from that launcher, and the run's waits on the test's own clock
// unless a test wants real time. Buttons and tabs are pressed with the
// mouse, keys with the keyboard, as a person does.
#pragma once

#include "VirtualLink.h"
#include "calibration/WizardWindow1.h"
#include "support/Presses.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QContextMenuEvent>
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
        Presses::testCommunications(*w);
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

    static void click(QAbstractButton* button) { Presses::click(button); }

    // Opens the wizard from the main window's Calibration tab and goes to
    // its calibration page.
    void openWizard(bool toCalibrationPage = true)
    {
        Presses::showTab(w->TabPanel1, 3);
        click(w->CalibrateButton);
        wizard = WizardWindow1::existing();
        ASSERT_TRUE(wizard);
        if (toCalibrationPage) {
            click(wizard->NextButton);
            click(wizard->NextButton);
            ASSERT_EQ(wizard->Wizardpanel->currentIndex(), WizardWindow1::CalibrationPage);
        }
    }

    // A context click (the right button, as the desktop delivers it) on a
    // text area of the wizard; a menu it opens runs until it is answered.
    static void contextClick(QPlainTextEdit* area)
    {
        QWidget* target = area->viewport();
        const QPoint at(3, 3);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &e);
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
