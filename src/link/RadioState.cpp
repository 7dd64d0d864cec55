#include "link/RadioState.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/DataIO.h"
#include "link/EepromCommands.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"

namespace RadioState {

QString m_strOptionModules;
QByteArray m_loneSemicolonAnswer;

namespace {
// What the answers to `count` lone ";" show of the radio's kind: ";" or
// "?;" when they are exactly that answer each, else nothing (answers that
// disagree, a part of one, or bytes that no answer accounts for).
QByteArray loneSemicolonKind(const QByteArray& got, int count)
{
    if (got == QByteArray(";").repeated(count))
        return QByteArrayLiteral(";");
    if (got == QByteArray("?;").repeated(count))
        return QByteArrayLiteral("?;");
    return {};
}

// The speed probe's answers at the speed that answered (two lone ";"), and
// whether they were read whole with nothing behind them.
QByteArray g_probeAnswer;

// The radio's kind holds only while every answer of the opening that shows
// it agrees. A lone ";" alone is no proof of the ";" kind: a "?;" whose
// "?" was lost on the way reads the same, and acting on the wrong kind can
// store a DSP frame twice. "?;" cannot come from the other kind.
QByteArray kindFromAnswers(const QByteArray& probe, const QByteArray& lone, bool probed)
{
    const QByteArray fromLone = loneSemicolonKind(lone, 1);
    if (!probed)
        return fromLone == "?;" ? fromLone : QByteArray();
    const QByteArray fromProbe = loneSemicolonKind(probe, 2);
    return fromProbe == fromLone ? fromLone : QByteArray();
}

bool g_mainAnswered = false;

const ModuleReset::Registration g_reset(QStringLiteral("RadioState"), [] {
    m_strOptionModules.clear();
    m_loneSemicolonAnswer.clear();
    g_probeAnswer.clear();
    g_mainAnswered = false;
});

// How long each question waits for its answer, in ms.
constexpr int kBootLoaderAnswerMs = 333; // "I;"
constexpr int kSpeedAnswerMs = 500;      // ";;" at one speed
constexpr int kReadAnswerMs = 2000;      // "RVM;", "RVD;"
// The ";" after the boot-loader question: a main firmware that answers it
// has begun within this long.
constexpr int kLoneAnswerStartMs = 100;

const int kRates[] = {38400, 19200, 9600, 4800};

// Every answer of the radio ends with ";", and how many ";" a question gets
// is known: the answer is whole once they have all come. Bytes of one
// answer can come any time apart (a radio that pauses, an adapter that
// sends them in two segments), so an answer that has begun is read until
// it is whole or its bound has passed, never cut at a pause: its rest would
// come after the flush and be taken for the next answer.

// The longest reply the radio sends; more is kept of no answer, whatever a
// peer sends.
constexpr int kLongestReply = 2 * 255 + 11;

// Appends what is pending to got, up to the longest reply; true when
// anything came.
bool takeAnswer(DataIO& io, QByteArray& got)
{
    const QByteArray more = io.ReadAll();
    if (got.size() < kLongestReply)
        got += more.left(kLongestReply - got.size());
    return !more.isEmpty();
}

// Reads until the answer holds `semicolons` ";", within boundMs of the
// question's write; an answer that has not begun within startMs is not
// waited for further (a radio that does not answer this question at all).
// With dropLeadingSemicolons, ";" in front of the answer are the late end of
// an earlier one and are no part of it. True when the answer is whole.
bool readWholeAnswer(DataIO& io, QByteArray& got, int semicolons, const LinkClock& sinceWrite,
                     int startMs, int boundMs, Wait how, bool dropLeadingSemicolons = false,
                     int* dropped = nullptr)
{
    auto whole = [&] {
        takeAnswer(io, got);
        while (dropLeadingSemicolons && got.startsWith(';')) {
            got.remove(0, 1);
            if (dropped)
                ++*dropped;
        }
        return got.count(';') >= semicolons;
    };
    const qint64 start = startMs - sinceWrite.elapsed();
    if (start > 0)
        io.Await([&] { return whole() || !got.isEmpty(); }, int(start), how);
    if (whole())
        return true;
    if (got.isEmpty())
        return false; // not begun in time: no answer
    const qint64 left = boundMs - sinceWrite.elapsed();
    return left > 0 && io.Await(whole, int(left), how);
}

// The rest of an answer that has begun but was not whole by its bound:
// taken into got until nothing more comes for kQuietMs (at most boundMs),
// so that it never reaches the next question, and what it means is read
// from all that came. The silence only ends the wait.
void readRest(DataIO& io, QByteArray& got, int boundMs)
{
    constexpr int kQuietMs = 60;
    LinkClock quiet;
    quiet.start();
    io.Await([&] {
        const bool quietLong = quiet.elapsed() >= kQuietMs; // before the look
        if (takeAnswer(io, got)) {
            quiet.restart();
            return false;
        }
        return quietLong;
    }, boundMs, Wait::LinkOnly);
}

QString speedCommand(int rate)
{
    switch (rate) {
    case 38400: return QStringLiteral("BR3;");
    case 19200: return QStringLiteral("BR2;");
    case 9600: return QStringLiteral("BR1;");
    case 4800: return QStringLiteral("BR0;");
    default: return QString();
    }
}
} // namespace

bool mainAnswered() { return g_mainAnswered && isMain(); }

QString Revision::shown() const
{
    return text == QLatin1String("99.99") ? QStringLiteral("N/A") : text;
}

bool Refresh(int count)
{
    RadioBusy::Guard guard(QStringLiteral("Refresh"));
    if (!guard)
        return false;
    if (!SenseStatus(count < 1 ? 1 : count))
        return false;
    if (isBootLoader())
        return true;
    if (isMain())
        return ReadFirmWareRevisions();
    return false;
}

bool SenseStatus(int passes)
{
    RadioBusy::Guard guard(QStringLiteral("Sense"));
    if (!guard)
        return false;
    setStatus(QStringLiteral("Unknown"));
    g_mainAnswered = false;
    // The kind is taken afresh from this opening's answers alone.
    m_loneSemicolonAnswer.clear();
    g_probeAnswer.clear();
    DataIO& io = DataIO::instance();

    double speed = Globals::m_Networked ? 38400 : SenseBaudRate(passes);
    if (speed == 0)
        return false;
    if (speed != 38400) {
        // Below 38400 bit/s only the main firmware answers: the probe's two
        // answers show its kind when they agree.
        m_loneSemicolonAnswer = loneSemicolonKind(g_probeAnswer, 2);
        setStatus(QStringLiteral("Main"));
        return true;
    }

    io.Write(QByteArray("I;"));
    LinkClock sinceWrite;
    sinceWrite.start();
    QByteArray reply;
    // The boot loader's name, or the main firmware's "?;", is whole at its
    // ";". A ";" in front is the late end of the speed probe's answer, no
    // part of this one: counted, it would end the answer before the name.
    int droppedInFront = 0;
    if (!readWholeAnswer(io, reply, 1, sinceWrite, kBootLoaderAnswerMs, kBootLoaderAnswerMs,
                         Wait::RunEvents, true, &droppedInFront)
        && !reply.isEmpty()) {
        readRest(io, reply, kBootLoaderAnswerMs);
        // Begun and never ended: what it is cannot be told from a part, so
        // nothing is taken to be there (a try again asks afresh).
        if (!reply.contains(';')) {
            io.Flush();
            setStatus(QStringLiteral("Unknown"));
            return false;
        }
    }

    if (reply.contains("ZN7")) {
        setStatus(QStringLiteral("BootLoader"));
    } else {
        setStatus(QStringLiteral("Main"));
        // The main firmware answers the ";" with one of its own, or with
        // "?;": either is read whole before the flush, not left for the
        // revision read.
        io.Write(QByteArray(";"));
        LinkClock sinceEnd;
        sinceEnd.start();
        QByteArray answer;
        if (!readWholeAnswer(io, answer, 1, sinceEnd, kLoneAnswerStartMs, kBootLoaderAnswerMs,
                             Wait::LinkOnly)
            && !answer.isEmpty())
            readRest(io, answer, kBootLoaderAnswerMs);
        // Whatever waits behind the answer is part of what came for it (a
        // doubled or late answer): looked at, then gone.
        takeAnswer(io, answer);
        io.Flush();
        // The probe's ";" in front of the answer to "I;" were more than its
        // two answers: they do not agree with a kind. And the main firmware
        // answers "I;" with "?;" alone: without that answer the question
        // may have lost its ";" on the way, so that the lone ";" completed
        // it and what came is the answer to "I…;", not to the ";".
        const bool probed = !Globals::m_Networked;
        m_loneSemicolonAnswer = reply == "?;"
                                    ? kindFromAnswers(droppedInFront > 0 ? QByteArray("-")
                                                                         : g_probeAnswer,
                                                      answer, probed)
                                    : QByteArray();
    }
    return true;
}

double SenseBaudRate(int passes)
{
    Globals::m_dwBaudRate = 0;
    if (passes < 1)
        passes = 1;
    for (int pass = 0; pass < passes; ++pass) {
        bool found = false;
        for (int rate : kRates) {
            if (TestBaudRate(rate, found))
                return Globals::m_dwBaudRate;
        }
        DataIO::instance().Pause(30, Wait::LinkOnly);
    }
    return Globals::m_dwBaudRate;
}

bool TestBaudRate(int rate, bool& found)
{
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Baud = DataIO::codeFor(rate);
    io.Reset();
    io.Write(QByteArray(";;"));
    LinkClock sinceWrite;
    sinceWrite.start();
    QByteArray got;
    // The radio answers each ";" of the probe, with ";" or "?;" (the boot
    // loader with ";"): the answer is whole at its second ";". One that is
    // not whole by the bound has its rest read before the next speed is
    // tried, so it is never taken for that speed's answer.
    if (!readWholeAnswer(io, got, 2, sinceWrite, kSpeedAnswerMs, kSpeedAnswerMs, Wait::LinkOnly)
        && !got.isEmpty())
        readRest(io, got, kSpeedAnswerMs);
    // What waits behind the answer belongs to it (a doubled byte): kept
    // with it, so that the answers are judged whole.
    takeAnswer(io, got);
    io.Flush();
    if (got.contains(';')) {
        // Whether these were the main firmware's answers, and so show its
        // kind, is known once the opening has told it from the boot loader.
        g_probeAnswer = got;
        Globals::m_dwBaudRate = rate;
        found = true;
        return true;
    }
    return false;
}

bool setStatus(const QString& status)
{
    Globals::m_FirmwareStatus = status;
    if (isMain() || isBootLoader())
        return true;
    Globals::m_dwBaudRate = 0;
    Globals::m_dwMcuRevision = 0;
    Globals::m_dwDspRevision = 0;
    Globals::m_strMcuRevision = QStringLiteral("--");
    Globals::m_strDspRevision = QStringLiteral("--");
    return false;
}

bool ReadFirmWareRevisions()
{
    if (const auto mcu = SendReadRevisionCommand(QStringLiteral("RVM;"))) {
        Globals::m_dwMcuRevision = mcu->value;
        Globals::m_strMcuRevision = mcu->shown();
    }
    if (const auto dsp = SendReadRevisionCommand(QStringLiteral("RVD;"))) {
        Globals::m_dwDspRevision = dsp->value;
        Globals::m_strDspRevision = dsp->shown();
    }
    m_strOptionModules = SaveRestoreZN7Config::SendCommandGetResponse(QStringLiteral("OM;"));
    // Only an answer the main firmware gives shows it is there: the boot
    // loader, taken for it when its name to "I;" was lost or late, answers
    // "?;" to the option modules' question too.
    g_mainAnswered = Globals::m_dwMcuRevision != 9999 || Globals::m_dwDspRevision != 9999
                     || m_strOptionModules.startsWith(QLatin1String("OM"));
    return SaveRestoreZN7Config::GetSerialNumber();
}

std::optional<QString> SendReadCommand(int minLength, const QString& command)
{
    DataIO& io = DataIO::instance();
    if (!isMain()) {
        io.Flush();
        return std::nullopt;
    }
    const int semi = command.indexOf(';');
    const QString echo = semi < 0 ? command : command.left(semi);
    io.Write(command);
    QString reply;
    // The reply starts with the command's echo. What comes in front of it
    // is no part of it: the late answer of an exchange before this one (a
    // ";" of the speed probe, the "?;" to "I;") when the radio was slow.
    // Counting such bytes would end the read before its ";" and read a
    // good revision as none. What is kept stays bounded, whatever a peer
    // sends: the reply from its echo on, or while none has come, the last
    // bytes (where an echo may be beginning).
    int at = -1;
    // Whole when it holds minLength characters from its echo on: the
    // revision reply is exactly that long ("RVM01.51;"). One that is
    // shorter waits the whole bound.
    io.Await([&] {
        reply += QString::fromUtf8(io.ReadAll());
        at = echo.isEmpty() ? -1 : reply.indexOf(echo);
        if (at > 0) {
            reply.remove(0, at);
            at = 0;
        }
        if (reply.size() > kLongestReply) {
            if (at < 0)
                reply.remove(0, reply.size() - kLongestReply);
            else
                reply.truncate(kLongestReply);
        }
        return at == 0 && reply.size() >= minLength;
    }, kReadAnswerMs, Wait::LinkOnly);

    if (at < 0 && reply.startsWith(';'))
        reply.remove(0, 1);
    const int end = reply.indexOf(';');
    reply = (end < 0 ? reply : reply.left(end)).trimmed();
    io.Flush();
    return reply.size() > echo.size() ? reply.mid(echo.size()) : QString();
}

int ParseRevisionText(const QString& s)
{
    if (s.size() != 5 || s.at(2) != '.')
        return -1;
    // Digits only: toInt() would also take a sign or a blank ("3 .45").
    for (int i : {0, 1, 3, 4}) {
        if (s.at(i) < QLatin1Char('0') || s.at(i) > QLatin1Char('9'))
            return -1;
    }
    return s.left(2).toInt() * 100 + s.right(2).toInt();
}

QString RevisionText(double value)
{
    const int v = int(value);
    return QStringLiteral("%1.%2")
        .arg(v / 100, 2, 10, QLatin1Char('0'))
        .arg(v % 100, 2, 10, QLatin1Char('0'));
}

std::optional<Revision> SendReadRevisionCommand(const QString& command)
{
    const std::optional<QString> body = SendReadCommand(9, command);
    if (!body)
        return std::nullopt;
    Revision r;
    const int rev = ParseRevisionText(*body);
    if (rev >= 0) {
        r.value = rev;
        r.text = RevisionText(rev);
    }
    return r;
}

bool SetBaudRate(int rate, OperationReport& report)
{
    // Behind a network adapter the radio's speed is the adapter's: a speed
    // command would leave the radio where the adapter cannot reach it.
    if (Globals::m_Networked)
        return false;
    if (rate == Globals::m_dwBaudRate)
        return false;
    const QString cmd = speedCommand(rate);
    if (cmd.isEmpty())
        return false;
    if (!isMain())
        return false;
    RadioBusy::Guard guard(QStringLiteral("SetBaudRate"));
    if (!guard)
        return false;
    report.log(QStringLiteral("Setting Baud Rate to ") + QString::number(rate), true);
    DataIO& io = DataIO::instance();
    io.Write(cmd);
    io.Pause(0, Wait::LinkOnly);
    io.XmitWait();
    io.Pause(50, Wait::LinkOnly);
    io.Flush();
    io.Baud = DataIO::codeFor(rate);
    io.Reset();
    Globals::m_dwBaudRate = rate;
    return true;
}

} // namespace RadioState
