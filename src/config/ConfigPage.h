// The Configuration page's launchers: the configuration save and restore
// (config/core's engine, reporting through a ConfigReport and asking for the
// file through the Prompter's pickers) and the power-on banner editor
// (BannerWindow). Each holds the radio for its operation and keeps the tabs
// disabled while it runs. It works on the main window's controls that
// ConfigPageControls hands it; the main window owns this object and
// forwards its handlers here. The tab's status text tells how the last
// save or restore ended; a failure it put down to the lost link drops that
// cause once the link is open again (LinkState), keeping the outcome and
// what a restore that stopped part way left behind.
#pragma once

#include <QObject>
#include <QString>

class DataIO;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// The main window's controls the Configuration page works on, by their
// given names.
struct ConfigPageControls {
    QWidget* window = nullptr; // the main window: parent of the dialogs
    QTabWidget* TabPanel1 = nullptr;
    QPushButton* SaveConfigButton = nullptr;
    QPushButton* RestoreConfigButton = nullptr;
    QPushButton* EditBannerButton = nullptr;
    QLabel* ConfigStatusText = nullptr; // says how the last save or restore ended
    DataIO* DataIO1 = nullptr;
};

class ConfigPage : private ConfigPageControls {
public:
    explicit ConfigPage(const ConfigPageControls& controls);

    void SaveConfigButton_Action();
    void RestoreConfigButton_Action();
    void EditBannerButton_Action();

private:
    // Shows how an operation ended; failedHead is its text when it failed
    // ("Configuration was not saved").
    void showOutcome(const QString& outcome, const QString& failedHead);
    // The outcome shown names the lost link as its cause: the outcome
    // without it, to show once the link is back (empty otherwise).
    QString m_headWithoutLink;
    QObject m_linkWatch; // ends the link's signals with this page
};
