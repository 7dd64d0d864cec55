/*
 * Turns the announcements of DataIO and the radio-busy guard into Qt signals, and words the link's
 * state for people. The one instance registers itself with both sources when it is first asked
 * for, so its signals start only then. The texts are static and read DataIO, RadioBusy and Globals
 * at the moment of the call, so they need no instance and no earlier signal.
 */
#include "link/LinkState.h"

#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"

LinkState::LinkState()
{
    DataIO::setAnnouncer([this](DataIO::Event event, const QString& line) {
        switch (event) {
        case DataIO::Event::Lost: emit lost(line); break;
        case DataIO::Event::Opened: emit opened(); break;
        case DataIO::Event::Closed: emit closed(); break;
        }
    });
    RadioBusy::setAnnouncer(
        [this](bool busy, const QString& holder) { emit busyChanged(busy, holder); });
}

LinkState& LinkState::instance()
{
    // Both announcers keep the this pointer taken in the constructor, so the object is never
    // deleted.
    static LinkState* state = new LinkState; // lives as long as the program
    return *state;
}

bool LinkState::isDown()
{
    // The order matters: instance() is reached only once hasInstance() has said there is one.
    return !DataIO::hasInstance() || DataIO::instance().WasLost() || !DataIO::instance().IsOpen();
}

bool LinkState::isLost() { return DataIO::hasInstance() && DataIO::instance().WasLost(); }

namespace {
// The adapter's address last opened, else the one set up.
QString serverAddress()
{
    QString address;
    if (DataIO::hasInstance())
        address = DataIO::instance().OpenedAddress();
    if (address.isEmpty())
        address = Globals::m_IP + QLatin1Char(':') + QString::number(Globals::m_PortNum);
    return address;
}
} // namespace

QString LinkState::linkName()
{
    if (Globals::m_Networked)
        return QStringLiteral("the RS232 Server on ") + serverAddress();
    QString device;
    // Falls back in steps: the device last opened, then the one set up, then no name at all.
    if (DataIO::hasInstance()) {
        device = DataIO::instance().OpenedDevice();
        if (device.isEmpty())
            device = DataIO::instance().SerialPort;
    }
    if (device.isEmpty())
        return QStringLiteral("the serial port");
    return QStringLiteral("the serial port ") + device;
}

QString LinkState::lostText(const QString& what)
{
    const QString cause = QStringLiteral("the link to the ZN7 (") + linkName() + QStringLiteral(") was lost.");
    // With no subject the cause becomes the sentence and needs its capital; with "Reading" as
    // what, the head runs "Reading: the link to the ZN7 (...) was lost."
    const QString head = what.isEmpty()
                             ? cause.left(1).toUpper() + cause.mid(1)
                             : what + QStringLiteral(": ") + cause;
    const QString todo = Globals::m_Networked
                             ? QStringLiteral("Check that the RS232 Server is on and reachable")
                             : QStringLiteral("Check the cable and that the serial adapter is plugged in");
    return head + QLatin1Char('\n') + todo
           + QStringLiteral(", press Test Communications to reconnect, then try again.");
}

QString LinkState::lostTextIfDown(const QString& what)
{
    return isDown() ? lostText(what) : QString();
}

QString LinkState::lostStatus()
{
    return QStringLiteral("Link to the ZN7 lost (") + linkName()
           + QStringLiteral("): press Test Communications on the Port tab");
}

QString LinkState::busyText()
{
    const QString holder = RadioBusy::holder();
    if (holder.isEmpty())
        return QStringLiteral("The ZN7 is busy with another operation.");
    return QStringLiteral("The ZN7 is busy with ") + holder + QLatin1Char('.');
}

QString LinkState::routeText()
{
    // Behind an adapter the speed is the adapter's own, not one the
    // program knows.
    if (Globals::m_Networked)
        return QStringLiteral("RS-232 via ") + serverAddress() + QLatin1Char('.');
    // A speed of zero or less counts as not known, while 38400 gives "RS232 speed 38400 bit/s."
    const qint64 speed = qint64(Globals::m_dwBaudRate);
    return speed > 0 ? QStringLiteral("RS232 speed ") + QString::number(speed) + QStringLiteral(" bit/s.")
                     : QStringLiteral("RS232 speed not known.");
}

void ForgetOnLinkChange::listen()
{
    // Without this check a second call would connect again, and forget would run twice for each
    // change.
    if (m_listening)
        return;
    m_listening = true;
    LinkState& state = LinkState::instance();
    // The context object is the LinkState, not this one, and each connection keeps its own copy of
    // m_forget. The connections therefore outlast this object, and whatever the function captures
    // must live as long.
    QObject::connect(&state, &LinkState::opened, &state, m_forget);
    QObject::connect(&state, &LinkState::closed, &state, m_forget);
    QObject::connect(&state, &LinkState::lost, &state, m_forget);
}
