/*
 * Translates FTP events into status text and flags on a replaceable host object. Error, success,
 * response and status handlers fetch the current host, refresh its time stamp, then pass on the
 * text, sometimes reworded. Errors and successes set the done flag before sending text, so a host
 * reading it inside SetStatusText sees the final state.
 */
#include "ftp/FTPStatusClass.h"


#include <QLocale>

namespace {
FTPStatusHost g_defaultHost;
FTPStatusHost* g_host = &g_defaultHost;
} // namespace

void FTPStatusHost::SetStatusText(const QString&, bool) {}

// Null restores the default host, so Host() can dereference without a check. The pointer is shared
// by all instances and not owned: detach a host before destroying it.
void FTPStatusClass::SetHost(FTPStatusHost* host)
{
    g_host = host ? host : &g_defaultHost;
}

FTPStatusHost& FTPStatusClass::Host()
{
    return *g_host;
}

// Status_FTP matches against this exact wording, ignoring case.
QString FTPStatusClass::ConnectingMessage(const QString& server)
{
    return QStringLiteral("Connecting to ") + server
           + QStringLiteral(". Please be patient, this takes a few seconds.");
}

void FTPStatusClass::Error_FTP(const QString& text)
{
    FTPStatusHost& h = Host();
    h.UpdateTimeStamp();
    h.FTPError() = true;
    h.FTPDone() = true;
    h.SetStatusText(text, true);
}

void FTPStatusClass::Progress_FTP(qint64) {}

void FTPStatusClass::Successful_FTP(const QString& text)
{
    FTPStatusHost& h = Host();
    h.UpdateTimeStamp();
    QString line = text;
    bool verbose = true;
    if (text.compare(QLatin1String("File Transfer Complete."), Qt::CaseInsensitive) == 0) {
        // An upload ends with the same text, but copied nothing from the
        // maker: it is shown as it came.
        if (!Uploading)
            line = QStringLiteral("Copied \"") + h.FTPFile() + QStringLiteral("\" from Dorventa");
        verbose = false;
    } else if (text.compare(QLatin1String("Connected to Dorventa server."), Qt::CaseInsensitive)
               == 0) {
        verbose = false;
    } else if (text.compare(QLatin1String("Logoff Complete."), Qt::CaseInsensitive) == 0) {
        line = QStringLiteral("Ready");
        verbose = false;
    }
    h.FTPDone() = true;
    h.SetStatusText(line, verbose);
}

void FTPStatusClass::Response_FTP(const QString& text)
{
    FTPStatusHost& h = Host();
    h.UpdateTimeStamp();
    if (text.isEmpty())
        return;
    // Only the first RETR, while mRETR is false, becomes the folder message; later ones pass
    // through verbatim as verbose.
    if (text.left(4).compare(QLatin1String("RETR"), Qt::CaseInsensitive) == 0 && !h.mRETR()) {
        h.mRETR() = true;
        h.SetStatusText(QStringLiteral("Copying files to \"") + h.m_FolderPath() + '"', false);
        return;
    }
    h.SetStatusText(text, true);
}

QString FTPStatusClass::FormatBytes(qint64 byteCount) const
{
    const QLocale c = QLocale::c();
    // Both limits are exclusive: 1048576 gives "1024 KB" and 1024 gives "1024 bytes", while
    // 1572864 gives "1.5 MB".
    if (byteCount > 1048576)
        return c.toString(double(byteCount) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    if (byteCount > 1024)
        return c.toString(qRound64(double(byteCount) / 1024.0)) + QStringLiteral(" KB");
    return c.toString(byteCount) + QStringLiteral(" bytes");
}

void FTPStatusClass::Status_FTP(const QString& text)
{
    FTPStatusHost& h = Host();
    h.UpdateTimeStamp();
    // With no server address set, the text always counts as verbose.
    const bool connecting =
        !h.FirmwareServerAddress().isEmpty()
        && text.compare(ConnectingMessage(h.FirmwareServerAddress()), Qt::CaseInsensitive) == 0;
    h.SetStatusText(text, !connecting);
}
