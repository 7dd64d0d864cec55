#include "Campaign.h"

#include "CampaignRadioOps.h"

#include "HexImages.h"
#include "Oracle.h"
#include "base/Globals.h"
#include "base/RevisionedFilename.h"
#include "config/core/PowerOnBanner.h"
#include "config/core/SaveRestoreZN7Config.h"
#include "editors/core/CWMemories.h"
#include "editors/core/MacroRecords.h"
#include "editors/core/Morse.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/FirmwareLoad.h"
#include "firmware/core/MCULoader.h"
#include "link/RadioState.h"
#include "support/SimLink.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>
#include <optional>

namespace campaign {

// How many bytes the radio hears, and how many answers it sends, in the
// longest of each operation's draws run without faults (measured over 100
// to 1,000 clean draws of each, a little added): the faults are placed within these,
// so that every byte of the longest ones can be struck, a few past the end of
// a shorter one landing on nothing.
Span spanOf(Op op)
{
    switch (op) {
    case Op::Opening: return {64, 16};
    case Op::McuLoad: return {1070, 40};
    case Op::DspLoad: return {600, 42};
    case Op::ConfigSave: return {620, 58};
    case Op::ConfigRestore: return {4010, 82};
    case Op::Banner: return {96, 5};
    case Op::CwMemories: return {1900, 150};
    case Op::Macros: return {940, 26};
    case Op::Calibration: return {2400, 450};
    case Op::Clock: return {400, 6};
    case Op::TerminalSend: return {90, 12};
    }
    return {100, 10};
}

QString opName(Op op)
{
    static const char* const names[kOps] = {"opening", "mcu-load", "dsp-load", "config-save",
                                            "config-restore", "banner", "cw-memories", "macros",
                                            "calibration", "clock", "terminal-send"};
    return QString::fromLatin1(names[int(op)]);
}

Op opOf(quint64 seed)
{
    return Op(seed < kEveryOpFrom ? seed % kClassicOps : seed % kOps);
}

QString faultKindName(FaultKind k)
{
    static const char* const names[kFaultKinds] = {"lost-byte", "doubled-byte", "flipped-bit",
                                                   "split", "late", "power-cycle"};
    return QString::fromLatin1(names[int(k)]);
}

Draw drawFor(quint64 seed)
{
    Draw d;
    d.seed = seed;
    d.op = opOf(seed);
    Rng rng{seed * 0x100000001B3ULL + 12345};
    d.lone = rng.below(2) ? zn7sim::LoneSemicolon::Unknown : zn7sim::LoneSemicolon::Echo;
    d.content = quint32(rng.next());
    if (d.op == Op::Opening) {
        d.bootLoader = rng.below(4) == 0;
        d.speed = d.bootLoader ? 38400 : zn7sim::kSpeeds[rng.below(4)];
    }
    const Span span = spanOf(d.op);
    const int n = 1 + rng.below(3);
    // Faults that matter together fall close together (a doubled
    // acknowledgement and the next frame refused): half the faults after
    // the first are placed near it, the rest anywhere.
    const int bytesPerAnswer = std::max(1, span.heard / std::max(1, span.answers));
    int nearAnswer = -1, nearByte = -1;
    for (int i = 0; i < n; ++i) {
        const bool near = nearAnswer >= 0 && rng.below(2) == 0;
        auto answerAt = [&] { return near ? nearAnswer + rng.below(3) : rng.below(span.answers); };
        auto byteAt = [&] { return near ? nearByte + rng.below(2 * bytesPerAnswer) : rng.below(span.heard); };
        Fault f;
        f.kind = FaultKind(rng.below(kFaultKinds));
        // The terminal cannot tell a radio that restarted faster than it
        // could have sent its text from one that sent it (its limit, said
        // on its help page): its draws turn a bit on the way instead.
        if (d.op == Op::TerminalSend && f.kind == FaultKind::PowerCycle)
            f.kind = FaultKind::FlipBit;
        // The rule is made whole before it goes into the list: a doubled
        // byte's cut goes in behind it.
        zn7sim::FaultRule r;
        r.times = 1;
        zn7sim::FaultRule cut;
        bool withCut = false;
        const bool toRadio = rng.below(2) == 0;
        switch (f.kind) {
        case FaultKind::LoseByte:
        case FaultKind::DoubleByte:
        case FaultKind::FlipBit:
            r.kind = f.kind == FaultKind::LoseByte ? zn7sim::FaultRule::LoseByte
                     : f.kind == FaultKind::DoubleByte ? zn7sim::FaultRule::DoubleByte
                                                       : zn7sim::FaultRule::FlipBit;
            r.toRadio = toRadio;
            if (toRadio) {
                r.offset = byteAt();
            } else {
                r.answer = answerAt();
                r.offset = rng.below(64);
            }
            if (f.kind == FaultKind::FlipBit)
                r.bit = rng.below(8);
            // Half the doubled bytes of an answer come apart from their
            // copy (a one-byte acknowledgement sent twice some ms apart).
            if (f.kind == FaultKind::DoubleByte && !toRadio && rng.below(2)) {
                withCut = true;
                cut.kind = zn7sim::FaultRule::Split;
                cut.times = 1;
                cut.answer = r.answer;
                cut.splitAt = {r.offset + 1};
                cut.delayMs = rng.below(1001);
            }
            break;
        case FaultKind::Split:
            r.kind = zn7sim::FaultRule::Split;
            r.answer = answerAt();
            r.splitAt = {1 + rng.below(64)};
            r.delayMs = rng.below(1001);
            break;
        case FaultKind::Late:
            r.kind = zn7sim::FaultRule::Delay;
            r.answer = answerAt();
            r.delayMs = 50 + rng.below(1451);
            break;
        case FaultKind::PowerCycle:
            r.kind = zn7sim::FaultRule::PowerCycle;
            r.offset = byteAt();
            break;
        }
        if (i == 0) {
            nearAnswer = r.answer >= 0 ? r.answer : r.offset / bytesPerAnswer;
            nearByte = r.answer >= 0 ? r.answer * bytesPerAnswer : r.offset;
        }
        f.rules << r;
        if (withCut)
            f.rules << cut;
        d.faults << f;
    }
    return d;
}

QString Draw::text() const
{
    QStringList fs;
    for (const Fault& f : faults) {
        QStringList rs;
        for (const zn7sim::FaultRule& r : f.rules) rs << zn7sim::faultRuleText(r);
        fs << faultKindName(f.kind) + ":" + rs.join(QStringLiteral(" + "));
    }
    QString radio = loneSemicolonName(lone);
    if (op == Op::Opening)
        radio += bootLoader ? QStringLiteral(",boot") : QStringLiteral(",%1").arg(speed);
    return QStringLiteral("seed=%1 op=%2 radio=%3 faults=[%4]")
        .arg(seed)
        .arg(opName(op), radio, fs.join(QStringLiteral(" ; ")));
}

QString Verdict::line(const Draw& d) const
{
    QString out = QStringLiteral("CAMPAIGN %1 verdict=%2 outcome=\"%3\"")
                      .arg(d.text(),
                           held ? QStringLiteral("held") : limit ? QStringLiteral("LIMIT") : QStringLiteral("VIOLATION"),
                           QString(outcome).replace('\n', ' '));
    if (!held)
        out += QStringLiteral(" why=\"%1\"").arg(violations.join(QStringLiteral("; ")).replace('\n', ' '));
    return out;
}

QList<quint64> parseSeeds(const QString& text)
{
    QList<quint64> out;
    for (const QString& part : text.split(',', Qt::SkipEmptyParts)) {
        const int dash = part.indexOf('-');
        bool ok1 = false, ok2 = false;
        if (dash < 0) {
            const quint64 s = part.trimmed().toULongLong(&ok1);
            if (ok1) out << s;
            continue;
        }
        const quint64 a = part.left(dash).trimmed().toULongLong(&ok1);
        const quint64 b = part.mid(dash + 1).trimmed().toULongLong(&ok2);
        if (ok1 && ok2)
            for (quint64 s = a; s <= b; ++s) out << s;
    }
    return out;
}

// ------------------------------------------------------------------ running

namespace {

// The ranges a backup holds, as the file format describes them.
struct Range {
    int page;
    int bytes;
};
constexpr Range kConfigRanges[7] = {{0x00, 252}, {0x01, 256}, {0x02, 256}, {0x03, 254},
                                    {0x68, 256}, {0x69, 256}, {0x7E, 32}};

bool inConfigRanges(int address)
{
    for (const Range& r : kConfigRanges)
        if (address / 256 == r.page && address % 256 < r.bytes) return true;
    return false;
}

QByteArray randomBytes(int n, Rng& rng)
{
    QByteArray b(n, '\0');
    for (auto& c : b) c = char(rng.below(256));
    return b;
}

QString randomText(int maxChars, const char* alphabet, Rng& rng)
{
    const int n = rng.below(maxChars + 1);
    const int k = int(qstrlen(alphabet));
    QString t;
    for (int i = 0; i < n; ++i) t += QLatin1Char(alphabet[rng.below(k)]);
    return t;
}

// Addresses where two EEPROM images differ, for a violation's words.
QString differences(const QByteArray& want, const QByteArray& got, int limit = 6)
{
    QStringList out;
    int count = 0;
    for (int a = 0; a < std::min(want.size(), got.size()); ++a) {
        if (want.at(a) == got.at(a)) continue;
        if (++count <= limit)
            out << QStringLiteral("%1:%2->%3")
                       .arg(a, 4, 16, QLatin1Char('0'))
                       .arg(quint8(want.at(a)), 2, 16, QLatin1Char('0'))
                       .arg(quint8(got.at(a)), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("%1 bytes differ (%2)").arg(count).arg(out.join(' '));
}

// One draw's world: the radio, the program's link to it and its report.
struct Bench : SimLink {
    const Draw& d;
    Verdict v;
    qint64 heardBefore = 0, answersBefore = 0;
    qint64 heardAtEnd = -1, answersAtEnd = -1; // where the operation ended, when something follows it
    std::optional<oracle::Held> afterLoad;     // a load: the program's beliefs when it was over
    int mcuBefore = -1, dspBefore = -1;        // the radio's revisions before the faults

    // The program's own waits and the radio's own restart time: on the
    // link's clock they cost nothing, and a draw's outcome does not depend
    // on the machine.
    explicit Bench(const Draw& draw) : d(draw)
    {
        Globals::m_Verbose = true;
        sim.setLoneSemicolon(d.lone);
    }
    qint64 startNs = 0;

    // The faults go on from here: what came before is the stage the
    // operation starts from, not part of it.
    void arm()
    {
        startNs = LinkClock::nowNs();
        sim.clearLog();
        report.clear();
        heardBefore = sim.wireBytesHeard();
        answersBefore = sim.answersSent();
        mcuBefore = sim.mcuRevision();
        dspBefore = sim.dspRevision();
        for (const Fault& f : d.faults)
            for (const zn7sim::FaultRule& r : f.rules) sim.addFault(r);
        // The program's view from here: what reached it, and what it did
        // (its writes, and the bound of each wait), in order.
        if (syncPeer) {
            syncPeer->onDelivered = [this](const QByteArray& b) { pendingView += b; };
            syncPeer->onWrite = [this](const QByteArray& b) { see(b); };
            syncPeer->onWait = [this](qint64 deadline) {
                see(QByteArray::number(deadline < 0 ? -1 : deadline - syncPeer->nowNs()));
            };
        }
    }
    QByteArray pendingView;
    quint64 view = 0;
    void see(const QByteArray& action)
    {
        view = zn7sim::digestMix(zn7sim::digestMix(view, qHashBits(pendingView.constData(), size_t(pendingView.size()), 3)
                                                         ^ quint64(pendingView.size())),
                                 qHashBits(action.constData(), size_t(action.size()), 5));
        pendingView.clear();
    }
    void violation(const QString& why) { v.violations << why; }
    bool said() const { return !report.failures.isEmpty(); }
    QString saidText() const { return report.failures.join(QStringLiteral(" | ")); }
    // The radio done with restarting, so its state is what it settled on.
    void settle()
    {
        for (int i = 0; i < 100 && sim.resetting(); ++i)
            io.Pause(100, Wait::LinkOnly);
    }
    bool connectMain()
    {
        if (!connectSync(Route::Tcp)) return false;
        Globals::m_FirmwareStatus = QStringLiteral("Main");
        Globals::m_dwMcuRevision = 383;
        Globals::m_strMcuRevision = QStringLiteral("03.83");
        return true;
    }
};

// What the program believes about the radio must be what the radio is: as
// it shows it now, and (a load) as the load left it, but for the radio's
// status and the revisions it reported before the load, which the page
// asks again before it shows them.
void checkBeliefs(Bench& b, const QString& kind, int speed, bool shown)
{
    oracle::Radio radio;
    radio.kind = kind;
    radio.speed = speed;
    radio.lone = b.d.lone == zn7sim::LoneSemicolon::Echo ? ";" : "?;";
    radio.mcuRevision = b.sim.mode() == zn7sim::Mode::Main ? b.sim.mcuRevision() : -1;
    radio.dspRevision = b.sim.dspRevision();
    for (const QString& v : oracle::beliefs(radio, oracle::Held::now(), shown)) b.violation(v);
    radio.mcuBefore = b.mcuBefore;
    radio.dspBefore = b.dspBefore;
    if (b.afterLoad)
        for (const QString& v : oracle::beliefs(radio, *b.afterLoad, true, false))
            b.violation(QStringLiteral("after the load: ") + v);
}

// A load judged: the oracle's violations, and what the twin search needs to
// judge a claim that the program could not tell.
void judgeLoad(Bench& b, const oracle::Load& load)
{
    const QStringList found = oracle::judge(load);
    for (const QString& v : found) b.violation(v);
    b.v.tookImage = load.radioHasImage;
    b.v.hedgeOnTrial = !load.complete && load.radioHasImage && load.loadBegan && load.cannotTell;
    if (b.v.hedgeOnTrial)
        for (const QString& v : found)
            if (!v.startsWith(QLatin1String("the load failed")))
                b.v.hedgeWords = v;
    // The one more question: the radio's firmware, speed and revisions once
    // its restart is over.
    const bool main = b.sim.mode() == zn7sim::Mode::Main;
    quint64 h = zn7sim::digestMix(quint64(b.sim.mode()), quint64(b.sim.speed()));
    if (main)
        h = zn7sim::digestMix(zn7sim::digestMix(h, quint64(b.sim.mcuRevision())), quint64(b.sim.dspRevision()));
    b.v.settle = h;
}

void runOpening(Bench& b)
{
    const Draw& d = b.d;
    if (d.bootLoader) b.sim.setMode(zn7sim::Mode::Boot);
    b.sim.setSpeed(d.speed);
    if (!b.connectSync(Route::Pty, 38400)) {
        b.violation("the link to the simulator did not open");
        return;
    }
    b.arm();
    const bool found = RadioState::Refresh(2);
    const QString kind = d.bootLoader ? QStringLiteral("BootLoader") : QStringLiteral("Main");
    b.v.outcome = found ? QStringLiteral("found %1 at %2").arg(Globals::m_FirmwareStatus).arg(Globals::m_dwBaudRate)
                        : QStringLiteral("not found (%1)").arg(Globals::m_FirmwareStatus);
    if (found && Globals::m_FirmwareStatus != kind)
        b.violation(QStringLiteral("found, as %1").arg(Globals::m_FirmwareStatus));
    if (found && int(Globals::m_dwBaudRate) != d.speed)
        b.violation(QStringLiteral("found, at %1 bit/s").arg(Globals::m_dwBaudRate));
    // A refresh that failed with the main firmware answering is shown as
    // found, its serial number unread.
    checkBeliefs(b, kind, d.speed, found || RadioState::mainAnswered());
}

// A firmware load as the Firmware page runs it: the radio's revisions read
// again, then the load, then the page's closing check (what it shows after);
// true when the load said it is complete.
bool refreshThenLoad(Bench& b, const std::function<bool()>& load)
{
    bool ok = false;
    if (!RadioState::Refresh(2) || !RadioState::isMain())
        b.v.outcome = QStringLiteral("revision check failed: not loaded");
    else
        ok = load();
    b.heardAtEnd = b.sim.wireBytesHeard();
    b.answersAtEnd = b.sim.answersSent();
    b.afterLoad = oracle::Held::now();
    oracle::closingCheck();
    return ok;
}

void runMcu(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectSync(Route::Tcp) || !RadioState::Refresh(SimLink::kSensePasses))
        return b.violation("the radio was not found before the load");
    const int blocks = 2 + rng.below(5);
    QByteArray mem = randomBytes(128 * blocks, rng);
    mem[0] = 0;
    mem[1] = 0;
    Globals::m_FolderPath = b.folder("firmware") + '/';
    HexImages::writeFile(Globals::m_FolderPath, "fmcu0151.hex", HexImages::mcuHex(mem));
    RevisionedFilename::m_mstrPath = QStringLiteral("fmcu0151.hex");
    b.sim.setRevisionAfterMcuLoad(151);
    FirmwareLoad::Labels labels{"01.51", {}};
    b.arm();
    const bool ok = refreshThenLoad(b, [&] { return MCULoader::Load(b.report, labels); });
    b.settle();
    const bool complete = b.report.logged("MCU firmware load is complete");
    if (b.v.outcome.isEmpty())
        b.v.outcome = ok ? QStringLiteral("complete") : QStringLiteral("failed: ") + b.saidText();
    const QByteArray want = oracle::mcuImageAsHeld(mem);
    const QByteArray held = b.sim.mcuMemory().mid(0x800, mem.size());
    oracle::Load load;
    load.device = QStringLiteral("MCU");
    load.complete = ok || complete;
    load.radioHasImage = held == want && b.sim.mcuImageValid() && b.sim.mode() == zn7sim::Mode::Main;
    load.radioHolds = held != want ? QStringLiteral("the radio holds another image (%1)").arg(differences(want, held))
                                   : QStringLiteral("the radio did not take the image");
    load.saidFailure = b.said();
    load.cannotTell = oracle::saysItCannotTell(b.report);
    load.loadBegan = !b.v.outcome.startsWith("revision check failed");
    judgeLoad(b, load);
    checkBeliefs(b, b.sim.mode() == zn7sim::Mode::Main ? "Main" : "BootLoader", 0, true);
}

void runDsp(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectSync(Route::Tcp) || !RadioState::Refresh(SimLink::kSensePasses))
        return b.violation("the radio was not found before the load");
    const int bytes = 32 * (3 + rng.below(8)) - rng.below(32);
    const QByteArray img = randomBytes(bytes, rng);
    Globals::m_FolderPath = b.folder("firmware") + '/';
    HexImages::writeFile(Globals::m_FolderPath, "fdsp0290.hex", HexImages::dspHex(img));
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath = QStringLiteral("fdsp0290.hex");
    b.sim.setRevisionAfterDspLoad(290);
    FirmwareLoad::Labels labels{"02.90", {}};
    b.arm();
    const bool ok = refreshThenLoad(b, [&] { return DSPLoader::Load2(b.report, labels); });
    b.settle();
    const bool complete = b.report.logged("DSP firmware load is complete");
    if (b.v.outcome.isEmpty())
        b.v.outcome = ok ? QStringLiteral("complete") : QStringLiteral("failed: ") + b.saidText();
    // The blocks padded with 0xFF to whole blocks, and the all-0xFF block.
    QByteArray want = img;
    want += QByteArray((32 - want.size() % 32) % 32, char(0xFF));
    want += QByteArray(32, char(0xFF));
    const QByteArray flash = b.sim.dspFlash();
    oracle::Load load;
    load.device = QStringLiteral("DSP");
    load.complete = ok || complete;
    load.radioHasImage = flash == want && b.sim.dspLoadEnded();
    load.radioHolds = flash != want ? QStringLiteral("the radio stored %1 bytes for %2%3")
                                          .arg(flash.size())
                                          .arg(want.size())
                                          .arg(flash.size() == want.size() ? " (other bytes)" : "")
                                    : QStringLiteral("the load was never ended");
    load.saidFailure = b.said();
    load.cannotTell = oracle::saysItCannotTell(b.report);
    load.loadBegan = !b.v.outcome.startsWith("revision check failed");
    judgeLoad(b, load);
    checkBeliefs(b, "Main", 0, true);
}

void prepareEeprom(Bench& b, Rng& rng)
{
    b.sim.setEeprom(randomBytes(65536, rng));
    b.sim.setSerialNumber(4660);
    Globals::m_ConfigFolderPath = b.folder("cfg");
}

// The data lines of a backup as a map of address to byte, or empty when a
// line is not of the form; the serial line's number, -1 when there is none.
bool readBackup(const QByteArray& file, QHash<int, quint8>* bytes, int* serial)
{
    *serial = -1;
    for (QByteArray line : file.split('\n')) {
        line = line.trimmed();
        if (line.startsWith("ZN7 Serial Number = ")) *serial = line.mid(20).toInt();
        if (!line.startsWith("MEM2 ")) continue;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 5) return false;
        bool ok1, ok2, ok3;
        const int page = f[1].toInt(&ok1, 16), off = f[2].toInt(&ok2, 16), n = f[3].toInt(&ok3, 16);
        const QByteArray data = QByteArray::fromHex(f[4]);
        if (!ok1 || !ok2 || !ok3 || data.size() != n) return false;
        for (int i = 0; i < n; ++i) bytes->insert(page * 256 + off + i, quint8(data.at(i)));
    }
    return true;
}

void runSave(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectMain()) return b.violation("the link to the simulator did not open");
    prepareEeprom(b, rng);
    const QByteArray before = b.sim.eeprom();
    const QString path = Globals::m_ConfigFolderPath + "/backup.ZN7Config";
    b.arm();
    QString outcome;
    const bool ok = SaveRestoreZN7Config::Save(
        b.report, [&](const QString&) { return Globals::m_ConfigFolderPath + "/backup"; }, &outcome);
    b.settle();
    b.v.outcome = (ok ? QStringLiteral("saved: ") : QStringLiteral("failed: ")) + outcome + ' ' + b.saidText();
    if (b.sim.eeprom() != before)
        b.violation("the save changed the radio: " + differences(before, b.sim.eeprom()));
    QFile f(path);
    const bool exists = f.exists();
    if (ok) {
        QHash<int, quint8> bytes;
        int serial = -1;
        if (!exists || !f.open(QIODevice::ReadOnly) || !readBackup(f.readAll(), &bytes, &serial)) {
            b.violation("\"saved\" but the file is missing or not whole");
        } else {
            int wrong = 0, count = 0;
            for (const Range& r : kConfigRanges)
                for (int i = 0; i < r.bytes; ++i) {
                    const int a = r.page * 256 + i;
                    ++count;
                    if (!bytes.contains(a) || bytes.value(a) != quint8(before.at(a))) ++wrong;
                }
            if (wrong || bytes.size() != count)
                b.violation(QStringLiteral("\"saved\" but %1 bytes of the file are not the radio's").arg(wrong));
            if (serial >= 0 && serial != 4660)
                b.violation(QStringLiteral("\"saved\" with serial number %1").arg(serial));
        }
    } else {
        if (exists) b.violation("the save failed and left a file in place");
        if (!b.said() && outcome.isEmpty()) b.violation("the save failed without saying so");
    }
}

