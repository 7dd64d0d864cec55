// The report of a configuration save or restore in the window: log lines to
// the activity log, failures and questions as boxes (WindowReport), and the
// progress window of its own, opened at the operation's first step centred
// over the main window under the operation's title, and at the end closed
// or left open with its Close button.
#pragma once

#include "app/WindowReport.h"

#include <QPointer>
#include <QString>

class ConfigReport : public WindowReport {
public:
    ConfigReport(QWidget* mainWindow, const QString& title);

    void step(const QString& text) override;

    // Leaves the window open with its Close button enabled and the bar full.
    void endKeepOpen();
    // Closes the window when it is open.
    void close();

protected:
    // The operation's own window; none before its first step.
    ProgressWin* progressWindow() override;

private:
    void open();
    QString m_title;
    QPointer<ProgressWin> m_win;
};
