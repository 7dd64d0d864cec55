// The step engine: commands out, replies in. Received control text is cut
// into lines, multi-line replies are read as RFC 959 says (only the closing
// line reaches the step method, the whole reply is kept for error texts),
// replies still owed to an operation that has ended are read and dropped,
// and each remaining reply goes to the step method of the running
// operation's session type. Also the building blocks every operation uses.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPConnectionTimer.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPStatusClass.h"

#include <QDateTime>
#include <QHostInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <climits>
#include <utility>

namespace {
// The number the line's first blank-separated field begins with; 0 when it
// begins with none or the line begins with a blank.
qint64 replyCode(const QString& line)
{
    qint64 v = 0;
    for (int i = 0; i < line.size() && i < 9 && line[i].isDigit() && line[i].unicode() < 128; ++i)
        v = v * 10 + (line[i].unicode() - '0');
    return v;
}

const QString kIPv4Only = QStringLiteral(
    "This client speaks IPv4 only (PASV and PORT): a server reachable only over IPv6 cannot be used.");

// Three digits, the first from 1 to 5, then a blank or nothing: the form
// every reply of RFC 959 takes.
bool hasReplyCode(const QString& line)
{
    if (line.size() < 3 || (line.size() > 3 && line.at(3) != ' '))
        return false;
    for (int i = 0; i < 3; ++i)
        if (line.at(i) < '0' || line.at(i) > '9')
            return false;
    return line.at(0) >= '1' && line.at(0) <= '5';
}

bool opensMultiLine(const QString& line)
{
    return line.size() >= 4 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit()
           && line[3] == '-' && line[0].unicode() < 128 && line[1].unicode() < 128
           && line[2].unicode() < 128;
}
} // namespace

QString FTPSessionClass::decode(const QByteArray& bytes) const
{
    return QStringDecoder(m_Encoding).decode(bytes);
}

void FTPSessionClass::ResetConnectionTimer()
{
    if (m_OperationActive)
        connectionTimer()->start(int(std::clamp<qint64>(Timeout, 1, INT_MAX)));
}

FTPConnectionTimer* FTPSessionClass::connectionTimer()
{
    if (!ConnectionTimer) {
        ConnectionTimer = new FTPConnectionTimer;
        QObject::connect(ConnectionTimer, &FTPConnectionTimer::Expired, ConnectionTimer,
                         [this] { ConnectionTimedOut(); });
    }
    return ConnectionTimer;
}

void FTPSessionClass::ConnectionTimedOut()
{
    if (!m_OperationActive)
        return;
    // An upload already known to have failed ends on why it failed, not on
    // the wait for what the server kept.
    const QString cut = std::exchange(m_CutEnding, QString());
    if (!cut.isEmpty())
        EndFTPSession(cut);
    else if (FTPSessionType == SessionType::Logoff)
        EndFTPSession(QStringLiteral("Error: The server did not answer the log-off (QUIT) in time."));
    else
        EndFTPSession(QStringLiteral("Error: The connection timed out. Ending session.") + DownloadStopped());
}

void FTPSessionClass::expectBytes(qint64 bytes)
{
    m_ExpectedBytes = bytes;
    if (DataSocket)
        DataSocket->SetAnnouncedBytes(AnnouncedDownloadBytes());
}

FTPStatusClass* FTPSessionClass::status()
{
    if (FTPStatusInstance) {
        FTPStatusInstance->Session = this;
        FTPStatusInstance->Uploading = IsUpload();
    }
    return FTPStatusInstance.get();
}

void FTPSessionClass::DataProgress(qint64 bytes)
{
    if (status())
        status()->Progress_FTP(bytes);
}

