#include "config/ConfigPage.h"

#include "app/FileTypes1.h"
#include "app/Prompter.h"
#include "base/Globals.h"
#include "base/Quoted.h"
#include "config/BannerWindow.h"
#include "config/ConfigReport.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "link/Exchange.h"
#include "link/DataIO.h"
#include "link/LinkOpening.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

ConfigPage::ConfigPage(const ConfigPageControls& controls) : ConfigPageControls(controls)
{
    // Back on the link, "the link was lost" is no longer the state of
    // things: what stays true is that the operation did not complete.
    QObject::connect(&LinkState::instance(), &LinkState::opened, &m_linkWatch, [this] {
        if (m_headWithoutLink.isEmpty())
            return;
        ConfigStatusText->setText(m_headWithoutLink);
        m_headWithoutLink.clear();
    });
}

void ConfigPage::showOutcome(const QString& outcome, const QString& failedHead)
{
    ConfigStatusText->setText(outcome);
    const bool blamesLink = LinkState::isDown()
                            && outcome.section(QLatin1Char('\n'), 0, 0)
                                   == LinkState::lostText(failedHead).section(QLatin1Char('\n'), 0, 0);
    if (!blamesLink) {
        m_headWithoutLink.clear();
        return;
    }
    // What follows the lost link (how far a restore got, what to do) is
    // still true once the link is back.
    const QString rest = outcome.section(QLatin1Char('\n'), 1);
    m_headWithoutLink = afterColon(failedHead, rest);
}

void ConfigPage::SaveConfigButton_Action()
{
    RadioBusy::Guard guard(QStringLiteral("Save ZN7 Configuration"));
    if (!guard || !LinkOpening::ensureKnown(window))
        return;
    TabPanel1->setEnabled(false);
    showOutcome(QString(), QString());
    // What is waiting on the link is read and logged before the work, never
    // dropped unseen.
    Exchange::LogOthers(Exchange::SettleLastSetter(Wait::RunEvents, 0));
    ConfigReport report(window, QStringLiteral("Saving ZN7 Configuration"));
    QString outcome;
    SaveRestoreZN7Config::Save(report, [this](const QString& suggested) {
        return Prompter::instance().saveFile(QStringLiteral("Save As"),
                                             Globals::m_ConfigFolderPath, suggested, QString(),
                                             window);
    }, &outcome);
    showOutcome(outcome, QStringLiteral("Configuration was not saved"));
    if (Globals::m_TraceMode)
        report.endKeepOpen();
    else
        report.close();
    TabPanel1->setEnabled(true);
}

void ConfigPage::RestoreConfigButton_Action()
{
    RadioBusy::Guard guard(QStringLiteral("Restore ZN7 Configuration"));
    if (!guard || !LinkOpening::ensureKnown(window))
        return;
    TabPanel1->setEnabled(false);
    showOutcome(QString(), QString());
    // What is waiting on the link is read and logged before the work, never
    // dropped unseen.
    Exchange::LogOthers(Exchange::SettleLastSetter(Wait::RunEvents, 0));
    ConfigReport report(window, QStringLiteral("Restoring Configuration"));
    QString outcome;
    SaveRestoreZN7Config::Restore(report, [this] {
        return Prompter::instance().openFile(QStringLiteral("Select ZN7Config file"),
                                             Globals::m_ConfigFolderPath,
                                             FileTypes1::DialogFilter(), window);
    }, &outcome);
    showOutcome(outcome, QStringLiteral("Configuration was not restored"));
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
        if (!guard || !LinkOpening::ensureKnown(window))
            return;
        TabPanel1->setEnabled(false);
        banner = BannerWindow::instance(window, EditBannerButton);
    }
    if (banner)
        Prompter::instance().exec(banner);
    TabPanel1->setEnabled(true);
}
