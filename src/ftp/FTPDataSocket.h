// The data connection of one FTP session. For each transfer it either
// connects to the server's passive port or listens for the one connection
// the server makes after PORT (accepted only from the control connection's
// peer); once PROT P has been accepted, every data connection runs TLS with
// the control connection's verification. What arrives is handled by the
// session's type: listings gather text (bounded), downloads go to a partial
// file (FTPPartialFile, bounded by the session's MaxDownloadBytes) that
// replaces the local file only when the transfer has ended well. The end of
// a transfer is the server closing the connection.
// Uploads stream the local file (FTPUploadFile), opened, or handed over
// opened and checked, with its size known before the transfer command goes
// out, and send nothing before the server's preliminary reply; the end of
// an upload is our close after its last byte, once the file is seen to be
// still the one the upload began with (its size and modification time):
// one changed meanwhile fails the upload instead.
#pragma once

#include "ftp/FTPPartialFile.h"
#include "ftp/FTPUploadFile.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

// It knows nothing of the session: the session tells it what each transfer
// is (Configure) and listens to its signals.
class FTPDataSocket : public QObject {
    Q_OBJECT
public:
    // What a transfer's bytes are for.
    enum class Kind { Other, FileDownload, RestartedDownload, RecursiveDownload, Listing, DeleteListing, Upload };
    struct Setup {
        Kind kind = Kind::Other;
        QString localFolder; // downloads: the folder of the local file, ending with a separator
        // Downloads into a folder held open (a tree download's): its
        // descriptor, which every name is taken in; localFolder is then
        // only for the texts. -1: the folder is opened by its path.
        int localFolderFd = -1;
        QString uploadPath;  // uploads: the local file's full path (opened by it unless handed over)
        qint64 maxDownloadBytes = 0;
        qint64 maxListingBytes = 0;
        qint64 sendBufferSize = 2048;
        bool protectedData = false; // TLS on the data connection (PROT P accepted)
        QSslConfiguration tls;
        QString peerName; // the name the server's certificate must carry
    };

    explicit FTPDataSocket(QObject* parent = nullptr);
    ~FTPDataSocket() override;

    // Says what the next transfer is; given again whenever it changes.
    void Configure(const Setup& setup) { m_Setup = setup; }
    // The size the server announced for the download under way; -1 when
    // none is known (more than that stops the download at once).
    void SetAnnouncedBytes(qint64 bytes) { m_Announced = bytes; }

    // Passive mode: connect to port at the address of the control peer.
    void ConnectTo(const QHostAddress& address, quint16 port);
    // Active mode: listen on the local address for one connection from peer.
    bool Listen(const QHostAddress& local, quint16 port, const QHostAddress& peer);
    // Ends any connection or listener of an earlier transfer and cancels a
    // local file not yet committed; events of that transfer never arrive.
    void Abandon();
    // The server has closed the data connection of the current transfer.
    bool TransferClosed() const { return m_Closed; }
    // The server has answered the transfer command with its preliminary
    // reply: a protected connection starts its TLS handshake now.
    void Poll();
    bool Listening() const { return m_Listener && m_Listener->isListening(); }

    // Names the file of the next transfer; for downloads also creates the
    // partial local file (a restarted download opens the one an earlier
    // download left, LocalFileSize() then being where it goes on), for
    // uploads opens the local file. False when it failed (Failed said why).
    bool PutFileName(const QString& name);
    // The same for an upload whose local file the caller has opened and
    // checked itself.
    bool PutUploadFile(const QString& name, std::unique_ptr<FTPUploadFile> file);
    // The local file of the upload under way (null when none): what it was
    // when opened, and the record a resumed upload compares it with. It is
    // held until the next transfer begins.
    FTPUploadFile* UploadFile() const { return m_Upload.get(); }
    // Hands the upload's local file to the caller (the data connection then
    // has none), so it stays open after the connection is let go.
    std::unique_ptr<FTPUploadFile> TakeUploadFile() { return std::move(m_Upload); }
    QString GetFileName() const { return FileName; }
    // Puts the downloaded file in place of the old one; false (and the old
    // file kept, why saying so) when that fails.
    bool CommitLocalFile(QString& why);
    void SetFileList() { FileList = true; }
    // Resumed upload: the local file is sent from byte at on. False when
    // that lies outside the file.
    bool SetRestartPosition(qint64 at);
    qint64 BytesSent = 0; // bytes of the current upload handed to the connection
    // Bytes of the download under way in its local file, those of an
    // earlier download that a restart goes on from included.
    qint64 LocalFileSize() const { return bs ? bs->Size() : 0; }
    // What ending the download now, without a commit, does with what
    // arrived (FTPPartialFile::Fate).
    QString LocalFileFate(bool wherever = false) const { return bs ? bs->Fate(wherever) : QString(); }
    // A download's local file is open (the transfer has not ended yet).
    bool HasLocalFile() const { return bool(bs); }
    // What the server said of the file being downloaded, kept with its
    // partial file; and what the partial file kept of it from the download
    // it was begun by (FTPPartialFile).
    void RecordServerFile(const FTPPartialFile::ServerFile& file)
    {
        if (bs)
            bs->RecordServerFile(file);
    }
    FTPPartialFile::ServerFile RecordedServerFile() const
    {
        return bs ? bs->RecordedServerFile() : FTPPartialFile::ServerFile();
    }
    // A restarted download goes back to the first byte.
    bool StartOverLocalFile() { return bs && bs->StartOver(); }

signals:
    // Something moved: the session's time-out starts again.
    void Activity();
    void Progress(qint64 bytes);
    // A listing (listing operations) or a walk's listing arrived whole.
    void ListingArrived(const QByteArray& listing);
    void WalkListingArrived(const QByteArray& listing);
    // The transfer's data connection has closed, on both sides.
    void Closed();
    // The transfer failed; the text says how, for a person.
    void Failed(const QString& message);
    void TlsRefused(const QString& why);

private:
    QString FileName;
    bool FileList = false;
    qint64 ByteCount = 0;
    QByteArray FileData;
    Setup m_Setup;
    qint64 m_Announced = -1;

    using Group = Kind;
    Group group() const;
    void UpdateTransferStatus(qint64 count);
    void adopt(QSslSocket* socket);
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
    void peerClosed();
    bool connectionWasReset() const;
    void fail(const QString& message);
    void connectionUp();
    void startTlsWhenDue();
    bool openUpload(const QString& name);
    void failChangedUpload();
    void startSendingWhenDue();
    void sendMore();
    void closeUpload();
    void ourSideClosed();
    void drainUntilServerCloses();
    void endLinger();

    QPointer<QSslSocket> m_Connection;
    QPointer<QTcpServer> m_Listener;
    QHostAddress m_ExpectedPeer;
    std::unique_ptr<FTPPartialFile> bs;
    bool m_Closed = false;
    bool m_Ready = false; // connected and, when protected, encrypted
    bool m_Up = false;    // TCP connection made
    bool m_TransferAnswered = false;
    bool m_TlsStarted = false;
    std::unique_ptr<FTPUploadFile> m_Upload;
    bool m_Sending = false;
    bool m_UploadDone = false; // every byte read from the file
    bool m_Closing = false;
    int m_LingerFd = -1; // keeps the closed upload connection until the server closes
    // A second descriptor of the connection, so that how it ended (closed,
    // or broken off by a reset) can be asked once the socket has let it go.
    int m_WatchFd = -1;
    QPointer<QSocketNotifier> m_LingerNotifier;
};
