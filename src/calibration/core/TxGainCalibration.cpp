// The calibration's helpers, its log writers and its command exchange.
#include "calibration/core/TxGainCalibration.h"

#include "calibration/core/CalibrationReplies.h"
#include "calibration/core/CalibrationReport.h"
#include "calibration/core/WizardLink.h"
#include "link/LinkState.h"

#include <cmath>

TxGainCalibration::TxGainCalibration(CalibrationReport& report) : m_report(report)
{
    c_apszCalibrationFrequencies = CalibrationFrequencies();
    c_apszCalibrationPowers = {QStringLiteral("PC005;"), QStringLiteral("PC050;"),
                               QStringLiteral("PC100;")};
    m_wall.start();
    m_keyWatch.setInterval(250);
    QObject::connect(&m_keyWatch, &QTimer::timeout, [this] { watchKeying(); });
}

void TxGainCalibration::pause(int ms)
{
    m_waitEndsMs = m_wall.elapsed() + ms;
    link().Pause(ms);
    m_waitEndsMs = -1;
}

bool TxGainCalibration::await(const std::function<bool()>& done, int timeoutMs)
{
    m_waitEndsMs = m_wall.elapsed() + timeoutMs;
    const bool ok = link().Await(done, timeoutMs);
    m_waitEndsMs = -1;
    return ok;
}

void TxGainCalibration::watchKeying()
{
    if (!m_fTuneStarted) {
        m_keyWatch.stop();
        return;
    }
    if (m_stallUnkeyed || m_waitEndsMs < 0 || m_wall.elapsed() < m_waitEndsMs + kStallMs)
        return;
    // The run's wait cannot come back while something else holds the
    // program: the transmitter must not stay on meanwhile. Nothing else is
    // sent here; the run, once it goes on, stops at its next cancel test and
    // hands the radio back (receive confirmed first) as any failed run does.
    m_stallUnkeyed = true;
    link().Write(QByteArrayLiteral("RX;"));
    const QString line =
        QStringLiteral("The calibration was held up while the ZN7 was transmitting: the ZN7 was put back in receive");
    AppendText(line);
    AppendSummaryText(line);
}

WizardLink& TxGainCalibration::link() const { return WizardLink::current(); }

const QStringList& TxGainCalibration::CalibrationFrequencies()
{
    static const QStringList bands = {
        "FA00001900000;", "FA00003750000;", "FA00005366000;", "FA00007150000;",
        "FA00010125000;", "FA00014200000;", "FA00018110000;", "FA00021200000;",
        "FA00024930000;", "FA00029000000;", "FA00052000000;",
    };
    return bands;
}

// ---------------------------------------------------------------------------
// Small helpers.

bool TxGainCalibration::StartsWith(const QString& text, const QString& prefix)
{
    return text.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0
           && text.size() >= prefix.size();
}

bool TxGainCalibration::IsOptionEnabled(int n)
{
    const QString& om = Globals::m_strOMCommandResponse;
    return om.size() >= 9 && n >= 1 && n <= om.size() && om.at(n - 1) != QLatin1Char('-');
}

QString TxGainCalibration::RevisionLine()
{
    return QStringLiteral("ZN7 MCU revision ") + Globals::m_strMcuRevision + QStringLiteral(". ")
           + QLatin1Char(' ') + LinkState::routeText();
}

QString TxGainCalibration::BandMegahertz() const
{
    // The eleven digits of the band's VFO A command, in Hz.
    const QString& frequency = c_apszCalibrationFrequencies.value(m_ixBandNumber);
    return QString::number(frequency.mid(2, 11).toLongLong() / 1000000.0, 'f', 3);
}

QString TxGainCalibration::FormatSeconds(double seconds)
{
    const qint64 tenths = std::llround(seconds * 10);
    const qint64 whole = tenths / 10;
    return (whole > 0 ? QString::number(whole) : QString()) + QLatin1Char('.')
           + QString::number(tenths % 10);
}

QString TxGainCalibration::SwrText(int swrTimesTen)
{
    return QString::number(swrTimesTen / 10) + QLatin1Char('.')
           + QString::number(swrTimesTen % 10);
}

// ---------------------------------------------------------------------------
// Log writers.

