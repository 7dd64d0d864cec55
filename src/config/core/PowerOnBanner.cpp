#include "config/core/PowerOnBanner.h"

#include "config/core/EepromTransfer.h"
#include "link/DataIO.h"
#include "link/EepromCommands.h"
#include "link/Exchange.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

namespace PowerOnBanner {

QString Decode(const QString& command, const QString& reply)
{
    if (!SaveRestoreZN7Config::ParseResponse(kPage, kMaxChars, kFirst, command, reply))
        return QString();
    const QByteArray data = SaveRestoreZN7Config::ResponseData(reply, kMaxChars);
    QString text;
    for (char ch : data) {
        const quint8 b = quint8(ch);
        if (b == 0x00 || b == 0xFF)
            break;
        text += QChar(b);
    }
    return text;
}

Read ReadBanner()
{
    Read r;
    if (!RadioState::isMain())
        return r;
    RadioBusy::Guard guard(QStringLiteral("Read Power On Banner"));
    if (!guard) {
        r.busy = true;
        return r;
    }
    r.command = SaveRestoreZN7Config::FormatERCommand(kPage, kFirst, kMaxChars);
    r.reply = SaveRestoreZN7Config::SendCommandGetResponse(r.command);
    r.read = SaveRestoreZN7Config::ParseResponse(kPage, kMaxChars, kFirst, r.command, r.reply);
    r.text = Decode(r.command, r.reply);
    return r;
}

WriteEnd Write(const QString& text, QString* lastCommand)
{
    const int n = int(text.size());
    if (n > kMaxChars || !RadioState::isMain())
        return WriteEnd::Refused;
    RadioBusy::Guard guard(QStringLiteral("Write Power On Banner"));
    if (!guard)
        return WriteEnd::Busy;
    using SaveRestoreZN7Config::WriteCheck;
    auto write = [lastCommand](int offset, const QByteArray& bytes) {
        // Over a link already lost nothing goes out: that is known, not
        // merely unconfirmed.
        if (LinkState::isDown())
            return WriteEnd::Unsent;
        if (lastCommand)
            *lastCommand =
                SaveRestoreZN7Config::FormatEWCommand(kPage, offset, int(bytes.size()), bytes);
        switch (SaveRestoreZN7Config::WriteChunkChecked(kPage, offset, bytes)) {
        case WriteCheck::Held: return WriteEnd::Written;
        case WriteCheck::NotHeld: return WriteEnd::NotHeld;
        case WriteCheck::NotConfirmed: break;
        }
        return WriteEnd::NotConfirmed;
    };
    if (n == 0)
        return write(kFirst, QByteArray(1, char(0xFF)));
    QByteArray chars(n, '\0');
    for (int i = 0; i < n; ++i)
        chars[i] = char(text.at(i).unicode() & 0xFF);
    // The terminator first: the radio never shows the new characters run on
    // into old ones. A terminator the radio may hold (its read-back was
    // lost) is followed by the characters all the same: stopping there could
    // leave an old banner cut short.
    const WriteEnd terminator = write(kFirst + n, QByteArray(1, '\0'));
    if (terminator == WriteEnd::NotHeld || terminator == WriteEnd::Unsent)
        return terminator;
    const WriteEnd characters = write(kFirst, chars);
    return characters == WriteEnd::Written ? terminator : characters;
}

bool WriteBanner(const QString& text, QString* lastCommand)
{
    return Write(text, lastCommand) == WriteEnd::Written;
}

bool WriteByte(int page, int offset, int value)
{
    auto three = [](int v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); };
    // The radio answers the write only to refuse it.
    const ::Exchange::Result r = ::Exchange::Set(
        (QStringLiteral("LDPW") + three(page) + '.' + three(offset) + '.' + three(value) + ';')
            .toLatin1());
    ::Exchange::LogOthers(r);
    return r.outcome == ::Exchange::Outcome::Sent;
}

} // namespace PowerOnBanner
