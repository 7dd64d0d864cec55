// The one seam for everything that waits on the user: message boxes,
// questions, file and folder pickers and the program's own modal windows.
// The program shows real (non-native) Qt dialogs; tests install a scripted
// Prompter that records what was asked and answers for the user.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

class Prompter {
public:
    virtual ~Prompter() = default;

    // A modal message box with an OK button (text may hold line ends).
    virtual void message(const QString& text, QWidget* parent = nullptr);

    // A modal question: returns the index of the button pressed, or
    // cancelIndex when the dialog is dismissed.
    virtual int choose(const QString& text, const QStringList& buttons,
                       int defaultIndex, int cancelIndex, QWidget* parent = nullptr);

    // File pickers: empty text when the user cancels.
    virtual QString openFile(const QString& caption, const QString& dir,
                             const QString& filter, QWidget* parent = nullptr);
    virtual QString saveFile(const QString& caption, const QString& dir,
                             const QString& suggestedName, const QString& filter,
                             QWidget* parent = nullptr);
    virtual QString folder(const QString& caption, const QString& dir,
                           const QString& acceptLabel, QWidget* parent = nullptr);

    // Shows one of the program's own modal windows and returns its result.
    // A scripted prompter may press the dialog's buttons instead.
    virtual int exec(QDialog* dialog);

    // The prompter in force (a real one unless a test installed another).
    static Prompter& instance();
    // Installs p (not owned); nullptr restores the real one.
    static void install(Prompter* p);
};
