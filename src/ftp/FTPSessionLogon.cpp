// Log-on and log-off on a kept connection, and the log-on rows that the
// whole-session operations share.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPStatusClass.h"

void FTPSessionClass::Logon()
{
    FTPSessionType = QStringLiteral("Logon");
    NT = false;
    IgnoreCancel = true;
    m_OperationActive = true;
    QString server = FTPStatusClass::Host().FirmwareServerAddress();
    if (server.isEmpty())
        server = ServerAddress;
    NextFTPStep(QStringLiteral("CONNECT"), QString(), FTPStatusClass::ConnectingMessage(server));
    ResetConnectionTimer();
    makeConnections();
    connectCommandSocket();
}

void FTPSessionClass::Logoff()
{
    if (!BeginLoggedOnOperation(QStringLiteral("Logoff")))
        return;
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("Send Logoff Command"));
}

void FTPSessionClass::ExecuteLogonSteps(const QString& line, qint64 code)
{
    logonRow(line, code, [this] { SucceedOperation(QStringLiteral("Connected to Dorventa server.")); });
}

bool FTPSessionClass::WholeSessionLogonStep(const QString& line, qint64 code,
                                            const std::function<void()>& firstOwnStep)
{
    return logonRow(line, code, firstOwnStep);
}

// One log-on step; false when the step is none of the log-on steps.
bool FTPSessionClass::logonRow(const QString& line, qint64 code, const std::function<void()>& loggedOn)
{
    const auto sendUser = [this] {
        NextFTPStep(QStringLiteral("USER"), QStringLiteral("USER ") + ServerUserID,
                    QStringLiteral("Send UserID"));
    };
    if (StepIs("CONNECT")) {
        if (code != 220 && code != 530) {
            ErrorEnding(line);
        } else {
            if (line.contains(QLatin1String("Microsoft"), Qt::CaseInsensitive))
                NT = true;
            if (FTPS)
                NextFTPStep(QStringLiteral("AUTH"), QStringLiteral("AUTH TLS"),
                            QStringLiteral("\"Sending AUTH\""));
            else
                sendUser();
        }
    } else if (StepIs("AUTH")) {
        if (code == 234)
            startTls();
        else
            ErrorEnding(line, '\r');
    } else if (StepIs("PBSZ")) {
        if (code == 200)
            NextFTPStep(QStringLiteral("PROT"), QStringLiteral("PROT P"), QStringLiteral("Sending PROT"));
        else
            ErrorEnding(line, '\r');
    } else if (StepIs("PROT")) {
        if (code == 200 || code == 534) {
            // Only an accepted PROT P protects the data connections.
            m_DataProtected = code == 200;
            sendUser();
        } else {
            ErrorEnding(line, '\r');
        }
    } else if (StepIs("USER")) {
        // A server that needs no password logs the user on at once (230):
        // a PASS then would only be refused as out of sequence.
        if (code == 331)
            NextFTPStep(QStringLiteral("PASS"), QStringLiteral("PASS ") + ServerPassword,
                        QStringLiteral("Send Password"));
        else if (code == 230)
            loggedOn();
        else
            ErrorEnding(line);
    } else if (StepIs("PASS")) {
        if (code == 230)
            loggedOn();
        else
            ErrorEnding(line);
    } else {
        return false;
    }
    return true;
}

// After 234 the server's next bytes are TLS: plain text that came with the
// 234 is dropped, never taken as a reply. The handshake runs in the event
// loop; its end continues the log-on, its failure (certificate not trusted
// included) ends it through the socket's error, before USER is sent.
void FTPSessionClass::startTls()
{
    Buffer.clear();
    CommandSocket->startClientEncryption();
}

void FTPSessionClass::CommandConnectionEncrypted()
{
    if (m_OperationActive && StepIs("AUTH"))
        NextFTPStep(QStringLiteral("PBSZ"), QStringLiteral("PBSZ 0"), QStringLiteral("Sending PBSZ"));
}

void FTPSessionClass::ExecuteLogoffSteps(const QString&, qint64)
{
    if (!StepIs("QUIT")) {
        UnknownStepEnding();
        return;
    }
    if (CommandSocket)
        Buffer += CommandSocket->readAll();
    EndFTPSession(QStringLiteral("Logoff Complete."));
}
