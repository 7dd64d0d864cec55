// libFuzzer target: the FTP control replies as a server may send them after
// its greeting (multi-line replies, FEAT, 257 paths, SIZE), cut into reads
// of a size the first byte chooses and fed to a session logging on. Nothing
// may crash, the unread reply text stays bounded, and a 257 path built from
// the input always reads back as itself.
#include "../ftp/FtpSessionPeer.h"
#include "ftp/FTPSessionClass.h"

#include <QCoreApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    FTPSessionClass s;
    FTPSessionClass::Options options;
    options.ServerAddress = QStringLiteral("127.0.0.1");
    options.ServerUserID = QStringLiteral("op");
    options.ServerPassword = QStringLiteral("pw");
    options.CommandPort = 9;
    s.SetOptions(options);
    s.Logon();
    FTPSessionTestPeer::CommandDataReceived(s, "220 ready\r\n");
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        FTPSessionTestPeer::CommandDataReceived(s, bytes.mid(at, piece));
        if (FTPSessionTestPeer::Buffer(s).size() > FTPSessionClass::kMaxReplyLineBytes + piece)
            std::abort();
    }
    if (FTPSessionClass::SizeReplyValue(QString::fromLatin1(bytes)) < -1)
        std::abort();
    s.EndFTPSession(QString());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The path of a 257 reply: quotes doubled on the way, read back whole.
    const QString path = QString::fromUtf8(bytes).remove(QChar('\r')).remove(QChar('\n'));
    QString quoted = path;
    quoted.replace(QChar('"'), QStringLiteral("\"\""));
    if (FTPSessionClass::QuotedPath(QStringLiteral("257 \"") + quoted + QStringLiteral("\" is current"))
        != path)
        std::abort();
    return 0;
}
