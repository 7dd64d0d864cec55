// Log-on and log-off on a kept connection, and the log-on rows that the
// whole-session operations share.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPStatusClass.h"

#include <QDateTime>

void FTPSessionClass::Logon()
{
    FTPSessionType = SessionType::Logon;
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
    if (!BeginLoggedOnOperation(SessionType::Logoff))
        return;
    NextFTPStep(QStringLiteral("QUIT"), QStringLiteral("QUIT"), QStringLiteral("Send Logoff Command"));
}

void FTPSessionClass::ExecuteLogonSteps(const QString& line, qint64 code)
{
    logonRow(line, code, [this] { SucceedOperation(QStringLiteral("Connected to Dorventa server.")); });
}

// The names the whole session will send (its file list, its server
// directory) are checked once the log-on has settled the encoding, before
// the first command of its own.
bool FTPSessionClass::WholeSessionLogonStep(const QString& line, qint64 code,
                                            const std::function<void()>& firstOwnStep)
{
    return logonRow(line, code, [&] {
        if (namesSendable(QStringList(Files) << ServerDirectory))
            firstOwnStep();
    });
}

// One log-on step; false when the step is none of the log-on steps. Once
// the user is logged on, the server is asked what it offers (FEAT) and to
// take names in UTF-8; then loggedOn runs.
bool FTPSessionClass::logonRow(const QString& line, qint64 code, const std::function<void()>& loggedOn)
{
    const auto sendUser = [this] {
        NextFTPStep(QStringLiteral("USER"), QStringLiteral("USER ") + ServerUserID,
                    QStringLiteral("Send UserID"));
    };
    if (StepIs("CONNECT")) {
        if (code == 120) {
            // "Ready in nnn minutes": the 220 that follows is the greeting,
            // waited for no longer than the time-out.
            if (QDateTime::currentMSecsSinceEpoch() - m_LogonStarted > Timeout)
                EndFTPSession(QStringLiteral("Error: The server did not become ready in time: ") + line);
        } else if (code != 220 && code != 530) {
            ErrorEnding(line);
        } else {
            if (line.contains(QLatin1String("Microsoft"), Qt::CaseInsensitive)) {
                NT = true;
                m_GreetingWindows = true;
            }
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
        if (code == 200) {
            m_DataProtected = true;
            sendUser();
        } else if (code == 534 && RequireProtectedData) {
            EndFTPSession(QStringLiteral("Error: The server will not protect the data connections (")
                          + line + QStringLiteral("); nothing is sent in the clear."));
        } else if (code == 534) {
            // Only an accepted PROT P protects the data connections.
            m_DataProtected = false;
            statusLine(QStringLiteral("The server will not protect the data connections (") + line
                       + QStringLiteral("): listings and files travel unencrypted."));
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
            askFeatures();
        else
            logonRefused(line);
    } else if (StepIs("PASS")) {
        if (code == 230)
            askFeatures();
        else
            logonRefused(line);
    } else if (StepIs("FEAT")) {
        // Any answer will do: a server without FEAT offers nothing more.
        if (code == 211) {
            for (const QString& feature : m_LastReply.split('\n').mid(1)) {
                const QString f = feature.trimmed();
                if (f.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
                    m_FeaturesUtf8 = true;
                else if (f.startsWith(QLatin1String("MLST"), Qt::CaseInsensitive))
                    m_MachineListing = true;
            }
        }
        // Names in UTF-8 are asked for unless the user fixed another
        // encoding, which the server is then left in.
        if (!FixedEncoding || ServerTextEncoding == QStringConverter::Utf8)
            NextFTPStep(QStringLiteral("OPTS"), QStringLiteral("OPTS UTF8 ON"),
                        QStringLiteral("Ask for names in UTF-8"));
        else
            endFeatures(loggedOn);
    } else if (StepIs("OPTS")) {
        // Servers always in UTF-8 answer the OPTS with an error (pyftpdlib)
        // or without announcing it in FEAT (vsftpd): either sign is enough.
        if (code >= 200 && code < 300)
            m_FeaturesUtf8 = true;
        endFeatures(loggedOn);
    } else {
        return false;
    }
    return true;
}

// A refusal of a log-on without a password says that none was given: the
// server's own words rarely do.
void FTPSessionClass::logonRefused(const QString& line)
{
    if (ServerPassword.isEmpty() && line.startsWith(QLatin1Char('5')))
        EndFTPSession(QStringLiteral("Error: ") + line
                      + QStringLiteral("\nThe server refused the log-on, and no password was given."));
    else
        ErrorEnding(line);
}

void FTPSessionClass::askFeatures()
{
    NextFTPStep(QStringLiteral("FEAT"), QStringLiteral("FEAT"), QStringLiteral("Ask the server's features"));
}

void FTPSessionClass::endFeatures(const std::function<void()>& loggedOn)
{
    if (!FixedEncoding && m_FeaturesUtf8)
        m_Encoding = QStringConverter::Utf8;
    loggedOn();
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
