#include "Exhaustive.h"

#include "HexImages.h"
#include "Oracle.h"
#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "base/RevisionedFilename.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/FirmwareLoad.h"
#include "firmware/core/MCULoader.h"
#include "link/DataIO.h"
#include "link/RadioState.h"
#include "sim/Radio.h"
#include "sim/SyncPort.h"
#include "support/StringReport.h"
#include "support/SyncPeer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QVector>


#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace exhaustive {

// ------------------------------------------------------------- the names

QString Scenario::name() const
{
    return QStringLiteral("%1-%2/%3").arg(load == Load::Dsp ? "dsp" : "mcu", serial ? "serial" : "tcp",
                                          zn7sim::loneSemicolonName(lone));
}

bool Scenario::parse(const QString& text, Scenario* out)
{
    const QStringList p = text.split('/');
    static const QStringList kLoads{"dsp-tcp", "dsp-serial", "mcu-serial"};
    if (p.size() != 2 || !kLoads.contains(p[0]))
        return false;
    Scenario s;
    s.load = p[0].startsWith("dsp") ? Load::Dsp : Load::Mcu;
    s.serial = p[0].endsWith("serial");
    if (!zn7sim::parseLoneSemicolon(p[1], &s.lone))
        return false;
    *out = s;
    return true;
}

namespace {
// The exchanges of a load in the order they go, by name.
QStringList exchangesOf(Load load)
{
    if (load == Load::Dsp)
        return {"dsp-frame-first", "dsp-frame-middle", "dsp-frame-last", "dsp-frame-closing", "dsp-end"};
    return {"mcu-speed", "mcu-handshake", "mcu-block-first", "mcu-block-middle", "mcu-block-last", "mcu-end"};
}

// "dsp-frame-first+frame-middle": the name of the window of two adjacent
// exchanges, the second's named without its load.
QString pairName(const QString& a, const QString& b)
{
    return a + '+' + b.mid(4);
}
} // namespace

QStringList windowsOf(Load load, zn7sim::LoneSemicolon lone)
{
    const QStringList ex = exchangesOf(load);
    if (load == Load::Dsp) {
        QStringList out = ex;
        for (int i = 0; i + 1 < ex.size(); ++i) out << pairName(ex[i], ex[i + 1]);
        return out;
    }
    // The MCU blocks go to the boot loader, which answers alike whatever the
    // main firmware answers to a lone ";": their windows are the same for
    // both kinds of radio, and run for one. Two blocks in a row carry their
    // addresses and the radio sums the whole image; the pairs run are the
    // speed change and the handshake, and the handshake and the first block.
    QStringList out{"mcu-speed", "mcu-handshake"};
    if (lone == zn7sim::LoneSemicolon::Echo)
        out << "mcu-block-first" << "mcu-block-middle" << "mcu-block-last";
    out << "mcu-end" << pairName(ex[0], ex[1]) << pairName(ex[1], ex[2]);
    return out;
}

zn7sim::FaultRule Fault::rule() const
{
    zn7sim::FaultRule r;
    r.times = 1;
    r.toRadio = toRadio;
    if (toRadio)
        r.offset = int(index);
    else {
        r.answer = int(index);
        r.offset = offset;
    }
    switch (kind) {
    case Lose: r.kind = zn7sim::FaultRule::LoseByte; break;
    case Double: r.kind = zn7sim::FaultRule::DoubleByte; break;
    case Flip:
        r.kind = zn7sim::FaultRule::FlipBit;
        r.bit = bit;
        break;
    case Insert:
        r.kind = zn7sim::FaultRule::InsertByte;
        r.data = QByteArray(1, foreign);
        break;
    case Late: r.kind = zn7sim::FaultRule::Late; break;
    case Reject:
        r = zn7sim::FaultRule();
        r.kind = zn7sim::FaultRule::Reject;
        r.block = int(index);
        r.times = qMax(1, offset);
        break;
    }
    return r;
}

namespace {
// Bytes on the wire as a replay shows them: what is not printable, in %XX.
QString wireText(const QByteArray& b)
{
    return QString::fromLatin1(b.toPercentEncoding(" ;?.:"));
}

QString foreignText(char c)
{
    return c == 0 ? QStringLiteral("00") : QStringLiteral("'%1'").arg(QLatin1Char(c));
}
} // namespace

QString Fault::text() const
{
    if (kind == Reject)
        return QStringLiteral("radio#%1:reject%2").arg(index).arg(qMax(1, offset));
    QString where = toRadio ? QStringLiteral("in#%1").arg(index)
                            : kind == Late ? QStringLiteral("out#%1").arg(index)
                                           : QStringLiteral("out#%1@%2").arg(index).arg(offset);
    switch (kind) {
    case Lose: return where + ":lose";
    case Double: return where + ":double";
    case Flip: return where + ":flip" + QString::number(bit);
    case Insert: return where + ":insert" + foreignText(foreign);
    case Late: return where + ":late";
    case Reject: break; // named above
    }
    return where;
}

