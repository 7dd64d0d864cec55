// The Firmware page's folder controls ("Default", "Browse", the typed path),
// "Check Revisions Now", the per-image check boxes and the activity log's
// own context menu and key commands.
#include "mainwindow/Window1.h"

#include "app/App.h"
#include "app/core/Globals.h"
#include "app/MyYesWindow.h"
#include "app/Prompter.h"
#include "firmware/FirmwareFolderScan.h"
#include "firmware/FolderPath.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

namespace {

// Compares without regard to case, so "main" and "Main" count as the same status.
bool statusIs(const char* word)
{
    return Globals::m_FirmwareStatus.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

const QString kCannotCreate = QStringLiteral("Cannot create folder!\nInvalid Path!");

// The selection as plain text with ordinary line ends.
QString selectionText(const QPlainTextEdit* field)
{
    // Qt separates the lines of a selection with the paragraph separator U+2029 instead of a
    // newline, which other programs may not show as a line break.
    return field->textCursor().selectedText().replace(QChar::ParagraphSeparator,
                                                      QLatin1Char('\n'));
}

void copySelection(QPlainTextEdit* field)
{
    // Without a selection the clipboard keeps what it had.
    if (field->textCursor().hasSelection())
        QGuiApplication::clipboard()->setText(selectionText(field));
}

// Replaces the selection (or inserts at the caret) even though the field
// refuses typing; the change then puts the caret at the end.
void replaceSelection(QPlainTextEdit* field, const QString& text)
{
    // textCursor() returns a copy, but edits made through it go to the field's document directly,
    // which is why the read-only setting does not stop them. Empty text with a selection deletes
    // it; empty text without one is turned away here, so nothing is edited.
    QTextCursor c = field->textCursor();
    if (!c.hasSelection() && text.isEmpty())
        return;
    c.insertText(text);
}

} // namespace

// ---------------------------------------------------------------------------
// Firmware folder.

void Window1::DefaultButton_Action()
{
    // Before "::" the compiler looks only for namespaces and types, so this FolderPath is the
    // namespace. On the next line the same word means the window's text field.
    Globals::m_FolderPath = FolderPath::defaultFolder();
    FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
    Checklocalfiles();
    // Its round ends with the new-revision check (connectWorkflowHandlers).
    ZN7RevisionsTimer->setSingleShot(true);
    // The handler returns before the radio is asked; the check runs from the timer's event.
    ZN7RevisionsTimer->start();
}

void Window1::BrowseButton_Action()
{
    // A stored folder that no longer exists is not handed to the dialog, which gets an empty start
    // path instead.
    const QString start =
        QFileInfo(Globals::m_FolderPath).isDir() ? Globals::m_FolderPath : QString();
    const QString chosen = Prompter::instance().folder(QStringLiteral("Select Firmware Folder"),
                                                       start, QStringLiteral("Select"), this);
    // An empty answer means the dialog was cancelled. The stored folder then stays, but the rescan
    // and the new-revision check below run all the same.
    if (!chosen.isEmpty()) {
        Globals::m_FolderPath = FolderPath::storedForm(chosen);
        FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
    }
    Checklocalfiles();
    // Unlike the Default button, this starts the new-revision check directly, without a round of
    // asking the radio first.
    NewRevisionsTimer->setSingleShot(true);
    NewRevisionsTimer->start();
}

// Enter and Tab both take over the typed path, and other keys return false untouched. Enter is
// used up here, while Tab is handled and still returns false so that it can move the focus as
// usual.
bool Window1::FolderPath_KeyDown(const QString& key)
{
    const bool enter = key == QLatin1String("\r") || key == QString(QChar(3));
    const bool tab = key == QLatin1String("\t");
    if (!enter && !tab)
        return false;
    // An unchanged path is only scanned again; a changed one has to pass CheckFolderPath() before
    // it replaces the stored folder.
    if (FolderPath->text().compare(Globals::m_FolderPath, Qt::CaseInsensitive) == 0)
        Checklocalfiles();
    else
        CheckFolderPath();
    if (enter) {
        // Enter does not move the focus by itself, so it is taken off the field here.
        TabPanel1->setFocus();
        return true;
    }
    return false;
}

// Takes the typed path as the firmware folder only when it exists or could be created.
// m_FolderPath changes in just those two cases, so after a refusal, a "No" or a failed creation
// the program goes on with the previous folder.
void Window1::CheckFolderPath()
{
    const FolderPath::Judgement j = FolderPath::judge(FolderPath->text());
    switch (j.verdict) {
    case FolderPath::Verdict::Existing:
        // The judged path is stored, not the raw text of the field, which may be written
        // differently.
        Globals::m_FolderPath = j.path;
        Checklocalfiles();
        return;
    case FolderPath::Verdict::Relative:
        // A path relative to wherever the program happens to run is never
        // what the user means.
        MyMsgBox(kCannotCreate);
        return;
    case FolderPath::Verdict::Empty:
    case FolderPath::Verdict::Missing:
        break;
    }

    m_MyYesWindowResponse = false; // only a "Yes" of this question counts
    const bool yes = MyYesWindow::Ask(
        QStringLiteral("The folder path entered does not exist\nDo you want to create this folder?"),
        FolderPath->text(), this);
    // After "No" the field shows the folder still in use again, so the rejected text does not look
    // as if it had been accepted.
    if (!yes) {
        FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
        Checklocalfiles();
        return;
    }
    // An empty field gets the same question, but there is no path to create even after "Yes", so
    // the field just goes back to the folder in use.
    if (j.verdict == FolderPath::Verdict::Empty) {
        FolderPath->setText(FirmwareFolderScan::DisplayPath(Globals::m_FolderPath));
        return;
    }
    // On failure the typed text stays in the field, where the user can correct it.
    if (!FolderPath::create(j.path)) {
        MyMsgBox(kCannotCreate);
        return;
    }
    Globals::m_FolderPath = j.path;
    Checklocalfiles();
}

// ---------------------------------------------------------------------------
// "Check Revisions Now" and the check boxes.

void Window1::GetRevButton_Action()
{
    GetRevButton->setEnabled(false);
    // The folder is scanned before the radio round starts, so the new-revision check at its end
    // has a current list of files.
    Checklocalfiles();
    // The radio check's round ends with the new-revision check, which
    // enables the button again (connectWorkflowHandlers).
    ZN7RevisionsTimer->setSingleShot(true);
    ZN7RevisionsTimer->start();
}

// Keeps the send button in step with the two boxes: unticking MCU greys it only when DSP is
// unticked too. Ticking enables it unless the radio's status is "Unknown", in which case the
// button is left as it was.
void Window1::MCUcheck_Action()
{
    if (MCUcheck->isChecked()) {
        if (!statusIs("Unknown"))
            SendZN7Button->setEnabled(true);
    } else if (!DSP1check->isChecked()) {
        SendZN7Button->setEnabled(false);
    }
}

// The mirror of MCUcheck_Action(); a change to the rule in one has to be made in the other, or the
// result would depend on which box was clicked last.
void Window1::DSP1check_Action()
{
    if (DSP1check->isChecked()) {
        if (!statusIs("Unknown"))
            SendZN7Button->setEnabled(true);
    } else if (!MCUcheck->isChecked()) {
        SendZN7Button->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------
// Activity log.

bool Window1::StatusField_MouseDown(int /*x*/, int /*y*/, bool contextClick)
{
    if (!contextClick)
        return false;
    // The key commands go to whichever control has the focus, so a right click also makes the log
    // the active one.
    StatusField->setFocus(Qt::MouseFocusReason);

    QMenu menu(this);
    menu.setObjectName(QStringLiteral("StatusFieldMenu"));
    QAction* cut = menu.addAction(QStringLiteral("Cut"));
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    QAction* del = menu.addAction(QStringLiteral("Delete"));
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select All"));

    // Cut, Copy and Delete need a selection, while Paste needs text on the clipboard; a clipboard
    // holding only an image leaves it greyed.
    const bool selected = StatusField->textCursor().hasSelection();
    cut->setEnabled(selected);
    copy->setEnabled(selected);
    del->setEnabled(selected);
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    all->setEnabled(!StatusField->toPlainText().isEmpty());

    QAction* chosen = nullptr;
    {
        // menu.exec() runs an event loop of its own until the menu closes. The scope object lasts
        // exactly as long as that loop and is gone before the choice is acted on.
        App::PumpScope scope;
        chosen = menu.exec(QCursor::pos());
    }
    // Dismissing the menu gives a null choice, which matches none of the actions, so the log is
    // left alone and the click still counts as handled.
    if (chosen == cut) {
        // The copy must come first, since the selected text is gone after the replacement.
        copySelection(StatusField);
        replaceSelection(StatusField, QString());
    } else if (chosen == copy) {
        copySelection(StatusField);
    } else if (chosen == paste) {
        replaceSelection(StatusField, QGuiApplication::clipboard()->text());
    } else if (chosen == del) {
        replaceSelection(StatusField, QString());
    } else if (chosen == all) {
        StatusField->selectAll();
    }
    return true;
}

// Handles the Ctrl commands for the log. With Ctrl held it returns true even for a letter that has
// no command here, so Ctrl+Z is used up without effect; keys without Ctrl return false.
bool Window1::StatusField_KeyDown(const QString& key, Qt::KeyboardModifiers mods)
{
    if (!(mods & Qt::ControlModifier))
        return false;
    // With Shift or Caps Lock the key may arrive as a capital, so it is lowered before the
    // comparisons.
    const QString k = key.toLower();
    if (k == QLatin1String("a")) {
        StatusField->selectAll();
    } else if (k == QLatin1String("c")) {
        copySelection(StatusField);
    } else if (k == QLatin1String("x")) {
        copySelection(StatusField);
        replaceSelection(StatusField, QString());
    } else if (k == QLatin1String("v")) {
        replaceSelection(StatusField, QGuiApplication::clipboard()->text());
    }
    return true;
}

// Keeps the caret at the end after a change to the log, so the newest line stays in view. Moving
// the caret this way also drops a selection the user had made.
void Window1::StatusField_TextChange()
{
    QTextCursor c = StatusField->textCursor();
    // A caret already at the end with nothing selected needs no move, so the cursor is not set
    // again for nothing.
    if (c.atEnd() && !c.hasSelection())
        return;
    c.movePosition(QTextCursor::End);
    StatusField->setTextCursor(c);
}

void Window1::StatusField_Open() {}