FTPDataSocket::Setup FTPSessionClass::dataSetup() const
{
    using Kind = FTPDataSocket::Kind;
    FTPDataSocket::Setup setup;
    switch (FTPSessionType) {
    case SessionType::GetFile:
    case SessionType::GetSingleFile:
        setup.kind = Kind::FileDownload;
        break;
    case SessionType::RestartGetSingleFile:
        setup.kind = Kind::RestartedDownload;
        break;
    case SessionType::GetDir:
    case SessionType::GetDirImmediate:
        setup.kind = Kind::RecursiveDownload;
        break;
    case SessionType::GetDirList:
    case SessionType::GetDirListImmediate:
        setup.kind = Kind::Listing;
        break;
    case SessionType::DeleteDir:
    case SessionType::DeleteDirImmediate:
        setup.kind = Kind::DeleteListing;
        break;
    default:
        setup.kind = IsUpload() ? Kind::Upload : Kind::Other;
    }
    setup.localFolder = LocalDirectory;
    if (setup.kind == FTPDataSocket::Kind::RecursiveDownload)
        setup.localFolderFd = m_WalkFolders.Innermost();
    setup.maxDownloadBytes = MaxDownloadBytes;
    setup.maxListingBytes = kMaxListingBytes;
    setup.sendBufferSize = SendBufferSize;
    setup.protectedData = m_DataProtected;
    if (m_DataProtected)
        setup.tls = TlsConfiguration();
    setup.peerName = ServerAddress;
    return setup;
}

bool FTPSessionClass::nameDataFile(const QString& name)
{
    FTPDataSocket::Setup setup = dataSetup();
    // A folder upload's file is the one its walk found; any other is named
    // in the local folder.
    const bool tree = FTPSessionType == SessionType::PutDir || FTPSessionType == SessionType::PutDirImmediate;
    setup.uploadPath = tree ? Paths.value(int(CurrentFileIndex)) : LocalDirectory + name;
    DataSocket->Configure(setup);
    // A folder upload's file is already open, checked against the walk
    // (taken here whatever comes, so that none is left for a later one).
    std::unique_ptr<FTPUploadFile> listed = std::move(m_ListedUpload);
    if (!tree)
        return DataSocket->PutFileName(name);
    if (!listed) {
        EndFTPSession(QStringLiteral("Cannot open file: ") + name);
        return false;
    }
    return DataSocket->PutUploadFile(name, std::move(listed));
}

void FTPSessionClass::TlsRefused(const QString& why)
{
    statusLine(QStringLiteral("TLS refused: ") + why);
}

void FTPSessionClass::report(const QString& response, const QString& message, bool withStatus)
{
    FTPStatusClass* s = status();
    if (!s)
        return;
    s->Response_FTP(response);
    if (withStatus)
        s->Status_FTP(message);
}

void FTPSessionClass::NextFTPStep(const QString& step, const QString& command,
                                  const QString& message)
{
    ResetConnectionTimer();
    CurrentFTPStep = step;
    if (command.compare(QLatin1String("NOOP"), Qt::CaseInsensitive) == 0) {
        // The made-up positive reply runs the step at once; nothing is sent
        // and text already received stays where it is.
        dispatchSynthetic(QStringLiteral("200 NOOP command successful."), 200);
        return;
    }
    const QString wire =
        command.compare(QLatin1String("FORCENOOP"), Qt::CaseInsensitive) == 0 ? QStringLiteral("NOOP")
                                                                               : command;
    if (!wire.isEmpty() && CommandSocket) {
        if (wire.contains('\r') || wire.contains('\n') || wire.contains(QChar(0))) {
            EndFTPSession(QStringLiteral(
                "Error: A command holding a line break or NUL character was not sent."));
            return;
        }
        const bool secret = IsPasswordCommand(wire);
        if (!Encodable(wire, m_Encoding)) {
            // Written anyway, it would name another file than the one meant.
            EndFTPSession(QStringLiteral("Error: The command \"") + (secret ? QStringLiteral("PASS") : wire)
                          + QStringLiteral("\" holds characters the server's encoding (") + encodingName()
                          + QStringLiteral(") cannot carry; it was not sent."));
            return;
        }
        ++m_PendingReplies;
        CommandSocket->write(QStringEncoder(m_Encoding).encode(wire) + QuellmarkCRLF);
        CommandSocket->flush();
    }
    const bool secret = IsPasswordCommand(command);
    report(secret ? QStringLiteral("PASS") : scrub(command), scrub(message), true);
}

