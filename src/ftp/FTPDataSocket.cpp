#include "ftp/FTPDataSocket.h"

#include "ftp/FTPCommandSocket.h"
#include "ftp/FTPLocalNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Accepts connections on the active-mode data port and hands on only one
// that comes from the expected peer; any other is closed at once.
class DataListener : public QTcpServer {
public:
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};
} // namespace

FTPDataSocket::FTPDataSocket(QObject* parent) : QObject(parent) {}

FTPDataSocket::~FTPDataSocket()
{
    Abandon();
}

FTPDataSocket::Group FTPDataSocket::group() const
{
    // A restarted download is a download like any other once its partial
    // file is open.
    return m_Setup.kind == Kind::RestartedDownload ? Kind::FileDownload : m_Setup.kind;
}

void FTPDataSocket::Abandon()
{
    if (m_Connection) {
        disconnect(m_Connection, nullptr, this, nullptr);
        m_Connection->abort();
        m_Connection->deleteLater();
    }
    m_Connection.clear();
    if (m_Listener) {
        m_Listener->close();
        m_Listener->deleteLater();
    }
    m_Listener.clear();
    bs.reset(); // what arrived stays in the partial file
    FileData.clear();
    m_Upload.reset();
    m_Sending = false;
    m_UploadDone = false;
    m_Closing = false;
    endLinger();
    if (m_WatchFd >= 0)
        ::close(m_WatchFd);
    m_WatchFd = -1;
    BytesSent = 0;
    m_Closed = false;
    m_Ready = false;
    m_Up = false;
    m_TransferAnswered = false;
    m_TlsStarted = false;
}

void FTPDataSocket::adopt(QSslSocket* socket)
{
    m_Connection = socket;
    socket->setParent(this);
    // Unread data waits in the kernel, not in our memory.
    socket->setReadBufferSize(256 * 1024);
    connect(socket, &QIODevice::readyRead, this, &FTPDataSocket::Event_DataAvailable);
    connect(socket, &QAbstractSocket::errorOccurred, this, &FTPDataSocket::Event_Error);
    connect(socket, &QAbstractSocket::disconnected, this, &FTPDataSocket::peerClosed);
    connect(socket, &QSslSocket::encrypted, this, &FTPDataSocket::Event_Connected);
    connect(socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        QStringList why;
        for (const QSslError& e : errors)
            why << e.errorString();
        emit TlsRefused(why.join(QStringLiteral("; ")));
    });
}

void FTPDataSocket::ConnectTo(const QHostAddress& address, quint16 port)
{
    Abandon();
    auto* socket = new QSslSocket(this);
    adopt(socket);
    connect(socket, &QAbstractSocket::connected, this, &FTPDataSocket::connectionUp);
    socket->connectToHost(address, port);
}

bool FTPDataSocket::Listen(const QHostAddress& local, quint16 port, const QHostAddress& peer)
{
    Abandon();
    auto* listener = new DataListener;
    listener->setParent(this);
    m_Listener = listener;
    m_ExpectedPeer = peer;
    listener->onIncoming = [this](qintptr descriptor) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)
            || !socket->peerAddress().isEqual(m_ExpectedPeer,
                                              QHostAddress::ConvertV4MappedToIPv4)) {
            // Someone other than the server: refused, the listener keeps waiting.
            socket->abort();
            socket->deleteLater();
            return;
        }
        // One connection per transfer: no other is accepted after it.
        if (m_Listener) {
            m_Listener->close();
            m_Listener->deleteLater();
            m_Listener.clear();
        }
        adopt(socket);
        connectionUp();
    };
    return listener->listen(local, port);
}

void FTPDataSocket::connectionUp()
{
    m_Up = true;
    // Incoming transfers only: the server closes them first, and the copy
    // goes before our side closes (it would keep the connection open).
    const qintptr descriptor = m_Connection ? m_Connection->socketDescriptor() : -1;
    if (m_WatchFd < 0 && descriptor >= 0 && group() != Group::Upload)
        m_WatchFd = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
    if (!m_Setup.protectedData)
        Event_Connected();
    else
        startTlsWhenDue();
}

// The server expects the TLS handshake on a data connection only once it
// has answered the transfer command with its preliminary reply (some
// servers drop a connection that speaks before that).
void FTPDataSocket::Poll()
{
    m_TransferAnswered = true;
    if (m_Setup.protectedData)
        startTlsWhenDue();
    else if (m_Connection && m_Connection->bytesAvailable() > 0)
        Event_DataAvailable();
    startSendingWhenDue();
}

