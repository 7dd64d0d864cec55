// The quiet radio revision check, its three displays, the firmware folder
// scan and the comparison of installed and available revisions with its
// notice and the release notes.
#include "firmware/FirmwarePage.h"

#include "app/AppHooks.h"
#include "app/BusyNotice.h"
#include "app/DesktopOpener.h"
#include "app/MessageWindow.h"
#include "app/Prompter.h"
#include "base/Globals.h"
#include "base/RevisionedFilename.h"
#include "firmware/core/FirmwareFolderScan.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace {
// Speeds show as plain digits; no speed known shows as nothing.
QString speedText()
{
    const qint64 bps = qint64(Globals::m_dwBaudRate);
    return bps == 0 ? QString() : QString::number(bps);
}

QString plainTitle() { return QStringLiteral("Dorventa ZN7 Utility Revision ") + App::ShortVersion(); }

const QString kDefaultFolderFailed = QStringLiteral(
    "Unable to create default folder.. Something appears to wrong with your hard drive!! "
    "You may be out of disk space.");
} // namespace

// Returns true only when a usable ZN7 or its boot loader answered. A wrong model, a silent radio
// and a busy link all give false. The link is not opened here: ZN7RevisionsTimer_Action does that
// first.
bool FirmwarePage::CheckZN7Revisions(int rounds)
{
    // The guard is held until the method returns, so the log lines, the write and the displays
    // below all run before another radio operation can take its turn.
    RadioBusy::Guard guard(QStringLiteral("revision check"));
    if (!guard) {
        BusyNotice::say(window); // it was asked for by a press, and skips its turn
        return false;
    }

    // Read before Refresh, since the link may go down during it. LogNotResponding compares this
    // with the state afterwards to tell a lost link from a silent radio.
    const bool wasUp = !LinkState::isDown();
    // A radio that answered everything but its serial number, on a link
    // that is still there, is usable; it is said that the number is not
    // known.
    const bool refreshed = RadioState::Refresh(rounds);
    const bool serialUnread = !refreshed && RadioState::mainAnswered() && !LinkState::isDown();
    const bool sensed = refreshed || serialUnread;
    if (!sensed)
        Globals::m_FirmwareStatus = QStringLiteral("Unknown");

    // The model is judged before anything is logged or enabled, so a foreign radio that answered
    // properly never reaches ConnectedDisplay, which would enable its buttons.
    if (RadioState::isMain() && !isZN7()) {
        WrongModelDisplay();
        return false;
    }

    if (RadioState::isUnknown()) {
        LogNotResponding(wasUp);
    } else if (RadioState::isBootLoader()) {
        Globals::SetStatusText(QStringLiteral("ZN7 boot loader is waiting for MCU firmware load."),
                               false);
    } else if (RadioState::isMain()) {
        // With revision 5.67 at 38400 the line reads "ZN7 MCU revision 5.67. RS-232 speed 38400
        // bps."; over the network the address and port take the place of the speed.
        QString line = QStringLiteral("ZN7 MCU revision ") + Globals::m_strMcuRevision;
        if (Globals::m_Networked)
            line += QStringLiteral(". RS-232 via ") + Globals::m_IP + ':'
                    + QString::number(Globals::m_PortNum) + '.';
        else
            line += QStringLiteral(". RS-232 speed ") + speedText() + QStringLiteral(" bps.");
        Globals::SetStatusText(line, false);
        LogUnreadRevisions();
        if (serialUnread)
            Globals::SetStatusText(QString::fromLatin1(kSerialNumberUnread), false);
        // Written only during startup and only to a radio running its main firmware, not to one in
        // its boot loader.
        if (*mStartup)
            DataIO1->Write(QByteArray("tt0;"));
    }

    // A failed check during startup runs neither display, so the columns, title and buttons stay
    // as they were.
    if (sensed)
        ConnectedDisplay();
    else if (!*mStartup)
        NoRadioDisplay();
    return sensed;
}

void FirmwarePage::ZN7RevisionsTimer_Action()
{
    // Asked for by a press: a port that is not open is opened first, or the
    // person is told why it cannot be.
    if (LinkOpening::ensure(window))
        CheckZN7Revisions();
}

void FirmwarePage::LogNotResponding(bool linkWasUp)
{
    // A link that went during the check or before it, not a silent radio,
    // is the cause.
    if ((linkWasUp || DataIO1->WasLost()) && LinkState::isDown())
        Globals::SetStatusText(LinkState::lostText(QStringLiteral("Revision check"))
                                   .replace(QLatin1Char('\n'), QLatin1Char(' ')),
                               false);
    else
        Globals::SetStatusText(QStringLiteral("ZN7 is not responding."), false);
}