void FTPSessionClass::CommandDataReceived(const QByteArray& bytes)
{
    Buffer += bytes;
    // Lines are handled one at a time in arrival order: text that arrives
    // while a line is being handled waits for the loop below.
    if (m_ParseDepth > 0)
        return;
    ++m_ParseDepth;
    while (Buffer.contains(QuellmarkCRLF))
        ParseCommandBuffer();
    --m_ParseDepth;
    if (Buffer.size() > kMaxReplyLineBytes)
        failControlStream(QStringLiteral("Error: The server sent a reply line longer than %1 bytes.")
                              .arg(kMaxReplyLineBytes));
}

void FTPSessionClass::ParseCommandBuffer()
{
    ResetConnectionTimer();
    const qsizetype end = Buffer.indexOf(QuellmarkCRLF);
    if (end < 0)
        return;
    const QByteArray raw = Buffer.left(end);
    Buffer.remove(0, end + QuellmarkCRLF.size());
    if (raw.size() > kMaxReplyLineBytes) {
        failControlStream(QStringLiteral("Error: The server sent a reply line longer than %1 bytes.")
                              .arg(kMaxReplyLineBytes));
        return;
    }
    handleLine(decode(raw));
}

void FTPSessionClass::ParseCommandBuffer(qint64 code)
{
    ResetConnectionTimer();
    if (m_OperationActive)
        dispatch(QStringLiteral("x     "), code);
}

void FTPSessionClass::handleLine(const QString& line)
{
    report(scrub(line), QString(), false);
    if (!m_MultiLineCode.isEmpty()) {
        m_ReplyLines << line;
        if (m_ReplyLines.size() > kMaxReplyLines) {
            failControlStream(QStringLiteral("Error: The server sent a reply of more than %1 lines.")
                                  .arg(kMaxReplyLines));
            return;
        }
        // Lines inside the reply are its text, whatever they look like; it
        // ends at the line that starts with its code and a blank.
        if (line.startsWith(m_MultiLineCode) && (line.size() == 3 || line.at(3) == ' ')) {
            const qint64 code = m_MultiLineCode.toLongLong();
            m_MultiLineCode.clear();
            m_LastReply = m_ReplyLines.join('\n');
            m_ReplyLines.clear();
            deliver(line, code);
        }
        return;
    }
    if (opensMultiLine(line)) {
        m_MultiLineCode = line.left(3);
        m_ReplyLines = QStringList{line};
        return;
    }
    m_LastReply = line;
    deliver(line, replyCode(line));
}

void FTPSessionClass::deliver(const QString& line, qint64 code)
{
    // A line without a valid code answers nothing the step could use, but
    // it is the server's answer to the command: counted as its final
    // reply, so the next operation waits for no reply that never comes.
    const bool final = code >= 200 || code < 100;
    if (m_StaleReplies > 0 && code == 221 && FTPSessionType == SessionType::Logoff && m_OperationActive
        && StepIs("QUIT")) {
        // Only QUIT draws 221: a server that never answered an earlier
        // command (a transfer it let break off) has answered the log-off,
        // which need not wait for the time-out.
        m_StaleReplies = 0;
        m_PendingReplies = 0;
        dispatch(line, code);
        return;
    }
    if (m_StaleReplies > 0) {
        // Owed to an operation that has ended: read and dropped.
        if (final) {
            --m_StaleReplies;
            m_PendingReplies = qMax<qint64>(0, m_PendingReplies - 1);
        }
        return;
    }
    if (final && m_PendingReplies > 0)
        --m_PendingReplies;
    if (m_OperationActive)
        dispatch(line, code);
}

