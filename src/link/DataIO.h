// The one radio link: bytes to and from the radio over the main window's
// serial port or its TCP socket to an "RS232 Server" adapter, chosen afresh
// on every call by Globals::m_Networked. It knows nothing of the command
// language. Every wait of the radio code is one Await (or a Pause) here,
// with its policy said where it is called: LinkOnly runs no other handler,
// RunEvents lets painting and Cancel buttons run while the radio-busy guard
// turns away anything that would start another exchange.
// Qt only moves received bytes into the port or socket while an event loop
// or a waitFor... call runs, so every read here first pulls from the OS.
// What the link holds is capped (kReadBufferBytes), so a peer that never
// stops sending cannot grow the program. A device that goes away (a USB
// adapter pulled out) or an adapter that drops the connection is noticed
// here: the link is closed, the wait in progress ends, and the owner is told.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>

class OperationReport;
class QEventLoop;
class QIODevice;
class QSerialPort;
class QTcpSocket;

// What may run while the radio code waits.
enum class Wait {
    LinkOnly,  // nothing but the link: no handler, no painting
    RunEvents, // a local event loop: painting and Cancel buttons run
};

// Why a wait ended.
enum class WaitEnd { Done, TimedOut, LinkLost, Cancelled };

// The far end of the link as a peer in this process whose clock only the
// link moves, in place of the serial port and the socket. Tests install one
// (DataIO::setPeer) to run an operation against a simulated radio in no
// time, with the program's own waits: every wait moves the peer's clock on
// to the next moment something reaches either end, to the next look, or to
// its bound, exactly as far as the real waits would let time pass, and the
// link's clock (LinkClock) is the peer's. Nothing of the program waits in
// real time on this route and no event loop runs in its waits.
class LinkPeer {
public:
    virtual ~LinkPeer() = default;
    // The peer's clock, in ns; it never goes back.
    virtual qint64 nowNs() const = 0;
    // The program writes bytes now.
    virtual void write(const QByteArray& bytes) = 0;
    // The first moment after now at which anything reaches either end; -1
    // when nothing is on its way.
    virtual qint64 nextEventNs() const = 0;
    // Moves the clock on to ns; returns what reached the program by then.
    virtual QByteArray advanceTo(qint64 ns) = 0;
    // A wait of the program begins, to end by deadlineNs; -1: it ended.
    virtual void waitBegins(qint64 deadlineNs) { Q_UNUSED(deadlineNs); }
    // The speed the program sets on the serial line in bit/s; 0 for the
    // network route.
    virtual void setLineSpeed(int bitsPerSecond) { Q_UNUSED(bitsPerSecond); }
};

// Measures time as the link does: like QElapsedTimer, on the machine's
// monotonic clock, or on the peer's clock while the program's link has one.
// Whatever on the radio code's way decides by time reads this, so that an
// operation run against a peer does not depend on the machine's speed.
class LinkClock {
public:
    void start() { m_startNs = nowNs(); }
    qint64 restart()
    {
        const qint64 now = nowNs(), was = now - m_startNs;
        m_startNs = now;
        return was / 1000000;
    }
    qint64 elapsed() const { return nsecsElapsed() / 1000000; }
    qint64 nsecsElapsed() const { return nowNs() - m_startNs; }
    // The link's clock now, in ns.
    static qint64 nowNs();

private:
    qint64 m_startNs = 0;
};

class DataIO {
public:
    // The owner (the main window, or a test or tool) keeps the port and
    // socket; the link only drives them.
    DataIO(QSerialPort* serial, QTcpSocket* socket);
    ~DataIO();
    DataIO(const DataIO&) = delete;
    DataIO& operator=(const DataIO&) = delete;

    // Properties copied into the serial control by Open and Reset.
    QString SerialPort;          // device name or path, e.g. "/dev/ttyUSB0"
    bool RequestToSend = false;
    int Baud = 0;                // speed code: 6 4800, 8 9600, 10 19200, 12 38400

    void Write(const QByteArray& bytes);
    void Write(const QString& text) { Write(text.toLatin1()); }
    // Opens the route chosen by Globals::m_Networked. A network link that
    // cannot connect says why through report ("RS232 Server not found on
    // ..."); a serial port that cannot be opened only returns false (the
    // caller words its own message, with OpenError()).
    bool Open(OperationReport& report);
    // The system's reason why the serial port did not open.
    QString OpenError() const { return m_openError; }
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