void FirmwarePage::LogUnreadRevisions()
{
    // PortPage::showSensed calls this for any radio that answered, including one in its boot
    // loader, so the state is tested again here.
    if (!RadioState::isMain())
        return;
    QStringList unread;
    if (!RadioState::m_mcuRevision.known())
        unread << QStringLiteral("MCU");
    if (!RadioState::m_dspRevision.known())
        unread << QStringLiteral("DSP");
    if (unread.isEmpty())
        return;
    // The list holds one or two names by now. DSP alone gives "The ZN7's DSP revision could not be
    // read"; both give "The ZN7's MCU and DSP revisions could not be read".
    const bool both = unread.size() > 1;
    Globals::SetStatusText(QStringLiteral("The ZN7's ") + unread.join(QStringLiteral(" and "))
                               + (both ? QStringLiteral(" revisions could not be read, so they show "
                                                        "as \"N/A\": \"Check Revisions Now\" "
                                                        "reads them again.")
                                       : QStringLiteral(" revision could not be read, so it shows "
                                                        "as \"N/A\": \"Check Revisions Now\" "
                                                        "reads it again.")),
                           false);
}

void FirmwarePage::WrongModelDisplay(QWidget* over)
{
    Prompter::instance().message(
        QStringLiteral("Connected device does not appear\n to be an Dorventa ZN7"),
        over ? over : window);
    Globals::SetStatusText(QStringLiteral("Connected device does not appear to be an Dorventa ZN7"),
                           false);
    // This text is also state: JudgeNewImages never finds a newer image for a column reading N/A,
    // and SendButtonsFollowColumns keeps both send buttons off when the MCU column reads it.
    MCUinstalledText->setText(QStringLiteral("N/A"));
    DSP1installedText->setText(QStringLiteral("N/A"));
    window->setWindowTitle(plainTitle());
    for (QPushButton* b : {SaveConfigButton, RestoreConfigButton, CalibrateButton, EditBannerButton,
                           EditCWMemoriesButton, SetZN7TimeButton, SendZN7AllButton, SendZN7Button})
        b->setEnabled(false);
}

// Shows what the last refresh left in Globals and asks the radio nothing, so it must follow a
// check that got an answer. It serves both the main firmware and the boot loader.
void FirmwarePage::ConnectedDisplay()
{
    MCUinstalledText->setText(Globals::m_strMcuRevision);
    DSP1installedText->setText(Globals::m_strDspRevision);

    // A number that was never read is not shown as 00000, which would read
    // as the radio's own: a main firmware whose number could not be read
    // says so, and the boot loader, which cannot be asked, shows the number
    // read from this radio before, or says it is not known.
    QString serial;
    // The number is padded to five digits, so 123 shows as 00123; a longer number is not cut.
    if (Globals::m_SerialNumberRead)
        serial = QStringLiteral("%1").arg(Globals::m_SerialNumber, 5, 10, QLatin1Char('0'));
    else if (RadioState::isMain())
        serial = QStringLiteral("not read");
    else
        serial = QString::fromLatin1(kSerialNumberUnknown);
    QString title = QStringLiteral("Dorventa ZN7 Utility v") + App::ShortVersion()
                    + QStringLiteral(" - S/N ") + serial + QStringLiteral(" on ");
    if (Globals::m_Networked) {
        title += Globals::m_IP + ':' + QString::number(Globals::m_PortNum);
    } else {
        // The ticked box means the typed path is the port in use; otherwise the menu's row names
        // it.
        const QString port = PortCheck->isChecked() ? PortField->text() : SerialPortMenu->currentText();
        title += port + QStringLiteral(" at ") + speedText() + QStringLiteral(" bps");
    }
    window->setWindowTitle(title);

    for (QPushButton* b :
         {SaveConfigButton, RestoreConfigButton, CalibrateButton, EditBannerButton, EditCWMemoriesButton})
        b->setEnabled(true);
    // Kept out of the loop above because this button depends on the model as well as on a radio
    // being there.
    SetZN7TimeButton->setEnabled(isLMQ47());
    SetAdvancedControls(Globals::m_AdvancedMode);
}