void FTPSessionClass::dispatchSynthetic(const QString& line, qint64 code)
{
    m_LastReply = line;
    report(line, QString(), false);
    if (m_OperationActive)
        dispatch(line, code);
}

void FTPSessionClass::dispatch(const QString& line, qint64 code)
{
    using StepMethod = void (FTPSessionClass::*)(const QString&, qint64);
    struct DispatchRow {
        SessionType type;
        StepMethod method;
    };
    // Session types in the order they are tested. Operations added in
    // their own files add their row here.
    static const DispatchRow kDispatch[] = {
    {SessionType::AbortTransfer, &FTPSessionClass::ExecuteAbortTransferSteps},
    {SessionType::ChangeDir, &FTPSessionClass::ExecuteChangeDirSteps},
    {SessionType::ParentDir, &FTPSessionClass::ExecuteParentDirSteps},
    {SessionType::GetDirListImmediate, &FTPSessionClass::ExecuteGetDirListImmediateSteps},
    {SessionType::GetSingleFile, &FTPSessionClass::ExecuteGetSingleFileSteps},
    {SessionType::GetWorkingDir, &FTPSessionClass::ExecuteGetWorkingDirSteps},
    {SessionType::Logon, &FTPSessionClass::ExecuteLogonSteps},
    {SessionType::Logoff, &FTPSessionClass::ExecuteLogoffSteps},
    {SessionType::GetSystemInfo, &FTPSessionClass::ExecuteSystemInfoSteps},
    {SessionType::GetStatus, &FTPSessionClass::ExecuteStatusSteps},
    {SessionType::SITECommand, &FTPSessionClass::ExecuteSITESteps},
    {SessionType::DirectCommand, &FTPSessionClass::ExecuteDirectCommandSteps},
    {SessionType::PutDir, &FTPSessionClass::ExecutePutDirSteps},
    {SessionType::PutDirImmediate, &FTPSessionClass::ExecutePutDirImmediateSteps},
    {SessionType::PutFile, &FTPSessionClass::ExecutePutFileSteps},
    {SessionType::PutSingleFile, &FTPSessionClass::ExecutePutSingleFileSteps},
    {SessionType::RestartPutSingleFile, &FTPSessionClass::ExecuteRestartPutSingleFileSteps},
    {SessionType::DeleteFile, &FTPSessionClass::ExecuteDeleteFileSteps},
    {SessionType::DeleteSingleFile, &FTPSessionClass::ExecuteDeleteSingleFileSteps},
    {SessionType::DeleteDir, &FTPSessionClass::ExecuteDeleteDirSteps},
    {SessionType::DeleteDirImmediate, &FTPSessionClass::ExecuteDeleteDirImmediateSteps},
    {SessionType::RemoveDir, &FTPSessionClass::ExecuteRemoveDirSteps},
    {SessionType::MakeDir, &FTPSessionClass::ExecuteMakeDirSteps},
    {SessionType::RenameFile, &FTPSessionClass::ExecuteRenameFileSteps},
    {SessionType::RenameSingleFile, &FTPSessionClass::ExecuteRenameSingleFileSteps},
    {SessionType::ChmodSingleFile, &FTPSessionClass::ExecuteChmodSingleFileSteps},
    {SessionType::GetFile, &FTPSessionClass::ExecuteGetFileSteps},
    {SessionType::RestartGetSingleFile, &FTPSessionClass::ExecuteRestartGetSingleFileSteps},
    {SessionType::GetDirList, &FTPSessionClass::ExecuteGetDirListSteps},
    {SessionType::GetDirImmediate, &FTPSessionClass::ExecuteGetDirImmediateSteps},
    {SessionType::GetDir, &FTPSessionClass::ExecuteGetDirSteps},
};
    for (const DispatchRow& row : kDispatch) {
        if (FTPSessionType == row.type) {
            (this->*row.method)(line, code);
            return;
        }
    }
}

