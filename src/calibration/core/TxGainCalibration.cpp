// The calibration's helpers, its log writers and its command exchange.
#include "calibration/core/TxGainCalibration.h"

#include "calibration/core/CalibrationReplies.h"
#include "calibration/core/CalibrationReport.h"
#include "calibration/core/WizardLink.h"
#include "link/Exchange.h"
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

class TxGainCalibration::RunWire final : public Exchange::Wire {
public:
    explicit RunWire(TxGainCalibration& run) : m_run(run) {}
    QByteArray read() override { return m_run.link().ReadAll(); }
    void write(const QByteArray& bytes) override { m_run.link().Write(bytes); }
    bool await(const std::function<bool()>& done, int ms) override { return m_run.await(done, ms); }

private:
    TxGainCalibration& m_run;
};

namespace {

// The last answer among bytes, whole or as far as it came (for naming what
// came instead of a reply).
QString lastAnswer(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    if (bytes.endsWith(';'))
        --end;
    const qsizetype from = bytes.lastIndexOf(';', end - 1) + 1;
    return QString::fromLatin1(bytes.mid(from));
}

const QString kRefusedAdvice = QStringLiteral(
    "The ZN7 refuses a command that was damaged on its way: check the cable or the RS232 Server, "
    "then calibrate again");

} // namespace

void TxGainCalibration::noteOthers(const Exchange::Result& r)
{
    const QString line = r.othersLine();
    if (line.isEmpty())
        return;
    Exchange::LogOthers(r);
    AppendTrace(line);
}

bool TxGainCalibration::stoppedByRefusal(const QString& name, const Exchange::Result& r)
{
    const QString text = r.refusalText();
    if (text.isEmpty())
        return false;
    AppendText(name + QLatin1Char(' ') + text);
    // Said once in the summary: the first refusal is what stopped the run.
    // While the radio is handed back, the summary names instead what may
    // not be back.
    if (!m_fRefusedRun && !m_handingBack) {
        AppendSummaryText(text);
        AppendSummaryText(kRefusedAdvice);
    }
    m_fRefusedRun = true;
    ++m_refusals;
    return true;
}

QByteArray TxGainCalibration::SettleLastSetter(const QString& name)
{
    RunWire wire(*this);
    const Exchange::Result r =
        Exchange::SettleLastSetter(Wait::RunEvents, Exchange::kLastSetterWindowMs, &wire);
    noteOthers(r);
    return stoppedByRefusal(name, r) ? r.refusedSetter : QByteArray();
}

bool TxGainCalibration::SendCommandNoResponse(const QString& name, const QString& command,
                                              double delay)
{
    const int ms = int(delay); // cut toward zero
    AppendTrace(name + QStringLiteral(" Send '") + command + QLatin1Char('\''));
    bool taken = true;
    if (command.isEmpty()) {
        pause(ms);
    } else {
        // The delay is the radio's time to act on the setter; a refusal ends
        // it early, and one that comes later still stops the next command.
        RunWire wire(*this);
        const Exchange::Result r = Exchange::Set(command.toLatin1(), Wait::RunEvents, ms, &wire);
        noteOthers(r);
        taken = !stoppedByRefusal(name, r) && r.sent;
        if (r.outcome == Exchange::Outcome::Busy)
            AppendText(name + QStringLiteral(" \"") + command + QStringLiteral("\" was not sent: ")
                       + LinkState::busyText());
    }
    AppendTrace(name + QStringLiteral(" Timer Elapsed  ") + QString::number(ms)
                + QStringLiteral(" ms"));
    return taken;
}

QString TxGainCalibration::SendCommandAndGetResponse(const QString& name, const QString& command,
                                                     double timeout)
{
    WizardLink& io = link();
    const QByteArray bytes = command.toLatin1();
    // Each reply is read whole, to its ";", however long the radio makes it
    // (the display's text has no length of its own to keep to).
    const Exchange::Expected expected = Exchange::AnswerOf(bytes);
    QString unreadable; // the last answer of its kind that could not be read
    QString foreign;    // the last answer of another kind that came instead
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        AppendTrace(name + QStringLiteral(" Send \"") + command + QLatin1Char('"'));
        const double start = double(io.Microseconds()) / 1000.0;
        RunWire wire(*this);
        Exchange::Pending exchange(&wire);
        // The run's own wait, asked as bytes arrive: whole only at the ";"
        // of an answer of its kind.
        if (exchange.Start(bytes, expected))
            await([&] { return exchange.Take(); }, int(std::ceil(timeout)));
        const Exchange::Result r = exchange.active() ? exchange.Finish() : exchange.result();
        noteOthers(r);
        QString text;
        const QString answer = QString::fromLatin1(r.answer);
        const QString other = lastAnswer(r.unasked);
        if (r.answered() && CalibrationReplies::IsReplyTo(command, answer))
            text = answer;
        else if (r.outcome == Exchange::Outcome::Answered || r.outcome == Exchange::Outcome::Malformed)
            unreadable = answer; // asked again
        else if (!other.isEmpty() && !expected.kind.isEmpty()
                 && StartsWith(other, QString::fromLatin1(expected.kind)))
            unreadable = other; // begun, and never ended
        else if (!other.isEmpty())
            foreign = other;
        const double waited = double(io.Microseconds()) / 1000.0 - start;
        AppendTrace(name + QStringLiteral(" Response \"") + text + QStringLiteral("\"   ")
                    + QString::number(qint64(waited)) + QStringLiteral(" ms"));
        if (stoppedByRefusal(name, r))
            return QString();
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
    // The radio answered, but nothing it sent could be read: no silence
    // either.
    if (!unreadable.isEmpty()) {
        AppendText(name + QStringLiteral(" The ZN7's answer to \"") + command
                   + QStringLiteral("\" could not be read: \"") + unreadable + QLatin1Char('"'));
        return QString();
    }
    AppendText(name + QStringLiteral(" ZN7 did not respond to command \"") + command
               + QLatin1Char('"'));
    if (!foreign.isEmpty())
        AppendText(QStringLiteral("The ZN7 sent \"") + foreign
                   + QStringLiteral("\", which does not answer \"") + command + QLatin1Char('"'));
    return QString();
}
