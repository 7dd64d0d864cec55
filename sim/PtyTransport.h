// The serial route into the simulated radio: a pseudo-terminal whose slave the
// program opens as if it were the radio's serial port. Like a real UART, the
// radio only understands bytes sent at its own speed and frame (8 data bits,
// no parity, 1 stop bit): the settings the program made on the slave are read
// from the master (tcgetattr), and bytes written at another speed or frame are
// noise to the radio, which takes no command from them. What the radio sends
// reaches a program at another speed (framed alike) as its UART reads it:
// other bytes (reframe, Uart.h).
// Lives in the radio's thread.
#pragma once

#include "sim/Port.h"

#include <QSocketNotifier>

namespace zn7sim {

class PtyTransport : public Port {
    Q_OBJECT
public:
    explicit PtyTransport(Radio* radio, QObject* parent = nullptr);
    ~PtyTransport() override;

    // Opens the pty; with a link path, also makes a symbolic link there to the
    // slave (replacing an old link, never a regular file).
    bool open(const QString& linkPath, QString* error);
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }

    QString route() const override { return QStringLiteral("pty"); }
    int lineSpeed() const override;

protected:
    void writeRaw(const QByteArray& bytes) override;

private:
    // The program's end runs at the radio's speed with its frame (8N1).
    bool lineMatches() const;
    // The program's end frames bytes as the radio does (8N1), whatever its speed.
    bool framedAlike() const;
    void readMaster();
    void flushOut();

    int m_master = -1;
    int m_slave = -1;  // held open so the program may close and reopen its end
    QString m_slavePath;
    QString m_linkPath;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    QByteArray m_out;  // accepted by us, not yet by the pty
};

// bit/s of a termios speed constant; 0 for B0 and speeds the radio never uses.
int speedFromTermios(unsigned code);
unsigned termiosFromSpeed(int bps);

} // namespace zn7sim
