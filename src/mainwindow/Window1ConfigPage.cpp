// The Configuration page's wiring: the controls handed to the config area's
// ConfigPage, their signals connected to the window's handlers, and each
// handler forwarded to the page in one line.
#include "mainwindow/Window1.h"

#include "app/BusyNotice.h"
#include "config/ConfigPage.h"

#include <QPushButton>

void Window1::attachConfigPage()
{
    ConfigPageControls c;
    c.window = this;
    c.TabPanel1 = TabPanel1;
    c.SaveConfigButton = SaveConfigButton;
    c.RestoreConfigButton = RestoreConfigButton;
    c.EditBannerButton = EditBannerButton;
    c.ConfigStatusText = ConfigStatusText;
    c.DataIO1 = DataIO1;
    m_configPage = std::make_unique<ConfigPage>(c);

    connect(SaveConfigButton, &QPushButton::clicked, this, &Window1::SaveConfigButton_Action);
    connect(RestoreConfigButton, &QPushButton::clicked, this, &Window1::RestoreConfigButton_Action);
    connect(EditBannerButton, &QPushButton::clicked, this, &Window1::EditBannerButton_Action);
}

// Each holds the radio for its work: pressed while another operation holds
// it, the press is said to be refused.
void Window1::SaveConfigButton_Action()
{
    if (!BusyNotice::refused(this))
        m_configPage->SaveConfigButton_Action();
}
void Window1::RestoreConfigButton_Action()
{
    if (!BusyNotice::refused(this))
        m_configPage->RestoreConfigButton_Action();
}
void Window1::EditBannerButton_Action()
{
    if (!BusyNotice::refused(this))
        m_configPage->EditBannerButton_Action();
}