void FTPSessionClass::failControlStream(const QString& message)
{
    // The reply stream can no longer be cut into replies: the connection is
    // closed, and later operations find it lost.
    Buffer.clear();
    m_MultiLineCode.clear();
    m_ReplyLines.clear();
    if (CommandSocket) {
        QObject::disconnect(CommandSocket.data(), nullptr, nullptr, nullptr);
        CommandSocket->abort();
    }
    if (m_OperationActive)
        EndFTPSession(message);
}

// The system's reason in words: no number that the server did not send.
// A name that has no IPv4 address is not found; only when it has IPv6
// addresses is that why, and said.
void FTPSessionClass::CommandConnectionFailed(const QString& reason)
{
    if (StepIs("QUIT") || !m_OperationActive)
        return;
    const QString cut = std::exchange(m_CutEnding, QString());
    if (!cut.isEmpty()) {
        EndFTPSession(cut);
        return;
    }
    bool ipv6Only = false;
    if (CommandSocket && CommandSocket->error() == QAbstractSocket::HostNotFoundError) {
        const QList<QHostAddress> addresses = QHostInfo::fromName(ServerAddress).addresses();
        ipv6Only = !addresses.isEmpty();
        for (const QHostAddress& a : addresses)
            ipv6Only = ipv6Only && a.protocol() == QAbstractSocket::IPv6Protocol;
    }
    EndFTPSession(QStringLiteral("Error: The connection to the server failed: ") + reason + QLatin1Char('.')
                  + (ipv6Only ? QStringLiteral(" ") + kIPv4Only : QString()) + DownloadStopped());
}

// Latin-1 holds the first 256 characters only; UTF-8 holds every character
// but half of a surrogate pair (which its encoder drops without a word).
bool FTPSessionClass::Encodable(const QString& text, QStringConverter::Encoding encoding)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (encoding == QStringConverter::Latin1) {
            if (c.unicode() > 0xff)
                return false;
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        }
    }
    return true;
}

QString FTPSessionClass::encodingName() const
{
    return QString::fromLatin1(QStringConverter::nameForEncoding(m_Encoding));
}

bool FTPSessionClass::namesSendable(const QStringList& names)
{
    for (const QString& name : names) {
        if (name.contains('\r') || name.contains('\n') || name.contains(QChar(0))) {
            EndFTPSession(QStringLiteral(
                "Error: A command holding a line break or NUL character was not sent."));
            return false;
        }
        if (!Encodable(name, m_Encoding)) {
            EndFTPSession(QStringLiteral("Error: The name \"") + name
                          + QStringLiteral("\" holds characters the server's encoding (") + encodingName()
                          + QStringLiteral(") cannot carry; nothing was sent for it."));
            return false;
        }
    }
    return true;
}

void FTPSessionClass::DataConnectionClosed()
{
    if (m_AwaitingDataClose && m_OperationActive) {
        m_AwaitingDataClose = false;
        ParseCommandBuffer(200);
    }
}

// --- Building blocks of the operations ----------------------------------

bool FTPSessionClass::BeginLoggedOnOperation(SessionType type, const QStringList& names)
{
    if (!SocketsActive())
        return false;
    FTPSessionType = type;
    NT = false;
    // Replies the server still owes to earlier commands belong to earlier
    // operations; they must not drive this one.
    m_StaleReplies = m_PendingReplies;
    m_AwaitingDataClose = false;
    expectBytes(-1);
    // Where the server stands is asked again by each operation that needs
    // it: an earlier operation may have left it anywhere.
    m_Where.clear();
    DataSocket->Abandon();
    m_UploadRecordKept = false;
    m_CutEnding.clear();
    m_CutFile.reset();
    IgnoreCancel = true;
    m_OperationActive = true;
    ResetConnectionTimer();
    return namesSendable(names);
}

