// The data connection of one FTP session. For each transfer it either
// connects to the server's passive port or listens for the one connection
// the server makes after PORT (accepted only from the control connection's
// peer); once PROT P has been accepted, every data connection runs TLS with
// the control connection's verification. What arrives is handled by the
// session's type: listings gather text (bounded), downloads go to a partial
// file (FTPPartialFile, bounded by the session's MaxDownloadBytes) that
// replaces the local file only when the transfer has ended well. The end of
// a transfer is the server closing the connection.
// Uploads stream the local file, opened with its size known before the
// transfer command goes out, and send nothing before the server's
// preliminary reply; the end of an upload is our close after its last byte.
#pragma once

#include "ftp/FTPPartialFile.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>

class FTPSessionClass;

class FTPDataSocket : public QObject {
    Q_OBJECT
public:
    explicit FTPDataSocket(FTPSessionClass* session);
    ~FTPDataSocket() override;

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
    // download left, and sets the session's RestartByteCount to its
    // length), for uploads opens the local file. False when the operation
    // has been ended.
    bool PutFileName(const QString& name);
    QString GetFileName() const { return FileName; }
    // Puts the downloaded file in place of the old one; false (and the old
    // file kept, why saying so) when that fails.
    bool CommitLocalFile(QString& why);
    void SetFileList() { FileList = true; }
    void UpdateTransferStatus(qint64 count);
    // Resumed upload: the local file is sent from the session's
    // RestartByteCount on. False when that lies outside the file.
    bool SetRestartPosition();
    qint64 BytesSent = 0; // bytes of the current upload handed to the connection
    // Files a walk's listing into the session's directory nodes
    // (FTPSessionClass::FileWalkListingText).
    void ParseDirectoryList(const QString& listing);
    // Bytes of the download under way in its local file, those of an
    // earlier download that a restart goes on from included.
    qint64 LocalFileSize() const { return bs ? bs->Size() : 0; }
    // What ending the download now, without a commit, does with what
    // arrived (FTPPartialFile::Fate).
    QString LocalFileFate() const { return bs ? bs->Fate() : QString(); }

    QString FileName;
    bool FileList = false;
    qint64 ByteCount = 0;
    QByteArray FileData;
    FTPSessionClass* Session;

private:
    enum class Group { Other, FileDownload, RecursiveDownload, Listing, DeleteListing, Upload };
    Group group() const;
    void adopt(QSslSocket* socket);
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error(QAbstractSocket::SocketError error);
    void peerClosed();
    void fail(const QString& message);
    void connectionUp();
    void startTlsWhenDue();
    bool openUpload(const QString& name);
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
    std::unique_ptr<QFile> m_Upload;
    qint64 m_UploadSize = 0;
    bool m_Sending = false;
    bool m_UploadDone = false; // every byte read from the file
    bool m_Closing = false;
    int m_LingerFd = -1; // keeps the closed upload connection until the server closes
    QPointer<QSocketNotifier> m_LingerNotifier;
};
