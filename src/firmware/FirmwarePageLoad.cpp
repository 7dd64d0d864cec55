// The Firmware page's two send buttons and the load sequence they start:
// radio and model check, folder rescan, progress window, the MCU and DSP
// loads at 38400 bit/s (on a serial link; behind a network adapter at the
// adapter's speed), then the old speed, the report and a fresh radio
// check. The whole sequence holds the radio-busy guard, so nothing else
// reaches the link while it runs (its waits let the window stay live).
#include "firmware/FirmwarePage.h"

#include "app/AppHooks.h"
#include "app/BusyNotice.h"
#include "app/ProgressWin.h"
#include "app/Prompter.h"
#include "app/WindowReport.h"
#include "base/Globals.h"
#include "base/RevisionedFilename.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/MCULoader.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {
// Greys the controls for the load's length and then gives each back the
// state it had. The load reads the images from the folder as it found it:
// another folder chosen, or files fetched into it, in the middle would give
// the DSP load another image, or none.
class HoldControls {
public:
    explicit HoldControls(std::initializer_list<QWidget*> controls)
    {
        for (QWidget* c : controls) {
            m_held.emplace_back(c, c->isEnabled());
            c->setEnabled(false);
        }
    }
    ~HoldControls()
    {
        for (const auto& [c, was] : m_held)
            if (c)
                c->setEnabled(was);
    }
    HoldControls(const HoldControls&) = delete;
    HoldControls& operator=(const HoldControls&) = delete;

private:
    std::vector<std::pair<QPointer<QWidget>, bool>> m_held;
};
} // namespace

FirmwareLoad::Labels FirmwarePage::mcuLabels() const
{
    return {MCUavailableText->text(), [this](const QString& t) { MCUinstalledText->setText(t); }};
}

FirmwareLoad::Labels FirmwarePage::dspLabels() const
{
    return {DSP1availableText->text(), [this](const QString& t) { DSP1installedText->setText(t); }};
}

void FirmwarePage::SendZN7Button_Action()
{
    SendZN7Button->setEnabled(false);
    SendAllTimer->setSingleShot(true);
    SendAllTimer->start();
}

void FirmwarePage::SendZN7AllButton_Action()
{
    SendZN7AllButton->setEnabled(false);
    SendNewTimer->setSingleShot(true);
    SendNewTimer->start();
}

void FirmwarePage::SendAllTimer_Action() { RunLoadSequence(true); }

void FirmwarePage::SendNewTimer_Action() { RunLoadSequence(false); }