void FTPSessionClass::makeConnections()
{
    dropSockets();
    Buffer.clear();
    m_MultiLineCode.clear();
    m_ReplyLines.clear();
    m_PendingReplies = 1; // the greeting
    m_StaleReplies = 0;
    m_AwaitingDataClose = false;
    m_ExpectedBytes = -1;
    m_Where.clear();
    m_GreetingWindows = false;
    m_DataProtected = false;
    m_Encoding = ServerTextEncoding;
    m_MachineListing = false;
    m_FeaturesUtf8 = false;
    m_LogonStarted = QDateTime::currentMSecsSinceEpoch();
    DataSocket = new FTPDataSocket;
    CommandSocket = new FTPCommandSocket;
    // Each socket is the context of its own connections: they go with it.
    FTPDataSocket* d = DataSocket;
    QObject::connect(d, &FTPDataSocket::Activity, d, [this] { ResetConnectionTimer(); });
    QObject::connect(d, &FTPDataSocket::Progress, d, [this](qint64 bytes) { DataProgress(bytes); });
    QObject::connect(d, &FTPDataSocket::ListingArrived, d, [this](const QByteArray& l) { ListingArrived(l); });
    QObject::connect(d, &FTPDataSocket::WalkListingArrived, d,
                     [this](const QByteArray& l) { FileWalkListing(l); });
    QObject::connect(d, &FTPDataSocket::Closed, d, [this] { DataConnectionClosed(); });
    QObject::connect(d, &FTPDataSocket::Failed, d, [this](const QString& message) { dataTransferFailed(message); });
    QObject::connect(d, &FTPDataSocket::TlsRefused, d, [this](const QString& why) { TlsRefused(why); });
    FTPCommandSocket* c = CommandSocket;
    QObject::connect(c, &FTPCommandSocket::BytesArrived, c, [this](const QByteArray& b) { CommandDataReceived(b); });
    QObject::connect(c, &FTPCommandSocket::ConnectionFailed, c,
                     [this](const QString& reason) { CommandConnectionFailed(reason); });
    QObject::connect(c, &FTPCommandSocket::TlsRefused, c, [this](const QString& why) { TlsRefused(why); });
    QObject::connect(c, &QSslSocket::encrypted, c, [this] { CommandConnectionEncrypted(); });
}