void runRestore(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectMain()) return b.violation("the link to the simulator did not open");
    prepareEeprom(b, rng);
    const QByteArray saved = b.sim.eeprom();
    const QString base = Globals::m_ConfigFolderPath + "/backup";
    if (!SaveRestoreZN7Config::Save(b.report, [&](const QString&) { return base; }))
        return b.violation("the backup to restore could not be made");
    for (const Range& r : kConfigRanges) b.sim.writeEeprom(r.page, 0, randomBytes(r.bytes, rng));
    const QByteArray scrambled = b.sim.eeprom();
    b.arm();
    QString outcome;
    const bool ok = SaveRestoreZN7Config::Restore(
        b.report, [&] { return base + ".ZN7Config"; }, &outcome);
    b.settle();
    b.v.outcome = (ok ? QStringLiteral("restored: ") : QStringLiteral("failed: ")) + outcome + ' ' + b.saidText();
    const QByteArray now = b.sim.eeprom();
    QByteArray outside = now;
    for (int a = 0; a < 65536; ++a)
        if (inConfigRanges(a)) outside[a] = scrambled.at(a);
    if (outside != scrambled)
        b.violation("the restore wrote outside its ranges: " + differences(scrambled, outside));
    if (ok && now != saved)
        b.violation("\"restored\" but the radio does not hold the file: " + differences(saved, now));
    if (!ok && !b.said() && outcome.isEmpty())
        b.violation("the restore failed without saying so");
}

