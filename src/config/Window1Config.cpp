// The Configuration tab's launchers of the configuration save, the restore
// and the power-on banner editor. Each holds the radio for its operation and
// keeps the tabs disabled while it runs.
#include "mainwindow/Window1.h"

#include "app/Prompter.h"
#include "config/BannerWindow.h"
#include "config/SaveRestoreZN7Config.h"
#include "link/RadioBusy.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

void Window1::connectConfigHandlers()
{
    connect(SaveConfigButton, &QPushButton::clicked, this, &Window1::SaveConfigButton_Action);
    connect(RestoreConfigButton, &QPushButton::clicked, this, &Window1::RestoreConfigButton_Action);
    connect(EditBannerButton, &QPushButton::clicked, this, &Window1::EditBannerButton_Action);
}

void Window1::SaveConfigButton_Action()
{
    RadioBusy::Guard guard(QStringLiteral("Save ZN7 Configuration"));
    if (!guard)
        return;
    TabPanel1->setEnabled(false);
    DataIO1->Flush();
    SaveRestoreZN7Config::Save();
    TabPanel1->setEnabled(true);
}

void Window1::RestoreConfigButton_Action()
{
    RadioBusy::Guard guard(QStringLiteral("Restore ZN7 Configuration"));
    if (!guard)
        return;
    TabPanel1->setEnabled(false);
    DataIO1->Flush();
    SaveRestoreZN7Config::Restore();
    TabPanel1->setEnabled(true);
}

void Window1::EditBannerButton_Action()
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
        banner = BannerWindow::instance(this);
    }
    if (banner)
        Prompter::instance().exec(banner);
    TabPanel1->setEnabled(true);
}