    // Waits until done() holds, at most boundMs, under the policy how;
    // true when done() held. It ends early only when done() holds, the link
    // is lost (the socket is not connected, the serial device has gone) or
    // a handler calls CancelWait(). done() is asked at once, each time bytes
    // arrive, and after each look of lookMs (LinkOnly takes bytes in
    // meanwhile, RunEvents runs the events of that stretch), so it may read
    // the link and look at the time. Because it is asked as soon as anything
    // arrives, done() must hold only for a whole reply (the acknowledgement
    // byte, a reply ended by ";" of the length that reply has, a silence
    // that ends a short answer), never for one that has only begun.
    bool Await(const std::function<bool()>& done, int boundMs, Wait how,
               int lookMs = kLookMs);
    static constexpr int kLookMs = 5;
    // A fixed wait that lasts its whole time, whatever arrives (bytes are
    // kept for the next read); only a link lost during it ends it early.
    // ms <= 0: only what is pending is taken in (LinkOnly: written and
    // received bytes; RunEvents: pending events).
    void Pause(int ms, Wait how);
    // Ends the wait in progress (a Cancel button's handler calls it).
    void CancelWait();
    // How the latest Await or Pause ended.
    WaitEnd lastWaitEnd() const { return m_lastEnd; }

    bool IsOpen() const;

    // Who hears of the link's changes: the link's state (LinkState), which
    // tells every window. A loss is told from the event loop after it,
    // never inside a wait, with one line that names the device or the
    // address ("Lost the serial port /dev/ttyUSB0"); an opening and a
    // closing on purpose with no line.
    enum class Event { Lost, Opened, Closed };
    using Announcer = std::function<void(Event, const QString& line)>;
    static void setAnnouncer(const Announcer& announcer);
    // True from a loss until the link is opened or closed on purpose.
    bool WasLost() const { return m_wasLost; }
    // The serial device and the adapter's address:port the link last
    // opened (empty before the first opening of that kind).
    QString OpenedDevice() const { return m_openDevice; }
    QString OpenedAddress() const { return m_openAddress; }

    // How much received data the link holds at most: far above the longest
    // reply (2 x 255 + 11 characters), far below anything that matters.
    static constexpr int kReadBufferBytes = 8192;

    QSerialPort* serialPort() const { return m_serial; }
    QTcpSocket* socket() const { return m_socket; }

    // The number and the words shown after "Socket Error: " for a Qt
    // socket error and the socket's errorString() (111, "connection
    // refused"): the words always say what the number means.
    struct SocketErrorText {
        int number;
        QString words;
    };
    static SocketErrorText socketError(int qtError, const QString& socketText);
    static int bitsPerSecond(int code); // 0 for an unknown code
    static int codeFor(int bitsPerSecond); // 0 for an unknown speed

    // Upper bound on the network connect; an attempt that runs out is
    // reported like a socket error.
    static constexpr int kConnectTimeoutMs = 5000;

    // Puts a peer in place of the serial port and the socket (nullptr: back
    // to them), closed; Open and Close then open and close the peer's route
    // as they would the real one chosen by Globals::m_Networked. The link
    // does not own the peer.
    void setPeer(LinkPeer* peer);
    LinkPeer* peer() const { return m_peer; }

    // The program's one link (the main window's DataIO1, or a test's).
    static DataIO& instance();
    static bool hasInstance();
    static void setInstance(DataIO* io);

private:
    bool pull(int ms = 0);
    void takeInFor(int ms, bool untilArrival = false);
    bool serialHungUp(int ms, bool* readable = nullptr) const;
    bool linkLost() const;
    void lose(QIODevice* device, const QString& what);
    WaitEnd awaitOnLink(const std::function<bool()>& done, int boundMs, int lookMs);
    WaitEnd awaitRunningEvents(const std::function<bool()>& done, int boundMs, int lookMs);
    // The peer's route.
    bool pullPeer(qint64 toNs);
    void takeInFromPeer(qint64 endNs, bool untilArrival);
    WaitEnd awaitPeer(const std::function<bool()>& done, int boundMs, int lookMs);
    QSerialPort* m_serial;
    QTcpSocket* m_socket;
    bool m_cancelled = false;
    QEventLoop* m_waitLoop = nullptr;
    WaitEnd m_lastEnd = WaitEnd::Done;
    QString m_openError;
    QString m_openDevice;   // the serial device the link last opened
    QString m_openAddress;  // the adapter's address:port it last connected to
    QList<QMetaObject::Connection> m_connections;
    bool m_closing = false;  // our own Close or Open is taking the link down
    bool m_wasLost = false;
    int m_losses = 0;        // counts losses, so a wait sees one happen
    LinkPeer* m_peer = nullptr;
    bool m_peerOpen = false;
    QByteArray m_peerIn;       // received from the peer, not yet read
    QByteArray m_peerBacklog;  // received past the read buffer's size
};