void runBanner(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectMain()) return b.violation("the link to the simulator did not open");
    prepareEeprom(b, rng);
    const QByteArray before = b.sim.eeprom();
    const QString text = randomText(PowerOnBanner::kMaxChars, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /-", rng);
    b.arm();
    const PowerOnBanner::WriteEnd end = PowerOnBanner::Write(text);
    b.settle();
    const bool written = end == PowerOnBanner::WriteEnd::Written;
    b.v.outcome = written ? QStringLiteral("written") : QStringLiteral("not written (%1)").arg(int(end));
    QByteArray want = before;
    const int at = PowerOnBanner::kPage * 256 + PowerOnBanner::kFirst;
    if (text.isEmpty()) {
        want[at] = char(0xFF);
    } else {
        for (int i = 0; i < text.size(); ++i) want[at + i] = text.at(i).toLatin1();
        want[at + text.size()] = '\0';
    }
    const QByteArray now = b.sim.eeprom();
    if (written && now != want)
        b.violation("\"written\" but the radio holds other bytes: " + differences(want, now));
    QByteArray outside = now;
    for (int i = 0; i <= PowerOnBanner::kMaxChars; ++i) outside[at + i] = before.at(at + i);
    if (outside != before)
        b.violation("the banner write touched other bytes: " + differences(before, outside));
}

