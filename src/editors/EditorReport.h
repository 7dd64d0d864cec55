// How the editors' radio transfers report in the editor's own window: the
// progress to the window's bar, failures as message boxes over the window
// (WindowReport), no activity-log lines.
#pragma once

#include "app/WindowReport.h"

#include <QPointer>

class QProgressBar;

class EditorReport : public WindowReport {
public:
    EditorReport(QWidget* window, QProgressBar* bar = nullptr);

    void log(const QString&, bool = false) override {}
    void step(const QString&) override {}
    void progress(int value, int maximum) override;

private:
    QPointer<QProgressBar> m_bar;
};
