#include "config/core/SaveRestoreZN7Config.h"

#include "base/ModuleReset.h"
#include "link/DataIO.h"
#include "link/Exchange.h"

namespace SaveRestoreZN7Config {

QString m_strOriginalAutoInfo;
QString m_strOriginalQ9;

namespace {
const ModuleReset::Registration g_reset(QStringLiteral("RadioModes"), [] {
    m_strOriginalAutoInfo.clear();
    m_strOriginalQ9.clear();
});
} // namespace

namespace {
// Asks for one mode until the reply is the single command that sets it
// again, kReadTries times at most; empty text when none was.
QString askMode(const char* question, const QString& prefix)
{
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const QString reply = SendCommandGetResponse(QString::fromLatin1(question));
        if (!reply.isEmpty() && ModeToSendBack(reply, prefix, QString()) == reply)
            return reply;
    }
    return QString();
}
} // namespace

void NoteRadioModes()
{
    m_strOriginalAutoInfo = askMode(kAskAutoInfo, QStringLiteral("AI"));
    m_strOriginalQ9 = askMode(kAskCommandSet, QStringLiteral("Q9"));
}

QString SendSetters(const QList<QByteArray>& commands)
{
    // No window of their own: the question after them tells.
    for (const QByteArray& command : commands) {
        const ::Exchange::Result r = ::Exchange::Set(command, Wait::RunEvents, 0);
        ::Exchange::LogOthers(r);
        if (r.refused() || r.setterRefused())
            return r.refusalText();
    }
    // The radio answers in order: once the question's answer has come, a
    // refusal of the setters would have come before it.
    const ::Exchange::Result asked = ::Exchange::Ask(kAfterSetters);
    ::Exchange::LogOthers(asked);
    if (asked.setterRefused())
        return asked.refusalText();
    if (asked.answered())
        return QString();
    // No answer to tell by: a refusal still on its way is waited for.
    const ::Exchange::Result r = ::Exchange::SettleLastSetter();
    ::Exchange::LogOthers(r);
    return r.setterRefused() ? r.refusalText() : QString();
}

QString SendNotedModesBack()
{
    // Auto-information was turned off for the work: with its mode unknown
    // it is left off. The command set was never changed: with its mode
    // unknown nothing is sent, so no default takes the place of the
    // radio's own.
    QList<QByteArray> modes;
    if (!m_strOriginalQ9.isEmpty())
        modes << m_strOriginalQ9.toLatin1();
    modes << (m_strOriginalAutoInfo.isEmpty() ? QByteArray(kAutoInfoOff)
                                              : m_strOriginalAutoInfo.toLatin1());
    return SendSetters(modes);
}

QString ModeToSendBack(const QString& reply, const QString& prefix, const QString& fallback)
{
    // A reply is sent back to the radio as a command, so it must be exactly
    // the one command that sets the mode again: anything that came along
    // with it (another command, a frequency) would be replayed to the radio.
    if (reply.size() != prefix.size() + 2 || !reply.startsWith(prefix, Qt::CaseInsensitive)
        || !reply.endsWith(';'))
        return fallback;
    const QChar mode = reply.at(prefix.size());
    if (mode.unicode() > 0x7F || !mode.isLetterOrNumber())
        return fallback;
    return reply;
}

bool NeedsHiddenCommandMode(double mcuRevision)
{
    // 9999 marks a revision reply of the wrong form: no hidden mode then.
    return mcuRevision < 383;
}

QString EnterHiddenCommandMode()
{
    return SendSetters({QByteArray(kEnterHiddenMode)});
}

QString LeaveHiddenCommandMode()
{
    if (m_strOriginalAutoInfo.isEmpty())
        m_strOriginalAutoInfo = QString::fromLatin1(kAutoInfoOff);
    if (m_strOriginalQ9.isEmpty())
        m_strOriginalQ9 = QStringLiteral("Q90;");
    const QString q9 = ModeToSendBack(m_strOriginalQ9, QStringLiteral("Q9"), QStringLiteral("Q90;"));
    const QString ai = ModeToSendBack(m_strOriginalAutoInfo, QStringLiteral("AI"),
                                      QString::fromLatin1(kAutoInfoOff));
    return SendSetters({q9.toLatin1(), ai.toLatin1()});
}

::Exchange::Result ResetMcu()
{
    const ::Exchange::Result r = ::Exchange::Set(QByteArrayLiteral("LDD20000;"));
    ::Exchange::LogOthers(r);
    return r;
}

} // namespace SaveRestoreZN7Config
