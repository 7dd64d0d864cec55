// The one radio link: bytes to and from the radio over the main window's
// serial port or its TCP socket to an "RS232 Server" adapter, chosen afresh
// on every call by Globals::m_Networked. It knows nothing of the command
// language and never waits for a reply; callers poll with their own bounds.
// Qt only moves received bytes into the port or socket while an event loop
// or a waitFor... call runs, so every read here first pulls from the OS.
#pragma once

#include <QByteArray>
#include <QString>

class OperationReport;
class QSerialPort;
class QTcpSocket;

class DataIO {
public:
    // The owner (the main window, or a test or tool) keeps the port and
    // socket; the link only drives them.
    DataIO(QSerialPort* serial, QTcpSocket* socket);

    // Properties copied into the serial control by Open and Reset.
    QString SerialPort;          // device name or path, e.g. "/dev/ttyUSB0"
    bool RequestToSend = false;
    int Baud = 0;                // speed code: 6 4800, 8 9600, 10 19200, 12 38400

    void Write(const QByteArray& bytes);
    void Write(const QString& text) { Write(text.toLatin1()); }
    // Opens the route chosen by Globals::m_Networked. A network link that
    // cannot connect says why through report ("RS232 Server not found on
    // ..."); a serial port that cannot be opened only returns false (the
    // caller words its own message).
    bool Open(OperationReport& report);
    void Close();
    // Sends what is buffered and discards every pending input byte (both
    // routes: a stale reply must never be taken for the next one).
    void Flush();
    QByteArray ReadAll();
    QByteArray LookAhead();
    void XmitWait();
    void Reset();
    QByteArray Read(int count);
    int BytesAvailable();

    // Waits up to ms for input on the link, running no other handler; the
    // "sleep, then read" loops of the radio code use it.
    void Sleep(int ms);

    bool IsOpen() const;

    QSerialPort* serialPort() const { return m_serial; }
    QTcpSocket* socket() const { return m_socket; }

    static int socketErrorCode(int qtError);
    static int bitsPerSecond(int code); // 0 for an unknown code
    static int codeFor(int bitsPerSecond); // 0 for an unknown speed

    // Upper bound on the network connect; an attempt that runs out is
    // reported like a socket error.
    static constexpr int kConnectTimeoutMs = 5000;

    // The program's one link (the main window's DataIO1, or a test's).
    static DataIO& instance();
    static bool hasInstance();
    static void setInstance(DataIO* io);

private:
    void pull(int ms = 0);
    QSerialPort* m_serial;
    QTcpSocket* m_socket;
};
