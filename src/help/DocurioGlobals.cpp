/*
 * Takes the help's error reports to the user and its outside addresses to the desktop; the host
 * hooks here do nothing.
 */
#include "help/DocurioGlobals.h"

#include "app/Prompter.h"
#include "help/core/HelpLinks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace DocurioGlobals {

void DQClosed() {}

void DQPrint() {}

bool DQViewerStatus(bool available) { return available; }

void DQError(const QString& explanation)
{
    QApplication::beep();
    Prompter::instance().message(QStringLiteral("The Help System encounted a problem.\n\n")
                                 + explanation);
}

void DQViewerError(qint64 code, const QString& message, QWidget* window)
{
    QApplication::beep();
    Prompter::instance().message(
        QStringLiteral("The Help System's HTML Viewer encounted a problem.\n\nHTMLViewer.Error (")
            + QString::number(code) + QStringLiteral("): ") + message,
        window);
}

bool OpenAddress(const QString& address)
{
    // Tested before either route, so an installed DesktopOpener sees no refused address.
    if (!HelpLinks::isWebAddress(address))
        return false;
    if (DesktopOpener)
        DesktopOpener(address);
    else
        QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
    // Means the address was handed on, not that something opened: openUrl's own result is not
    // looked at.
    return true;
}

} // namespace DocurioGlobals
