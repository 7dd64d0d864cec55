// The Firmware page's two send buttons and the load sequence they start:
// radio and model check, folder rescan, progress window, the MCU and DSP
// loads at 38400 bit/s, then the old speed, the report and a fresh radio
// check. The whole sequence holds the radio-busy guard, so nothing else
// reaches the link while it runs (its waits let the window stay live).
#include "mainwindow/Window1.h"

#include "app/App.h"
#include "app/core/Globals.h"
#include "app/ProgressWin.h"
#include "app/Prompter.h"
#include "app/core/RevisionedFilename.h"
#include "firmware/DSPLoader.h"
#include "firmware/FirmwareLoadUi.h"
#include "firmware/MCULoader.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {
bool statusIs(const char* word)
{
    return Globals::m_FirmwareStatus.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
// The speed as the mask "#####" shows it: digits only, nothing for 0.
QString speedMask(double bps)
{
    // The fraction is cut off before the test for 0, so 38400.0 shows as "38400" and 0.5 shows as
    // nothing.
    const qint64 v = qint64(bps);
    return v == 0 ? QString() : QString::number(v);
}
} // namespace

void Window1::connectFirmwareLoadHandlers()
{
    connect(SendZN7Button, &QPushButton::clicked, this, [this] { SendZN7Button_Action(); });
    connect(SendZN7AllButton, &QPushButton::clicked, this, [this] { SendZN7AllButton_Action(); });
    connect(SendAllTimer, &QTimer::timeout, this, [this] { SendAllTimer_Action(); });
    connect(SendNewTimer, &QTimer::timeout, this, [this] { SendNewTimer_Action(); });
}

// The load runs from the timer's event, so this handler returns at once instead of lasting as long
// as the load. The button is greyed first so that a second click cannot start the timer again, and
// single shot keeps the timer from firing a second load by itself.
void Window1::SendZN7Button_Action()
{
    SendZN7Button->setEnabled(false);
    SendAllTimer->setSingleShot(true);
    SendAllTimer->start();
}

// The button names and timer names cross over: this button starts SendNewTimer, which loads only
// the images flagged as new, while SendZN7Button starts SendAllTimer.
void Window1::SendZN7AllButton_Action()
{
    SendZN7AllButton->setEnabled(false);
    SendNewTimer->setSingleShot(true);
    SendNewTimer->start();
}

void Window1::SendAllTimer_Action() { RunLoadSequence(true); }

void Window1::SendNewTimer_Action() { RunLoadSequence(false); }

