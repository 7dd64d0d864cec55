/*
 * Decides by path alone whether a device may be opened as a serial port, and words the advice
 * given when opening fails. Before an opening, refusal() looks at the path's file data and matches
 * its device number against the kernel's terminal driver table. After a failed opening,
 * openFailureAdvice() sorts the error into a kind and picks the text for it. For lack of
 * permission it turns to the file's owner, group and mode bits. No state is kept between calls,
 * and the device itself is not opened anywhere here.
 */
#include "firmware/SerialDevice.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace SerialDevice {

namespace {

// Takes a single number or an inclusive range, as the driver table writes them. "64-95" is cut at
// the dash into 64 and 95, so 70 passes and 96 does not; "188" serves as both ends. A field that
// does not parse as unsigned numbers matches nothing.
bool inRange(const QByteArray& field, unsigned value)
{
    const int dash = field.indexOf('-');
    bool ok1 = false, ok2 = false;
    const unsigned low = (dash < 0 ? field : field.left(dash)).toUInt(&ok1);
    const unsigned high = dash < 0 ? low : field.mid(dash + 1).toUInt(&ok2);
    return ok1 && (dash < 0 || ok2) && value >= low && value <= high;
}

// Whether the kernel's serial or pseudo-terminal drivers own the device
// number, by their table (/proc/tty/drivers: name, node, major, minors,
// type), without opening the device: opening some devices acts by itself.
// A system without the table cannot tell, and lets the device through.
bool serialOrPty(dev_t device)
{
    QFile table(QStringLiteral("/proc/tty/drivers"));
    if (!table.open(QIODevice::ReadOnly))
        return true;
    // At most 65536 bytes are read, so a row beyond that would not be seen.
    const QList<QByteArray> lines = table.read(64 * 1024).split('\n');
    for (const QByteArray& line : lines) {
        // simplified() folds the column padding into single spaces, which gives the columns fixed
        // places. A row "usbserial /dev/ttyUSB 188 0-511 serial" gives the major number in f[2],
        // the minors in f[3] and the type in f[4], so device 188:1 matches it.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5)
            continue;
        const QByteArray& type = f.at(4);
        // Only the slave side of a pseudo-terminal counts; rows for consoles, system terminals and
        // pseudo-terminal masters are passed over.
        if (type != "serial" && type != "pty:slave")
            continue;
        if (inRange(f.at(2), major(device)) && inRange(f.at(3), minor(device)))
            return true;
    }
    return false;
}

} // namespace

QString refusal(const QString& path)
{
    struct stat st {};
    // stat() follows symbolic links, so a link to an adapter is judged by the device it points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    // st_rdev is the number of the device the node stands for, while st_dev would be that of the
    // file system holding the node. Ordinary files, directories and block devices fail S_ISCHR,
    // and the table is not read for them.
    if (S_ISCHR(st.st_mode) && serialOrPty(st.st_rdev))
        return QString();
    return path + QStringLiteral(" is not a serial device: only a serial adapter (such as "
                                 "/dev/ttyUSB0) or a pseudo-terminal can reach the ZN7.");
}

DeviceAccess accessOf(const QString& path)
{
    DeviceAccess a;
    struct stat st {};
    // On failure the defaults go back unchanged: known is false, the names are empty and the mode
    // is 0.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return a;
    a.known = true;
    // The mask drops the file type and keeps the permission bits, so a character device with
    // st_mode 020660 gives 0660.
    a.mode = st.st_mode & 07777;
    // getpwuid() and getgrgid() return pointers into storage that later calls may overwrite, so
    // the names are copied into a QString at once. A null result means the id has no entry, and
    // the number stands in for the name.
    const struct passwd* pw = ::getpwuid(st.st_uid);
    a.owner = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(st.st_uid);
    const struct group* g = ::getgrgid(st.st_gid);
    a.group = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
    return a;
}

QString accessAdvice(const QString& path)
{
    return accessAdvice(path, accessOf(path));
}

// Words the advice from facts already gathered, without touching the file system. Both group bits
// must be set: 0660 masks to 0060 and leads to the usermod advice, while 0640 masks to 0040 and
// leads to the administrator's advice.
QString accessAdvice(const QString& path, const DeviceAccess& a)
{
    // Joining the group helps only when its members may both read and write.
    if (a.known && (a.mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        return QStringLiteral("This user may not use ") + path
               + QStringLiteral(", which belongs to the group \"") + a.group
               + QStringLiteral("\". Add yourself to that group (for example: sudo usermod -aG ")
               + a.group + QStringLiteral(" $USER), then log out and log in again.");
    }
    // When the device could not be looked at, nothing is claimed about its owner and the sentence
    // goes on without this clause.
    const QString who = a.known ? QStringLiteral(": only its owner \"") + a.owner
                                      + QStringLiteral("\" may read and write it")
                                : QString();
    return QStringLiteral("This user may not use ") + path + who
           + QStringLiteral(". An administrator can let a group read and write the device (for "
                            "example with a udev rule giving it GROUP=\"dialout\", "
                            "MODE=\"0660\") and add this user to that group; then log out and "
                            "log in again.");
}

// Sorts by the port's error code first, and reads the system's text only for a permission error,
// where the code alone cannot tell a taken device from a forbidden one. The texts are matched as
// worded, so systemText must be the untouched errorString().
OpenFailure openFailureKind(QSerialPort::SerialPortError error, const QString& systemText)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::Missing;
    case QSerialPort::PermissionError:
        // The port's own lock and a busy device say "permission" too, but no
        // group membership helps there: the device is taken.
        if (systemText == QString::fromLocal8Bit(std::strerror(EBUSY))
            || systemText.contains(QLatin1String("locking the device")))
            return OpenFailure::InUse;
        return OpenFailure::NoAccess;
    default:
        return OpenFailure::Other;
    }
}

QString openFailureAdvice(const QString& path, QSerialPort::SerialPortError error,
                          const QString& systemText)
{
    // The brackets are part of this piece, so an empty system text leaves no empty pair in the
    // message.
    const QString why = systemText.isEmpty() ? QString()
                                             : QStringLiteral(" (") + systemText + QLatin1Char(')');
    switch (openFailureKind(error, systemText)) {
    case OpenFailure::Missing:
        return QStringLiteral("There is no ") + path + why
               + QStringLiteral(": the serial adapter is not plugged in, or the system gave it "
                                "another name. Plug the adapter in, then press Test "
                                "Communications.");
    case OpenFailure::NoAccess:
        // The system's own words are left out here, since the advice already says that access is
        // refused and who has it.
        return accessAdvice(path);
    case OpenFailure::InUse:
        return QStringLiteral("Another program is using ") + path + why
               + QStringLiteral(". Close that program, then press Test Communications.");
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("The system would not open it") + why
           + QStringLiteral(". Check the adapter and its cable, then press Test Communications.");
}

} // namespace SerialDevice
