#include "link/RadioState.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "link/DataIO.h"
#include "link/EepromCommands.h"
#include "link/LinkState.h"
#include "link/Exchange.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"

namespace RadioState {

QString m_strOptionModules;
QByteArray m_loneSemicolonAnswer;
QByteArray m_loneSemicolonSeen;
Revision m_mcuRevision;
Revision m_dspRevision;
RevisionAnswers m_mcuAnswers;
RevisionAnswers m_dspAnswers;
Timings timings;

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
// What the probes of a sensing read that answered none of them: line noise
// at another speed, the rest of an earlier answer. Written to the log once
// the sensing has ended (a few bytes of it: it is there to be seen, not
// kept).
QByteArray g_unaccounted;
int g_unaccountedBytes = 0;

// Bytes as a person can read them in the log: other than printable
// characters as \xNN.
QString shown(const QByteArray& bytes)
{
    QString out;
    for (char c : bytes) {
        const auto b = quint8(c);
        out += b >= 0x20 && b < 0x7F && b != '\\' ? QString(QChar(b))
                                                   : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

void noteUnaccounted(const QByteArray& bytes)
{
    g_unaccountedBytes += int(bytes.size());
    g_unaccounted += bytes.left(qMax<qsizetype>(0, 64 - g_unaccounted.size()));
}

// The probe's two ";" are each answered ";" or "?;" (the boot loader ";"):
// its answer is whole only when it is exactly two such answers, nothing in
// front of them, between them or behind them. Bytes that a wrong speed
// makes of the radio's answers, or of anything else on the line, may hold a
// ";" but are no such run.
bool wholeProbeAnswer(const QByteArray& got)
{
    int answers = 0;
    for (qsizetype i = 0; i < got.size(); ++answers) {
        if (got.mid(i, 2) == "?;")
            i += 2;
        else if (got.at(i) == ';')
            i += 1;
        else
            return false;
    }
    return answers == 2;
}

// The radio's kind holds only while every answer of the opening that shows
// it agrees. A lone ";" alone is no proof of the ";" kind: a "?;" whose
// "?" was lost on the way reads the same, and acting on the wrong kind can
// store a DSP frame twice. Nor is one "?;" proof of its kind: a ";"
// damaged on the way draws "?;" from either. Over a network adapter, with
// no probe, lone holds the answers to two lone ";" where the first was
// "?;".
QByteArray kindFromAnswers(const QByteArray& probe, const QByteArray& lone, bool probed)
{
    if (!probed)
        return loneSemicolonKind(lone, 2) == "?;" ? QByteArrayLiteral("?;") : QByteArray();
    const QByteArray fromLone = loneSemicolonKind(lone, 1);
    const QByteArray fromProbe = loneSemicolonKind(probe, 2);
    return fromProbe == fromLone ? fromLone : QByteArray();
}

// Answers that disagree with what the opening before saw (two lone ";"
// each damaged alike, after a load) prove nothing either way: the kind is
// not known until an opening's answers agree with the one before again.
void forgetKindUnlike(const QByteArray& seenBefore)
{
    if (!seenBefore.isEmpty() && !m_loneSemicolonSeen.isEmpty()
        && seenBefore != m_loneSemicolonSeen)
        m_loneSemicolonAnswer = m_loneSemicolonSeen = QByteArray();
}

bool g_mainAnswered = false;

// What an opening saw is compared with the next one's only over the same
// link: one opened, closed or lost may lead to another radio.
void listenToTheLink()
{
    static ForgetOnLinkChange forget(
        [] { m_loneSemicolonAnswer = m_loneSemicolonSeen = QByteArray(); });
    forget.listen();
}

const ModuleReset::Registration g_reset(QStringLiteral("RadioState"), [] {
    m_strOptionModules.clear();
    m_loneSemicolonAnswer.clear();
    m_loneSemicolonSeen.clear();
    g_probeAnswer.clear();
    g_unaccounted.clear();
    g_unaccountedBytes = 0;
    g_mainAnswered = false;
    m_mcuRevision = m_dspRevision = Revision{};
    m_mcuAnswers = m_dspAnswers = RevisionAnswers{};
    timings = {};
});

// How often a refresh asks for each revision at most. It shows a revision
// by the rule a load is decided by, one value two agreeing pairs ahead of
// any other: four answers where none is damaged, and room for four more
// where one answer was damaged (it spoils its pair) or could not be read,
// or both answers of one pair were damaged alike.
constexpr int kRefreshRevisionAsks = 8;

// How long each question waits for its answer, in ms.
constexpr int kBootLoaderAnswerMs = 333; // "I;"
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

// Sends a lone ";" and reads the main firmware's answer to it (";" or
// "?;") whole, with whatever waits behind it (a doubled or late answer is
// looked at with it). What comes later is read by the next question,
// which takes only its own answer.
QByteArray askLoneSemicolon(DataIO& io)
{
    io.Write(QByteArray(";"));
    LinkClock sinceEnd;
    sinceEnd.start();
    QByteArray answer;
    if (!readWholeAnswer(io, answer, 1, sinceEnd, kLoneAnswerStartMs, kBootLoaderAnswerMs,
                         Wait::LinkOnly)
        && !answer.isEmpty())
        readRest(io, answer, kBootLoaderAnswerMs);
    takeAnswer(io, answer);
    return answer;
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
    return known() ? RevisionText(value) : QStringLiteral("N/A");
}

bool Refresh(int count)
{
    RadioBusy::Guard guard(QStringLiteral("Refresh"));
    if (!guard)
        return false;
    // What an earlier refresh read says nothing of the radio now there.
    m_mcuRevision = m_dspRevision = Revision{};
    m_mcuAnswers = m_dspAnswers = RevisionAnswers{};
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
    // The kind is taken afresh from this opening's answers alone; and what
    // earlier exchanges left open (a setter's refusal still to come) is over:
    // the sensing reads whatever comes as its own.
    listenToTheLink();
    const QByteArray seenBefore = m_loneSemicolonSeen;
    m_loneSemicolonAnswer.clear();
    m_loneSemicolonSeen.clear();
    g_probeAnswer.clear();
    Exchange::StartAfresh();
    DataIO& io = DataIO::instance();

    double speed = Globals::m_Networked ? 38400 : SenseBaudRate(passes);
    if (speed == 0)
        return false;
    if (speed != 38400) {
        // Below 38400 bit/s only the main firmware answers: the probe's two
        // answers show its kind when they agree.
        m_loneSemicolonAnswer = m_loneSemicolonSeen = loneSemicolonKind(g_probeAnswer, 2);
        forgetKindUnlike(seenBefore);
        setStatus(QStringLiteral("Main"));
        return true;
    }

    // The answer to "I;" is asked for again, up to passes times, while it
    // begins and never ends (its ";" lost or damaged on the way): what it
    // was cannot be told from a part, and one damaged answer says nothing
    // of the radio.
    QByteArray reply;
    int droppedInFront = 0;
    for (int pass = 0;; ++pass) {
        io.Write(QByteArray("I;"));
        LinkClock sinceWrite;
        sinceWrite.start();
        reply.clear();
        // The boot loader's name, or the main firmware's "?;", is whole at
        // its ";". A ";" in front is the late end of the speed probe's
        // answer, no part of this one: counted, it would end the answer
        // before the name.
        droppedInFront = 0;
        if (readWholeAnswer(io, reply, 1, sinceWrite, kBootLoaderAnswerMs, kBootLoaderAnswerMs,
                            Wait::RunEvents, true, &droppedInFront)
            || reply.isEmpty())
            break;
        readRest(io, reply, kBootLoaderAnswerMs);
        if (reply.contains(';'))
            break;
        // Begun and never ended: nothing is taken to be there. What comes
        // after is read by the next question, never dropped unseen.
        if (pass + 1 >= passes || LinkState::isDown()) {
            setStatus(QStringLiteral("Unknown"));
            return false;
        }
    }

    if (reply.contains("ZN7")) {
        setStatus(QStringLiteral("BootLoader"));
    } else {
        setStatus(QStringLiteral("Main"));
        // The main firmware answers "I;" with "?;" alone: without that
        // answer the question may have lost its ";" on the way, so that the
        // lone ";" completed it and what came is the answer to "I…;", not
        // to the ";". And the probe's ";" in front of the answer to "I;"
        // were more than its two answers: they do not agree with a kind.
        const bool probed = !Globals::m_Networked;
        const bool ownAnswer = reply == "?;";
        const QByteArray probe = droppedInFront > 0 ? QByteArray("-") : g_probeAnswer;
        QByteArray answer = askLoneSemicolon(io);
        // Over a network adapter no probe shows the kind: a "?;" to the
        // lone ";", which a damaged ";" draws from either kind, is asked
        // for once more, and the kind holds only when both answers agree.
        if (ownAnswer && !probed && answer == "?;" && !LinkState::isDown())
            answer += askLoneSemicolon(io);
        m_loneSemicolonAnswer = ownAnswer ? kindFromAnswers(probe, answer, probed) : QByteArray();
        m_loneSemicolonSeen = !ownAnswer      ? QByteArray()
                              : probed        ? m_loneSemicolonAnswer
                                              : loneSemicolonKind(answer, answer == ";" ? 1 : 2);
        forgetKindUnlike(seenBefore);
    }
    return true;
}

double SenseBaudRate(int passes)
{
    Globals::m_dwBaudRate = 0;
    g_unaccounted.clear();
    g_unaccountedBytes = 0;
    if (passes < 1)
        passes = 1;
    bool found = false;
    for (int pass = 0; pass < passes && !found; ++pass) {
        for (int rate : kRates) {
            if (TestBaudRate(rate, found))
                break;
        }
        if (!found)
            DataIO::instance().Pause(30, Wait::LinkOnly);
    }
    if (g_unaccountedBytes > 0)
        Globals::SetStatusText(
            QStringLiteral("Speed sensing: %1 bytes came that answered no probe (line noise at "
                           "another speed, or the rest of an earlier answer), beginning \"%2\"")
                .arg(g_unaccountedBytes)
                .arg(shown(g_unaccounted)),
            true);
    return Globals::m_dwBaudRate;
}

bool TestBaudRate(int rate, bool& found)
{
    DataIO& io = DataIO::instance();
    // What waits came at the speed before (or is the rest of an earlier
    // answer): read, and no part of this probe's answer.
    noteUnaccounted(io.ReadAll());
    io.Baud = DataIO::codeFor(rate);
    io.Reset();
    io.Write(QByteArray(";;"));
    LinkClock sinceWrite;
    sinceWrite.start();
    QByteArray got;
    // The radio answers each ";" of the probe, with ";" or "?;" (the boot
    // loader with ";"): the answer may be whole at its second ";". One that
    // is not by the bound has its rest read before the next speed is tried,
    // so it is never taken for that speed's answer.
    const int bound = timings.speedAnswerMs;
    if (!readWholeAnswer(io, got, 2, sinceWrite, bound, bound, Wait::LinkOnly) && !got.isEmpty())
        readRest(io, got, bound);
    // What waits behind the answer belongs to it (a doubled byte): kept
    // with it, so that the answers are judged whole.
    takeAnswer(io, got);
    if (!wholeProbeAnswer(got)) {
        noteUnaccounted(got);
        return false;
    }
    // Whether these were the main firmware's answers, and so show its
    // kind, is known once the opening has told it from the boot loader.
    g_probeAnswer = got;
    Globals::m_dwBaudRate = rate;
    found = true;
    return true;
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
    std::optional<Revision> mcu = SendReadRevisionCommand(QStringLiteral("RVM;"));
    QString inFront;
    std::optional<Revision> dsp = SendReadRevisionCommand(QStringLiteral("RVD;"), &inFront);
    // The reply to "RVM;" that came after its wait, in front of the one to
    // "RVD;", is the radio's answer to it all the same.
    if (mcu && !mcu->known()) {
        const int at = inFront.lastIndexOf(QLatin1String("RVM"));
        const int end = at < 0 ? -1 : inFront.indexOf(QLatin1Char(';'), at);
        if (end > at)
            mcu->value = ParseRevisionText(inFront.mid(at + 3, end - at - 3));
    }
    // Each revision is shown only as one value two agreeing pairs ahead of
    // any other: the same bit turned in both answers of one pair gives a
    // revision the radio never sent. A radio that answered neither question
    // readably is not asked again (nothing shows it answers them at all).
    auto agree = [](const std::optional<Revision>& first, bool answering, const QString& command,
                    RevisionAnswers& answers, Revision& kept, double& value, QString& text) {
        if (!first)
            return;
        answers.add(*first);
        kept = answering && !LinkState::isDown()
                   ? ReadAgreedRevision(command, answers, 2, kRefreshRevisionAsks - 1, 0)
                   : answers.leading(2);
        // A revision no two answers agreed on is unknown: shown as "N/A"
        // and mirrored as 9999, never taken for a revision the radio reported.
        value = kept.known() ? kept.value : 9999;
        text = kept.shown();
    };
    const bool answering = (mcu && mcu->known()) || (dsp && dsp->known());
    agree(mcu, answering, QStringLiteral("RVM;"), m_mcuAnswers, m_mcuRevision,
          Globals::m_dwMcuRevision, Globals::m_strMcuRevision);
    agree(dsp, answering, QStringLiteral("RVD;"), m_dspAnswers, m_dspRevision,
          Globals::m_dwDspRevision, Globals::m_strDspRevision);
    m_strOptionModules = SaveRestoreZN7Config::SendCommandGetResponse(QStringLiteral("OM;"));
    // Only an answer the main firmware gives shows it is there: the boot
    // loader, taken for it when its name to "I;" was lost or late, answers
    // "?;" to the option modules' question too.
    g_mainAnswered = m_mcuAnswers.readable > 0 || m_dspAnswers.readable > 0
                     || m_strOptionModules.startsWith(QLatin1String("OM"));
    return SaveRestoreZN7Config::GetSerialNumber();
}

std::optional<QString> SendReadCommand(int minLength, const QString& command, QString* inFront)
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
            if (inFront && inFront->size() < kLongestReply)
                *inFront += reply.left(qMin(at, kLongestReply));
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

std::optional<Revision> SendReadRevisionCommand(const QString& command, QString* inFront)
{
    const std::optional<QString> body = SendReadCommand(9, command, inFront);
    if (!body)
        return std::nullopt;
    Revision r;
    r.value = ParseRevisionText(*body);
    return r;
}

void RevisionAnswers::add(const Revision& answer)
{
    if (!answer.known())
        return;
    ++readable;
    if (!unpaired.known()) {
        unpaired = answer;
        return;
    }
    // Which of two answers that disagree is the radio's cannot be told:
    // the pair counts for neither.
    if (answer == unpaired)
        ++agreeing[answer.value];
    unpaired = Revision{};
}

Revision RevisionAnswers::leading(int lead) const
{
    Revision best;
    int most = 0, next = 0;
    for (auto it = agreeing.cbegin(); it != agreeing.cend(); ++it) {
        if (*it > most) {
            next = most;
            most = *it;
            best.value = it.key();
        } else if (*it > next) {
            next = *it;
        }
    }
    return most - next >= lead ? best : Revision{};
}

Revision ReadAgreedRevision(const QString& command, RevisionAnswers& answers, int lead, int asks,
                            int notMainPauseMs, RevisionAnswers* asked)
{
    auto decided = [&] {
        const Revision r = answers.leading(lead);
        return r.known() && (!asked || asked->agreeing.value(r.value) > 0) ? r : Revision{};
    };
    for (int ask = 0; ask < asks && !LinkState::isDown(); ++ask) {
        if (decided().known())
            break;
        const std::optional<Revision> read = SendReadRevisionCommand(command);
        if (!read) {
            if (ask + 1 < asks)
                DataIO::instance().Pause(notMainPauseMs, Wait::LinkOnly);
            continue;
        }
        answers.add(*read); // an unreadable one is asked again, never taken for a value
        if (asked)
            asked->add(*read);
    }
    return decided();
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