void FirmwarePage::NoRadioDisplay()
{
    // Dashes are not N/A, so JudgeNewImages still compares these columns. NoteNewRevisions
    // therefore tests for an unknown radio itself before it offers anything.
    MCUinstalledText->setText(QStringLiteral("--"));
    DSP1installedText->setText(QStringLiteral("--"));
    window->setWindowTitle(plainTitle());
    // The two send buttons are not in this list. PortPage calls CheckNewRevisions after this
    // display, and that turns SendZN7AllButton off while the radio is unknown.
    for (QPushButton* b : {SaveConfigButton, RestoreConfigButton, CalibrateButton, EditBannerButton,
                           SetZN7TimeButton, EditCWMemoriesButton})
        b->setEnabled(false);
    SetAdvancedControls(Globals::m_AdvancedMode);
}

// Changes only the buttons, leaving columns, title and radio state alone, so PortPage::LinkLost
// can call it while an operation is still ending. NoRadioDisplay follows once the link is idle.
void FirmwarePage::GreyRadioControls()
{
    for (QPushButton* b : {SaveConfigButton, RestoreConfigButton, CalibrateButton, EditBannerButton,
                           SetZN7TimeButton, EditCWMemoriesButton, SendZN7AllButton, SendZN7Button})
        b->setEnabled(false);
}

// Makes sure there is a firmware folder, then finds the newest MCU and DSP files in it. The
// results go to the available columns, the check boxes and the file names in RevisionedFilename
// that the load uses.
void FirmwarePage::Checklocalfiles()
{
    if (Globals::m_FolderPath.isEmpty() || !QFileInfo::exists(Globals::m_FolderPath)) {
        QApplication::beep();
        Prompter::instance().message(
            QStringLiteral("The firmware folder path is invalid.  It will be set to the default."),
            window);
        const QString home = QDir::homePath();
        if (home.isEmpty()) {
            QApplication::beep();
            Prompter::instance().message(kDefaultFolderFailed, window);
            return;
        }
        // mkdir makes one level at a time, hence two calls. It also returns false for a folder
        // that already exists, so success is judged by the existence test below instead.
        QDir(home).mkdir(QStringLiteral("Dorventa"));
        const QString maker = QDir(home).filePath(QStringLiteral("Dorventa"));
        QDir(maker).mkdir(QStringLiteral("ZN7_Firmware"));
        // The closing slash must stay: ShowReleaseNotes appends its file name directly to this
        // path.
        Globals::m_FolderPath =
            QDir(QDir(maker).filePath(QStringLiteral("ZN7_Firmware"))).absolutePath() + '/';
        if (!QFileInfo::exists(Globals::m_FolderPath)) {
            QApplication::beep();
            Prompter::instance().message(kDefaultFolderFailed, window);
            return;
        }
    }
    FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));

    const QStringList names = FirmwareFolderScan::ListNames(Globals::m_FolderPath);
    // The reference members let the loop write through a const Kind straight into the page's
    // revisions and RevisionedFilename's names.
    struct Kind {
        const QString& prefix;
        QString& revision;
        QLabel* available;
        QCheckBox* check;
        QString& fileName;
    };
    bool missing = false;
    for (const Kind& k : {Kind{FirmwareFolderScan::kMcuPrefix, *hmcuRevision, MCUavailableText,
                               MCUcheck, RevisionedFilename::m_mstrPath},
                          Kind{FirmwareFolderScan::kDspPrefix, *hdspRevision, DSP1availableText,
                               DSP1check, RevisionedFilename::m_dstrPath}}) {
        // The index points into names and is used only when a revision was found; at -1, names.at
        // would be out of range.
        int index = -1;
        k.revision = GetNewestRevision(k.prefix, names, index);
        if (!k.revision.isEmpty()) {
            k.available->setText(FirmwareFolderScan::RevisionDisplay(k.revision));
            k.check->setEnabled(true);
            k.fileName = names.at(index);
        } else {
            k.available->setText(FirmwareFolderScan::kMissing);
            k.check->setChecked(false);
            k.check->setEnabled(false);
            // A single dash stands for "no file"; HasRequiredFiles and SendButtonsFollowColumns
            // compare with exactly this text.
            k.fileName = QStringLiteral("-");
            missing = true;
        }
    }
    // One missing file is enough to turn both buttons off. Finding both does not turn them on
    // here, since that also depends on the radio.
    if (missing) {
        SendZN7Button->setEnabled(false);
        SendZN7AllButton->setEnabled(false);
    }
}

QString FirmwarePage::GetNewestRevision(const QString& prefix, const QStringList& names, int& index)
{
    return FirmwareFolderScan::GetNewestRevision(prefix, names, index);
}

// Besides answering, this sets m_strpath to the MCU file name, even when the answer is false and
// that name is a dash.
bool FirmwarePage::HasRequiredFiles()
{
    RevisionedFilename::m_strpath = RevisionedFilename::m_mstrPath;
    return RevisionedFilename::m_mstrPath != QLatin1String("-")
           && RevisionedFilename::m_dstrPath != QLatin1String("-");
}