void TxGainCalibration::AppendText(const QString& line)
{
    m_report.calibrationLog(CalibrationReport::PrintableLine(line));
}

void TxGainCalibration::AppendSummaryText(const QString& line) { m_report.summary(line); }

void TxGainCalibration::AppendTrace(const QString& line)
{
    if (Globals::m_TraceMode && !m_bRestoringInitial)
        AppendText(line);
}

void TxGainCalibration::ElapsedTime()
{
    const double seconds = (double(link().Microseconds()) - m_totalticks) / 1000000.0;
    AppendText(QStringLiteral("Elapsed time: ") + FormatSeconds(seconds)
               + QStringLiteral(" seconds"));
}

void TxGainCalibration::ReportWrongPower()
{
    const bool four = m_calibrationType == 0;
    const QString message =
        QStringLiteral("The power settled at ")
        + CalibrationReplies::SampleText(m_astrPowerSample.value(0))
        + (four ? QStringLiteral(" instead of 4 W (3.9 to 4.1 W)")
                : QStringLiteral(" instead of 6 W (5.9 to 6.1 W)"))
        + QStringLiteral(" at ") + BandMegahertz() + QStringLiteral(" MHz");
    AppendText(message);
    AppendSummaryText(message);
}

// ---------------------------------------------------------------------------
// The command exchange. Replies are single-byte text: each character's code
// is the byte's value, so the display's decimal-point bytes (0xB0 to 0xB9)
// arrive as themselves.

void TxGainCalibration::SendCommandNoResponse(const QString& name, const QString& command,
                                              double delay)
{
    const int ms = int(delay); // cut toward zero
    AppendTrace(name + QStringLiteral(" Send '") + command + QLatin1Char('\''));
    if (!command.isEmpty()) {
        // Whatever is pending (a late reply, an answer to a setter) goes
        // before the command, so it is never taken for the next reply.
        link().Flush();
        link().Write(command.toLatin1());
    }
    pause(ms);
    AppendTrace(name + QStringLiteral(" Timer Elapsed  ") + QString::number(ms)
                + QStringLiteral(" ms"));
}

QString TxGainCalibration::SendCommandAndGetResponse(const QString& name, const QString& command,
                                                     double timeout)
{
    WizardLink& io = link();
    QString foreign; // the last whole reply that answered something else
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        AppendTrace(name + QStringLiteral(" Send \"") + command + QLatin1Char('"'));
        io.Flush();
        io.Write(command.toLatin1());
        const double start = double(io.Microseconds()) / 1000.0;
        QString text;
        // The reply is the first whole answer of the kind asked: a tail of
        // an earlier attempt's answer that came late, another command's
        // answer or a refusal in front of it is no reply, however the
        // bytes were timed.
        await(
            [&] {
                const QByteArray pending = io.LookAhead();
                const CalibrationReplies::Found found = CalibrationReplies::FindReply(pending, command);
                if (!found.foreign.isEmpty())
                    foreign = found.foreign;
                if (found.found) {
                    io.ReadAll();
                    text = found.reply;
                    return true;
                }
                if (pending.size() > kMaxReplyBytes)
                    io.ReadAll(); // no reply is that long: not kept
                return false;
            },
            int(std::ceil(timeout)));
        const double waited = double(io.Microseconds()) / 1000.0 - start;
        AppendTrace(name + QStringLiteral(" Response \"") + text + QStringLiteral("\"   ")
                    + QString::number(qint64(waited)) + QStringLiteral(" ms"));
        if (!text.isEmpty())
            return text;
        // A link that has gone brings no reply to another try.
        if (io.Lost())
            break;
    }
    // A reply the lost link kept away is no silence of the radio's.
    if (io.Lost()) {
        AppendText(name + QStringLiteral(" The link to the ZN7 was lost before the reply to \"")
                   + command + QLatin1Char('"'));
        return QString();
    }
    AppendText(name + QStringLiteral(" ZN7 did not respond to command \"") + command
               + QLatin1Char('"'));
    if (!foreign.isEmpty())
        AppendText(QStringLiteral("The ZN7 sent \"") + foreign
                   + QStringLiteral("\", which does not answer \"") + command + QLatin1Char('"'));
    return QString();
}