void runCw(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectMain()) return b.violation("the link to the simulator did not open");
    prepareEeprom(b, rng);
    Morse::InitTables();
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /?";
    // Each memory holds a text of its own to begin with.
    for (int m = 0; m < CWMemories::kCount; ++m) {
        const QString t = randomText(12, alphabet, rng);
        QByteArray page(CWMemories::kPositions, char(0xFF));
        for (int i = 0; i < t.size(); ++i) page[i] = char(Morse::GetMorse(t.mid(i, 1)));
        page[t.size()] = char(Morse::kEndOfMessage);
        for (int i = 0; i < page.size(); ++i)
            b.sim.writeEeprom(CWMemories::Page(m), CWMemories::kTopOffset - i, page.mid(i, 1));
    }
    CWMemories::EnterEepromMode();
    std::array<CWMemories::Memory, CWMemories::kCount> mems;
    for (int m = 0; m < CWMemories::kCount; ++m) {
        const CWMemories::MemoryRead r = CWMemories::ReadMemory(m);
        if (r.end != CWMemories::ReadEnd::Read) return b.violation("a memory could not be read before the faults");
        mems[m].positions = r.positions;
        mems[m].original = Morse::MorseToCString(r.positions, CWMemories::kTopOffset);
        mems[m].text = mems[m].original;
        if (rng.below(2)) mems[m].text = randomText(30, alphabet, rng);
    }
    const QByteArray before = b.sim.eeprom();
    b.arm();
    const CWMemories::SaveResult res = CWMemories::SaveMemories(mems, [] { return false; }, b.report);
    b.settle();
    QList<int> changed;
    for (int m = 0; m < CWMemories::kCount; ++m)
        if (CWMemories::Changed(mems[m].original, mems[m].text)) changed << m;
    const bool allWritten = res.written == changed;
    b.v.outcome = allWritten ? QStringLiteral("written %1").arg(CWMemories::Names(changed))
                             : QStringLiteral("failed: ") + b.saidText();
    const QByteArray now = b.sim.eeprom();
    for (int m = 0; m < CWMemories::kCount; ++m) {
        const int page = CWMemories::Page(m);
        const QByteArray was = before.mid(page * 256, 256), is = now.mid(page * 256, 256);
        if (!changed.contains(m)) {
            if (was != is) b.violation(QStringLiteral("M%1 was not changed but the radio's bytes were").arg(m + 1));
            continue;
        }
        if (!res.written.contains(m)) continue;
        const QByteArray want = CWMemories::Expected(mems[m]);
        for (int i = 0; i < want.size(); ++i)
            if (is.at(CWMemories::kTopOffset - i) != want.at(i)) {
                b.violation(QStringLiteral("M%1 \"written\" but position %2 holds %3, not %4")
                                .arg(m + 1)
                                .arg(i)
                                .arg(quint8(is.at(CWMemories::kTopOffset - i)), 2, 16, QLatin1Char('0'))
                                .arg(quint8(want.at(i)), 2, 16, QLatin1Char('0')));
                break;
            }
    }
    QByteArray outside = now;
    for (int m = 0; m < CWMemories::kCount; ++m)
        outside.replace(CWMemories::Page(m) * 256, 256, before.mid(CWMemories::Page(m) * 256, 256));
    if (outside != before) b.violation("the memories' write touched other pages: " + differences(before, outside));
    if (!allWritten && !b.said()) b.violation("not every memory was written, and nothing says so");
}