void FTPSessionClass::connectCommandSocket()
{
    if (FTPS) {
        if (!CACertificateFile.isEmpty() && QSslCertificate::fromPath(CACertificateFile).isEmpty()) {
            EndFTPSession(QStringLiteral("Error: No certificate could be read from ")
                          + CACertificateFile);
            return;
        }
        CommandSocket->setSslConfiguration(TlsConfiguration());
        CommandSocket->setPeerVerifyName(ServerAddress);
    }
    // The data connections are set up with PASV and PORT, which carry IPv4
    // addresses only: the control connection goes over IPv4 too, and a
    // server without an IPv4 address is refused with the reason.
    const QHostAddress literal(ServerAddress);
    if (literal.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        literal.toIPv4Address(&mapped);
        if (!mapped) {
            EndFTPSession(QStringLiteral("Error: ") + ServerAddress + QStringLiteral(" is an IPv6 address. ")
                          + kIPv4Only);
            return;
        }
    }
    CommandSocket->connectToHost(ServerAddress, quint16(std::clamp<qint64>(CommandPort, 0, 65535)),
                                 QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
}

void FTPSessionClass::StartWholeSession(SessionType type, const QString& status)
{
    FTPSessionType = type;
    NT = false;
    IgnoreCancel = false;
    m_UploadRecordKept = false;
    m_CutEnding.clear();
    m_CutFile.reset();
    m_OperationActive = true;
    NextFTPStep(QStringLiteral("CONNECT"), QString(), status);
    ResetConnectionTimer();
    makeConnections();
    connectCommandSocket();
}

bool FTPSessionClass::StepIs(const char* step) const
{
    return CurrentFTPStep.compare(QLatin1String(step), Qt::CaseInsensitive) == 0;
}

void FTPSessionClass::ErrorEnding(const QString& line, char separator)
{
    EndFTPSession(ErrorEndingText(line, separator));
}

QString FTPSessionClass::ErrorEndingText(const QString& line, char separator) const
{
    // Not the server's words on what went wrong: nothing it can be taken
    // to mean.
    if (!hasReplyCode(line))
        return QStringLiteral("Error: The server sent a reply the client could not read: ") + line;
    const QString reply = m_LastReply.endsWith(line) ? m_LastReply : line;
    return QStringLiteral("Error: ") + reply + QChar(separator) + decode(Buffer);
}

void FTPSessionClass::UnknownStepEnding()
{
    EndFTPSession(QStringLiteral("Unknown error during (") + CurrentFTPStep + QStringLiteral(")."));
}

void FTPSessionClass::SucceedOperation(const QString& text)
{
    settleOperation();
    if (status())
        status()->Successful_FTP(text);
}

void FTPSessionClass::StartDataPrelude(const char* prefix)
{
    const QString p = QLatin1String(prefix);
    if (PassiveMode)
        NextFTPStep(p + QStringLiteral("PASV"), QStringLiteral("PASV"), QStringLiteral("Passive Mode"));
    else
        NextFTPStep(p + QStringLiteral("NOTPASV"), QStringLiteral("NOOP"), QString());
}

bool FTPSessionClass::DataPreludeStep(const QString& line, qint64 code,
                                      const std::function<void()>& next, const char* prefix)
{
    const auto preludeStep = [this, prefix](const char* step) {
        return CurrentFTPStep.compare(QLatin1String(prefix) + QLatin1String(step), Qt::CaseInsensitive)
               == 0;
    };
    if (preludeStep("PASV")) {
        if (code != 227) {
            ErrorEnding(line);
            return true;
        }
        DataSocket->Configure(dataSetup());
        CalcSetPassivePort(line);
        next();
        return true;
    }
    if (preludeStep("NOTPASV")) {
        if (code != 200) {
            ErrorEnding(line);
            return true;
        }
        // The listener is up, for the control peer only, before PORT goes
        // out. A port of the range that is taken gives way to the next one.
        bool ok = false;
        const quint32 local = CommandSocket->localAddress().toIPv4Address(&ok);
        DataSocket->Configure(dataSetup());
        bool listening = false;
        for (qint64 tries = DataPortEnd - DataPortStart + 1; ok && tries > 0 && !listening; --tries) {
            listening = DataSocket->Listen(QHostAddress(local), quint16(DataPort),
                                           CommandSocket->peerAddress());
            if (!listening)
                NextDataPort();
        }
        if (!listening) {
            EndFTPSession(QStringLiteral("Error: No data port between %1 and %2 could be opened.")
                              .arg(DataPortStart)
                              .arg(DataPortEnd));
            return true;
        }
        NextFTPStep(QLatin1String(prefix) + QStringLiteral("PORT"), QStringLiteral("PORT ") + BuildPortString(),
                    QStringLiteral("Set data port to: ") + QString::number(DataPort));
        return true;
    }
    if (preludeStep("PORT")) {
        if (code != 200)
            ErrorEnding(line);
        else
            next();
        return true;
    }
    return false;
}

void FTPSessionClass::TransferEndStep(const QString& successText,
                                      const std::function<bool()>& onSuccess)
{
    if (!AwaitDataClose())
        return;
    if (onSuccess && !onSuccess())
        return;
    SucceedOperation(successText);
}

// The transfer has ended when the final reply has come and the server has
// closed the data connection; the time-out bounds the wait for the close.
bool FTPSessionClass::AwaitDataClose()
{
    if (DataSocket && DataSocket->TransferClosed())
        return true;
    m_AwaitingDataClose = true;
    return false;
}