// Runs one whole load for either button. sendAll true loads both images, or the ticked ones in
// advanced mode; false loads those that newMCUavailable and newDSP1available flag. The lambda does
// the work and its early returns lead to the shared closing steps, so a failed load still gets the
// old speed back and the progress window put in order.
void Window1::RunLoadSequence(bool sendAll)
{
    QPushButton* const button = sendAll ? SendZN7Button : SendZN7AllButton;
    // The guard lives until the function returns, so it also covers the radio check among the
    // closing steps.
    RadioBusy::Guard guard(QStringLiteral("Firmware load"));
    if (!guard) {
        // Another radio operation (perhaps the other load) runs: this click
        // is refused, and its button is given back.
        button->setEnabled(true);
        return;
    }

    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    // Set only once a speed has been saved. The exits before that point have not changed the
    // speed, and restoring the initial 0 would spoil it.
    bool haveSavedSpeed = false;
    double savedSpeed = 0;

    // Returns false only for the one way out that skips the closing steps.
    const bool closing = [&]() -> bool {
        // Radio and model.
        bool wrongModel = false;
        // For sendAll the revisions are read only when the status is "Main", and the status is
        // then looked at again for the model test, since it may have changed during the check. The
        // other button tests the model first, and then needs the revision check to succeed
        // whatever the status is.
        if (sendAll) {
            if (statusIs("Main") && !CheckZN7Revisions())
                return false; // it has said why; no closing steps, no "Ready"
            wrongModel = statusIs("Main") && !isZN7();
        } else {
            wrongModel = statusIs("Main") && !isZN7();
            if (!wrongModel && !CheckZN7Revisions()) {
                SendZN7AllButton->setEnabled(true);
                return true;
            }
        }
        // The closing steps still run after this, but no speed is restored because none has been
        // saved yet.
        if (wrongModel) {
            WrongModelDisplay();
            return true;
        }

        // Files.
        savedSpeed = Globals::m_dwBaudRate;
        haveSavedSpeed = true;
        // The folder is scanned again just before the load, as its files may have changed since
        // the last scan.
        Checklocalfiles();
        if (!HasRequiredFiles()) {
            Globals::SetStatusText(QStringLiteral("One or more required firmware files is missing."));
            Globals::SetStatusText(QStringLiteral("Copy new files from Dorventa server"));
            Prompter::instance().message(
                QStringLiteral("One or more required firmware files is missing.\n\nCopy new files "
                               "from Dorventa server"),
                this);
            if (!sendAll)
                SendZN7AllButton->setEnabled(true);
            return true;
        }

        // Progress window.
        ProgressWin* progress = ProgressWin::instance(this);
        progress->move(x() + 50, y() + 150);
        // Close stays disabled for the length of the load. In trace mode the closing steps enable
        // it again; otherwise they close the window themselves.
        progress->CloseIt->setEnabled(false);
        progress->show();
        FirmwareLoadUi::progressLog(QStringLiteral("Dorventa ZN7 Utility for Linux Revision ")
                                 + App::ShortVersion());
        FirmwareLoadUi::progressLog(QStringLiteral("ZN7 MCU revision ") + Globals::m_strMcuRevision
                                 + QStringLiteral(". ") + QStringLiteral(" RS232 speed ")
                                 + speedMask(Globals::m_dwBaudRate)
                                 + QStringLiteral(" bit/s."));
        progress->repaint();
        StatusField->verticalScrollBar()->setValue(StatusField->verticalScrollBar()->maximum());
        Globals::SetStatusText(QStringLiteral("Loading firmware from ") + Globals::m_FolderPath,
                               true);

        // MCU image.
        const bool loadMcu = sendAll ? (!Globals::m_AdvancedMode || MCUcheck->isChecked())
                                     : newMCUavailable;
        // In advanced mode with only the DSP box ticked, sendAll skips this block and goes
        // straight to the DSP image. Outside advanced mode the boxes are not consulted.
        if (loadMcu) {
            // m_strpath is shared by both loads, so it must be pointed at the right image before
            // each one: at the MCU file here and at the DSP file further down.
            RevisionedFilename::m_strpath = RevisionedFilename::m_mstrPath;
            progress->ProgressBar1->setValue(0);
            RadioState::SetBaudRate(38400);
            FirmwareLoadUi::progressLog(QStringLiteral("Starting MCU firmware load"));
            progress->ActivityLog->repaint();
            // A failed MCU load ends the sequence before the DSP image is tried. Returning true
            // still brings the old speed back.
            if (!MCULoader::Load()) {
                Globals::SetStatusText(QStringLiteral("MCU firmware load failed"));
                if (!sendAll)
                    SendZN7AllButton->setEnabled(true);
                return true;
            }
            if (!sendAll) {
                // The radio now runs new MCU firmware, so the revisions and files are compared
                // afresh. loadDsp below reads newDSP1available only after this, so a change these
                // checks make to it decides whether the DSP image follows. mStartup is raised for
                // the one call and must be lowered straight after it.
                CheckZN7Revisions();
                Checklocalfiles();
                mStartup = true;
                CheckNewRevisions();
                mStartup = false;
            }
        }

        // DSP image.
        const bool loadDsp = sendAll ? (!Globals::m_AdvancedMode || DSP1check->isChecked())
                                     : newDSP1available;
        if (loadDsp) {
            RevisionedFilename::m_strpath = RevisionedFilename::m_dstrPath;
            // The MCU load may have closed the window (trace off, user action).
            progress = ProgressWin::instance(this);
            progress->ProgressBar1->setValue(0);
            // The speed is set again because the MCU block may have been skipped, which would
            // leave the link at its old speed.
            RadioState::SetBaudRate(38400);
            FirmwareLoadUi::progressLog(QStringLiteral("Starting DSP firmware load"));
            progress->ActivityLog->repaint();
            // No early return is needed here: a failure falls through to the same closing steps as
            // a success.
            if (!DSPLoader::Load2()) {
                Globals::SetStatusText(QStringLiteral("DSP firmware load failed"));
                if (!sendAll)
                    SendZN7AllButton->setEnabled(true);
            }
        }
        return true;
    }();
    if (!closing)
        return;

    // The old speed must be back before CheckZN7Revisions() below asks the radio again.
    if (haveSavedSpeed)
        RadioState::SetBaudRate(int(savedSpeed));
    // Milliseconds become seconds with a fraction, so 93500 ms is reported as 93.5.
    const double elapsed = double(QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0;
    Globals::SetStatusText(QStringLiteral("Elapsed time: ") + QString::number(elapsed)
                               + QStringLiteral(" seconds"),
                           true);
    if (Globals::m_TraceMode) {
        ProgressWin* progress = ProgressWin::instance(this);
        progress->show();
        progress->CloseIt->setEnabled(true);
        FirmwareLoadUi::progressLog(QStringLiteral("Click \"Close\" to close this window"));
        // The range is reset first, because a load may have left another maximum, against which
        // 100 would not show as a full bar.
        progress->ProgressBar1->setRange(0, 100);
        progress->ProgressBar1->setValue(100);
        progress->repaint();
    } else if (ProgressWin* progress = ProgressWin::existing()) {
        // existing() yields null when there is no progress window, as after an exit before the
        // load began, and then there is nothing to close.
        progress->close();
    }
    CheckZN7Revisions();
    Globals::SetStatusText(QStringLiteral("Ready"));
    // Only the sendAll button is given back here. The other button is enabled at its own early
    // exits above, and is not touched at this point.
    if (sendAll) {
        SendZN7Button->setEnabled(true);
        SendZN7Button->repaint();
        App::DoEvents(-1);
    }
}
