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

#include <algorithm>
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

QStringList windowsOf(Load load)
{
    if (load == Load::Dsp)
        return {"dsp-frame-first", "dsp-frame-middle", "dsp-frame-last", "dsp-frame-closing",
                "dsp-end"};
    return {"mcu-speed", "mcu-handshake", "mcu-block-first", "mcu-block-middle",
            "mcu-block-last", "mcu-end"};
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
    QByteArray end;   // the write that begins the next one; empty: none
    int unit = -1;    // the number of its frame or block (the end command's, the closing block's)
    int units = 0;    // frames or blocks of the load, closing ones included
};

WindowDef windowDef(Load load, const QString& name)
{
    if (load == Load::Dsp) {
        const QByteArray img = dspImage();
        QList<QByteArray> headers;
        for (int i = 0; i < kDspFrames; ++i)
            headers << DSPLoader::FrameHeader("LDF2;", img.mid(32 * i, 32));
        headers << DSPLoader::FrameHeader("LDF2;", QByteArray(32, char(0xFF)));
        headers << DSPLoader::FrameHeader("LDF2;", QByteArray());
        const int units = kDspFrames + 2;
        if (name == "dsp-frame-first") return {headers[0], headers[1], 0, units};
        if (name == "dsp-frame-middle") return {headers[1], headers[2], 1, units};
        if (name == "dsp-frame-last") return {headers[kDspFrames - 1], headers[kDspFrames], kDspFrames - 1, units};
        if (name == "dsp-frame-closing") return {headers[kDspFrames], headers[kDspFrames + 1], kDspFrames, units};
        return {headers[kDspFrames + 1], {}, kDspFrames + 1, units};
    }
    const MCULoader::BlockPlan plan =
        MCULoader::BuildBlocks(IntelHex::parse(HexImages::mcuHex(mcuMemory())).records);
    const int units = kMcuBlocks + 1;
    if (name == "mcu-speed") return {"BR3;", "LDM;", -1, units};
    if (name == "mcu-handshake") return {"LDM;", plan.blocks[0], -1, units};
    if (name == "mcu-block-first") return {plan.blocks[0], plan.blocks[1], 0, units};
    if (name == "mcu-block-middle") return {plan.blocks[1], plan.blocks[2], 1, units};
    if (name == "mcu-block-last") return {plan.blocks[kMcuBlocks - 1], plan.finalBlock, kMcuBlocks - 1, units};
    return {plan.finalBlock, {}, kMcuBlocks, units};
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
    QString status;
    double baud = 0;
    QByteArray lone;
    bool serialRead = false;
    quint32 serial = 0;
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
    bool snapshots = false;     // ...with their states
    QVector<Place> places;
    QVector<Answer> answers;    // answers drawn in the window
    qint64 windowStart = -1;    // the first byte of the window's first write
    qint64 windowEnd = -1;      // the first byte of the next exchange's first write; -1 none
    qint64 windowStartNs = -1;
    qint64 windowEndAction = -1;
    bool inWindow(qint64 n) const
    {
        return windowStart >= 0 && n >= windowStart && (windowEnd < 0 || n < windowEnd);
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
    // What the oracle reads of the radio once the operation is over.
    quint64 endFacts() const
    {
        quint64 h = 0;
        auto add = [&h](quint64 v) { h = zn7sim::digestMix(h, v); };
        const QByteArray flash = m_radio.dspFlash();
        add(qHashBits(flash.constData(), size_t(flash.size()), 41) ^ quint64(flash.size()));
        add(m_radio.dspLoadEnded());
        const QByteArray held = m_radio.mcuRange(0x800, m_mcuWanted.size());
        add(qHashBits(held.constData(), size_t(held.size()), 43));
        add(m_radio.mcuImageValid());
        add(quint64(m_radio.mode()));
        add(quint64(m_radio.speed()));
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
    quint64 m_viewA = 0, m_viewB = 0;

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
    view(qHashBits(m_pendingView.constData(), size_t(m_pendingView.size()), 31)
         ^ quint64(m_pendingView.size()));
    m_pendingView.clear();
    const qint64 now = m_port->nowNs();
    view(quint64(k));
    view(k == Action::Write ? qHashBits(bytes.constData(), size_t(bytes.size()), 37)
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
        } else if (r.windowStart >= 0 && r.windowEnd < 0 && !r.window.end.isEmpty()
                   && bytes == r.window.end) {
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
    if (n < r.placesFrom || !r.inWindow(n))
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
    if (!m_armed || !m_rec || e.toRadio)
        return;
    const qint64 by = heardBytes() - 1; // the byte being heard has been counted
    if (!m_rec->inWindow(by))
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
    m_armed = true;

    // The load as the Firmware page runs it: the revisions read again,
    // then (MCU) the speed the boot loader needs, the load, the speed back.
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
    // Whatever the radio still does (a restart) is over before it is judged.
    for (int i = 0; i < 100 && m_radio.resetting(); ++i)
        m_io.Pause(100, Wait::LinkOnly);
    // What reached the program at the end is part of its view.
    view(qHashBits(m_pendingView.constData(), size_t(m_pendingView.size()), 31)
         ^ quint64(m_pendingView.size()));
    if (rec && rec->ref) {
        rec->ref->endNs = m_port->nowNs();
        rec->ref->final.heard = heardNow();
        rec->ref->finalFacts = endFacts();
    }
    m_armed = false;
    m_rec = nullptr;
    o.viewA = m_viewA;
    o.viewB = m_viewB;

    const QString device = dsp ? QStringLiteral("DSP") : QStringLiteral("MCU");
    ProgramSide ps;
    ps.began = began;
    ps.complete = ok || m_report.logged(device + QStringLiteral(" firmware load is complete"));
    ps.said = !began ? QStringLiteral("not loaded: the revision check before it failed")
              : ps.complete ? QStringLiteral("complete")
                            : QStringLiteral("failed: ")
                                  + m_report.failures.join(QStringLiteral(" | ")).replace('\n', ' ').simplified();
    ps.saidFailure = !m_report.failures.isEmpty();
    ps.cannotTell = oracle::saysItCannotTell(m_report);
    ps.status = Globals::m_FirmwareStatus;
    ps.baud = Globals::m_dwBaudRate;
    ps.lone = RadioState::m_loneSemicolonAnswer;
    ps.serialRead = Globals::m_SerialNumberRead;
    ps.serial = Globals::m_SerialNumber;
    if (rec && rec->ref)
        rec->ref->program = ps;
    judge(ps, o);
    if (trace) {
        for (const QString& l : m_report.lines) o.trace << "log: " + l;
        for (const QString& l : m_report.failures) o.trace << "failure: " + l;
        for (const zn7sim::LogEntry& e : m_radio.log())
            o.trace << QStringLiteral("radio %1 ms %2: %3")
                           .arg(e.elapsedMs)
                           .arg(e.heard ? "heard" : "deaf")
                           .arg(QString::fromLatin1(e.bytes.left(48).toPercentEncoding(" ;?.:")));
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
    oracle::Load load;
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
    o.violations << oracle::judge(load);
    // The beliefs as the program held them at its end.
    const QString status = Globals::m_FirmwareStatus;
    const double baud = Globals::m_dwBaudRate;
    const QByteArray lone = RadioState::m_loneSemicolonAnswer;
    const bool serialRead = Globals::m_SerialNumberRead;
    const quint32 serial = Globals::m_SerialNumber;
    Globals::m_FirmwareStatus = ps.status;
    Globals::m_dwBaudRate = ps.baud;
    RadioState::m_loneSemicolonAnswer = ps.lone;
    Globals::m_SerialNumberRead = ps.serialRead;
    Globals::m_SerialNumber = ps.serial;
    oracle::Radio radio;
    radio.kind = m_radio.mode() == zn7sim::Mode::Boot ? QStringLiteral("BootLoader")
                                                      : QStringLiteral("Main");
    radio.speed = m_radio.speed();
    radio.lone = m_s.lone == zn7sim::LoneSemicolon::Echo ? ";" : "?;";
    o.violations << oracle::beliefs(radio, ps.complete);
    Globals::m_FirmwareStatus = status;
    Globals::m_dwBaudRate = baud;
    RadioState::m_loneSemicolonAnswer = lone;
    Globals::m_SerialNumberRead = serialRead;
    Globals::m_SerialNumber = serial;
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
    QVector<Outcome> results;

    // Views of a radio with no fault at all (either kind of radio, one that
    // refuses a whole frame or block, as the protocol lets it), in runs
    // that held: a violation whose view is one of these is a limit, no
    // program can tell the two apart.
    QHash<ViewKey, QString> wholeAnswers;
    struct Found {
        Composition c;
        int result;
    };
    QVector<Found> violating;
    auto judged = [&](const Composition& c, int result) {
        if (!results[result].violations.isEmpty())
            violating << Found{c, result};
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
        judged(c, results.size() - 1);
        return results.size() - 1;
    };

    // The run without faults: the bytes and answers of the window.
    Rec clean;
    clean.placesFrom = 0;
    runInFull({}, clean);
    {
        // Radios with no fault: of either kind, refusing the window's frame
        // or block, or one beside it, once or twice, or two in a row.
        QList<Composition> refusals{{}};
        for (int b = def.unit - 1; def.unit >= 0 && b <= def.unit + 1; ++b) {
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

    // The first faults: every byte of the window and every answer it drew.
    struct First {
        Fault f;
        qint64 arrival; // the byte at whose arrival it strikes
    };
    QVector<First> firsts;
    for (const Place& p : clean.places)
        for (const Fault& f : toRadioFaults(p.n)) firsts << First{f, p.n};
    for (const Answer& a : clean.answers)
        for (const Fault& f : answerFaults(a.index, a.bytes, 0, true)) firsts << First{f, a.drawnBy};

    // The second faults a plan made from the run without faults would list
    // after a first fault, on bytes and answers the first fault's own run
    // never reached: each is that first fault alone.
    auto unreached = [&clean](const Rec& r1, const First& f1) {
        QSet<qint64> bytes, answers;
        for (const Place& p : r1.places) bytes.insert(p.n);
        for (const Answer& a : r1.answers) answers.insert(a.index);
        qint64 n = 0;
        for (const Place& p : clean.places)
            if (p.n > f1.arrival && !bytes.contains(p.n)) n += 14;
        for (const Answer& a : clean.answers)
            if (a.drawnBy >= f1.arrival && (f1.f.toRadio || a.index > f1.f.index)
                && !answers.contains(a.index))
                n += answerFaults(a.index, a.bytes, 0, true).size();
        return n;
    };

    // States the run of a first fault came to before a program action,
    // after that fault: from an equal state everything after is the same.
    // (Each with the first fault that came to it first, and the counts of
    // bytes and answers there: equal states may have numbered them apart,
    // an answer doubled by the radio itself counting once more.)
    struct SeenAt {
        Fault f1;
        qint64 heardBefore, answersBefore;
    };
    QHash<StateKey, SeenAt> seen;
    // Compositions taken for others without a run, some of them kept to be
    // run in full at the end: the check of the taking.
    struct Taken {
        Composition c;
        int result = -1;     // the outcome it was taken to have
        Composition same;    // or: the composition it was taken to be
    };
    QVector<Taken> taken;
    qint64 takenCount = 0;
    const qint64 sampleEvery = qMax<qint64>(1, qEnvironmentVariableIntValue("ZN7_EXHAUSTIVE_VERIFY_EVERY"));
    auto sample = [&]() { return takenCount++ % (sampleEvery > 1 ? sampleEvery : 20000) == 7; };
    for (const First& first : firsts) {
        const Fault& f1 = first.f;
        Rec r1;
        r1.placesFrom = first.arrival;
        r1.snapshots = true;
        runInFull({f1}, r1);
        const int ref1 = w.refs.size() - 1;
        ++fig.singles;
        {
            // Whether the load came through its one fault: not the oracle's
            // business (a failure said of a radio that did not take the
            // load is right), but the measure of what a load survives.
            QPair<qint64, qint64>& n = fig.singleFailures[kindName(f1)];
            ++n.second;
            if (results.last().said.startsWith(QLatin1String("failed")))
                ++n.first;
        }

        // The places of the second faults in time order, each with the
        // first action at or after it, so that a state seen before ends
        // the list: every later place is then a composition already made.
        // (The references grow as compositions are run in full: this one is
        // looked up afresh each time.)
        int k = 0;
        bool skipRest = false;
        // The first fault whose run came to the same state first, and how
        // far its numbers stand from this run's.
        Fault sameFirst;
        qint64 byteShift = 0, answerShift = 0;
        auto passActionsUpTo = [&](qint64 n) {
            // The actions done before byte n arrives, after the first fault.
            const Ref& ref = w.refs[ref1];
            while (k < ref.actions.size() && ref.actions[k].heardBefore <= n) {
                const Action& a = ref.actions[k++];
                if (a.heardBefore <= first.arrival)
                    continue;
                const auto it = seen.constFind(a.state);
                if (it == seen.cend())
                    seen.insert(a.state, SeenAt{f1, a.heardBefore, a.answersBefore});
                else if (!skipRest) {
                    skipRest = true;
                    sameFirst = it->f1;
                    byteShift = it->heardBefore - a.heardBefore;
                    answerShift = it->answersBefore - a.answersBefore;
                }
            }
        };
        int answerAt = 0;
        for (const Place& p : r1.places) {
            passActionsUpTo(p.n);
            QVector<Fault> f2s;
            if (p.n > first.arrival)
                f2s = toRadioFaults(p.n);
            QVector<std::pair<Fault, qint64>> onAnswers;
            while (answerAt < r1.answers.size() && r1.answers[answerAt].drawnBy == p.n) {
                const Answer& a = r1.answers[answerAt++];
                QVector<Fault> fs;
                if (f1.toRadio || a.index > f1.index)
                    fs = answerFaults(a.index, a.bytes, 0, true);
                else if (a.index == f1.index && f1.kind != Fault::Late)
                    fs = answerFaults(a.index, applied(a.bytes, f1), firstAfter(f1), true);
                for (const Fault& f : fs) f2s << f;
            }
            for (const Fault& f2 : f2s) {
                ++fig.pairs;
                const Composition c{f1, f2};
                if (skipRest) {
                    // Counted; its run is the one made from the same state.
                    ++fig.sameState;
                    if (sample()) {
                        Fault there = f2;
                        there.index += f2.toRadio ? byteShift : answerShift;
                        taken << Taken{c, -1, Composition{sameFirst, there}};
                    }
                    continue;
                }
                const int same = w.follow(ref1, p, f2);
                if (same >= 0) {
                    ++fig.sameRun;
                    judged(c, same);
                    if (sample())
                        taken << Taken{c, same, {}};
                    continue;
                }
                if (same == World::kEndedOtherwise) {
                    // The run of a reference to its end, the radio
                    // holding something else: judged without a run.
                    ++fig.sameRun;
                    results << w.endedOtherwise;
                    judged(c, results.size() - 1);
                    if (sample())
                        taken << Taken{c, int(results.size()) - 1, {}};
                    continue;
                }
                Rec r2;
                runInFull(c, r2);
                ++fig.pairsRun;
            }
        }
        fig.neverReached += unreached(r1, first);
    }
    fig.runs = w.runs;
    fig.follows = w.follows;

    // Some compositions taken for others, run in full: each must come out
    // exactly as the one it was taken for (what the program said and did,
    // what the radio holds, what the oracle found).
    auto same = [](const Outcome& a, const Outcome& b) {
        return a.violations == b.violations && a.said == b.said && a.radio == b.radio
               && a.viewA == b.viewA && a.viewB == b.viewB;
    };
    for (const Taken& t : taken) {
        const Outcome got = w.run(t.c, nullptr);
        const Outcome want = t.result >= 0 ? results[t.result] : w.run(t.same, nullptr);
        ++fig.verified;
        if (!same(got, want))
            fig.mismatches << QStringLiteral("%1 %2 was taken for %3: it said \"%4\" (%5), not \"%6\" (%7)")
                                  .arg(s.name(), compositionText(t.c),
                                       t.result >= 0 ? QStringLiteral("an outcome already had")
                                                     : compositionText(t.same),
                                       got.said, got.violations.join("; "), want.said,
                                       want.violations.join("; "));
    }

    // The smallest compositions of a class are its examples.
    std::stable_sort(violating.begin(), violating.end(),
                     [](const Found& a, const Found& b) { return a.c.size() < b.c.size(); });
    for (const Found& v : violating) {
        const Outcome& o = results[v.result];
        const QString whole = wholeAnswers.value(ViewKey{o.viewA, o.viewB});
        const QString example = s.name() + ' ' + compositionText(v.c);
        if (!whole.isEmpty()) {
            const QString limit = QStringLiteral("%1 | the program had exactly what it has when %2 | %3")
                                      .arg(window, whole, withoutNumbers(o.violations.join(QStringLiteral("; "))));
            if (fig.examples.count(limit) < 3)
                fig.examples.insert(limit, example);
            ++fig.limits[limit];
            continue;
        }
        const QString cls = classOf(window, o);
        if (fig.examples.count(cls) < 3)
            fig.examples.insert(cls, example);
        ++fig.violations[cls];
    }
    return fig;
}

Outcome replay(const Scenario& s, const Composition& c)
{
    World w(s);
    return w.run(c, nullptr, true);
}

} // namespace exhaustive