bool FirmwarePage::JudgeNewImages()
{
    using FirmwareFolderScan::RevisionValue;
    // Compares the label texts as numbers, so the columns must be filled first. Installed 5.60
    // against available 5.67 is newer; equal revisions are not.
    auto newer = [](QLabel* installed, QLabel* available) {
        return installed->text().compare(QLatin1String("N/A"), Qt::CaseInsensitive) != 0
               && RevisionValue(available->text()) > RevisionValue(installed->text());
    };
    *newMCUavailable = newer(MCUinstalledText, MCUavailableText);
    *newDSP1available = newer(DSP1installedText, DSP1availableText);
    // Taken before the boot loader case below, so the return value speaks for the columns alone,
    // while the MCU flag can be true with nothing newer found.
    const bool anyNew = *newMCUavailable || *newDSP1available;
    // A radio waiting in its boot loader needs its MCU image whatever the
    // columns say.
    if (RadioState::isBootLoader())
        *newMCUavailable = true;
    return anyNew;
}

void FirmwarePage::SendButtonsFollowColumns()
{
    // The call also refreshes the two "new image" flags, not only the local result.
    const bool anyNew = JudgeNewImages();
    const bool bothFound = RevisionedFilename::m_mstrPath != QLatin1String("-")
                           && RevisionedFilename::m_dstrPath != QLatin1String("-");
    const bool otherModel =
        MCUinstalledText->text().compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
    const bool radio = !RadioState::isUnknown() && !otherModel;
    // The ticks count only in advanced mode: there, with neither box ticked, SendZN7Button stays
    // off. Outside it the boxes are ignored.
    const bool chosen = !Globals::m_AdvancedMode || MCUcheck->isChecked() || DSP1check->isChecked();
    SendZN7AllButton->setEnabled(radio && bothFound && anyNew);
    SendZN7Button->setEnabled(radio && bothFound && chosen);
}

void FirmwarePage::CheckNewRevisions()
{
    if (NoteNewRevisions())
        ShowNewFirmwareNotice();
}

// Updates flags, buttons and log, and returns whether the notice is due without showing it, so all
// state is settled before CheckNewRevisions opens a window.
bool FirmwarePage::NoteNewRevisions()
{
    const bool anyNew = JudgeNewImages();
    if (RadioState::isBootLoader())
        SendZN7Button->setEnabled(true);

    bool notice = false;
    if (anyNew && !RadioState::isUnknown()) {
        // Only a running main firmware outside startup earns the notice. PortPage sets *mStartup
        // around its calls to have the buttons updated silently.
        notice = RadioState::isMain() && !*mStartup;
        // Logged as the check finds it: the notice waits for the person.
        if (!RadioState::isBootLoader())
            Globals::SetStatusText(QStringLiteral("New firmware is available for your ZN7"), false);
        SendZN7AllButton->setEnabled(true);
    } else {
        SendZN7AllButton->setEnabled(false);
    }
    GetRevButton->setEnabled(true);
    return notice;
}

void FirmwarePage::ShowNewFirmwareNotice()
{
    QApplication::beep();
    // The window passed to the callback becomes the parent for the release notes' own messages, so
    // they belong to the notice rather than the main window.
    MessageWindow notice(window, [this](QWidget* over) { ShowReleaseNotes(over); });
    Prompter::instance().exec(&notice);
}

void FirmwarePage::NewRevisionsTimer_Action() { CheckNewRevisions(); }

bool FirmwarePage::ShowReleaseNotes(QWidget* over)
{
    if (!over)
        over = window;
    const QString path = Globals::m_FolderPath + QStringLiteral("ffwnotes.rtf");
    const QFileInfo notes(path);
    // The empty path is tested separately because it would leave the bare name "ffwnotes.rtf",
    // which would be looked for in the working directory.
    if (Globals::m_FolderPath.isEmpty() || !notes.exists()) {
        Prompter::instance().message(QStringLiteral("ERROR: File not found! (ffwnotes.rtf)"), over);
        return false;
    }
    const QString file = notes.absoluteFilePath();
    DesktopOpener::open(file,
                        QStringLiteral("The firmware release notes could not be opened: this "
                                       "desktop has no program that opens them.\nThe file is ")
                            + QDir::toNativeSeparators(file) + QLatin1Char('.'),
                        over);
    // True means the file was found and handed over. A desktop that cannot open it is reported
    // through the text given above, not through this result.
    return true;
}
