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
#include "firmware/core/FirmwareLoad.h"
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

// What one load was decided by, held against what the rest of the run
// reads of the same processor.
struct Decided {
    QString device;   // "MCU" or "DSP"
    QLabel* installed;
    RadioState::Revision& now; // the program's belief, as each refresh leaves it
    double& value;             // and its mirrors
    QString& text;
    RadioState::Revision loaded; // what the load was decided by; unknown: no complete load
    RadioState::Revision later;  // a later reading that differs from it

    void readAgain()
    {
        if (loaded.known() && !later.known() && now.known() && now != loaded)
            later = now;
    }
    // Says so, and forgets the revision, when a later reading differed.
    bool contradicted(OperationReport& report)
    {
        if (!later.known())
            return false;
        const QString was = loaded.shown();
        report.log(device + QStringLiteral(" verification failed: after the load the ZN7 reported ")
                   + device + QStringLiteral(" revision ") + later.shown()
                   + QStringLiteral(", not the ") + was
                   + QStringLiteral(" the load was decided by, so its ") + device
                   + QStringLiteral(" revision is unknown and the load may not have taken: \"")
                   + device + QStringLiteral(" firmware load is complete\" above no longer holds"));
        report.beep();
        report.failure(QStringLiteral("The ") + device
                       + QStringLiteral(" firmware load may not have taken: after it the ZN7 "
                                        "reported ")
                       + device + QStringLiteral(" revision ") + later.shown()
                       + QStringLiteral(", not ") + was + QStringLiteral(", so its ") + device
                       + QStringLiteral(" revision is unknown.\n\nTurn the ZN7 off and back on, "
                                        "then press \"Check Revisions Now\": if the installed ")
                       + device + QStringLiteral(" revision is not ") + was
                       + QStringLiteral(", re-try the firmware load."));
        now = RadioState::Revision{};
        value = 9999;
        text = now.shown();
        installed->setText(text);
        return true;
    }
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
    QString unknownImage; // the same when the revision it left is unknown
    // What each load was decided by, and a revision of that processor read
    // later in this run that differs from it: then which of the two the
    // radio runs is not known, and the load's outcome does not stand.
    Decided mcu{QStringLiteral("MCU"), MCUinstalledText, RadioState::m_mcuRevision,
                Globals::m_dwMcuRevision, Globals::m_strMcuRevision};
    Decided dsp{QStringLiteral("DSP"), DSP1installedText, RadioState::m_dspRevision,
                Globals::m_dwDspRevision, Globals::m_strDspRevision};
    // A load that did not complete: failed, or its revision left unknown.
    auto notComplete = [&](const QString& device) {
        if (FirmwareLoad::lastEnding == FirmwareLoad::Ending::RevisionUnknown) {
            // Neither taken nor not taken: the box says which way it leans.
            Globals::SetStatusText(device + QStringLiteral(" firmware load not confirmed: the "
                                                           "ZN7's ")
                                   + device + QStringLiteral(" revision is unknown"));
            unknownImage = device;
        } else {
            Globals::SetStatusText(device + QStringLiteral(" firmware load failed"));
            failedImage = device;
        }
    };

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
                notComplete(mcu.device);
                return true;
            }
            mcu.loaded = RadioState::m_mcuRevision;
            if (!sendAll) {
                // Whether the DSP image is still newer, by the radio and the
                // folder as they are after the MCU load. Quietly: no notice,
                // and the send buttons stay as the click left them until the
                // sequence ends.
                CheckZN7Revisions();
                mcu.readAgain();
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
            const bool loaded = DSPLoader::Load2(report, dspLabels());
            mcu.readAgain(); // its refresh read the MCU's revision too
            if (loaded)
                dsp.loaded = RadioState::m_dspRevision;
            else
                notComplete(dsp.device);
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
    for (Decided* d : {&mcu, &dsp}) {
        d->readAgain();
        if (d->contradicted(report))
            unknownImage = d->device;
    }
    // "Ready" ends every run: after a failed load the line before it says
    // plainly that the load failed, below whatever the revision check wrote.
    if (!failedImage.isEmpty())
        Globals::SetStatusText(QStringLiteral("The firmware load failed: the ZN7 may not run the "
                                              "new ")
                               + failedImage + QStringLiteral(" firmware"));
    else if (!unknownImage.isEmpty())
        Globals::SetStatusText(QStringLiteral("Whether the firmware load took is not known: the "
                                              "ZN7's ")
                               + unknownImage + QStringLiteral(" revision is unknown"));
    Globals::SetStatusText(QStringLiteral("Ready"));
    // Both buttons by what the radio and the folder now hold: after a load
    // of everything newer, "Send All New" has nothing left to send.
    SendButtonsFollowColumns();
    if (sendAll) {
        SendZN7Button->repaint();
        App::DoEvents(-1);
    }
}
