// The Firmware page's folder controls ("Default", "Browse", the typed path),
// "Check Revisions Now", the per-image check boxes, the advanced controls,
// the model questions and the activity log's own context menu and key
// commands. (The radio check and folder scan: FirmwarePageRevisions.cpp;
// the load: FirmwarePageLoad.cpp; the download: FirmwarePageDownload.cpp.)
#include "firmware/FirmwarePage.h"

#include "app/AppHooks.h"
#include "app/DialogResults.h"
#include "app/MyMsgBoxWin.h"
#include "app/MyYesWindow.h"
#include "app/Prompter.h"
#include "app/TextAreaMenu.h"
#include "base/Globals.h"
#include "firmware/core/FirmwareFolderScan.h"
#include "firmware/core/FolderPath.h"
#include "firmware/core/OptionModules.h"
#include "link/EepromCommands.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

namespace {
// Shown for a relative path as well as for a folder that could not be created.
const QString kCannotCreate = QStringLiteral("Cannot create folder!\nInvalid Path!");
} // namespace

// Copies the struct of pointers, so the controls must be filled in before the page is built;
// pointers changed later in the caller's struct do not reach it.
FirmwarePage::FirmwarePage(const FirmwarePageControls& controls) : FirmwarePageControls(controls) {}

void FirmwarePage::ScanFolder()
{
    // The scan has to come first, because the send buttons are judged by the columns it fills.
    Checklocalfiles();
    // A running load follows the columns itself when it ends.
    if (!RadioBusy::wouldRefuse())
        SendButtonsFollowColumns();
}

// ---------------------------------------------------------------------------
// Firmware folder.

void FirmwarePage::DefaultButton_Action()
{
    // Before "::" the compiler looks only for namespaces and types, so this FolderPath is the
    // namespace, while the one in the next line is the line edit of the same name.
    Globals::m_FolderPath = FolderPath::defaultFolder();
    FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
    ScanFolder();
    // Its round ends with the new-revision check (connectWorkflowHandlers).
    ZN7RevisionsTimer->setSingleShot(true);
    ZN7RevisionsTimer->start();
}

void FirmwarePage::BrowseButton_Action()
{
    // A stored folder that no longer exists is not offered as the starting point; the dialog then
    // gets an empty one.
    const QString start =
        QFileInfo(Globals::m_FolderPath).isDir() ? Globals::m_FolderPath : QString();
    const QString chosen = Prompter::instance().folder(QStringLiteral("Select Firmware Folder"),
                                                       start, QStringLiteral("Select"), window);
    // A cancelled dialog returns an empty path and leaves the folder as it was, but the scan and
    // the new-revision check below still run.
    if (!chosen.isEmpty()) {
        Globals::m_FolderPath = FolderPath::storedForm(chosen);
        FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
    }
    ScanFolder();
    NewRevisionsTimer->setSingleShot(true);
    NewRevisionsTimer->start();
}

// Enter and Tab both apply the typed path. Enter also moves the focus away and consumes the key;
// Tab returns false so that it can still move on to the next control.
bool FirmwarePage::FolderPath_KeyDown(const QString& key)
{
    // Character 3 counts as Enter, too.
    const bool enter = key == QLatin1String("\r") || key == QString(QChar(3));
    const bool tab = key == QLatin1String("\t");
    if (!enter && !tab)
        return false;
    // An unchanged path needs no judging, only a fresh scan. The comparison ignores case, so
    // retyping the path in other capitals does not replace the stored one.
    if (FolderPath->text().compare(Globals::m_FolderPath, Qt::CaseInsensitive) == 0)
        ScanFolder();
    else
        CheckFolderPath();
    if (enter) {
        TabPanel1->setFocus();
        return true;
    }
    return false;
}

// The stored folder changes only when the typed one exists or has just been created. In the other
// cases it stays, and the field either goes back to it or, after an error box, keeps the typed
// text for correction.
void FirmwarePage::CheckFolderPath()
{
    const FolderPath::Judgement j = FolderPath::judge(FolderPath->text());
    switch (j.verdict) {
    case FolderPath::Verdict::Existing:
        Globals::m_FolderPath = j.path;
        ScanFolder();
        return;
    case FolderPath::Verdict::Relative:
        // A path relative to wherever the program happens to run is never
        // what the user means.
        MyMsgBoxWin::ShowMessage(kCannotCreate, window);
        return;
    case FolderPath::Verdict::Empty:
    case FolderPath::Verdict::Missing:
        break;
    }

    DialogResults::m_MyYesWindowResponse = false; // only a "Yes" of this question counts
    const bool yes = MyYesWindow::Ask(
        QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"),
        FolderPath->text(), window);
    if (!yes) {
        FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
        ScanFolder();
        return;
    }
    // An empty field gets the same question as a missing folder, but a "Yes" leaves nothing to
    // create, so the field just shows the stored folder again.
    if (j.verdict == FolderPath::Verdict::Empty) {
        FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
        return;
    }
    if (!FolderPath::create(j.path)) {
        MyMsgBoxWin::ShowMessage(kCannotCreate, window);
        return;
    }
    Globals::m_FolderPath = j.path;
    ScanFolder();
}