void FTPDataSocket::startTlsWhenDue()
{
    if (!m_Up || !m_TransferAnswered || m_TlsStarted || !m_Connection)
        return;
    m_TlsStarted = true;
    m_Connection->setSslConfiguration(m_Setup.tls);
    m_Connection->setPeerVerifyName(m_Setup.peerName);
    m_Connection->startClientEncryption();
}

void FTPDataSocket::Event_Connected()
{
    m_Ready = true;
    emit Activity();
    if (m_Connection && m_Connection->bytesAvailable() > 0)
        Event_DataAvailable();
    startSendingWhenDue();
}

void FTPDataSocket::Event_DataAvailable()
{
    if (!m_Connection)
        return;
    const Group g = group();
    const bool listing = g == Group::Listing || g == Group::DeleteListing
                         || (g == Group::RecursiveDownload && FileList);
    if (listing) {
        const QByteArray data = m_Connection->readAll();
        if (FileData.size() + data.size() > m_Setup.maxListingBytes) {
            fail(QStringLiteral("Error while receiving the directory list: the list is longer than %1 bytes.")
                     .arg(m_Setup.maxListingBytes));
            return;
        }
        FileData += data;
        UpdateTransferStatus(FileData.size());
    } else if (g == Group::FileDownload || g == Group::RecursiveDownload) {
        if (!bs)
            return; // read once the local file exists
        FileData = m_Connection->readAll();
        // More than the server announced is not the file it announced: the
        // download stops at once, and what arrived goes.
        const qint64 announced = m_Announced;
        if (announced >= 0 && bs->Size() + FileData.size() > announced) {
            bs->Discard();
            bs.reset();
            fail(QStringLiteral("Error: More than the %1 bytes the server announced for \"%2\" arrived; "
                                "the download was stopped and what arrived removed.")
                     .arg(announced)
                     .arg(FileName));
            return;
        }
        if (bs->Size() + FileData.size() > m_Setup.maxDownloadBytes) {
            fail(QStringLiteral("Error while receiving the file: the file is longer than %1 bytes.")
                     .arg(m_Setup.maxDownloadBytes));
            return;
        }
        if (!bs->Write(FileData)) {
            // The text says what became of the file; it is let go as it says.
            const QString why = bs->WriteFailure();
            bs.reset();
            fail(why);
            return;
        }
        UpdateTransferStatus(bs->Size());
    }
    emit Activity();
}

void FTPDataSocket::Event_Error(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError) {
        peerClosed();
        return;
    }
    const QString why = m_Connection ? FTPCommandSocket::Reason(*m_Connection)
                                     : QStringLiteral("an unknown network error");
    const Group g = group();
    const bool listing = g == Group::Listing || g == Group::DeleteListing
                         || (g == Group::RecursiveDownload && FileList);
    if (g == Group::RecursiveDownload)
        FileList = false;
    if (listing)
        fail(QStringLiteral("Error while receiving the directory list: ") + why + QLatin1Char('.'));
    else if (g == Group::FileDownload || g == Group::RecursiveDownload)
        fail(QStringLiteral("Error while receiving the file: ") + why + QLatin1Char('.'));
    else if (g == Group::Upload)
        fail(QStringLiteral("Error while sending the file: ") + why + QLatin1Char('.'));
}

void FTPDataSocket::peerClosed()
{
    if (m_Closed || !m_Connection)
        return;
    if (m_Setup.protectedData && !m_Ready) {
        // Closed before the TLS handshake: nothing arrived protected.
        Event_Error(QAbstractSocket::SslHandshakeFailedError);
        return;
    }
    if (group() == Group::Upload
        && !(m_UploadDone && m_Connection->bytesToWrite() + m_Connection->encryptedBytesToWrite() == 0)) {
        // The server closed before it had the whole file.
        fail(QStringLiteral("Error while sending the file: the server closed the data connection "
                            "before it had the whole file."));
        return;
    }
    Event_DataAvailable(); // whatever is still buffered
    if (!m_Connection)
        return; // that ended the operation
    const Group g = group();
    const bool listing = g == Group::Listing || g == Group::DeleteListing
                         || (g == Group::RecursiveDownload && FileList);
    // A connection broken off (a reset) is no end of the transfer, whatever
    // the server says next: what arrived may stop anywhere. A server that
    // resets it after every byte it announced has still sent the file.
    const bool download = g == Group::FileDownload || g == Group::RecursiveDownload;
    const bool reset = connectionWasReset();
    if (m_WatchFd >= 0)
        ::close(m_WatchFd);
    m_WatchFd = -1;
    if ((listing || download) && reset
        && !(download && !listing && bs && m_Announced >= 0 && bs->Size() == m_Announced)) {
        if (g == Group::RecursiveDownload)
            FileList = false;
        const qint64 arrived = listing ? FileData.size() : bs ? bs->Size() : 0;
        fail((listing ? QStringLiteral("Error while receiving the directory list: ")
                      : QStringLiteral("Error while receiving the file: "))
             + QStringLiteral("the data connection broke off (it was reset) after %1 bytes.").arg(arrived));
        return;
    }
    m_Closed = true;
    if (g == Group::Listing) {
        emit ListingArrived(FileData);
    } else if (listing) {
        FileList = false;
        emit WalkListingArrived(FileData);
        ByteCount = 0;
    } else if (g == Group::FileDownload || g == Group::RecursiveDownload) {
        ByteCount = 0;
    }
    FileData.clear();
    // Our side closes too (with TLS, its close_notify): some servers send
    // the final reply only after that.
    disconnect(m_Connection, nullptr, this, nullptr);
    m_Connection->disconnectFromHost();
    emit Closed();
}

