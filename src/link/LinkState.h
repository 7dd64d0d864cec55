// The link's state as every window sees it. There is one radio and one link,
// but many windows talk through it: each listens here, so a lost link shows
// at once wherever the person looks (radio controls greyed, transmit switched
// back, a status line saying so), and a failure whose cause is the lost link
// is worded as such instead of blaming a file or the firmware. It hears
// losses and openings from DataIO, and from the radio-busy guard when an
// operation takes the radio and gives it back.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class LinkState : public QObject {
    Q_OBJECT
public:
    static LinkState& instance();

    // True when no exchange can reach the radio now: the link was lost, was
    // closed, or was never opened.
    static bool isDown();
    // True when the link went away under the program (the device gone, the
    // adapter's connection dropped) and has not opened since. A link that
    // was closed on purpose, or never opened, is down but not lost: the
    // next action that asks the radio opens it again (LinkOpening).
    static bool isLost();
    // The link named for a person: "the serial port /dev/ttyUSB0" or "the
    // RS232 Server on 192.168.1.100:8899" (the device or address last
    // opened, else the one set up).
    static QString linkName();

    // The text a failure shows when its cause is the link: what failed, that
    // the link to the ZN7 was lost (naming it) and what to do. what may be
    // empty ("The link to the ZN7 ...").
    static QString lostText(const QString& what = QString());
    // The same when isDown(), else an empty string: a failure path asks this
    // first and keeps its own text when the link is sound.
    static QString lostTextIfDown(const QString& what = QString());
    // One line for a status area while the link is down.
    static QString lostStatus();
    // The route for a report's heading: "RS232 speed 38400 bit/s." on a
    // serial port, "RS-232 via 192.168.1.100:8899." behind an RS232 Server.
    static QString routeText();

    // "The ZN7 is busy with <what the running operation called itself>."
    // ("The ZN7 is busy with another operation." when it gave no name).
    static QString busyText();

signals:
    // The link went away under the program (the device gone, the adapter's
    // connection dropped). line names it ("Lost the serial port ..."). Sent
    // from the event loop, never inside a wait.
    void lost(const QString& line);
    // The link was opened (again).
    void opened();
    // The link was closed on purpose (a port change, Test Communications).
    void closed();
    // An operation took the radio (busy) or gave it back. Sent as the guard
    // changes hands, possibly inside a radio operation: a listener only
    // updates its controls and never talks to the radio from here.
    void busyChanged(bool busy, const QString& holder);

private:
    LinkState(); // hears the link and the radio-busy guard from its start
};

// What a module learnt over the link (answers still owed, how the radio
// answers a lone ";") holds only over that link: forget runs each time the
// link is opened, closed or lost. The module calls listen() as it first
// talks over the link, and not before: the link's state is made then, and
// nothing of it is made while the program is still being loaded.
class ForgetOnLinkChange {
public:
    explicit ForgetOnLinkChange(std::function<void()> forget) : m_forget(std::move(forget)) {}
    // From now on; later calls change nothing.
    void listen();

private:
    std::function<void()> m_forget;
    bool m_listening = false;
};
