#include "sim/PtyTransport.h"

#include "sim/Radio.h"
#include "sim/Uart.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace zn7sim {

int speedFromTermios(unsigned code)
{
    switch (code) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

unsigned termiosFromSpeed(int bps)
{
    switch (bps) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    default: return B38400;
    }
}

PtyTransport::PtyTransport(Radio* radio, QObject* parent) : Port(radio, parent) {}

PtyTransport::~PtyTransport()
{
    if (!m_linkPath.isEmpty()) {
        QFileInfo fi(m_linkPath);
        if (fi.isSymLink() && fi.symLinkTarget() == m_slavePath)
            QFile::remove(m_linkPath);
    }
    if (m_slave >= 0) ::close(m_slave);
    if (m_master >= 0) ::close(m_master);
}

bool PtyTransport::open(const QString& linkPath, QString* error)
{
    auto fail = [&](const QString& what) {
        if (error) *error = what + ": " + QString::fromLocal8Bit(strerror(errno));
        return false;
    };
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) return fail("posix_openpt");
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return fail("grantpt/unlockpt");
    const char* name = ::ptsname(m_master);
    if (!name) return fail("ptsname");
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave < 0) return fail("open " + m_slavePath);

    // Raw, no echo, at the radio's speed until the program sets its own.
    termios t{};
    ::tcgetattr(m_slave, &t);
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, termiosFromSpeed(m_radio->speed()));
    ::cfsetospeed(&t, termiosFromSpeed(m_radio->speed()));
    ::tcsetattr(m_slave, TCSANOW, &t);

    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readMaster(); });
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { flushOut(); });

    if (!linkPath.isEmpty()) {
        QFileInfo fi(linkPath);
        if (fi.exists() && !fi.isSymLink()) {
            errno = EEXIST;
            return fail("refusing to replace " + linkPath);
        }
        if (fi.isSymLink()) QFile::remove(linkPath);
        if (::symlink(name, QFile::encodeName(linkPath).constData()) != 0)
            return fail("symlink " + linkPath);
        m_linkPath = linkPath;
    }
    return true;
}

int PtyTransport::lineSpeed() const
{
    // On Linux the master reports the slave's settings: what the program set.
    termios t{};
    if (m_master < 0 || ::tcgetattr(m_master, &t) != 0) return 0;
    return speedFromTermios(::cfgetospeed(&t));
}

bool PtyTransport::lineMatches() const
{
    // Speed alone is not enough: a UART framed otherwise (7 data bits, a
    // parity bit, two stop bits) turns every character into garbage.
    return framedAlike() && lineSpeed() == m_radio->speed();
}

void PtyTransport::readMaster()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) return; // EAGAIN, or EIO while no one else has the slave open
        const QByteArray bytes(buf, int(n));
        if (lineMatches())
            deliver(bytes);
        else
            m_radio->noise(this, bytes, lineSpeed());
    }
}

bool PtyTransport::framedAlike() const
{
    termios t{};
    if (m_master < 0 || ::tcgetattr(m_master, &t) != 0) return false;
    return (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & PARENB) && !(t.c_cflag & CSTOPB);
}

void PtyTransport::writeRaw(const QByteArray& bytes)
{
    // Sent at the radio's speed and frame. At another speed the program's
    // UART still reads bytes from the line, other ones: what it makes of
    // the radio's bits at its own speed. Framed otherwise (parity, two stop
    // bits, seven bits) the line is left out of the model: nothing arrives.
    QByteArray heard = bytes;
    if (!lineMatches()) {
        const int programSpeed = lineSpeed();
        heard = framedAlike() && programSpeed > 0
                    ? reframe(bytes, m_radio->speed(), programSpeed)
                    : QByteArray();
        m_radio->countAnswered(heard.size() - bytes.size());
        if (heard.isEmpty())
            return;
    }
    m_out += heard;
    flushOut();
}

void PtyTransport::flushOut()
{
    while (!m_out.isEmpty()) {
        const ssize_t n = ::write(m_master, m_out.constData(), size_t(m_out.size()));
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                m_radio->countAnswered(-m_out.size());
                m_out.clear();
            }
            break;
        }
        m_out.remove(0, int(n));
    }
    m_writeNotifier->setEnabled(!m_out.isEmpty());
}

} // namespace zn7sim
