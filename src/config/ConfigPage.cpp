#include "config/ConfigPage.h"

#include "app/FileTypes1.h"
#include "app/Prompter.h"
#include "base/Globals.h"
#include "config/BannerWindow.h"
#include "config/ConfigReport.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

ConfigPage::ConfigPage(const ConfigPageControls& controls) : ConfigPageControls(controls) {}

void ConfigPage::SaveConfigButton_Action()
{
    RadioBusy::Guard guard(QStringLiteral("Save ZN7 Configuration"));
    if (!guard)
        return;
    TabPanel1->setEnabled(false);
    ConfigStatusText->clear();
    DataIO1->Flush();
    ConfigReport report(window, QStringLiteral("Saving ZN7 Configuration"));
    QString outcome;
    SaveRestoreZN7Config::Save(report, [this](const QString& suggested) {
        return Prompter::instance().saveFile(QStringLiteral("Save As"),
                                             Globals::m_ConfigFolderPath, suggested, QString(),
                                             window);
    }, &outcome);
    ConfigStatusText->setText(outcome);
    if (Globals::m_TraceMode)
        report.endKeepOpen();
    else
        report.close();
    TabPanel1->setEnabled(true);
}

void ConfigPage::RestoreConfigButton_Action()
{
    RadioBusy::Guard guard(QStringLiteral("Restore ZN7 Configuration"));
    if (!guard)
        return;
    TabPanel1->setEnabled(false);
    ConfigStatusText->clear();
    DataIO1->Flush();
    ConfigReport report(window, QStringLiteral("Restoring Configuration"));
    QString outcome;
    SaveRestoreZN7Config::Restore(report, [this] {
        return Prompter::instance().openFile(QStringLiteral("Select ZN7Config file"),
                                             Globals::m_ConfigFolderPath,
                                             FileTypes1::DialogFilter(), window);
    }, &outcome);
    ConfigStatusText->setText(outcome);
    report.close();
    TabPanel1->setEnabled(true);
}

void ConfigPage::EditBannerButton_Action()
{
    QPointer<BannerWindow> banner;
    {
        // The banner is read while the window is made; the window's own
        // reads and writes hold the radio each time they talk to it, so the
        // radio is not held while the user types.
        RadioBusy::Guard guard(QStringLiteral("Edit Power On Banner"));
        if (!guard)
            return;
        TabPanel1->setEnabled(false);
        banner = BannerWindow::instance(window, EditBannerButton);
    }
    if (banner)
        Prompter::instance().exec(banner);
    TabPanel1->setEnabled(true);
}
