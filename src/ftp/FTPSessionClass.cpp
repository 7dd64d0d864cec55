// Construction, set-up, the file list, PORT and PASV, and how an operation
// ends. The step engine is FTPStepEngine.cpp; the operations have files of
// their own.
#include "ftp/FTPSessionClass.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPConnectionTimer.h"
#include "ftp/FTPDataSocket.h"
#include "ftp/FTPStatusClass.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslCertificate>

namespace {
// Microseconds since the first call in this process. Only differences between two readings mean
// anything, which is how CalcSessionTime uses them.
double microsecondClock()
{
    // The lambda runs once, at the first call, so every session measures against the same start.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1000.0;
}

// generateDouble is at least 0 and below 1, so with start below end the result can be start but
// not end: for 30003 to 30100 a draw of 0.5 gives 30051. NextDataPort still reaches the end port
// by counting up.
qint64 drawPort(qint64 start, qint64 end)
{
    return qint64(double(start) + QRandomGenerator::global()->generateDouble() * double(end - start));
}

// The six numbers of a 227 reply, wherever they stand in it (servers put
// them in parentheses, after "=", or bare); empty when it holds none.
QStringList passiveNumbers(const QString& reply)
{
    static const QRegularExpression six(QStringLiteral(
        "(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
    // The search begins behind the three-digit reply code; min keeps the offset inside a reply
    // that is shorter than that.
    const QRegularExpressionMatch m = six.match(reply, std::min<qsizetype>(3, reply.size()));
    if (!m.hasMatch())
        return {};
    // Entry 0 is the whole match, so the six numbers begin at entry 1.
    const QStringList numbers = m.capturedTexts().mid(1);
    // Three digits allow values up to 999. One number above 255 rejects the whole reply, so
    // callers can rely on each being a byte.
    for (const QString& n : numbers)
        if (n.toInt() > 255)
            return {};
    return numbers;
}
} // namespace

FTPSessionClass::FTPSessionClass()
{
    init();
}

FTPSessionClass::FTPSessionClass(const QString& name)
{
    init();
    ID = name;
}

// The operation is marked ended first, so whatever the deletion of the sockets sets off finds no
// operation running. Members already cleared are null, which delete accepts.
FTPSessionClass::~FTPSessionClass()
{
    m_OperationActive = false;
    delete CommandSocket.data();
    delete DataSocket.data();
    delete ConnectionTimer.data();
}

// Shared by both constructors. The port range must be set before DataPort is drawn from it.
void FTPSessionClass::init()
{
    DataPortStart = 30003;
    DataPortEnd = 30100;
    DataPort = drawPort(DataPortStart, DataPortEnd);
    CommandPort = 21;
    Timeout = 20000;
    SendBufferSize = 2048;
    ServerTextEncoding = QStringConverter::Latin1;
    PassiveMode = true;
    FTPTransferType = QStringLiteral("I");
    ShowInvisible = false;
    UseNameList = false;
    QuellmarkCRLF = QByteArrayLiteral("\r\n");
    connectionTimer();
    FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
    SessionStartTime = microsecondClock();
}

void FTPSessionClass::SetLoginInfo(const QString& address, const QString& user,
                                   const QString& password)
{
    ServerAddress = address;
    ServerUserID = user;
    ServerPassword = password;
}

void FTPSessionClass::SetOptions(const Options& o)
{
    ServerAddress = o.ServerAddress;
    ServerUserID = o.ServerUserID;
    ServerPassword = o.ServerPassword;
    CommandPort = o.CommandPort;
    PassiveMode = o.PassiveMode;
    // A new range draws a new port. With the range unchanged the current DataPort stays, so
    // setting the same options again does not undo the steps NextDataPort has taken.
    if (o.DataPortStart != DataPortStart || o.DataPortEnd != DataPortEnd)
        SetDataPortRange(o.DataPortStart, o.DataPortEnd);
    FTPS = o.FTPS;
    RequireProtectedData = o.RequireProtectedData;
    CACertificateFile = o.CACertificateFile;
    Timeout = o.TimeoutMs;
    ServerTextEncoding = o.ServerTextEncoding;
    FixedEncoding = o.FixedEncoding;
    FTPTransferType = o.TransferType;
    MaxDownloadBytes = o.MaxDownloadBytes;
    SendBufferSize = o.SendBufferSize;
    UseNameList = o.UseNameList;
    ShowInvisible = o.ShowInvisible;
    ChmodMask = o.ChmodMask;
}

// The counterpart of SetOptions: an option added to one must be added to the other, or copying
// options between sessions loses it. The copy holds the password as plain text.
FTPSessionClass::Options FTPSessionClass::GetOptions() const
{
    Options o;
    o.ServerAddress = ServerAddress;
    o.ServerUserID = ServerUserID;
    o.ServerPassword = ServerPassword;
    o.CommandPort = CommandPort;
    o.PassiveMode = PassiveMode;
    o.DataPortStart = DataPortStart;
    o.DataPortEnd = DataPortEnd;
    o.FTPS = FTPS;
    o.RequireProtectedData = RequireProtectedData;
    o.CACertificateFile = CACertificateFile;
    o.TimeoutMs = Timeout;
    o.ServerTextEncoding = ServerTextEncoding;
    o.FixedEncoding = FixedEncoding;
    o.TransferType = FTPTransferType;
    o.MaxDownloadBytes = MaxDownloadBytes;
    o.SendBufferSize = SendBufferSize;
    o.UseNameList = UseNameList;
    o.ShowInvisible = ShowInvisible;
    o.ChmodMask = ChmodMask;
    return o;
}

// A socket that exists but is still connecting or closing counts as not connected.
bool FTPSessionClass::Connected() const
{
    return CommandSocket && CommandSocket->state() == QAbstractSocket::ConnectedState;
}

void FTPSessionClass::SetStatus(std::unique_ptr<FTPStatusClass> status)
{
    FTPStatusInstance = std::move(status);
}

void FTPSessionClass::AddFileName(const QString& name)
{
    Files.append(name);
}

// Takes from the end, so names come out in reverse order: after adding a and then b, b comes
// first. A null string means the list is empty.
QString FTPSessionClass::GetNextFileName()
{
    return Files.isEmpty() ? QString() : Files.takeLast();
}

void FTPSessionClass::DeleteFileName(const QString& name)
{
    // The index moves on only when nothing was removed, since removal shifts the next name into
    // the current place; duplicates next to each other are thus all found.
    for (int i = 0; i < Files.size();) {
        if (Files.at(i).compare(name, Qt::CaseInsensitive) == 0)
            Files.removeAt(i);
        else
            ++i;
    }
}

// Both ends of the range are used: with the initial range, 30100 is followed by 30003.
void FTPSessionClass::NextDataPort()
{
    DataPort += 1;
    if (DataPort > DataPortEnd)
        DataPort = DataPortStart;
}

void FTPSessionClass::SetStatusReporting(bool on)
{
    if (on)
        FTPStatusInstance = std::make_unique<FTPStatusClass>(this);
}

void FTPSessionClass::SetLocalFolderItem(const QFileInfo& item)
{
    LocalDirectory = GetDirFromPath(item.absoluteFilePath());
    // A file is also queued for GetNextFileName; a folder only sets the local directory.
    if (!item.isDir())
        AddFileName(item.fileName());
}

// The port is drawn anew because the old one may lie outside the new range.
void FTPSessionClass::SetDataPortRange(qint64 start, qint64 end)
{
    DataPortStart = start;
    DataPortEnd = end;
    DataPort = drawPort(start, end);
}

// Seconds, from a difference in microseconds: 2500000 gives 2.5.
double FTPSessionClass::CalcSessionTime() const
{
    return (microsecondClock() - SessionStartTime) / 1000000.0;
}

bool FTPSessionClass::VerifyNoLogin() const
{
    return ServerUserID.isEmpty() && ServerPassword.isEmpty() && ServerAddress.isEmpty();
}

// The argument of PORT: the host's numbers, then the port as high and low byte, all separated by
// commas. Port 30003 ends the text with 117,51, since 117 * 256 + 51 = 30003.
QString FTPSessionClass::BuildPortString() const
{
    QString local;
    if (CommandSocket) {
        bool ok = false;
        // Going through the 32-bit form turns an IPv4 address mapped into IPv6 back into plain
        // dotted numbers.
        const quint32 v4 = CommandSocket->localAddress().toIPv4Address(&ok);
        if (ok)
            local = QHostAddress(v4).toString();
    }
    local.replace('.', ',');
    return local + ',' + QString::number(DataPort / 256) + ',' + QString::number(DataPort % 256);
}

// Reverses the port split of BuildPortString: a reply ending in 117,51 gives 30003. 0 means the
// reply held no usable numbers.
qint64 FTPSessionClass::CalculatePassivePort(const QString& reply)
{
    const QStringList n = passiveNumbers(reply);
    return n.isEmpty() ? 0 : n.at(4).toLongLong() * 256 + n.at(5).toLongLong();
}

// Joins all six numbers with dots, so the two port bytes follow the four host numbers. Empty when
// the reply holds none.
QString FTPSessionClass::CalculatePassiveAddress(const QString& reply)
{
    return passiveNumbers(reply).join('.');
}

void FTPSessionClass::CalcSetPassivePort(const QString& reply)
{
    SetPassivePort(CalculatePassivePort(reply));
}

// Data always goes to the host the control connection reached, whatever
// host numbers the 227 reply names.
void FTPSessionClass::SetPassivePort(qint64 port)
{
    if (!DataSocket || !CommandSocket)
        return;
    // The clamp comes before the cast because quint16 would wrap a larger value round: 65536 would
    // become 0.
    DataSocket->ConnectTo(CommandSocket->peerAddress(), quint16(std::clamp<qint64>(port, 0, 65535)));
}

// Built afresh at each call, because the session ticket exists only once the control connection is
// encrypted.
QSslConfiguration FTPSessionClass::TlsConfiguration() const
{
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2OrLater);
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // Servers that insist on it get the control connection's TLS session
    // again on every data connection.
    c.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // Adds to the certificate authorities of the default configuration; it does not replace them.
    if (!CACertificateFile.isEmpty())
        c.addCaCertificates(CACertificateFile);
    if (CommandSocket && CommandSocket->isEncrypted())
        c.setSessionTicket(CommandSocket->sslConfiguration().sessionTicket());
    return c;
}

// The whole text must match, apart from case. These texts decide whether an ending is reported as
// success or as error, so rewording one where it is sent without changing it here turns a success
// into an error report.
bool FTPSessionClass::SuccessfulMessage(const QString& text)
{
    static const char* const kTexts[] = {
        "File has been deleted.", "The file list has been transferred.",
        "File Transfer Complete.", "File Rename Complete.",
        "The directory has been deleted.", "Directory Transfer Complete.",
        "Directory Change Complete.", "Empty Directory Removed.", "Directory Created.",
        "The working directory has been transferred.", "Connected to Dorventa server.",
        "Logoff Complete.", "Chmod Command Complete.", "System information received."};
    for (const char* t : kTexts)
        if (text.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void FTPSessionClass::dropSockets()
{
    if (CommandSocket) {
        FTPCommandSocket* s = CommandSocket;
        // Cut off before abort, so that the signals abort raises do not come back into the
        // session.
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        s->abort();
        // Deletion waits for the event loop, since this may run inside a call from the socket
        // itself. Clearing the pointer makes the socket gone for the session at once.
        s->deleteLater();
        CommandSocket.clear();
    }
    if (DataSocket) {
        FTPDataSocket* d = DataSocket;
        d->Abandon();
        // Nothing it may still say reaches a session that has let it go.
        QObject::disconnect(d, nullptr, nullptr, nullptr);
        d->deleteLater();
        DataSocket.clear();
    }
}

// The session's state is settled before the report goes out: the report
// may let pending events run, and those must see the operation ended.
void FTPSessionClass::settleOperation()
{
    m_OperationActive = false;
    m_AwaitingDataClose = false;
    if (ConnectionTimer)
        ConnectionTimer->stop();
}

// Ends the operation, and the connection too unless IgnoreCancel is set; the data transfer is
// abandoned either way. An empty message ends it without a report.
void FTPSessionClass::EndFTPSession(const QString& message)
{
    settleOperation();
    if (DataSocket)
        DataSocket->Abandon();
    if (!IgnoreCancel)
        dropSockets();
    if (status() && !message.isEmpty()) {
        if (SuccessfulMessage(message))
            status()->Successful_FTP(message);
        else
            status()->Error_FTP(scrub(message));
    }
}

// Unlike EndFTPSession, this drops both sockets whatever IgnoreCancel says, and reports even an
// empty message, which counts as an error.
void FTPSessionClass::CancelFTPSession(const QString& message)
{
    settleOperation();
    dropSockets();
    if (status()) {
        if (SuccessfulMessage(message))
            status()->Successful_FTP(message);
        else
            status()->Error_FTP(scrub(message));
    }
}

// More than a question: on false the operation has already been ended and reported, so the caller
// must simply return. The null checks come before the state is read.
bool FTPSessionClass::SocketsActive()
{
    if (!DataSocket) {
        EndFTPSession(QStringLiteral("Data Socket is no longer active."));
        return false;
    }
    if (!CommandSocket) {
        EndFTPSession(QStringLiteral("Command Socket is no longer active."));
        return false;
    }
    if (CommandSocket->state() != QAbstractSocket::ConnectedState) {
        EndFTPSession(QStringLiteral("Connection Lost."));
        return false;
    }
    return true;
}

// Types not listed count as no upload, so a new kind of upload must be added here.
bool FTPSessionClass::IsUpload() const
{
    switch (FTPSessionType) {
    case SessionType::PutFile:
    case SessionType::PutSingleFile:
    case SessionType::PutDir:
    case SessionType::PutDirImmediate:
    case SessionType::RestartPutSingleFile:
        return true;
    default:
        return false;
    }
}

// True for PASS alone or followed by white space, in any case; PASSIVE is not matched. The size
// test guards at(4).
bool FTPSessionClass::IsPasswordCommand(const QString& text)
{
    const QString t = text.trimmed();
    return t.compare(QLatin1String("PASS"), Qt::CaseInsensitive) == 0
           || (t.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive) && t.size() > 4 && t.at(4).isSpace());
}

// The password reaches no report: a line that sends it shows as "PASS"
// alone, and while the server answers the log-on (some servers echo the
// password in a refusal) the password standing as a word of its own shows
// as "****". Nothing else is touched: a password that is part of a word, a
// name, a path or a later reply never masks it.
QString FTPSessionClass::scrub(QString text) const
{
    QStringList lines = text.split('\n');
    const bool loggingOn = StepIs("USER") || StepIs("PASS");
    // The character before the password is captured so that \1 can put it back; the one after is
    // only looked at, so it can also stand before a second occurrence. With the password blue,
    // "(blue)" becomes "(****)" and "blues" stays. escape makes special characters in the password
    // literal.
    const QRegularExpression echo(
        loggingOn && !ServerPassword.isEmpty()
            ? QStringLiteral("(^|[\\s\"'(<\\[:=,;])") + QRegularExpression::escape(ServerPassword)
                  + QStringLiteral("(?=$|[\\s\"')>\\].,;:])")
            : QString());
    for (QString& line : lines) {
        // Applies at every step, not just during log-on, and drops the rest of the line.
        if (IsPasswordCommand(line))
            line = QStringLiteral("PASS");
        else if (loggingOn && !ServerPassword.isEmpty())
            line.replace(echo, QStringLiteral("\\1****"));
    }
    return lines.join('\n');
}

// Progress lines pass through scrub here, so callers may hand over raw commands and replies.
// Without a status object the text is dropped.
void FTPSessionClass::statusLine(const QString& text)
{
    if (status())
        status()->Status_FTP(scrub(text));
}