// ---------------------------------------------------------------------------
// "Check Revisions Now" and the check boxes.

void FirmwarePage::GetRevButton_Action()
{
    // Prevents a second click while the check is under way.
    GetRevButton->setEnabled(false);
    Checklocalfiles();
    // The radio check's round ends with the new-revision check, which
    // enables the button again (connectWorkflowHandlers).
    ZN7RevisionsTimer->setSingleShot(true);
    ZN7RevisionsTimer->start();
}

// Ticking enables the send button only with a known radio; unticking disables it only if the DSP
// box is clear as well. With both ticked, clearing one leaves the button enabled. DSP1check_Action
// mirrors this, so a change here belongs there too.
void FirmwarePage::MCUcheck_Action()
{
    if (MCUcheck->isChecked()) {
        if (!RadioState::isUnknown())
            SendZN7Button->setEnabled(true);
    } else if (!DSP1check->isChecked()) {
        SendZN7Button->setEnabled(false);
    }
}

void FirmwarePage::DSP1check_Action()
{
    if (DSP1check->isChecked()) {
        if (!RadioState::isUnknown())
            SendZN7Button->setEnabled(true);
    } else if (!MCUcheck->isChecked()) {
        SendZN7Button->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------
// Activity log.

bool FirmwarePage::StatusField_MouseDown(int /*x*/, int /*y*/, bool contextClick)
{
    if (!contextClick)
        return false;
    TextAreaMenu::Run(StatusField, QCursor::pos(), window);
    return true;
}

// Returns true for every key pressed with Ctrl, including those without a branch here, and false
// for keys without it.
bool FirmwarePage::StatusField_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    if (!(mods & Qt::ControlModifier))
        return false;
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        StatusField->selectAll();
    } else if (k == QLatin1String("c")) {
        TextAreaMenu::CopySelection(StatusField);
    } else if (k == QLatin1String("x")) {
        // The copy must come before the replacement, which removes the selected text.
        TextAreaMenu::CopySelection(StatusField);
        TextAreaMenu::ReplaceSelection(StatusField, QString());
    } else if (k == QLatin1String("v")) {
        TextAreaMenu::ReplaceSelection(StatusField, QGuiApplication::clipboard()->text());
    }
    return true;
}

// Puts the caret back at the end of the log after a change and drops any selection. If it already
// stands there without one, nothing is set.
void FirmwarePage::StatusField_TextChange()
{
    QTextCursor c = StatusField->textCursor();
    if (c.atEnd() && !c.hasSelection())
        return;
    c.movePosition(QTextCursor::End);
    StatusField->setTextCursor(c);
}

void FirmwarePage::StatusField_Open() {}

// ---------------------------------------------------------------------------
// Advanced controls and the model questions.

void FirmwarePage::SetAdvancedControls(bool on)
{
    // Hiding the boxes does not clear them, so their ticks are still there when the controls
    // return and decide the button's state below.
    LoadMCUText->setVisible(on);
    LoadDSP1Text->setVisible(on);
    MCUcheck->setVisible(on);
    DSP1check->setVisible(on);

    const bool known = !RadioState::isUnknown();
    if (on) {
        SendZN7Button->setText(QStringLiteral("Send Checked Items to ZN7"));
        SendZN7Button->setEnabled((MCUcheck->isChecked() || DSP1check->isChecked()) && known);
    } else {
        SendZN7Button->setText(QStringLiteral("Send All Firmware to ZN7"));
        // Without the advanced controls the hidden ticks do not count; a known radio is enough.
        SendZN7Button->setEnabled(known);
    }
}

// Asks the radio on each call, so the link must be free for a command. isLMQ47 instead reads the
// option text already held in RadioState and is only as current as that.
bool FirmwarePage::isZN7()
{
    return OptionModules::NamesZN7(SaveRestoreZN7Config::SendCommandGetResponse(QStringLiteral("OM;")));
}

bool FirmwarePage::isLMQ47()
{
    return OptionModules::HasClockModule(RadioState::m_strOptionModules);
}
