// libFuzzer target: the 227 reply to PASV on arbitrary text. Nothing may
// crash, the port is one a socket can take, the address text is empty or
// the reply's six numbers (each below 256) joined by dots, and six numbers
// put in a reply read back as themselves.
#include "ftp/FTPSessionClass.h"

#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromLatin1(reinterpret_cast<const char*>(data), int(size));
    const qint64 port = FTPSessionClass::CalculatePassivePort(reply);
    const QString address = FTPSessionClass::CalculatePassiveAddress(reply);
    if (port < 0 || port > 65535)
        std::abort();
    const QStringList parts = address.split('.');
    if (!address.isEmpty() && parts.size() != 6)
        std::abort();
    for (const QString& p : parts)
        if (!address.isEmpty() && (p.toInt() > 255 || p.isEmpty()))
            std::abort();
    if (address.isEmpty() && port != 0)
        std::abort();

    if (size >= 6) {
        QStringList n;
        for (int i = 0; i < 6; ++i)
            n << QString::number(data[i]);
        const QString made = QStringLiteral("227 Entering Passive Mode (") + n.join(',') + QStringLiteral(").");
        if (FTPSessionClass::CalculatePassiveAddress(made) != n.join('.')
            || FTPSessionClass::CalculatePassivePort(made) != data[4] * 256 + data[5])
            std::abort();
    }
    return 0;
}
