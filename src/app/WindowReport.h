// The windows' side of OperationReport: log lines go to the activity log
// (Globals::SetStatusText), steps and progress to the progress window,
// failures to a message box and questions to a choice box, both through the
// Prompter. The pages of the main window hand one to every radio operation
// they start; an area that needs its progress window opened its own way
// (placed, titled) derives from it.
#pragma once

#include "link/OperationReport.h"

#include <QPointer>

class ProgressWin;
class QWidget;

class WindowReport : public OperationReport {
public:
    // parent: the window the boxes and the progress window belong to.
    explicit WindowReport(QWidget* parent);

    void log(const QString& text, bool verbose = false) override;
    // Appends to the progress window, which is created (not shown) when
    // none exists.
    void step(const QString& text) override;
    void progress(int value, int maximum) override;
    void failure(const QString& text) override;
    int ask(const QString& question, const QStringList& buttons, int defaultIndex,
            int cancelIndex) override;
    void beep() override;

protected:
    // The progress window that steps and progress go to (nullptr: nowhere).
    virtual ProgressWin* progressWindow();
    QWidget* parent() const { return m_parent; }
    // What a box of the operation is shown over: its progress window while
    // that is up (the person is watching it; a box under it would seem to
    // do nothing), else the parent.
    QWidget* boxParent() const;

private:
    QPointer<QWidget> m_parent;
    bool m_stepped = false; // the operation has written to a progress window
};