bool FTPDataSocket::connectionWasReset() const
{
    struct tcp_info info {};
    socklen_t size = sizeof info;
    // A close by the server leaves our side waiting to close (CLOSE_WAIT);
    // a reset leaves nothing (CLOSE).
    return m_WatchFd >= 0 && ::getsockopt(m_WatchFd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
           && info.tcpi_state == TCP_CLOSE;
}

void FTPDataSocket::fail(const QString& message)
{
    emit Failed(message);
}

bool FTPDataSocket::PutFileName(const QString& name)
{
    FileName = name;
    if (group() == Group::Upload)
        return openUpload(name);
    const bool restart = m_Setup.kind == Kind::RestartedDownload;
    if (!restart && group() != Group::FileDownload && group() != Group::RecursiveDownload)
        return true;
    const QString folderPath = m_Setup.localFolder;
    const QDir folder(folderPath);
    const QFileInfo target(folder.filePath(name));
    const int held = m_Setup.localFolderFd;
    if (held < 0 && !folderPath.isEmpty() && !folder.exists()) {
        fail(QStringLiteral("Error: The local folder \"") + FTPLocalNames::MissingFolder(folderPath)
             + QStringLiteral("\" does not exist."));
        return false;
    }
    // What stands under the name (a link, a folder) is judged, in words,
    // by the partial file.
    if (!FTPLocalNames::IsSafeLocalName(name) || folderPath.isEmpty()) {
        fail(QStringLiteral("Error writing local file: ") + name);
        return false;
    }
    bs = std::make_unique<FTPPartialFile>();
    const QString path = target.absoluteFilePath();
    if (restart ? !bs->Resume(path, held) : !bs->Create(path, held)) {
        const QString why = bs->Refusal();
        bs.reset();
        fail(why.isEmpty() ? QStringLiteral("Error writing local file: ") + name : why);
        return false;
    }
    if (m_Connection && m_Connection->bytesAvailable() > 0)
        Event_DataAvailable();
    return true;
}

bool FTPDataSocket::CommitLocalFile(QString& why)
{
    if (!bs)
        return true;
    const bool ok = bs->Commit();
    why = bs->Refusal();
    bs.reset();
    return ok;
}

void FTPDataSocket::UpdateTransferStatus(qint64 count)
{
    ByteCount = count;
    emit Progress(count);
}

// The local file of an upload is opened, and its size fixed, before the
// transfer command goes out: a missing or unreadable file is reported
// without touching the server.
bool FTPDataSocket::openUpload(const QString& name)
{
    auto file = std::make_unique<FTPUploadFile>();
    if (!file->OpenNamed(m_Setup.uploadPath)) {
        fail((file->Why() == FTPUploadFile::Refused::CannotOpen ? QStringLiteral("Cannot open file: ")
                                                                 : QStringLiteral("Cannot Find File: "))
             + name);
        return false;
    }
    return PutUploadFile(name, std::move(file));
}

bool FTPDataSocket::PutUploadFile(const QString& name, std::unique_ptr<FTPUploadFile> file)
{
    FileName = name;
    m_UploadDone = false;
    BytesSent = 0;
    m_Upload = std::move(file);
    return true;
}

void FTPDataSocket::failChangedUpload()
{
    fail(QStringLiteral("Error: \"") + FileName
         + QStringLiteral("\" changed while it was being sent (its size or modification time is no longer what it "
                          "was when the upload began); the upload was stopped, so what the server received of "
                          "it is not a copy of the file."));
}

bool FTPDataSocket::SetRestartPosition(qint64 at)
{
    BytesSent = 0;
    return m_Upload && m_Upload->Seek(at);
}

// Data goes out only when the connection is ready (TLS included) and the
// server has answered the transfer command with its preliminary reply.
void FTPDataSocket::startSendingWhenDue()
{
    if (group() != Group::Upload || !m_Ready || !m_TransferAnswered || m_Sending || !m_Upload || m_UploadDone
        || !m_Connection)
        return;
    m_Sending = true;
    connect(m_Connection.data(), &QIODevice::bytesWritten, this, &FTPDataSocket::sendMore);
    connect(m_Connection.data(), &QSslSocket::encryptedBytesWritten, this, &FTPDataSocket::sendMore);
    sendMore();
}

// The file is read as the connection takes it, in blocks of SendBufferSize
// bytes but never less than 64 KB (smaller reads cost a fifth of the speed
// of a large upload), and what waits in memory, plain or encrypted, stays
// below a fixed bound whatever the file's size. The close follows once
// every byte has left our buffers (an empty file closes at once), so the
// server sees the whole file end.
void FTPDataSocket::sendMore()
{
    static constexpr qint64 kInFlight = 256 * 1024;
    static constexpr qint64 kSmallestRead = 64 * 1024;
    if (!m_Connection || !m_Sending)
        return;
    const auto pending = [this] {
        return m_Connection->bytesToWrite() + m_Connection->encryptedBytesToWrite();
    };
    const qint64 block = std::max<qint64>(kSmallestRead, m_Setup.sendBufferSize);
    while (m_Upload && !m_UploadDone && pending() < kInFlight) {
        const qint64 left = m_Upload->Size() - m_Upload->Pos();
        if (left <= 0) {
            // The last byte has been read: the file must still be the one
            // the upload began with, or the server's copy may be a mix.
            if (m_Upload->Changed()) {
                failChangedUpload();
                return;
            }
            m_UploadDone = true;
            break;
        }
        const QByteArray data = m_Upload->Read(std::min(block, left));
        if (data.isEmpty()) {
            if (m_Upload->Changed())
                failChangedUpload();
            else
                fail(QStringLiteral("Error reading local file: ") + FileName);
            return;
        }
        m_Connection->write(data);
        BytesSent += data.size();
    }
    UpdateTransferStatus(BytesSent);
    emit Activity();
    if (m_UploadDone && pending() == 0 && !m_Closing)
        closeUpload();
}

// The end of an upload: our side closes (with TLS, after its close_notify)
// and shuts its sending half, and the connection is kept, through a
// duplicate of its descriptor, until the server has closed too (or the next
// transfer begins). A plain close while something the server sent is still
// unread (a TLS session ticket) resets the connection, and the server loses
// the end of the file. The transfer itself is over on our part as soon as
// our side has closed: the server's confirmation then ends it, whether or
// not the server ever closes its side.
void FTPDataSocket::closeUpload()
{
    m_Closing = true;
    const qintptr descriptor = m_Connection->socketDescriptor();
    m_LingerFd = descriptor >= 0 ? ::dup(int(descriptor)) : -1;
    disconnect(m_Connection, nullptr, this, nullptr);
    connect(m_Connection, &QAbstractSocket::disconnected, this, &FTPDataSocket::ourSideClosed);
    m_Connection->disconnectFromHost();
}

void FTPDataSocket::ourSideClosed()
{
    if (m_LingerFd >= 0) {
        ::shutdown(m_LingerFd, SHUT_WR);
        m_LingerNotifier = new QSocketNotifier(m_LingerFd, QSocketNotifier::Read, this);
        connect(m_LingerNotifier, &QSocketNotifier::activated, this,
                &FTPDataSocket::drainUntilServerCloses);
    }
    m_Closed = true;
    emit Closed();
}

// What the server still sends is read and dropped, a bounded amount per
// turn of the event loop, until it closes.
void FTPDataSocket::drainUntilServerCloses()
{
    char scrap[4096];
    for (int turn = 0; m_LingerFd >= 0 && turn < 64; ++turn) {
        const ssize_t n = ::read(m_LingerFd, scrap, sizeof scrap);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        endLinger();
        return;
    }
}

void FTPDataSocket::endLinger()
{
    delete m_LingerNotifier.data();
    if (m_LingerFd >= 0)
        ::close(m_LingerFd);
    m_LingerFd = -1;
}