bool Fault::parse(const QString& text, Fault* out)
{
    static const QRegularExpression reject(QStringLiteral("^radio#(\\d+):reject([12])$"));
    if (const QRegularExpressionMatch m = reject.match(text.trimmed()); m.hasMatch()) {
        Fault f;
        f.kind = Reject;
        f.toRadio = false;
        f.index = m.captured(1).toLongLong();
        f.offset = m.captured(2).toInt();
        *out = f;
        return true;
    }
    static const QRegularExpression re(
        QStringLiteral("^(in|out)#(\\d+)(?:@(\\d+))?:(lose|double|flip([0-7])|insert(?:'(.)'|(00))|late)$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    Fault f;
    f.toRadio = m.captured(1) == "in";
    f.index = m.captured(2).toLongLong();
    f.offset = m.captured(3).toInt();
    const QString k = m.captured(4);
    if (k == "lose") f.kind = Lose;
    else if (k == "double") f.kind = Double;
    else if (k == "late") f.kind = Late;
    else if (k.startsWith("flip")) {
        f.kind = Flip;
        f.bit = m.captured(5).toInt();
    } else {
        f.kind = Insert;
        f.foreign = m.captured(7) == "00" ? char(0) : m.captured(6).at(0).toLatin1();
    }
    if ((f.toRadio && (f.kind == Late || !m.captured(3).isEmpty()))
        || (!f.toRadio && f.kind != Late && m.captured(3).isEmpty()))
        return false;
    *out = f;
    return true;
}

void Outcome::judge()
{
    violations = oracle::judge(load) + beliefs;
}

QString compositionText(const Composition& c)
{
    QStringList parts;
    for (const Fault& f : c) parts << f.text();
    return parts.isEmpty() ? QStringLiteral("(none)") : parts.join(' ');
}

namespace {

// ------------------------------------------------------------- the fault kinds

// Each fault a byte to the radio can meet, and each an answer's byte can.
const char kForeign[] = {'?', 'A', ';', '\0'};

QVector<Fault> toRadioFaults(qint64 index)
{
    QVector<Fault> out;
    Fault f;
    f.toRadio = true;
    f.index = index;
    f.kind = Fault::Lose;
    out << f;
    f.kind = Fault::Double;
    out << f;
    f.kind = Fault::Flip;
    for (int b = 0; b < 8; ++b) {
        f.bit = b;
        out << f;
    }
    f.kind = Fault::Insert;
    for (char c : kForeign) {
        f.foreign = c;
        out << f;
    }
    return out;
}

// What an answer becomes under one fault.
QByteArray applied(const QByteArray& answer, const Fault& f)
{
    QByteArray a = answer;
    switch (f.kind) {
    case Fault::Lose: a.remove(f.offset, 1); break;
    case Fault::Double: a.insert(f.offset, a.at(f.offset)); break;
    case Fault::Flip: a[f.offset] = char(a.at(f.offset) ^ (1 << f.bit)); break;
    case Fault::Insert: a.insert(f.offset, f.foreign); break;
    case Fault::Late:
    case Fault::Reject: break;
    }
    return a;
}

// The first offset of an answer that a fault at f.offset left as it was
// (the answer as the fault left it).
int firstAfter(const Fault& f)
{
    switch (f.kind) {
    case Fault::Lose: return f.offset;
    case Fault::Double: return f.offset + 2;
    case Fault::Flip:
    case Fault::Insert: return f.offset + 1;
    case Fault::Late:
    case Fault::Reject: return 0;
    }
    return 0;
}

// Every fault of the answer `bytes` (number index) from offset `from` on,
// and its lateness; those that leave the same bytes are one fault (a byte
// doubled is that byte put in beside it), kept once.
QVector<Fault> answerFaults(qint64 index, const QByteArray& bytes, int from, bool late)
{
    QVector<Fault> out;
    QList<QByteArray> seen;
    auto add = [&](Fault f) {
        const QByteArray result = applied(bytes, f);
        if (seen.contains(result))
            return;
        seen << result;
        out << f;
    };
    Fault f;
    f.toRadio = false;
    f.index = index;
    for (int o = from; o <= bytes.size(); ++o) {
        f.offset = o;
        if (o < bytes.size()) {
            f.kind = Fault::Lose;
            add(f);
            f.kind = Fault::Double;
            add(f);
            f.kind = Fault::Flip;
            for (int b = 0; b < 8; ++b) {
                f.bit = b;
                add(f);
            }
        }
        f.kind = Fault::Insert;
        for (char c : kForeign) {
            f.foreign = c;
            add(f);
        }
    }
    if (late) {
        f.kind = Fault::Late;
        f.offset = 0;
        out << f;
    }
    return out;
}

QString kindName(const Fault& f)
{
    static const char* const names[] = {"lose", "double", "flip", "insert", "late", "reject"};
    return QStringLiteral("%1:%2").arg(f.toRadio ? "in" : "out", names[f.kind]);
}

// ------------------------------------------------------------- the images

constexpr int kDspFrames = 3;
constexpr int kMcuBlocks = 3;

// Frames whose headers all differ (each sum its own), so that each exchange
// begins with a write of its own.
QByteArray dspImage()
{
    for (quint32 seed = 1;; ++seed) {
        const QByteArray img = HexImages::randomBytes(32 * kDspFrames, seed);
        QList<QByteArray> headers{DSPLoader::FrameHeader("LDF2;", QByteArray(32, char(0xFF)))};
        bool distinct = true;
        for (int i = 0; i < kDspFrames && distinct; ++i) {
            const QByteArray h = DSPLoader::FrameHeader("LDF2;", img.mid(32 * i, 32));
            distinct = !headers.contains(h);
            headers << h;
        }
        if (distinct)
            return img;
    }
}

QByteArray mcuMemory()
{
    QByteArray mem = HexImages::randomBytes(128 * kMcuBlocks, 7);
    mem[0] = 0; // the first word: the closing block carries the checksum word
    mem[1] = 0;
    return mem;
}

// The image as the radio must hold it after the load.
QByteArray mcuWanted()
{
    return oracle::mcuImageAsHeld(mcuMemory());
}

struct WindowDef {
    QByteArray start; // the write that begins the exchange
    QByteArray mid;   // two exchanges: the write that begins the second; else empty
    QByteArray end;   // the write that begins the one after; empty: none
    int unit = -1;    // the number of its frame or block (the end command's, the closing block's)
    int lastUnit = -1; // the same of its last exchange
    int units = 0;    // frames or blocks of the load, closing ones included
};

WindowDef windowDef(Load load, const QString& name)
{
    // Each exchange's first write and its frame's or block's number.
    QList<QPair<QByteArray, int>> ex;
    if (load == Load::Dsp) {
        const QByteArray img = dspImage();
        for (int i = 0; i < kDspFrames; ++i)
            ex << qMakePair(DSPLoader::FrameHeader("LDF2;", img.mid(32 * i, 32)), i);
        ex << qMakePair(DSPLoader::FrameHeader("LDF2;", QByteArray(32, char(0xFF))), kDspFrames);
        ex << qMakePair(DSPLoader::FrameHeader("LDF2;", QByteArray()), kDspFrames + 1);
    } else {
        const MCULoader::BlockPlan plan =
            MCULoader::BuildBlocks(IntelHex::parse(HexImages::mcuHex(mcuMemory())).records);
        ex << qMakePair(QByteArray("BR3;"), -1) << qMakePair(QByteArray("LDM;"), -1);
        for (int i = 0; i < kMcuBlocks; ++i) ex << qMakePair(plan.blocks[i], i);
        ex << qMakePair(plan.finalBlock, kMcuBlocks);
    }
    const QStringList names = exchangesOf(load);
    WindowDef d;
    d.units = load == Load::Dsp ? kDspFrames + 2 : kMcuBlocks + 1;
    for (int i = 0; i < names.size(); ++i) {
        const bool two = i + 1 < names.size() && name == pairName(names[i], names[i + 1]);
        if (name != names[i] && !two)
            continue;
        const int last = two ? i + 1 : i;
        d.start = ex[i].first;
        d.mid = two ? ex[last].first : QByteArray();
        d.end = last + 1 < ex.size() ? ex[last + 1].first : QByteArray();
        d.unit = ex[i].second;
        d.lastUnit = ex[last].second;
        return d;
    }
    return d;
}

// ------------------------------------------------------------- recording

using PortDigest = std::pair<quint64, quint64>;

// What had reached the program, and when: SyncPort::State::heardA/heardB.
struct Heard {
    quint64 a = 0, b = 0;
    bool operator==(const Heard& o) const { return a == o.a && b == o.b; }
    bool operator!=(const Heard& o) const { return !(*this == o); }
};
inline size_t qHash(const Heard& h, size_t seed = 0) { return size_t(h.a ^ (h.b << 1)) ^ seed; }

struct StateKey {
    zn7sim::Radio::Digest radio;
    PortDigest port;
    bool operator==(const StateKey& o) const { return radio == o.radio && port == o.port; }
};
inline size_t qHash(const StateKey& k, size_t seed = 0)
{
    return size_t(k.radio.a ^ (k.radio.b * 3) ^ (k.port.first * 5) ^ (k.port.second * 7)) ^ seed;
}

// One thing the program did to the link, with the state just before it.
struct Action {
    enum Kind : quint8 { Write, Wait, Line };
    Kind kind = Write;
    qint64 atNs = 0;
    QByteArray bytes;
    qint64 value = 0;
    qint64 heardBefore = 0;   // bytes the radio had heard
    qint64 answersBefore = 0; // answers it had sent
    Heard heard;              // what had reached the program
    StateKey state;
};

struct Delivery {
    qint64 atNs = 0;
    Heard after;
};

// What the program said and believes once the operation is over: with the
// radio as it then is, all the oracle reads.
struct ProgramSide {
    bool began = false, complete = false, saidFailure = false, cannotTell = false;
    QString said;
    // What it believed once the load was over, and once the page had
    // sensed the radio again (what it then shows).
    oracle::Held afterLoad, shown;
};

// A run kept for later replays to follow: what the program did from the
// window on, and what reached it when.
struct Ref {
    int result = 0;
    ProgramSide program;
    quint64 viewA = 0, viewB = 0;
    qint64 firstAction = 0; // the number of actions[0] among the run's actions
    QVector<Action> actions;
    Heard startHeard;       // what had reached the program when actions[0] was done
    QVector<Delivery> deliveries;
    bool toEnd = true;      // actions kept to the run's end
    qint64 endNs = 0;
    struct {
        Heard heard;
    } final;
    quint64 finalFacts = 0; // what the oracle reads of the radio at the end
};

// A byte the radio heard, with the radio's and the port's state just before.
struct Place {
    qint64 n = 0;
    qint64 atNs = 0;
    struct State {
        zn7sim::Radio::Snapshot radio;
        zn7sim::SyncPort::State port;
    };
    std::shared_ptr<const State> state; // when asked for
};

struct Answer {
    qint64 index = 0;
    qint64 drawnBy = 0; // the number of the byte whose arrival drew it
    QByteArray bytes;
};

// What is asked of a run besides its outcome.
struct Rec {
    WindowDef window;
    Ref* ref = nullptr;         // actions and deliveries from the window on
    int actionsAfterWindow = 600; // kept past the window's end
    qint64 placesFrom = -1;     // the bytes of the window from this one on...
    bool secondOnly = false;    // ...of its second exchange only, where it has two...
    bool snapshots = false;     // ...with their states
    QVector<Place> places;
    QVector<Answer> answers;    // answers drawn in the window
    qint64 windowStart = -1;    // the first byte of the window's first write
    qint64 windowMid = -1;      // two exchanges: the first byte of the second's first write
    qint64 windowEnd = -1;      // the first byte of the next exchange's first write; -1 none
    qint64 windowStartNs = -1;
    qint64 windowEndAction = -1;
    qint64 closingFrom = -1;    // the first byte of the page's check after the load
    bool inWindow(qint64 n) const
    {
        // A window ends where the load does: the page's check after it is
        // no exchange of the load (a load that stopped in the middle of an
        // exchange leaves no write to end its window).
        return windowStart >= 0 && n >= windowStart && (windowEnd < 0 || n < windowEnd)
               && (closingFrom < 0 || n < closingFrom);
    }
    // Where first faults go, and second ones: of a window of two exchanges,
    // the first and the second; of one exchange, both anywhere in it.
    bool inFirst(qint64 n) const
    {
        return inWindow(n) && (window.mid.isEmpty() || windowMid < 0 || n < windowMid);
    }
    bool inSecond(qint64 n) const
    {
        return inWindow(n) && (window.mid.isEmpty() || (windowMid >= 0 && n >= windowMid));
    }
};

// ------------------------------------------------------------- the world

// The radio, its port, the program's link and a folder with the images: one
// world serves every run of a check, each run starting from the same state.
class World {
public:
    explicit World(const Scenario& s) : m_s(s), m_port(new zn7sim::SyncPort(&m_radio, &m_radio)),
                                        m_peer(m_port)
    {
        m_radio.setLoneSemicolon(s.lone);
        m_radio.setPacing(true);
        m_radio.setRevisionAfterMcuLoad(151);
        m_radio.setRevisionAfterDspLoad(290);
        m_radio.setSpeed(s.load == Load::Mcu ? 9600 : 38400);
        zn7sim::SyncPort::State p = m_port->state();
        p.now = 0; // every run starts at the same moment
        // A network adapter forwards each answer in one piece: the program
        // reads "A?" together; a serial line brings it byte by byte.
        p.wholeAnswers = !s.serial;
        m_port->setState(p);
        m_radio0 = m_radio.snapshot();
        m_port0 = m_port->state();
        m_folder = m_dir.path() + '/';
        HexImages::writeFile(m_folder, "fdsp0290.hex", HexImages::dspHex(dspImage()));
        HexImages::writeFile(m_folder, "fmcu0151.hex", HexImages::mcuHex(mcuMemory()));
        m_dspWanted = dspImage() + QByteArray(32, char(0xFF));
        m_mcuWanted = mcuWanted();

        m_radio.setWireWatcher([this](const zn7sim::Radio::WireEvent& e) { onWire(e); });
        m_port->setArrivalWatcher([this](qint64 atNs) { onArrival(atNs); });
        m_port->setDeliveryWatcher([this](qint64 atNs) { onDelivery(atNs); });
        m_peer.onWrite = [this](const QByteArray& b) { onAction(Action::Write, b, 0); };
        m_peer.onWait = [this](qint64 deadline) { onAction(Action::Wait, {}, deadline); };
        m_peer.onLineSpeed = [this](int bps) { onAction(Action::Line, {}, bps); };
        m_peer.onDelivered = [this](const QByteArray& b) {
            if (m_armed)
                m_pendingView += b;
        };
    }
    ~World()
    {
        m_io.setPeer(nullptr);
        if (DataIO::hasInstance() && &DataIO::instance() == &m_io)
            DataIO::setInstance(nullptr);
    }

    Outcome run(const Composition& c, Rec* rec, bool trace = false);
    void judge(const ProgramSide& ps, Outcome& o) const;
    // A replay that came to a reference's end with the program having had
    // the same, but the radio holding something else: judged anew.
    Outcome endedOtherwise;

    // The references later replays may follow, and where each leads.
    QVector<Ref> refs;
    void addRef(Ref&& r);
    // Runs the radio alone from a place of a reference, with a second
    // fault, feeding it what the program did in the references it can
    // follow: the result of the reference it comes to the same state as
    // (the program having had the same bytes at the same times), or -1.
    int follow(int refId, const Place& from, const Fault& f2);
    static constexpr int kEndedOtherwise = -2;
    qint64 runs = 0, follows = 0;

private:
    void onWire(const zn7sim::Radio::WireEvent& e);
    void onArrival(qint64 atNs);
    void onDelivery(qint64 atNs);
    void onAction(Action::Kind k, const QByteArray& bytes, qint64 value);
    void view(quint64 v)
    {
        m_viewA = zn7sim::digestMix(m_viewA, v);
        m_viewB = zn7sim::digestMix(m_viewB ^ 0x2545F4914F6CDD1DULL, v);
    }
    qint64 heardBytes() const { return m_radio.wireBytesHeard() - m_armBytes; }
    Heard heardNow() const { return Heard{m_port->state().heardA, m_port->state().heardB}; }
    StateKey stateNow() const { return StateKey{m_radio.digest(), m_port->digest()}; }
    // What the one more question would get once the radio's restart is
    // over: whether it runs its main firmware, at what speed, and the
    // revisions it then reports.
    quint64 settleAnswer() const
    {
        quint64 h = zn7sim::digestMix(0, quint64(m_radio.mode()));
        h = zn7sim::digestMix(h, quint64(m_radio.speed()));
        if (m_radio.mode() != zn7sim::Mode::Boot) {
            h = zn7sim::digestMix(h, quint64(m_radio.mcuRevision()));
            h = zn7sim::digestMix(h, quint64(m_radio.dspRevision()));
        }
        return h;
    }
    // What the oracle reads of the radio once the operation is over.
    quint64 endFacts() const
    {
        quint64 h = 0;
        auto add = [&h](quint64 v) { h = zn7sim::digestMix(h, v); };
        h = zn7sim::digestBytes(h, m_radio.dspFlash(), 41);
        add(m_radio.dspLoadEnded());
        h = zn7sim::digestBytes(h, m_radio.mcuRange(0x800, m_mcuWanted.size()), 43);
        add(m_radio.mcuImageValid());
        add(quint64(m_radio.mode()));
        add(quint64(m_radio.speed()));
        add(quint64(m_radio.mcuRevision()));
        add(quint64(m_radio.dspRevision()));
        return h;
    }

    Scenario m_s;
    zn7sim::Radio m_radio;
    zn7sim::SyncPort* m_port;
    SyncPeer m_peer;
    DataIO m_io{nullptr, nullptr};
    StringReport m_report;
    QTemporaryDir m_dir;
    QString m_folder;
    zn7sim::Radio::Snapshot m_radio0;
    zn7sim::SyncPort::State m_port0;
    QByteArray m_dspWanted, m_mcuWanted;

    // Where each state of the program's view leads: the reference that went
    // on longest without anything reaching the program, and its next
    // delivery.
    struct Node {
        int ref = -1;
        int delivery = 0;
        qint64 nextNs = 0;
    };
    QHash<Heard, Node> m_nodes;

    // The run in progress.
    bool m_armed = false;
    qint64 m_armBytes = 0, m_armAnswers = 0;
    qint64 m_actions = 0; // actions since the faults were armed
    Rec* m_rec = nullptr;
    bool m_keepActions = false;
    QByteArray m_pendingView; // what reached the program since its last action
    QStringList* m_steps = nullptr; // a replay's account of the wire, in order
    quint64 m_viewA = 0, m_viewB = 0;

    oracle::Held m_afterLoad; // the program's beliefs when the load was over

    // A replay in progress.
    struct Follow {
        const Ref* ref = nullptr;
        int k = 0; // the next action in ref
        int d = 0; // the next delivery in ref
        bool lost = false;
    } m_f;
    bool m_following = false;
    bool switchTo(const Heard& h, qint64 action, qint64 nowNs, bool strictlyLater);
};

void World::addRef(Ref&& r)
{
    refs << std::move(r);
    const int id = refs.size() - 1;
    const Ref& ref = refs[id];
    const qint64 lastAction = ref.actions.isEmpty() ? 0 : ref.actions.last().atNs;
    for (int d = 0; d <= ref.deliveries.size(); ++d) {
        const Heard h = d == 0 ? ref.startHeard : ref.deliveries[d - 1].after;
        qint64 next = d < ref.deliveries.size() ? ref.deliveries[d].atNs
                                                : std::numeric_limits<qint64>::max();
        // Past its last kept action a reference tells nothing.
        if (!ref.toEnd)
            next = qMin(next, lastAction);
        auto it = m_nodes.find(h);
        if (it == m_nodes.end())
            m_nodes.insert(h, Node{id, d, next});
        else if (next > it->nextNs)
            *it = Node{id, d, next};
    }
}

void World::onDelivery(qint64 atNs)
{
    if (m_following) {
        Follow& f = m_f;
        if (f.lost)
            return;
        const Heard h = heardNow();
        if (f.d < f.ref->deliveries.size() && f.ref->deliveries[f.d].after == h) {
            ++f.d;
            return;
        }
        // Something the reference did not have: follow a run that had it.
        const qint64 next = f.ref->firstAction + f.k;
        if (!switchTo(h, next, atNs, false))
            f.lost = true;
        return;
    }
    if (m_armed && m_rec && m_rec->ref && m_rec->windowStartNs >= 0)
        m_rec->ref->deliveries << Delivery{atNs, heardNow()};
}

bool World::switchTo(const Heard& h, qint64 action, qint64 nowNs, bool strictlyLater)
{
    const auto it = m_nodes.constFind(h);
    if (it == m_nodes.cend() || (strictlyLater ? it->nextNs <= nowNs : it->nextNs < nowNs))
        return false;
    const Ref& r = refs[it->ref];
    const qint64 k = action - r.firstAction;
    if (k < 0 || k > r.actions.size() || (k == r.actions.size() && !r.toEnd))
        return false;
    m_f.ref = &r;
    m_f.k = int(k);
    m_f.d = it->delivery;
    return true;
}

void World::onAction(Action::Kind k, const QByteArray& bytes, qint64 value)
{
    if (!m_armed)
        return;
    // What reached the program, then what it did: its view, in order.
    view(zn7sim::digestBytes(0, m_pendingView, 31));
    const qint64 now = m_port->nowNs();
    if (m_steps) {
        const double ms = now / 1e6;
        if (!m_pendingView.isEmpty())
            *m_steps << QStringLiteral("%1 ms the program had: %2").arg(ms, 0, 'f', 3).arg(wireText(m_pendingView));
        *m_steps << (k == Action::Write ? QStringLiteral("%1 ms the program wrote: %2").arg(ms, 0, 'f', 3).arg(wireText(bytes.left(48)))
                     : k == Action::Wait ? QStringLiteral("%1 ms the program waits %2 ms").arg(ms, 0, 'f', 3).arg(value < 0 ? -1.0 : (value - now) / 1e6)
                                         : QStringLiteral("%1 ms the program set the line to %2 bit/s").arg(ms, 0, 'f', 3).arg(value));
    }
    m_pendingView.clear();
    view(quint64(k));
    view(k == Action::Write ? zn7sim::digestBytes(0, bytes, 37)
         : k == Action::Wait ? quint64(value < 0 ? -1 : value - now)
                             : quint64(value));
    const qint64 number = m_actions++;
    if (!m_rec)
        return;
    Rec& r = *m_rec;
    if (k == Action::Write && m_port->lineMatches()) {
        // The bytes queued ahead of these arrive first.
        const qint64 first = heardBytes() + qint64(m_port->state().toRadio.size());
        if (r.windowStart < 0 && bytes == r.window.start) {
            r.windowStart = first;
            r.windowStartNs = now;
            if (r.ref) {
                r.ref->firstAction = number;
                r.ref->startHeard = heardNow();
                m_keepActions = true;
            }
        } else if (r.windowStart >= 0 && r.windowMid < 0 && !r.window.mid.isEmpty()
                   && bytes == r.window.mid) {
            r.windowMid = first;
        } else if (r.windowStart >= 0 && r.windowEnd < 0 && !r.window.end.isEmpty()
                   && (r.window.mid.isEmpty() || r.windowMid >= 0) && bytes == r.window.end) {
            r.windowEnd = first;
            r.windowEndAction = number;
        }
    }
    if (!r.ref || !m_keepActions)
        return;
    if (r.windowEndAction >= 0 && number > r.windowEndAction + r.actionsAfterWindow) {
        r.ref->toEnd = false;
        m_keepActions = false;
        return;
    }
    Action a;
    a.kind = k;
    a.atNs = now;
    a.bytes = bytes;
    a.value = value;
    a.heardBefore = heardBytes();
    a.answersBefore = m_radio.answersSent() - m_armAnswers;
    a.heard = heardNow();
    a.state = stateNow();
    r.ref->actions << a;
}

void World::onArrival(qint64 atNs)
{
    if (!m_armed || !m_rec || m_rec->placesFrom < 0)
        return;
    Rec& r = *m_rec;
    const qint64 n = heardBytes();
    if (n < r.placesFrom || !r.inWindow(n) || (r.secondOnly && !r.inSecond(n)))
        return;
    Place p;
    p.n = n;
    p.atNs = atNs;
    if (r.snapshots)
        p.state = std::make_shared<const Place::State>(Place::State{m_radio.snapshot(), m_port->state()});
    r.places << p;
}

void World::onWire(const zn7sim::Radio::WireEvent& e)
{
    if (m_armed && m_steps && !e.toRadio)
        *m_steps << QStringLiteral("%1 ms the radio answered out#%2: %3")
                        .arg(e.timeNs / 1e6, 0, 'f', 3).arg(e.index - m_armAnswers).arg(wireText(e.bytes));
    if (!m_armed || !m_rec || e.toRadio)
        return;
    const qint64 by = heardBytes() - 1; // the byte being heard has been counted
    if (!m_rec->inWindow(by) || (m_rec->secondOnly && !m_rec->inSecond(by)))
        return;
    Answer a;
    a.index = e.index - m_armAnswers;
    a.drawnBy = by;
    a.bytes = e.bytes;
    m_rec->answers << a;
}

Outcome World::run(const Composition& c, Rec* rec, bool trace)
{
    ++runs;
    m_report.clear();
    m_radio.restore(m_radio0);
    m_radio.clearLog();
    m_port->setState(m_port0);
    ModuleReset::runAll();
    Globals::m_Verbose = true;
    DataIO::setInstance(&m_io);
    m_io.setPeer(&m_peer);
    m_armed = false;
    m_following = false;
    m_rec = nullptr;
    m_keepActions = false;
    m_pendingView.clear();
    QStringList steps;
    m_viewA = m_viewB = 0;
    m_actions = 0;
    Globals::m_FolderPath = m_folder;
    RevisionedFilename::m_strpath = RevisionedFilename::m_dstrPath = QStringLiteral("fdsp0290.hex");
    RevisionedFilename::m_mstrPath = QStringLiteral("fmcu0151.hex");
    const bool dsp = m_s.load == Load::Dsp;
    Globals::m_Networked = !m_s.serial;
    if (!m_s.serial) {
        Globals::m_IP = QStringLiteral("127.0.0.1");
        Globals::m_PortNum = 8899;
    } else {
        m_io.SerialPort = QStringLiteral("/dev/zn7sync");
        m_io.Baud = DataIO::codeFor(38400);
    }
    Outcome o;
    // The stage the load starts from: the link open and the radio found.
    if (!m_io.Open(m_report) || !RadioState::Refresh(3)) {
        o.violations << QStringLiteral("the radio was not found before the load");
        return o;
    }
    m_report.clear();
    m_armBytes = m_radio.wireBytesHeard();
    m_armAnswers = m_radio.answersSent();
    for (const Fault& f : c) m_radio.addFault(f.rule());
    m_rec = rec;
    m_steps = trace ? &steps : nullptr;
    m_armed = true;

    // The load as the Firmware page runs it: the revisions read again,
    // then (MCU) the speed the boot loader needs, the load, the speed back,
    // and the radio sensed again for what the page then shows.
    bool ok = false;
    const bool began = RadioState::Refresh(2) && RadioState::isMain();
    if (began) {
        if (dsp) {
            ok = DSPLoader::Load2(m_report, FirmwareLoad::Labels{"02.90", {}});
        } else {
            const int saved = int(Globals::m_dwBaudRate);
            RadioState::SetBaudRate(38400, m_report);
            ok = MCULoader::Load(m_report, FirmwareLoad::Labels{"01.51", {}});
            FirmwareLoad::RestoreSpeed(saved, m_report);
        }
    }
    if (m_rec)
        m_rec->closingFrom = heardBytes() + qint64(m_port->state().toRadio.size());
    m_afterLoad = oracle::Held::now();
    oracle::closingCheck();
    // Whatever the radio still does (a restart) is over before it is judged.
    for (int i = 0; i < 100 && m_radio.resetting(); ++i)
        m_io.Pause(100, Wait::LinkOnly);
    // What reached the program at the end is part of its view.
    view(zn7sim::digestBytes(0, m_pendingView, 31));
    if (rec && rec->ref) {
        rec->ref->endNs = m_port->nowNs();
        rec->ref->final.heard = heardNow();
        rec->ref->finalFacts = endFacts();
    }
    if (m_steps && !m_pendingView.isEmpty())
        steps << QStringLiteral("at the end the program had: %1").arg(wireText(m_pendingView));
    m_steps = nullptr;
    m_armed = false;
    m_rec = nullptr;
    o.viewA = m_viewA;
    o.viewB = m_viewB;

    const QString device = dsp ? QStringLiteral("DSP") : QStringLiteral("MCU");
    ProgramSide ps;
    ps.afterLoad = m_afterLoad;
    ps.shown = oracle::Held::now();
    ps.began = began;
    ps.complete = ok || m_report.logged(device + QStringLiteral(" firmware load is complete"));
    ps.said = !began ? QStringLiteral("not loaded: the revision check before it failed")
              : ps.complete ? QStringLiteral("complete")
                            : QStringLiteral("failed: ")
                                  + m_report.failures.join(QStringLiteral(" | ")).replace('\n', ' ').simplified();
    ps.saidFailure = !m_report.failures.isEmpty();
    ps.cannotTell = oracle::saysItCannotTell(m_report);
    if (rec && rec->ref)
        rec->ref->program = ps;
    judge(ps, o);
    if (trace) {
        // A byte the program logged as it came (a 0x00 among them) is shown,
        // not taken for the end of the line.
        auto shown = [](QString l) { return l.replace(QChar(0), QStringLiteral("\\0")); };
        for (const QString& l : m_report.lines) o.trace << "log: " + shown(l);
        for (const QString& l : m_report.failures) o.trace << "failure: " + shown(l);
        for (const zn7sim::LogEntry& e : m_radio.log())
            o.trace << QStringLiteral("radio %1 ms %2: %3")
                           .arg(e.elapsedMs)
                           .arg(e.heard ? "heard" : "deaf")
                           .arg(wireText(e.bytes.left(48)));
        o.trace << QStringLiteral("the wire, from the first fault's arming:") << steps;
        o.trace << QStringLiteral("what the program did and had: %1 %2; the revisions after the restart: %3")
                       .arg(m_viewA, 16, 16, QLatin1Char('0'))
                       .arg(m_viewB, 16, 16, QLatin1Char('0'))
                       .arg(o.settle, 16, 16, QLatin1Char('0'));
    }
    m_io.Close();
    return o;
}

// The oracle on what the program said and believes and on the radio as it
// is now.
void World::judge(const ProgramSide& ps, Outcome& o) const
{
    const bool dsp = m_s.load == Load::Dsp;
    o.said = ps.said;
    oracle::Load& load = o.load;
    load = oracle::Load{};
    load.device = dsp ? QStringLiteral("DSP") : QStringLiteral("MCU");
    load.complete = ps.complete;
    load.loadBegan = ps.began;
    load.saidFailure = ps.saidFailure;
    load.cannotTell = ps.cannotTell;
    if (dsp) {
        const QByteArray flash = m_radio.dspFlash();
        load.radioHasImage = flash == m_dspWanted && m_radio.dspLoadEnded();
        load.radioHolds = flash != m_dspWanted
                              ? QStringLiteral("the radio stored %1 bytes for %2%3")
                                    .arg(flash.size())
                                    .arg(m_dspWanted.size())
                                    .arg(flash.size() == m_dspWanted.size() ? " (other bytes)" : "")
                              : QStringLiteral("the load was never ended");
    } else {
        const QByteArray held = m_radio.mcuRange(0x800, m_mcuWanted.size());
        load.radioHasImage = held == m_mcuWanted && m_radio.mcuImageValid()
                             && m_radio.mode() == zn7sim::Mode::Main;
        load.radioHolds = held != m_mcuWanted ? QStringLiteral("the radio holds another image")
                                              : QStringLiteral("the radio did not take the image");
    }
    o.radio = load.radioHasImage ? QStringLiteral("holds and runs the image") : load.radioHolds;
    // The beliefs, whatever the outcome: as the page shows them after the
    // load, and as the load left them (all but the radio's status, which the
    // page senses again before it shows it, and revisions the radio reported
    // before the load, which the page asks again before it shows them).
    oracle::Radio radio;
    const bool main = m_radio.mode() != zn7sim::Mode::Boot;
    radio.kind = main ? QStringLiteral("Main") : QStringLiteral("BootLoader");
    radio.speed = m_radio.speed();
    radio.lone = m_s.lone == zn7sim::LoneSemicolon::Echo ? ";" : "?;";
    radio.mcuRevision = main ? m_radio.mcuRevision() : -1;
    radio.dspRevision = m_radio.dspRevision();
    o.beliefs = oracle::beliefs(radio, ps.shown, true);
    radio.mcuBefore = m_radio0.m_d.mcuRevision;
    radio.dspBefore = m_radio0.m_d.dspRevision;
    for (const QString& b : oracle::beliefs(radio, ps.afterLoad, true, false))
        o.beliefs << QStringLiteral("after the load: ") + b;
    o.settle = settleAnswer();
    o.judge();
}

int World::follow(int refId, const Place& from, const Fault& f2)
{
    ++follows;
    m_radio.clearLog();
    m_radio.restore(from.state->radio);
    m_port->setState(from.state->port);
    {
        Fault f = f2;
        if (f.toRadio)
            f.index = 0; // the byte about to arrive
        else
            f.index -= m_radio.answersSent() - m_armAnswers; // counted from here
        m_radio.addFault(f.rule());
    }
    const Ref* start = &refs[refId];
    m_f = Follow{};
    m_f.ref = start;
    m_f.k = int(std::partition_point(start->actions.cbegin(), start->actions.cend(),
                                     [&](const Action& a) { return a.heardBefore <= from.n; })
                - start->actions.cbegin());
    m_f.d = int(std::partition_point(start->deliveries.cbegin(), start->deliveries.cend(),
                                     [&](const Delivery& d) { return d.atNs < from.atNs; })
                - start->deliveries.cbegin());
    m_following = true;
    struct Off {
        bool& b;
        ~Off() { b = false; }
    } off{m_following};
    constexpr qint64 kNever = std::numeric_limits<qint64>::max();
    quint64 lastUnits = ~quint64(0);
    Heard lastHeard{~quint64(0), 0};
    for (int guard = 0; guard < 1000000; ++guard) {
        if (m_f.lost)
            return -1;
        const Ref& r = *m_f.ref;
        const bool atEnd = m_f.k >= r.actions.size();
        if (atEnd && !r.toEnd)
            return -1;
        const qint64 tAct = atEnd ? r.endNs : r.actions[m_f.k].atNs;
        const qint64 tDel = m_f.d < r.deliveries.size() ? r.deliveries[m_f.d].atNs : kNever;
        const qint64 target = qMin(tAct, tDel);
        const qint64 next = m_port->nextEventNs();
        if (next >= 0 && next <= target) {
            m_port->advanceTo(next);
            continue;
        }
        m_port->advanceTo(target);
        if (target == tDel && tDel <= tAct) {
            // The reference had something reach it here; this run had
            // nothing: follow the run that waited longest from here.
            if (!switchTo(heardNow(), r.firstAction + m_f.k, target, true))
                return -1;
            continue;
        }
        if (atEnd) {
            // Once the operation is over only what the oracle reads can
            // matter: the program's part is the reference's, having had the
            // same; the radio's part is judged as it is.
            if (m_f.d != r.deliveries.size() || heardNow() != r.final.heard)
                return -1;
            if (endFacts() == r.finalFacts)
                return r.result;
            endedOtherwise = Outcome{};
            judge(r.program, endedOtherwise);
            endedOtherwise.viewA = r.viewA;
            endedOtherwise.viewB = r.viewB;
            return kEndedOtherwise;
        }
        const Action& a = r.actions[m_f.k];
        if (heardNow() != a.heard)
            return -1;
        // The states can have come together only where the radio has
        // finished taking something in, or something reached the program.
        const quint64 units = m_radio.unitsTaken();
        const Heard heard = heardNow();
        if ((units != lastUnits || heard != lastHeard) && stateNow() == a.state)
            return r.result;
        lastUnits = units;
        lastHeard = heard;
        switch (a.kind) {
        case Action::Write: m_port->write(a.bytes); break;
        case Action::Wait: m_port->waitBegins(a.value); break;
        case Action::Line: m_port->setLineSpeed(int(a.value)); break;
        }
        ++m_f.k;
    }
    return -1;
}

// ------------------------------------------------------------- the check

// Numbers in words, left out: a class holds every composition that went
// wrong the same way, whatever revision or speed it named. (The radio's
// name keeps its digit.)
QString withoutNumbers(QString text)
{
    static const QRegularExpression digits(QStringLiteral("(?<![A-Z])\\d+"));
    return text.replace(digits, QStringLiteral("n"));
}

// The class of a violation: where, what was wrong, and what the program
// said (the kinds of fault that led there are in its examples).
QString classOf(const QString& window, const Outcome& o)
{
    return QStringLiteral("%1 | %2 | said: %3")
        .arg(window, withoutNumbers(o.violations.join(QStringLiteral("; "))),
             withoutNumbers(o.said).left(200));
}

// The shape of a composition: its kinds of fault, in order ("in:flip +
// in:insert00").
QString shapeOf(const Composition& c)
{
    QStringList kinds;
    for (const Fault& f : c)
        kinds << kindName(f) + (f.kind == Fault::Insert ? foreignText(f.foreign) : QString());
    return kinds.isEmpty() ? QStringLiteral("no fault") : kinds.join(QStringLiteral(" + "));
}

// Does work(i) for every i below n, in ZN7_EXHAUSTIVE_VERIFY_JOBS processes
// (4 unless set) side by side, each a copy of this one made now; the texts
// the calls return that are not empty, in the order of i.
QStringList sideBySide(qint64 n, const std::function<QString(qint64)>& work)
{
    bool set = false;
    const int asked = qEnvironmentVariableIntValue("ZN7_EXHAUSTIVE_VERIFY_JOBS", &set);
    const int jobs = int(qBound(qint64(1), qint64(set ? asked : 4), qMax<qint64>(1, n / 500)));
    std::fflush(stdout);
    std::fflush(stderr);
    struct Job {
        pid_t pid = -1;
        int fd = -1;
    };
    QVector<Job> others;
    int mine = 0;
    for (int j = 1; j < jobs; ++j) {
        int fds[2];
        if (pipe(fds) != 0)
            break;
        const pid_t pid = fork();
        if (pid == 0) {
            // A copy: its share, told to the first process, and gone
            // without running anything of the test's own ending.
            ::close(fds[0]);
            QStringList found;
            for (qint64 i = j; i < n; i += jobs) {
                const QString m = work(i);
                if (!m.isEmpty())
                    found << QStringLiteral("%1 %2").arg(i).arg(m);
            }
            const QByteArray out = found.join(QChar(0)).toUtf8();
            for (qint64 at = 0; at < out.size();) {
                const ssize_t w = ::write(fds[1], out.constData() + at, size_t(out.size() - at));
                if (w <= 0)
                    _exit(1);
                at += w;
            }
            _exit(0);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            break;
        }
        others << Job{pid, fds[0]};
    }
    // What no copy took is done here: every i whose share has no process.
    QMap<qint64, QString> found;
    const int dealt = others.size() + 1;
    for (qint64 i = 0; i < n; ++i) {
        if (i % jobs != mine && i % jobs < dealt)
            continue;
        const QString m = work(i);
        if (!m.isEmpty())
            found.insert(i, m);
    }
    for (const Job& job : others) {
        QByteArray in;
        char buf[65536];
        for (ssize_t r; (r = ::read(job.fd, buf, sizeof buf)) > 0;) in.append(buf, r);
        ::close(job.fd);
        int status = 0;
        waitpid(job.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            found.insert(-1, QStringLiteral("a process that ran a share of the sample ended "
                                            "otherwise than it should"));
        for (const QString& line : QString::fromUtf8(in).split(QChar(0), Qt::SkipEmptyParts)) {
            const int space = line.indexOf(' ');
            found.insert(line.left(space).toLongLong(), line.mid(space + 1));
        }
    }
    return found.values();
}

struct ViewKey {
    quint64 a, b;
    bool operator==(const ViewKey& o) const { return a == o.a && b == o.b; }
};
inline size_t qHash(const ViewKey& k, size_t seed = 0) { return size_t(k.a ^ (k.b * 31)) ^ seed; }

} // namespace

Figures check(const Scenario& s, const QString& window)
{
    Figures fig;
    World w(s);
    const WindowDef def = windowDef(s.load, window);
    const bool twoExchanges = !def.mid.isEmpty();
    QVector<Outcome> results;

    // The compositions that came to each outcome the oracle found wrong:
    // how many, and the smallest few, to replay.
    // (By the shape of the composition too: a limit is told by the faults
    // that make it, as well as by what the program had.)
    struct Tally {
        qint64 count = 0;
        QList<Composition> examples;
    };
    QMap<int, QMap<QString, Tally>> tallies;
    auto assign = [&](const Composition& c, int result) {
        if (results[result].violations.isEmpty())
            return;
        Tally& t = tallies[result][shapeOf(c)];
        ++t.count;
        if (t.examples.size() < 3)
            t.examples << c;
    };
    // A run in full, kept for later replays to follow.
    auto runInFull = [&](const Composition& c, Rec& rec) {
        Ref ref;
        rec.window = def;
        rec.ref = &ref;
        results << w.run(c, &rec);
        ref.result = results.size() - 1;
        ref.viewA = results.last().viewA;
        ref.viewB = results.last().viewB;
        w.addRef(std::move(ref));
        assign(c, results.size() - 1);
        return int(results.size() - 1);
    };

    // The run without faults: the bytes and answers of the window.
    Rec clean;
    clean.placesFrom = 0;
    runInFull({}, clean);

    // Radios with no fault at all: of either kind, refusing a frame or
    // block of the window or one beside it, once or twice, or two in a row.
    // Their runs are the twins a failure's claim may rest on; where one of
    // them held, its view is what no program can tell a violation from.
    QVector<Outcome> faultFree;
    std::deque<Outcome> refusalTwins; // pointed to by the twin test
    QHash<ViewKey, QString> wholeAnswers;
    QList<Composition> refusals{{}};
    {
        const int lo = def.unit >= 0 ? def.unit - 1 : def.lastUnit;
        for (int b = lo; def.lastUnit >= 0 && b <= def.lastUnit + 1; ++b) {
            if (b < 0 || b >= def.units)
                continue;
            Fault once;
            once.kind = Fault::Reject;
            once.index = b;
            once.offset = 1;
            Fault twice = once;
            twice.offset = 2;
            refusals << Composition{once} << Composition{twice};
            if (b + 1 < def.units) {
                Fault next = once;
                next.index = b + 1;
                refusals << Composition{once, next};
            }
        }
        for (zn7sim::LoneSemicolon lone : {zn7sim::LoneSemicolon::Echo, zn7sim::LoneSemicolon::Unknown}) {
            Scenario radio = s;
            radio.lone = lone;
            World rw(radio);
            for (const Composition& c : refusals) {
                const Outcome o = rw.run(c, nullptr);
                faultFree << o;
                if (!o.violations.isEmpty())
                    continue;
                QString what = QStringLiteral("a radio with no fault%1")
                                   .arg(lone == s.lone ? QString()
                                                       : QStringLiteral(" that answers a lone \";\" with \"%1\"")
                                                             .arg(lone == zn7sim::LoneSemicolon::Echo ? ";" : "?;"));
                if (!c.isEmpty()) {
                    QStringList refused;
                    for (const Fault& f : c)
                        refused << QStringLiteral("%1 %2%3").arg(s.load == Load::Dsp ? "frame" : "block")
                                       .arg(f.index)
                                       .arg(f.offset > 1 ? QStringLiteral(" twice") : QString());
                    what += QStringLiteral(" refused ") + refused.join(QStringLiteral(" and "));
                }
                if (!wholeAnswers.contains(ViewKey{o.viewA, o.viewB}))
                    wholeAnswers.insert(ViewKey{o.viewA, o.viewB}, what);
            }
        }
    }

    // The first faults: every byte of the window's (first) exchange and
    // every answer it drew.
    struct First {
        Fault f;
        qint64 arrival; // the byte at whose arrival it strikes
    };
    QVector<First> firsts;
    for (const Place& p : clean.places)
        if (clean.inFirst(p.n))
            for (const Fault& f : toRadioFaults(p.n)) firsts << First{f, p.n};
    for (const Answer& a : clean.answers)
        if (clean.inFirst(a.drawnBy))
            for (const Fault& f : answerFaults(a.index, a.bytes, 0, true)) firsts << First{f, a.drawnBy};

    // The second faults a plan made from the run without faults would list
    // after a first fault, on bytes and answers the first fault's own run
    // never reached: each is that first fault alone.
    auto unreached = [&clean, twoExchanges](const Rec& r1, const First& f1) {
        // Of two exchanges, the second is told from where it begins: a
        // frame or block sent again moves it on.
        const qint64 byteShift = twoExchanges ? r1.windowMid - clean.windowMid : 0;
        qint64 answerShift = 0;
        if (twoExchanges && !r1.answers.isEmpty())
            for (const Answer& a : clean.answers)
                if (clean.inSecond(a.drawnBy)) {
                    answerShift = r1.answers.first().index - a.index;
                    break;
                }
        QSet<qint64> bytes, answers;
        if (!twoExchanges || r1.windowMid >= 0) {
            for (const Place& p : r1.places) bytes.insert(p.n - byteShift);
            for (const Answer& a : r1.answers) answers.insert(a.index - answerShift);
        }
        qint64 n = 0;
        for (const Place& p : clean.places)
            if (p.n > f1.arrival && clean.inSecond(p.n) && !bytes.contains(p.n)) n += 14;
        for (const Answer& a : clean.answers)
            if (a.drawnBy >= f1.arrival && clean.inSecond(a.drawnBy)
                && (f1.f.toRadio || a.index > f1.f.index) && !answers.contains(a.index))
                n += answerFaults(a.index, a.bytes, 0, true).size();
        return n;
    };

    // Every two-fault composition's outcome, by its first fault and its
    // place among that fault's second faults (in the order they are tried),
    // with where each byte's second faults begin: a composition settled as
    // the same state as another takes that one's outcome, and counts in
    // its class.
    struct Seconds {
        QVector<qint32> result;
        QVector<qint64> placeN;  // the bytes that had second faults, in order
        QVector<qint32> placeAt; // where each one's begin in result
    };
    QVector<Seconds> seconds;
    seconds.reserve(firsts.size());

    // States the run of a first fault came to before a program action,
    // after that fault: from an equal state everything after is the same.
    // (Each with the first fault that came to it first, and the counts of
    // bytes and answers there: equal states may have numbered them apart,
    // an answer doubled by the radio itself counting once more.)
    struct SeenAt {
        int first;
        qint64 heardBefore, answersBefore;
    };
    QHash<StateKey, SeenAt> seen;
    // Compositions settled without a run, some of them kept to be run in
    // full at the end: the check of the settling.
    struct Taken {
        Composition c;
        int result = -1; // the outcome it was taken to have
        bool sameState = false;
    };
    QVector<Taken> taken;
    qint64 takenCount = 0;
    bool everySet = false;
    const qint64 everyAsked = qEnvironmentVariableIntValue("ZN7_EXHAUSTIVE_VERIFY_EVERY", &everySet);
    const qint64 every = everySet ? everyAsked : 50;
    auto sample = [&]() { return every > 0 && takenCount++ % every == every - 1; };
    for (int i = 0; i < firsts.size(); ++i) {
        const First& first = firsts[i];
        const Fault& f1 = first.f;
        Rec r1;
        r1.placesFrom = first.arrival;
        r1.secondOnly = twoExchanges;
        r1.snapshots = true;
        runInFull({f1}, r1);
        const int ref1 = w.refs.size() - 1;
        ++fig.singles;
        {
            // Whether the load came through its one fault: not the oracle's
            // business (a failure said of a radio that did not take the load
            // is right), but the measure of what a load survives.
            QPair<qint64, qint64>& n = fig.singleFailures[kindName(f1)];
            ++n.second;
            if (results.last().said.startsWith(QLatin1String("failed")))
                ++n.first;
        }
        seconds << Seconds{};

        // The places of the second faults in time order, each with the
        // first action at or after it, so that a state seen before ends
        // the list: every later place is then a composition already made.
        // (The references grow as compositions are run in full: this one is
        // looked up afresh each time.)
        int k = 0;
        bool skipRest = false;
        // The first fault whose run came to the same state first, and how
        // far its numbers stand from this run's.
        int sameFirst = -1;
        qint64 byteShift = 0;
        auto passActionsUpTo = [&](qint64 n) {
            // The actions done before byte n arrives, after the first fault.
            const Ref& ref = w.refs[ref1];
            while (k < ref.actions.size() && ref.actions[k].heardBefore <= n) {
                const Action& a = ref.actions[k++];
                if (a.heardBefore <= first.arrival)
                    continue;
                const auto it = seen.constFind(a.state);
                if (it == seen.cend())
                    seen.insert(a.state, SeenAt{i, a.heardBefore, a.answersBefore});
                else if (!skipRest) {
                    skipRest = true;
                    sameFirst = it->first;
                    byteShift = it->heardBefore - a.heardBefore;
                }
            }
        };
        int answerAt = 0;
        for (const Place& p : r1.places) {
            passActionsUpTo(p.n);
            QVector<Fault> f2s;
            if (p.n > first.arrival)
                f2s = toRadioFaults(p.n);
            while (answerAt < r1.answers.size() && r1.answers[answerAt].drawnBy == p.n) {
                const Answer& a = r1.answers[answerAt++];
                QVector<Fault> fs;
                if (f1.toRadio || a.index > f1.index)
                    fs = answerFaults(a.index, a.bytes, 0, true);
                else if (a.index == f1.index && f1.kind != Fault::Late)
                    fs = answerFaults(a.index, applied(a.bytes, f1), firstAfter(f1), true);
                for (const Fault& f : fs) f2s << f;
            }
            if (f2s.isEmpty())
                continue;
            // Where this byte's second faults stand among those of the first
            // fault that came to the same state first: the same list there.
            int sameAt = -1;
            if (skipRest) {
                const Seconds& there = seconds[sameFirst];
                const auto at = std::lower_bound(there.placeN.cbegin(), there.placeN.cend(), p.n + byteShift);
                if (at != there.placeN.cend() && *at == p.n + byteShift) {
                    const int j = int(at - there.placeN.cbegin());
                    const int from = there.placeAt[j];
                    const int to = j + 1 < there.placeAt.size() ? there.placeAt[j + 1] : there.result.size();
                    if (to - from == f2s.size())
                        sameAt = from;
                }
            }
            seconds[i].placeN << p.n;
            seconds[i].placeAt << seconds[i].result.size();
            for (int j = 0; j < f2s.size(); ++j) {
                const Fault& f2 = f2s[j];
                ++fig.pairs;
                const Composition c{f1, f2};
                int result = -1;
                if (sameAt >= 0) {
                    // Its run is the one made from the same state.
                    ++fig.sameState;
                    result = seconds[sameFirst].result[sameAt + j];
                    if (sample())
                        taken << Taken{c, result, true};
                } else {
                    const int same = w.follow(ref1, p, f2);
                    if (same >= 0) {
                        ++fig.sameRun;
                        result = same;
                        if (sample())
                            taken << Taken{c, result, false};
                    } else if (same == World::kEndedOtherwise) {
                        // The run of a reference to its end, the radio
                        // holding something else: judged without a run.
                        ++fig.sameRun;
                        results << w.endedOtherwise;
                        result = results.size() - 1;
                        if (sample())
                            taken << Taken{c, result, false};
                    } else {
                        Rec r2;
                        result = runInFull(c, r2);
                        ++fig.pairsRun;
                        seconds[i].result << result;
                        continue;
                    }
                }
                seconds[i].result << result;
                assign(c, result);
            }
        }
        fig.neverReached += unreached(r1, first);
    }
    fig.runs = w.runs;
    fig.follows = w.follows;

    // Some compositions settled without a run, run in full: each must come
    // out exactly as the one it was taken for (what the program said, did
    // and believes, what the radio holds and would answer next). The runs
    // share nothing, so they are dealt to processes side by side.
    auto same = [](const Outcome& a, const Outcome& b) {
        return a.violations == b.violations && a.said == b.said && a.radio == b.radio
               && a.viewA == b.viewA && a.viewB == b.viewB && a.settle == b.settle;
    };
    const QStringList mismatches = sideBySide(taken.size(), [&](qint64 i) {
        const Taken& t = taken[int(i)];
        const Outcome got = w.run(t.c, nullptr);
        const Outcome& want = results[t.result];
        if (same(got, want))
            return QString();
        return QStringLiteral("%1 %2 was taken (%3) for a run that said \"%4\" (%5), but says "
                              "\"%6\" (%7)")
            .arg(s.name(), compositionText(t.c),
                 t.sameState ? QStringLiteral("same state") : QStringLiteral("same run"), want.said,
                 want.violations.join("; "), got.said, got.violations.join("; "));
    });
    fig.verified = taken.size();
    fig.mismatches = mismatches;

    // The twin test of every claim that the program could not tell: runs of
    // this window and of radios with no fault, by what the program had.
    QMultiHash<ViewKey, const Outcome*> byView;
    for (const Outcome& o : results) byView.insert(ViewKey{o.viewA, o.viewB}, &o);
    for (const Outcome& o : faultFree) byView.insert(ViewKey{o.viewA, o.viewB}, &o);
    auto twinTest = [&](Outcome& o) {
        for (auto t = byView.constFind(ViewKey{o.viewA, o.viewB});
             t != byView.cend() && t.key() == ViewKey{o.viewA, o.viewB}; ++t) {
            if ((*t)->load.radioHasImage)
                continue;
            o.load.twinWithoutImage = true;
            if ((*t)->settle == o.settle)
                o.load.twinAnswersAlike = true;
        }
        o.judge();
        return o.load.twinWithoutImage && o.load.twinAnswersAlike;
    };
    QList<int> unborne;
    for (auto it = tallies.begin(); it != tallies.end(); ++it) {
        Outcome& o = results[it.key()];
        if (!o.hedgedFailure())
            continue;
        qint64 count = 0;
        for (const Tally& t : *it) count += t.count;
        fig.claims += count;
        if (twinTest(o))
            fig.claimsBorne += count;
        else
            unborne << it.key();
    }
    // A radio that refuses a good frame or block does nothing wrong, so a
    // refusal with one or two faults of the wire besides is within the
    // faults the check allows: where a claim found no twin above, these
    // runs are searched too (every fault from the refused unit's exchange
    // to the window's end, placed on the refusing radio's own run, then
    // pairs of them in short answers). Only where they are needed: they
    // cost as much as the window's single faults again for each refusal.
    if (!unborne.isEmpty()) {
        // Each refusal's own run, its bytes and answers recorded from the
        // refused unit's exchange (when that comes before the window) to the
        // window's end: the fault of the wire may be anywhere there.
        struct Refused {
            Composition r;
            Rec rec;
        };
        QVector<Refused> refused;
        const QStringList exchanges = exchangesOf(s.load);
        const int firstUnitExchange = s.load == Load::Dsp ? 0 : 2;
        for (const Composition& r : refusals) {
            if (r.isEmpty())
                continue;
            Refused one{r, {}};
            one.rec.window = def;
            one.rec.window.mid.clear();
            const int unit = int(r.first().index);
            if (unit < def.unit)
                one.rec.window.start = windowDef(s.load, exchanges.value(unit + firstUnitExchange)).start;
            one.rec.placesFrom = 0;
            w.run(r, &one.rec);
            refused << one;
        }
        // Runs where the radio did not take the image are kept by what the
        // program had, and what the revisions after the restart would say;
        // the claims still unborne are tested against them.
        auto search = [&](const QVector<Composition>& tried) {
            const QStringList twins = sideBySide(tried.size(), [&](qint64 i) {
                const Outcome o = w.run(tried[int(i)], nullptr);
                if (o.load.radioHasImage)
                    return QString();
                return QStringLiteral("%1 %2 %3").arg(o.viewA).arg(o.viewB).arg(o.settle);
            });
            fig.refusalTwinsRun += tried.size();
            for (const QString& t : twins) {
                const QStringList parts = t.split(' ');
                Outcome o;
                o.viewA = parts.value(0).toULongLong();
                o.viewB = parts.value(1).toULongLong();
                o.settle = parts.value(2).toULongLong();
                o.load.radioHasImage = false;
                refusalTwins.push_back(o);
                byView.insert(ViewKey{o.viewA, o.viewB}, &refusalTwins.back());
            }
            for (int i = unborne.size() - 1; i >= 0; --i) {
                if (!twinTest(results[unborne[i]]))
                    continue;
                qint64 count = 0;
                for (const Tally& t : tallies[unborne[i]]) count += t.count;
                fig.claimsBorne += count;
                fig.claimsBorneByRefusal += count;
                unborne.removeAt(i);
            }
        };
        // One fault of the wire besides the refusal, each refusal's in turn
        // until no claim is left unborne ...
        for (const Refused& one : refused) {
            if (unborne.isEmpty())
                break;
            QVector<Composition> tried;
            for (const Place& p : one.rec.places)
                for (const Fault& f : toRadioFaults(p.n)) tried << (Composition(one.r) << f);
            for (const Answer& a : one.rec.answers)
                for (const Fault& f : answerFaults(a.index, a.bytes, 0, true))
                    tried << (Composition(one.r) << f);
            search(tried);
        }
        // ... and, where that bore out no twin, two in one short answer (a
        // stray byte before a refusal and another after it).
        for (const Refused& one : refused) {
            if (unborne.isEmpty())
                break;
            QVector<Composition> tried;
            for (const Answer& a : one.rec.answers)
                for (const Fault& f1 : a.bytes.size() > 2 ? QVector<Fault>{}
                                                          : answerFaults(a.index, a.bytes, 0, false))
                    for (const Fault& f2 : answerFaults(a.index, applied(a.bytes, f1), firstAfter(f1), true))
                        tried << (Composition(one.r) << f1 << f2);
            search(tried);
        }
        // ... and, where still none, one in a refusal and one in a short
        // answer after it: a stray "A" standing in for a refused frame's
        // own, and the next answer damaged. Over a serial line only:
        // through a network adapter a byte put into an answer comes in that
        // answer's piece, so it never stands alone for another (searched
        // there too, they bore out none). One fault on the way to the radio
        // with one in a short answer was searched as well and bore out
        // none, at thirty times the runs.
        for (const Refused& one : refused) {
            if (unborne.isEmpty() || !s.serial)
                break;
            QVector<Composition> tried;
            for (int i = 0; i < one.rec.answers.size(); ++i) {
                const Answer& refusal = one.rec.answers[i];
                if (refusal.bytes != "?")
                    continue;
                for (const Fault& f1 : answerFaults(refusal.index, refusal.bytes, 0, false))
                    for (int j = i + 1; j < one.rec.answers.size(); ++j) {
                        const Answer& a = one.rec.answers[j];
                        if (a.bytes.size() <= 2)
                            for (const Fault& f2 : answerFaults(a.index, a.bytes, 0, true))
                                tried << (Composition(one.r) << f1 << f2);
                    }
            }
            search(tried);
        }
    }

    // The classes, each with its smallest compositions as examples: a limit
    // by what the program had, what was wrong and the shape of its faults;
    // a violation by what was wrong and what the program said.
    QMap<QString, QList<Composition>> examples;
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        const Outcome& o = results[it.key()];
        if (o.violations.isEmpty())
            continue;
        const QString whole = wholeAnswers.value(ViewKey{o.viewA, o.viewB});
        for (auto sh = it->cbegin(); sh != it->cend(); ++sh) {
            QString cls;
            if (!whole.isEmpty()) {
                cls = QStringLiteral("%1 | the program had exactly what it has when %2 | %3 | %4")
                          .arg(window, whole, withoutNumbers(o.violations.join(QStringLiteral("; "))),
                               sh.key());
                fig.limits[cls] += sh->count;
            } else {
                cls = classOf(window, o);
                fig.violations[cls] += sh->count;
            }
            examples[cls] << sh->examples;
        }
    }
    for (auto it = examples.begin(); it != examples.end(); ++it) {
        std::stable_sort(it->begin(), it->end(),
                         [](const Composition& a, const Composition& b) { return a.size() < b.size(); });
        for (int i = 0; i < it->size() && i < 3; ++i)
            fig.examples.insert(it.key(), s.name() + ' ' + compositionText(it->at(i)));
    }
    return fig;
}

Outcome replay(const Scenario& s, const Composition& c)
{
    World w(s);
    Outcome o = w.run(c, nullptr, true);
    if (o.hedgedFailure())
        o.trace << QStringLiteral("(a claim that the program could not tell: the check of its window "
                                  "judges it by the twin test; one run alone bears it out nowhere)");
    return o;
}

} // namespace exhaustive