void FirmwarePage::RunLoadSequence(bool sendAll)
{
    QPushButton* const button = sendAll ? SendZN7Button : SendZN7AllButton;
    RadioBusy::Guard guard(QStringLiteral("Firmware load"));
    if (!guard) {
        // Another radio operation (perhaps the other load) runs: this click
        // is refused, and its button is given back.
        button->setEnabled(true);
        BusyNotice::say(window);
        return;
    }
    // A link that cannot be opened has said why; the window shows no radio.
    if (!LinkOpening::ensure(window))
        return;
    const HoldControls folder{DefaultButton, BrowseButton, FolderPath, CopyNewFilesButton};

    WindowReport report(window);
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    bool haveSavedSpeed = false;
    double savedSpeed = 0;
    bool progressOpened = false;
    QString failedImage; // "MCU" or "DSP" when that image's load failed

    // Returns false only for the one way out that skips the closing steps.
    const bool closing = [&]() -> bool {
        // Radio and model.
        bool wrongModel = false;
        if (sendAll) {
            if (RadioState::isMain() && !CheckZN7Revisions()) {
                SendButtonsFollowColumns();
                return false; // it has said why; no closing steps, no "Ready"
            }
            wrongModel = RadioState::isMain() && !isZN7();
        } else {
            wrongModel = RadioState::isMain() && !isZN7();
            if (!wrongModel && !CheckZN7Revisions())
                return true; // it has said why
        }
        if (wrongModel) {
            WrongModelDisplay();
            return true;
        }

        // Files.
        savedSpeed = Globals::m_dwBaudRate;
        haveSavedSpeed = true;
        Checklocalfiles();
        if (!HasRequiredFiles()) {
            Globals::SetStatusText(QStringLiteral("One or more required firmware files is missing."));
            Globals::SetStatusText(QStringLiteral("Copy new files from Dorventa server"));
            Prompter::instance().message(
                QStringLiteral("One or more required firmware files is missing.\n\nCopy new files "
                               "from Dorventa server"),
                window);
            return true;
        }

        // Send-new takes what is newer by the revisions just read and the
        // folder just scanned; what an earlier check found may be stale.
        if (!sendAll && !JudgeNewImages()) {
            // An installed revision the radio's answers did not give is no
            // revision to compare: whether the folder's is newer is not known.
            const bool unread = RadioState::isMain()
                                && (!RadioState::m_mcuRevision.known()
                                    || !RadioState::m_dspRevision.known());
            Globals::SetStatusText(
                unread ? QStringLiteral("The ZN7's installed firmware revisions could not be read, "
                                        "so whether newer firmware is available is not known and "
                                        "nothing was sent; \"Check Revisions Now\" asks the ZN7 "
                                        "again.")
                       : QStringLiteral("No new firmware is available for your ZN7"));
            return true;
        }

        // Progress window.
        ProgressWin* progress = ProgressWin::instance(window);
        progress->move(window->x() + 50, window->y() + 150);
        progress->CloseIt->setEnabled(false);
        progress->show();
        progressOpened = true;
        report.step(QStringLiteral("Dorventa ZN7 Utility for Linux Revision ")
                    + App::ShortVersion());
        report.step(QStringLiteral("ZN7 MCU revision ") + Globals::m_strMcuRevision
                    + QStringLiteral(".  ") + LinkState::routeText());
        progress->repaint();
        StatusField->verticalScrollBar()->setValue(StatusField->verticalScrollBar()->maximum());
        Globals::SetStatusText(QStringLiteral("Loading firmware from ") + Globals::m_FolderPath,
                               true);

        // MCU image.
        const bool loadMcu = sendAll ? (!Globals::m_AdvancedMode || MCUcheck->isChecked())
                                     : *newMCUavailable;
        if (loadMcu) {
            RevisionedFilename::m_strpath = RevisionedFilename::m_mstrPath;
            progress->ProgressBar1->setValue(0);
            RadioState::SetBaudRate(38400, report);
            report.step(QStringLiteral("Starting MCU firmware load"));
            progress->ActivityLog->repaint();
            if (!MCULoader::Load(report, mcuLabels())) {
                Globals::SetStatusText(QStringLiteral("MCU firmware load failed"));
                failedImage = QStringLiteral("MCU");
                return true;
            }
            if (!sendAll) {
                // Whether the DSP image is still newer, by the radio and the
                // folder as they are after the MCU load. Quietly: no notice,
                // and the send buttons stay as the click left them until the
                // sequence ends.
                CheckZN7Revisions();
                Checklocalfiles();
                JudgeNewImages();
            }
        }

        // DSP image.
        const bool loadDsp = sendAll ? (!Globals::m_AdvancedMode || DSP1check->isChecked())
                                     : *newDSP1available;
        if (loadDsp) {
            RevisionedFilename::m_strpath = RevisionedFilename::m_dstrPath;
            // The MCU load may have closed the window (trace off, user action).
            progress = ProgressWin::instance(window);
            progress->ProgressBar1->setValue(0);
            RadioState::SetBaudRate(38400, report);
            report.step(QStringLiteral("Starting DSP firmware load"));
            progress->ActivityLog->repaint();
            if (!DSPLoader::Load2(report, dspLabels())) {
                Globals::SetStatusText(QStringLiteral("DSP firmware load failed"));
                failedImage = QStringLiteral("DSP");
            }
        }
        return true;
    }();
    if (!closing)
        return;

    if (haveSavedSpeed)
        FirmwareLoad::RestoreSpeed(int(savedSpeed), report);
    const double elapsed = double(QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0;
    Globals::SetStatusText(QStringLiteral("Elapsed time: ") + QString::number(elapsed)
                               + QStringLiteral(" seconds"),
                           true);
    // A run that opened no progress window (no radio, a missing image,
    // nothing newer) opens none at its end either.
    if (progressOpened && Globals::m_TraceMode) {
        ProgressWin* progress = ProgressWin::instance(window);
        progress->show();
        progress->CloseIt->setEnabled(true);
        report.step(QStringLiteral("Click \"Close\" to close this window"));
        progress->ProgressBar1->setRange(0, 100);
        progress->ProgressBar1->setValue(100);
        progress->repaint();
    } else if (ProgressWin* progress = ProgressWin::existing(); progress && progressOpened) {
        progress->close();
    }
    CheckZN7Revisions();
    // "Ready" ends every run: after a failed load the line before it says
    // plainly that the load failed, below whatever the revision check wrote.
    if (!failedImage.isEmpty())
        Globals::SetStatusText(QStringLiteral("The firmware load failed: the ZN7 may not run the "
                                              "new ")
                               + failedImage + QStringLiteral(" firmware"));
    Globals::SetStatusText(QStringLiteral("Ready"));
    // Both buttons by what the radio and the folder now hold: after a load
    // of everything newer, "Send All New" has nothing left to send.
    SendButtonsFollowColumns();
    if (sendAll) {
        SendZN7Button->repaint();
        App::DoEvents(-1);
    }
}