void runMacros(Bench& b)
{
    Rng rng{b.d.content};
    if (!b.connectMain()) return b.violation("the link to the simulator did not open");
    prepareEeprom(b, rng);
    const QByteArray before = b.sim.eeprom();
    std::array<QByteArray, MacroRecords::kRadioMacros> records;
    for (int m = 0; m < MacroRecords::kRadioMacros; ++m)
        records[m] = MacroRecords::EncodeRecord(randomText(7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ", rng),
                                                randomText(40, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789;", rng));
    b.arm();
    QStringList ends;
    QByteArray want = before;
    QByteArray mask(65536, '\0'); // bytes a macro not held may have left changed
    for (int m = 0; m < MacroRecords::kRadioMacros; ++m) {
        const int at = MacroRecords::Page(m) * 256 + MacroRecords::Offset(m);
        const auto check = MacroRecords::WriteRecord(m, records[m]);
        const bool held = check == SaveRestoreZN7Config::WriteCheck::Held;
        ends << (held ? "held" : check == SaveRestoreZN7Config::WriteCheck::NotHeld ? "not-held" : "unconfirmed");
        if (held) want.replace(at, records[m].size(), records[m]);
        else mask.replace(at, records[m].size(), QByteArray(records[m].size(), '\1'));
    }
    b.settle();
    b.v.outcome = ends.join(',');
    QByteArray now = b.sim.eeprom();
    for (int a = 0; a < 65536; ++a)
        if (mask.at(a)) now[a] = want.at(a);
    if (now != want) b.violation("a macro \"written\", or a byte no macro owns, holds other bytes: " + differences(want, now));
}

// The calibration, the clock and the terminal's send (CampaignRadioOps).
void runRadioOp(Bench& b)
{
    RadioOpWorld w{b.sim, b.io, b.report, b.d, b.v};
    w.connectMain = [&b] { return b.connectMain(); };
    w.arm = [&b] { b.arm(); };
    w.settle = [&b] { b.settle(); };
    switch (b.d.op) {
    case Op::Calibration: runCalibrationOp(w); break;
    case Op::Clock: runClockOp(w); break;
    default: runTerminalSendOp(w); break;
    }
}

} // namespace

namespace {

Verdict runOnce(const Draw& d)
{
    Bench b(d);
    switch (d.op) {
    case Op::Opening: runOpening(b); break;
    case Op::McuLoad: runMcu(b); break;
    case Op::DspLoad: runDsp(b); break;
    case Op::ConfigSave: runSave(b); break;
    case Op::ConfigRestore: runRestore(b); break;
    case Op::Banner: runBanner(b); break;
    case Op::CwMemories: runCw(b); break;
    case Op::Macros: runMacros(b); break;
    case Op::Calibration:
    case Op::Clock:
    case Op::TerminalSend: runRadioOp(b); break;
    }
    b.v.held = b.v.violations.isEmpty();
    for (const QString& l : b.report.lines) b.v.trace << "log: " + l;
    for (const QString& l : b.report.failures) b.v.trace << "failure: " + l;
    for (const zn7sim::LogEntry& e : b.sim.log())
        b.v.trace << QStringLiteral("radio %1 ms %2: %3")
                         .arg(e.elapsedMs)
                         .arg(e.heard ? "heard" : "deaf")
                         .arg(QString::fromLatin1(e.bytes.left(40).toPercentEncoding(" ;?.:")));
    // The counts of the operation itself: a load's are taken before the
    // page's closing check, which is no part of the span its faults go in.
    b.v.heard = (b.heardAtEnd >= 0 ? b.heardAtEnd : b.sim.wireBytesHeard()) - b.heardBefore;
    b.v.answers = (b.answersAtEnd >= 0 ? b.answersAtEnd : b.sim.answersSent()) - b.answersBefore;
    b.v.outcome += QStringLiteral(" [heard %1, answers %2, %3 ms on the link's clock]")
                       .arg(b.v.heard)
                       .arg(b.v.answers)
                       .arg((LinkClock::nowNs() - b.startNs) / 1000000);
    b.see("end");
    b.v.view = b.view;
    return b.v;
}

// Draws near d: each of its faults replaced by, or joined by, a byte lost,
// doubled or with a bit turned, or the power cycled, on a byte the radio
// heard near it or on an answer near it. Within the campaign's three faults.
QList<Draw> neighbours(const Draw& d)
{
    QList<Draw> out;
    auto byteFaults = [](bool toRadio, int answer, int offset) {
        QList<zn7sim::FaultRule> rs;
        zn7sim::FaultRule r;
        r.times = 1;
        r.toRadio = toRadio;
        r.answer = toRadio ? -1 : answer;
        r.offset = offset;
        r.kind = zn7sim::FaultRule::LoseByte;
        rs << r;
        r.kind = zn7sim::FaultRule::DoubleByte;
        rs << r;
        r.kind = zn7sim::FaultRule::FlipBit;
        for (int bit = 0; bit < 8; ++bit) {
            r.bit = bit;
            rs << r;
        }
        if (toRadio) {
            zn7sim::FaultRule p;
            p.times = 1;
            p.kind = zn7sim::FaultRule::PowerCycle;
            p.offset = offset;
            rs << p;
        }
        return rs;
    };
    QList<Fault> near;
    for (const Fault& f : d.faults) {
        const zn7sim::FaultRule& r = f.rules.first();
        const bool onAnswer = !r.toRadio && r.answer >= 0 && r.kind != zn7sim::FaultRule::PowerCycle;
        if (onAnswer) {
            for (int a = qMax(0, r.answer - 2); a <= r.answer + 2; ++a)
                for (int o = 0; o < 8; ++o)
                    for (const zn7sim::FaultRule& g : byteFaults(false, a, o))
                        near << Fault{FaultKind::LoseByte, {g}};
        } else {
            for (int o = qMax(0, r.offset - 16); o <= r.offset + 16; ++o)
                for (const zn7sim::FaultRule& g : byteFaults(true, -1, o))
                    near << Fault{FaultKind::LoseByte, {g}};
        }
    }
    for (int i = 0; i < d.faults.size(); ++i) {
        Draw less = d;
        less.faults.removeAt(i);
        out << less;
        for (const Fault& g : near) {
            Draw other = less;
            other.faults.insert(i, g);
            out << other;
        }
    }
    if (d.faults.size() < 3)
        for (const Fault& g : near) {
            Draw more = d;
            more.faults << g;
            out << more;
        }
    return out;
}

// A load that said it could not tell, of a radio that took the image: the
// claim stands where a draw near it, in which the radio did not take the
// image, gave the program exactly what it had, and where the revision after
// the restart would not have told the two apart either.
void judgeHedge(const Draw& d, Verdict& v)
{
    bool twin = false, alike = false;
    for (const Draw& n : neighbours(d)) {
        const Verdict t = runOnce(n);
        if (t.view != v.view || t.tookImage)
            continue;
        twin = true;
        if (t.settle == v.settle) {
            alike = true;
            v.trace << QStringLiteral("twin: %1").arg(n.text());
            break;
        }
    }
    oracle::Load load;
    load.device = d.op == Op::McuLoad ? QStringLiteral("MCU") : QStringLiteral("DSP");
    load.complete = false;
    load.radioHasImage = true;
    load.cannotTell = true;
    load.saidFailure = true;
    load.twinWithoutImage = twin;
    load.twinAnswersAlike = alike;
    const QStringList now = oracle::judge(load);
    v.violations.removeAll(v.hedgeWords);
    v.violations << now;
    v.held = v.violations.isEmpty();
}

} // namespace

Verdict run(const Draw& d)
{
    Verdict v = runOnce(d);
    if (v.hedgeOnTrial)
        judgeHedge(d, v);
    if (v.held)
        return v;
    // A limit of the protocol: the program had exactly what it has from the
    // same radio with no fault at all, and held there (the radio itself
    // could not see the damage, nor could the program).
    Draw clean = d;
    clean.faults.clear();
    const Verdict c = runOnce(clean);
    v.limit = c.held && c.view == v.view;
    return v;
}

} // namespace campaign
