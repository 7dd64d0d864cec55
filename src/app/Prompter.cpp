/*
 * Shows blocking dialogs and hands back the user's answer as a plain value. Callers reach it
 * through instance(), which picks the installed object or else the built-in one. Each method that
 * waits holds an App::PumpScope while its dialog runs a nested event loop. Dismissal comes back as
 * cancelIndex from choose and as an empty string from the pickers.
 */
#include "app/Prompter.h"

#include "app/AppHooks.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
Prompter g_real;
// Not owned: whoever installs an object must keep it alive until install() is called with nullptr
// or another one.
Prompter* g_current = nullptr;
}

Prompter& Prompter::instance() { return g_current ? *g_current : g_real; }
void Prompter::install(Prompter* p) { g_current = p; }

void Prompter::message(const QString& text, QWidget* parent)
{
    App::PumpScope scope;
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

int Prompter::choose(const QString& text, const QStringList& buttons, int defaultIndex,
                     int cancelIndex, QWidget* parent)
{
    App::PumpScope scope;
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        auto role = i == cancelIndex ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* b = box.addButton(buttons[i], role);
        made.append(b);
        if (i == defaultIndex)
            box.setDefaultButton(b);
        if (i == cancelIndex)
            box.setEscapeButton(b);
    }
    box.exec();
    // Positions in made match those in buttons, so the clicked button's index is the answer; no
    // match gives -1, which becomes cancelIndex.
    const int idx = made.indexOf(box.clickedButton());
    return idx < 0 ? cancelIndex : idx;
}

QString Prompter::openFile(const QString& caption, const QString& dir, const QString& filter,
                           QWidget* parent)
{
    App::PumpScope scope;
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString Prompter::saveFile(const QString& caption, const QString& dir,
                           const QString& suggestedName, const QString& filter, QWidget* parent)
{
    App::PumpScope scope;
    // With dir "/a" and suggestedName "b.txt" the picker starts at "/a/b.txt".
    const QString start = suggestedName.isEmpty() ? dir : dir + '/' + suggestedName;
    // The picker returns an existing file's name without asking, so any overwrite question is left
    // to the caller.
    return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog
                                            | QFileDialog::DontConfirmOverwrite);
}

QString Prompter::folder(const QString& caption, const QString& dir, const QString& acceptLabel,
                         QWidget* parent)
{
    App::PumpScope scope;
    QFileDialog dlg(parent, caption, dir);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly);
    if (!acceptLabel.isEmpty())
        dlg.setLabelText(QFileDialog::Accept, acceptLabel);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

int Prompter::exec(QDialog* dialog)
{
    App::PumpScope scope;
    return dialog->exec();
}
