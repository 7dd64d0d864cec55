// The MCU and DSP loaders against the simulated radio: what ends up in the
// radio's memory and flash, recovery from lost and damaged blocks, the boot
// loader's entry cases, byte transparency on both routes, and the images
// that are refused before the radio hears a byte.
#include "LoaderFixture.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/FirmwareImage.h"
#include "link/RadioBusy.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

using zn7sim::FaultRule;

namespace {

FaultRule rule(FaultRule::Kind kind, int block, int offset = 0, int count = 1, int times = 1)
{
    FaultRule f;
    f.kind = kind;
    f.block = block;
    f.offset = offset;
    f.count = count;
    f.times = times;
    return f;
}

FaultRule onUnit(FaultRule::Kind kind, const QString& match, const QByteArray& data = {})
{
    FaultRule f;
    f.kind = kind;
    f.match = match;
    f.data = data;
    return f;
}

const QString kProgrammingFailed = QStringLiteral(
    "MCU programming failed.\n\nVerify file source and revision. Turn the ZN7 off and back on, "
    "then re-try the firmware load.");
const QString kDspProgrammingFailed = QStringLiteral(
    "DSP programming failed.\n\nTurn the ZN7 off and back on, then re-try the firmware load.");

// Words balanced so the image checks out with its own first word.
QByteArray balanced(QByteArray m)
{
    quint16 s = 0;
    for (int i = 0; i + 3 < m.size(); i += 2)
        s = quint16(s + ((quint8(m[i]) << 8) | quint8(m[i + 1])));
    const quint16 w = quint16(0x10000 - s);
    m[m.size() - 2] = char(w >> 8);
    m[m.size() - 1] = char(w & 0xFF);
    return m;
}

} // namespace

TEST_F(LoaderSim, McuImageLandsWithItsChecksumWordAndTheNewRevision)
{
    connect(Route::Tcp);
    const QByteArray mem = mcuMemory(6, 1);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));

    ASSERT_TRUE(MCULoader::Load(report, mcuLabels));
    EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
    EXPECT_TRUE(sim.mcuImageValid());
    EXPECT_EQ(sim.mcuBlocksAccepted(), 6);
    EXPECT_TRUE(logged("Sending firmware file \"fmcu0151.hex\" to MCU"));
    EXPECT_TRUE(logged("Loaded MCU firmware revision 01.51\nZN7 responded with revision 01.51"));
    EXPECT_TRUE(logged("MCU firmware load is complete"));
    EXPECT_FALSE(logged("Total number of block retries was 0"));
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("|").toStdString();
    EXPECT_EQ(mcuInstalled, "01.51");
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
}

TEST_F(LoaderSim, McuLoadRecoversFromLostBytesDamageAndALostAcknowledgement)
{
    struct C {
        const char* name;
        FaultRule fault;
        const char* resyncLine;
    } cases[] = {
        {"three_bytes_dropped", rule(FaultRule::DropBytes, 2, 40, 3),
         "Resynchronized at block 2, response ?, sent 3, 2 attempts"},
        {"block_corrupted", rule(FaultRule::CorruptBytes, 2, 7, 2),
         "Resynchronized at block 2, response ?, sent 132, 2 attempts"},
        {"acknowledgement_lost", rule(FaultRule::Drop, 2),
         "Resynchronized at block 2, response ?, sent 132, 2 attempts"},
    };
    connect(Route::Tcp);
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray mem = mcuMemory(4, 11);
        RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
        sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
        sim.clearFaults();
        sim.addFault(c.fault);
        lines.clear();

        ASSERT_TRUE(MCULoader::Load(report, mcuLabels)) << lines.join("\n").toStdString();
        EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
        EXPECT_TRUE(logged(c.resyncLine)) << lines.join("\n").toStdString();
        EXPECT_TRUE(logged("Total number of block retries was 1"));
        EXPECT_TRUE(logged("Greatest number of retries for any block was 1"));
        EXPECT_TRUE(report.failures.isEmpty());
    }
}

TEST_F(LoaderSim, RadioSilentAfterTheFirstBlockFailsWithTheProgrammingFailedBox)
{
    connect(Route::Tcp);
    const QByteArray mem = mcuMemory(3, 5);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    sim.addFault(rule(FaultRule::SilentAfter, 0));
    // A silent radio answers no filler however long each is awaited.
    FirmwareLoad::timings.fillerAnswerMs = 10;

    EXPECT_FALSE(MCULoader::Load(report, mcuLabels));
    EXPECT_TRUE(logged("MCU Block write failed at address: 2176")); // 0x880
    EXPECT_TRUE(logged("MCU programming failed. Verify file source and revision."));
    EXPECT_TRUE(logged("Turn the ZN7 off and back on, then re-try the download."));
    EXPECT_EQ(report.failures, QStringList{kProgrammingFailed});
    EXPECT_NE(mcuInstalled, "Loading");
}

// The radio acknowledges the end of a load ("B" for the closing MCU block,
// "A" for the DSP end command) and then answers nothing: it may run the
// image all the same, so the load is not called failed. It says the
// revision is unknown and what to do, and the label shows what the failed
// sensing left, never "Loading".
TEST_F(LoaderSim, RadioSilentAfterAnAcknowledgedEndMayHaveTakenTheLoad)
{
    connect(Route::Tcp);
    const QByteArray mem = mcuMemory(2, 6);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    sim.addFault(rule(FaultRule::SilentAfter, 2)); // the closing block is number 2

    EXPECT_FALSE(MCULoader::Load(report, mcuLabels));
    EXPECT_EQ(FirmwareLoad::lastEnding, FirmwareLoad::Ending::RevisionUnknown);
    EXPECT_TRUE(logged("MCU verification failed: the ZN7 did not answer after its restart, so "
                       "its MCU revision is unknown and the load may have taken"))
        << lines.join("\n").toStdString();
    EXPECT_EQ(report.failures,
              QStringList{"The MCU firmware load may have taken, but the ZN7 did not answer after "
                          "its restart: its MCU revision is unknown.\n\nTurn the ZN7 off and back "
                          "on, then press \"Check Revisions Now\": if the installed MCU revision "
                          "is not 01.51, re-try the firmware load."});
    EXPECT_EQ(mcuInstalled, Globals::m_strMcuRevision);
    EXPECT_NE(mcuInstalled, "Loading");
    EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));

    sim.clearFaults();
    sim.setMode(zn7sim::Mode::Main);
    quiesce();
    ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
    report.clear();
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(HexImages::randomBytes(64, 65)));
    sim.addFault(onUnit(FaultRule::SilentAfter, "^LDF20000;$"));
    EXPECT_FALSE(DSPLoader::Load2(report, dspLabels));
    EXPECT_EQ(FirmwareLoad::lastEnding, FirmwareLoad::Ending::RevisionUnknown);
    EXPECT_TRUE(logged("DSP verification failed: the ZN7 did not answer after its restart, so "
                       "its DSP revision is unknown and the load may have taken"))
        << lines.join("\n").toStdString();
    EXPECT_EQ(report.failures,
              QStringList{"The DSP firmware load may have taken, but the ZN7 did not answer after "
                          "its restart: its DSP revision is unknown.\n\nTurn the ZN7 off and back "
                          "on, then press \"Check Revisions Now\": if the installed DSP revision "
                          "is not 02.90, re-try the firmware load."});
    EXPECT_NE(dspInstalled, "Loading");
}

TEST_F(LoaderSim, BootLoaderEntryCases)
{
    // The first probe's echo comes after the probe that follows it.
    FaultRule lateEcho = onUnit(FaultRule::Delay, "^\\.$");
    lateEcho.delayMs = 120;
    lateEcho.times = 1;
    struct C {
        const char* name;
        zn7sim::Mode radio;
        const char* status; // the program's view before the entry
        QList<FaultRule> faults;
        bool ok;
        const char* message; // "" for none
        bool sendsLdm;
    } cases[] = {
        {"from_main_firmware", zn7sim::Mode::Main, "Main", {}, true, "", true},
        {"already_in_boot_loader", zn7sim::Mode::Boot, "BootLoader", {}, true, "", false},
        {"unknown_radio_in_boot_loader", zn7sim::Mode::Boot, "Unknown", {}, true, "", false},
        {"unknown_radio_in_main_firmware", zn7sim::Mode::Main, "Unknown", {}, false,
         "ZN7 failed to enter MCU firmware load mode", false},
        {"handshake_in_lower_case", zn7sim::Mode::Main, "Main",
         {onUnit(FaultRule::Replace, "^D$", "d")}, true, "", true},
        {"no_echo_but_known_boot_loader", zn7sim::Mode::Boot, "BootLoader",
         {onUnit(FaultRule::Drop, "^\\.$")}, true, "", false},
        {"no_echo_from_main_firmware", zn7sim::Mode::Main, "Main",
         {onUnit(FaultRule::Drop, "^\\.$")}, false, "ZN7 failed to enter MCU firmware load mode",
         true},
        // Every byte of the handshake's answer is accounted for: a late
        // probe echo is one, any other byte is no answer to what was asked.
        {"wrong_handshake", zn7sim::Mode::Main, "Main", {onUnit(FaultRule::Replace, "^D$", "X")},
         false, "ZN7 responded incorrectly to firmware load request", true},
        {"stray_byte_in_front_of_the_handshake", zn7sim::Mode::Main, "Main",
         {onUnit(FaultRule::Stale, "^D$", "X")}, false,
         "ZN7 responded incorrectly to firmware load request", true},
        {"late_probe_echo", zn7sim::Mode::Main, "Main", {lateEcho}, true, "", true},
    };
    // A silent handshake is awaited to the end of the bound: shortened
    // here, still far above any answer's time.
    FirmwareLoad::timings.handshakeMs = 2000;
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_unique<zn7sim::Simulator>();
        asTheTestRadio(*radio);
        ASSERT_TRUE(radio->startTcp());
        radio->setMode(c.radio);
        for (const FaultRule& f : c.faults)
            radio->addFault(f);
        Globals::m_Networked = true;
        Globals::m_IP = "127.0.0.1";
        Globals::m_PortNum = radio->tcpPort();
        ASSERT_TRUE(io.Open(report));
        Globals::m_FirmwareStatus = c.status;
        report.failures.clear();

        EXPECT_EQ(MCULoader::EnterDownloadMode(report), c.ok);
        EXPECT_EQ(report.failures.join("|"), QString::fromLatin1(c.message));
        EXPECT_EQ(radio->commands().contains("LDM;"), c.sendsLdm);
        if (c.ok)
            EXPECT_EQ(Globals::m_FirmwareStatus, "BootLoader");
        io.Close();
    }
}

TEST_F(LoaderSim, EveryByteValueArrivesBitExactOnBothRoutes)
{
    const QByteArray mcu = balanced(HexImages::transparencyBytes(128 * 6));
    const QByteArray dsp = HexImages::transparencyBytes(32 * 9 + 5);
    ASSERT_NE(mcu.left(2), QByteArray(2, '\0'));
    for (Route r : {Route::Tcp, Route::Pty}) {
        SCOPED_TRACE(r == Route::Tcp ? "tcp" : "pty");
        connect(r);
        sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
        RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mcu));
        ASSERT_TRUE(MCULoader::Load(report, mcuLabels)) << lines.join("\n").toStdString();
        EXPECT_EQ(radioMcu(mcu.size()), mcu);
        EXPECT_TRUE(logged("Adding all the words of the MCU load image results in 0"));

        RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
            file("fdsp0290.hex", HexImages::dspHex(dsp));
        ASSERT_TRUE(DSPLoader::Load2(report, dspLabels)) << lines.join("\n").toStdString();
        EXPECT_EQ(sim.dspFlash(), dsp + QByteArray(32 - dsp.size() % 32 + 32, char(0xFF)));
        EXPECT_TRUE(sim.dspLoadEnded());
        io.Close();
    }
}

TEST_F(LoaderSim, DspImageLandsAndADamagedFrameIsSentAgain)
{
    connect(Route::Tcp);
    const QByteArray img = HexImages::randomBytes(200, 8);
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(img));
    sim.addFault(rule(FaultRule::CorruptBytes, 3, 5, 1));

    ASSERT_TRUE(DSPLoader::Load2(report, dspLabels)) << lines.join("\n").toStdString();
    EXPECT_EQ(sim.dspFlash(), img + QByteArray(24 + 32, char(0xFF)));
    EXPECT_TRUE(sim.dspLoadEnded());
    // The filler after the refusal is answered as the radio answers a lone ";".
    EXPECT_TRUE(logged(QStringLiteral("Resynchronized at block 96, response %1, sent 1, 2 attempts")
                           .arg(TestRadio::answersUnknown() ? "?" : ";")))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(logged("Loaded DSP firmware revision 02.90\nZN7 responded with revision 02.90"));
    EXPECT_TRUE(logged("DSP firmware load is complete"));
    EXPECT_EQ(dspInstalled, "02.90");
    EXPECT_TRUE(report.failures.isEmpty());
}

TEST_F(LoaderSim, ImagesThatWouldBeStoredWronglyNeverReachTheRadio)
{
    using HexImages::record;
    const QByteArray mem = mcuMemory(2, 3);
    QByteArray longRecord = HexImages::mcuHex(mem);
    longRecord.prepend(record(0, 0x0900, QByteArray(32, 'x')));
    // A NUL byte where the second record of a DSP image begins.
    QByteArray dspNul = HexImages::dspHex(HexImages::randomBytes(96, 2));
    dspNul[dspNul.indexOf('\n') + 1] = '\0';
    struct C {
        const char* name;
        bool mcu;
        QByteArray hex;
        QString log;      // the line that says why
        QStringList boxes;
    } cases[] = {
        {"mcu_record_not_16_bytes", true, longRecord,
         "MCU firmware image refused: the data record at address 0x900 is not 16 bytes long",
         {kProgrammingFailed}},
        {"mcu_partial_block", true, HexImages::mcuHex(mem.left(128 + 48)),
         "MCU firmware image refused: the records from address 0x880 on do not fill a whole block",
         {kProgrammingFailed}},
        {"mcu_zero_checksum", true, HexImages::mcuHex(QByteArray(256, '\0')), "MCU programming failed.",
         {"Checksum is zero -- alert Dorventa.\nNote: A checksum of zero is only valid during\n"
          "firmware development.",
          kProgrammingFailed}},
        {"dsp_gapped", false, HexImages::dspHex(HexImages::randomBytes(96, 2), HexImages::Variant::Gapped),
         "DSP firmware image refused: the data record at address 0x40 leaves a gap",
         {kDspProgrammingFailed}},
        {"dsp_out_of_order", false,
         HexImages::dspHex(HexImages::randomBytes(96, 2), HexImages::Variant::OutOfOrder),
         "DSP firmware image refused: the data record at address 0x30 leaves a gap",
         {kDspProgrammingFailed}},
        {"dsp_bad_checksum", false,
         HexImages::dspHex(HexImages::randomBytes(96, 2), HexImages::Variant::BadChecksum),
         "Intel Hex checksum verification failed", {kDspProgrammingFailed}},
        {"dsp_nul_byte", false, dspNul, "DSP firmware image refused: it holds a NUL byte on line 2",
         {kDspProgrammingFailed}},
        {"mcu_bad_character_said", true, HexImages::mcuHex(mem, HexImages::Variant::BadCharacter),
         "MCU firmware image refused: it holds the character \"G\" where a hexadecimal digit "
         "belongs on line 9",
         {"ERROR: Bad character in BIN file", kProgrammingFailed}},
        {"dsp_no_end_record", false,
         HexImages::dspHex(HexImages::randomBytes(96, 2), HexImages::Variant::MissingEnd),
         "End File record was not found", {kDspProgrammingFailed}},
        {"mcu_bad_character", true, HexImages::mcuHex(mem, HexImages::Variant::BadCharacter),
         "Verification of MCU firmware file \"f.hex\" failed",
         {"ERROR: Bad character in BIN file", kProgrammingFailed}},
        // Without data an erase would leave the radio with no firmware.
        {"mcu_no_data", true, HexImages::endRecord(),
         "MCU firmware image refused: it holds no data", {kProgrammingFailed}},
        {"dsp_no_data", false, HexImages::endRecord(),
         "DSP firmware image refused: it holds no data", {kDspProgrammingFailed}},
        {"dsp_blank_lines_and_end", false, QByteArray(5000, '\n') + HexImages::endRecord(),
         "DSP firmware image refused: it holds no data", {kDspProgrammingFailed}},
        {"dsp_less_than_a_block", false, HexImages::dspHex(HexImages::randomBytes(16, 2)),
         "DSP firmware image refused: it holds less than one 32-byte block of data",
         {kDspProgrammingFailed}},
    };
    connect(Route::Tcp);
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearLog();
        report.clear();
        file("f.hex", c.hex);
        RevisionedFilename::m_mstrPath = RevisionedFilename::m_dstrPath =
            RevisionedFilename::m_strpath = "f.hex";
        EXPECT_FALSE(c.mcu ? MCULoader::Load(report, mcuLabels) : DSPLoader::Load2(report, dspLabels));
        EXPECT_TRUE(logged(c.log)) << lines.join("\n").toStdString();
        // Refused, the file is never called verified, before or after.
        EXPECT_TRUE(lines.filter(QRegularExpression(" verified$")).isEmpty())
            << lines.join("\n").toStdString();
        EXPECT_FALSE(report.steps.contains("\"f.hex\" verification succeeded"));
        EXPECT_EQ(report.failures, c.boxes);
        QCoreApplication::processEvents();
        EXPECT_TRUE(sim.log().isEmpty()) << sim.log().first().bytes.toStdString();
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    }
}

TEST_F(LoaderSim, ARadioReportingAnotherRevisionFailsTheLoad)
{
    connect(Route::Tcp);
    sim.setRevisionAfterMcuLoad(150);
    sim.setRevisionAfterDspLoad(291);
    const QByteArray mem = mcuMemory(2, 9);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(HexImages::randomBytes(64, 1)));

    EXPECT_FALSE(MCULoader::Load(report, mcuLabels));
    EXPECT_TRUE(logged("MCU verification failed"));
    EXPECT_EQ(report.failures,
              (QStringList{"Loaded MCU revision \"01.51\". ZN7 responded with revision \"01.50\"",
                           kProgrammingFailed}));
    EXPECT_EQ(mcuInstalled, "01.50");

    report.failures.clear();
    EXPECT_FALSE(DSPLoader::Load2(report, dspLabels));
    EXPECT_TRUE(logged("DSP verification failed"));
    EXPECT_EQ(report.failures,
              (QStringList{"Loaded DSP revision \"02.90\". DSP responded with revision \"02.91\"",
                           kDspProgrammingFailed}));
    EXPECT_EQ(dspInstalled, "02.91");
}

namespace {

// A report that remembers when each progress-window line was written.
struct TimedReport : StringReport {
    QElapsedTimer clock;
    QList<QPair<QString, qint64>> timed;
    TimedReport() { clock.start(); }
    void step(const QString& text) override
    {
        StringReport::step(text);
        timed << qMakePair(text, clock.elapsed());
    }
    // ms from the last line starting with from to the first line after it
    // that starts with to (the first such line of all); -1 when missing.
    qint64 between(const QString& from, const QString& to) const
    {
        for (int j = 0; j < timed.size(); ++j) {
            if (!timed[j].first.startsWith(to))
                continue;
            for (int i = j - 1; i >= 0; --i)
                if (timed[i].first.startsWith(from))
                    return timed[j].second - timed[i].second;
            return -1;
        }
        return -1;
    }
};

} // namespace

// The radio's own waits with their real lengths, measured with the real
// clock between the progress lines that bracket them: each lasts at least
// its time.
TEST_F(LoaderSim, FixedWaitsLastAtLeastTheirTime)
{
    FirmwareLoad::timings = FirmwareLoad::Timings{};
    ASSERT_EQ(FirmwareLoad::timings.modeChangeMs, 2000);
    ASSERT_EQ(FirmwareLoad::timings.mcuResetMs, 8000);
    ASSERT_EQ(FirmwareLoad::timings.dspEraseMs, 10000);
    ASSERT_EQ(FirmwareLoad::timings.dspResetMs, 5500);
    Globals::m_TraceMode = true; // the exchanges' lines bracket the waits closely
    connect(Route::Tcp);

    TimedReport timed;
    const QByteArray mcu = mcuMemory(2, 41);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mcu));
    ASSERT_TRUE(MCULoader::Load(timed, mcuLabels)) << timed.steps.join("\n").toStdString();
    EXPECT_GE(timed.between("Send \"LDM;\"", "Timer Elapsed 2000 ms"), 2000);
    EXPECT_GE(timed.between("Waiting 8 seconds for MCU reset", "Verifying MCU firmware load"), 8000);

    timed = TimedReport();
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(HexImages::randomBytes(40, 42)));
    ASSERT_TRUE(DSPLoader::Load2(timed, dspLabels)) << timed.steps.join("\n").toStdString();
    EXPECT_GE(timed.between("Waiting 10 seconds for flash memory erase", "Sending firmware file"),
              10000);
    // From the end command's acknowledgement.
    EXPECT_GE(timed.between("Response \"A\"", "Verifying DSP firmware load"), 5500);
}

// An image file that is not a regular file of an image's size is not read
// (a FIFO would hold the load forever, a huge file all memory), and the log
// says why; the radio hears nothing.
TEST_F(LoaderSim, UnreadableImageFilesSayWhy)
{
    connect(Route::Tcp);
    const QString fifo = Globals::m_FolderPath + "fifo.hex";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    {
        QFile big(Globals::m_FolderPath + "big.hex");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(FirmwareImage::kMaxFileBytes + 1));
    }
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"fifo.hex", "it is not a regular file"}, {"big.hex", "it is larger than 8 MB"}};
    for (const auto& c : cases) {
        for (bool mcu : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (mcu ? " MCU" : " DSP"));
            lines.clear();
            report.failures.clear();
            sim.clearLog();
            RevisionedFilename::m_mstrPath = RevisionedFilename::m_dstrPath =
                RevisionedFilename::m_strpath = c.name;
            EXPECT_FALSE(mcu ? MCULoader::Load(report, mcuLabels)
                             : DSPLoader::Load2(report, dspLabels));
            EXPECT_TRUE(logged("Cannot read the firmware file \"" + Globals::m_FolderPath
                               + c.name + "\": " + c.why + "."))
                << lines.join("\n").toStdString();
            EXPECT_EQ(report.failures,
                      QStringList{mcu ? kProgrammingFailed : kDspProgrammingFailed});
            QCoreApplication::processEvents();
            EXPECT_TRUE(sim.log().isEmpty());
        }
    }
}

// A DSP frame carries no address: the radio appends every frame it accepts.
// A frame goes again only when the radio has said it did not store it: a
// "?" alone as the frame's own answer, before any filler. After a frame
// that drew no answer (a lost or unreadable "A", bytes lost on the way) the
// load fails (the next one starts from the erase) rather than store the
// frame twice, whatever the radio answers to the fillers (";" or "?;", its
// "?" and ";" however far apart, an "A" that may be the frame's own or that
// of a frame a filler completed in place of a lost byte). Against each
// radio, over TCP and the pty, at once and at the wire rate.
struct DspRadio {
    zn7sim::LoneSemicolon answer;
    Route route;
    bool paced;
};

void PrintTo(const DspRadio& r, std::ostream* os)
{
    *os << zn7sim::loneSemicolonName(r.answer).toStdString() << " radio over "
        << routeName(r.route) << (r.paced ? ", paced" : ", instant");
}

class DspFrameFate : public LoaderSim, public ::testing::WithParamInterface<DspRadio> {
protected:
    // The image to load, and the link to the radio of this instance.
    void start(const DspRadio& radio, const QByteArray& hex)
    {
        RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath = file("fdsp0290.hex", hex);
        sim.setLoneSemicolon(radio.answer);
        sim.setPacing(radio.paced);
        connect(radio.route);
    }
};

TEST_P(DspFrameFate, AFrameIsNeverStoredTwice)
{
    const DspRadio radio = GetParam();
    QByteArray img = HexImages::randomBytes(200, 8);
    img[32 * 5 + 21] = ';'; // the 22nd byte of the 6th frame has the filler's value
    const QByteArray hex = HexImages::dspHex(img);
    const DSPLoader::BlockPlan plan = DSPLoader::BuildBlocks(IntelHex::parse(hex).records);
    ASSERT_EQ(plan.blocks.size(), 8); // seven image frames and the closing one
    const int last = int(plan.blocks.size()) - 1;
    const QString filler = radio.answer == zn7sim::LoneSemicolon::Unknown ? "?" : ";";
    FaultRule late = rule(FaultRule::Delay, 3);
    late.delayMs = 2500; // past the wait for the "A"
    // The 5th frame's "A" lost, and the answer to the first filler cut
    // after its "?" (a radio that answers "?;"), the ";" gapMs behind it.
    auto splitFillerAnswer = [](int gapMs) {
        FaultRule f = onUnit(FaultRule::Split, "^;$");
        f.splitAt = {1};
        f.delayMs = gapMs;
        f.times = 1;
        return QList<FaultRule>{rule(FaultRule::Drop, 4), f};
    };
    // The 6th frame as the radio stores it when its 22nd byte is lost and
    // the first filler takes its place at the end.
    QByteArray shifted = plan.blocks[5];
    shifted.remove(21, 1);
    shifted += ';';
    const struct {
        const char* name;
        QList<FaultRule> faults;
        int stuck;                  // the frame the load stops at (-1: it loads)
        QString resynchronized;     // start of the verbose line ("" for none)
        QByteArray stuckAs = {};    // the stuck frame as stored, when not as sent
        bool stuckStored = true;    // whether the radio stored the stuck frame at all
    } cases[] = {
        {"acknowledgement_of_the_5th_frame_lost", {rule(FaultRule::Drop, 4)}, 4, ""},
        {"acknowledgement_of_the_last_frame_lost", {rule(FaultRule::Drop, last)}, last, ""},
        {"acknowledgement_garbled", {rule(FaultRule::Garble, 3)}, 3, ""},
        {"filler_answer_split_0ms", splitFillerAnswer(0), 4, ""},
        {"filler_answer_split_60ms", splitFillerAnswer(60), 4, ""},
        {"filler_answer_split_140ms", splitFillerAnswer(140), 4, ""},
        {"filler_answer_split_200ms", splitFillerAnswer(200), 4, ""},
        {"filler_answer_split_1000ms", splitFillerAnswer(1000), 4, ""},
        // The "A" comes while the fillers go out: it may be the frame's own.
        {"acknowledgement_late", {late}, 3, ""},
        // A lost byte the filler replaces with its own value: the sum holds
        // and the radio answers the filler "A", but stored the frame shifted.
        {"byte_lost_that_the_filler_equals", {rule(FaultRule::DropBytes, 5, 21, 1)}, 5, "",
         shifted},
        // The radio said "?": stored nowhere, so sent again.
        {"frame_damaged_and_refused", {rule(FaultRule::CorruptBytes, 3, 7, 1)}, -1,
         "Resynchronized at block 96, response " + filler + ", sent 1, 2 attempts"},
        // The fillers complete the frame, which the radio refuses. But the
        // frame drew no answer first: a lost "A" followed by a lost or
        // damaged byte of the fillers' answers arrives as the same bytes,
        // so it is not sent again.
        {"bytes_lost_on_the_way", {rule(FaultRule::DropBytes, 3, 5, 2)}, 3, "", {}, false},
    };
    start(radio, hex);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        quiesce();
        for (const FaultRule& f : c.faults)
            sim.addFault(f);
        sim.clearLog();
        lines.clear();
        report.failures.clear();
        EXPECT_EQ(DSPLoader::Load2(report, dspLabels), c.stuck < 0)
            << lines.join("\n").toStdString();
        if (!c.resynchronized.isEmpty())
            EXPECT_EQ(lines.filter(c.resynchronized).size(), 1) << lines.join("\n").toStdString();
        if (c.stuck < 0) {
            EXPECT_EQ(sim.dspFlash(), img + QByteArray(24 + 32, char(0xFF)));
            EXPECT_TRUE(sim.dspLoadEnded());
            EXPECT_TRUE(report.failures.isEmpty());
            continue;
        }
        // Every frame up to the one whose fate is unknown, each once; nothing
        // after it, no end command.
        QByteArray stored;
        for (int i = 0; i < c.stuck; ++i)
            stored += plan.blocks[i];
        if (c.stuckStored)
            stored += c.stuckAs.isEmpty() ? plan.blocks[c.stuck] : c.stuckAs;
        EXPECT_EQ(sim.dspFlash(), stored);
        EXPECT_EQ(sim.dspFramesAccepted(), c.stuck + (c.stuckStored ? 1 : 0));
        EXPECT_FALSE(sim.commands().contains("LDF20000;"));
        EXPECT_FALSE(sim.dspLoadEnded());
        EXPECT_TRUE(logged("No acknowledgement for DSP block "
                           + QString::number(plan.offsets[c.stuck])
                           + ": the ZN7 may have stored it, so it is not sent again"))
            << lines.join("\n").toStdString();
        EXPECT_FALSE(logged("DSP firmware load is complete"));
        EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
    }
}

// The answer to a frame is exactly one "A" (or one "?"); anything else,
// and bytes waiting when a frame is about to go, leave the frames' fates
// unknown and the load stops. An "A" sent twice 30 ms apart with the next
// frame refused, or cut short: that frame is never taken for stored. And a
// radio that answers a lone ";" with "?;", whose "?" was lost at the
// opening, is not taken for the other kind: a lost acknowledgement after it
// never has its frame stored twice. An image of 32 frames and the closing
// one; "complete" only when the radio holds exactly the image.
TEST_P(DspFrameFate, AnAnswerThatIsNotOneAcknowledgementStopsTheLoad)
{
    const DspRadio radio = GetParam();
    const QByteArray img = HexImages::randomBytes(1024, 44);
    const QByteArray hex = HexImages::dspHex(img);
    const DSPLoader::BlockPlan plan = DSPLoader::BuildBlocks(IntelHex::parse(hex).records);
    ASSERT_EQ(plan.blocks.size(), 33);
    const int closing = 32;
    auto doubled = [](int frame, int delayMs = 30) {
        FaultRule f = rule(FaultRule::Double, frame);
        f.delayMs = delayMs;
        return f;
    };
    // A byte damaged on the way: the radio refuses the frame, once.
    auto refusedOnce = [](int frame) { return rule(FaultRule::CorruptBytes, frame, 3, 1); };
    // The radio refuses the closing frame (it could not write it), and its
    // answer comes as `answer`: its "?" damaged on the way (">", one bit
    // turned), behind a stray "A" or alone.
    auto closingRefusedAs = [&](const QByteArray& answer) {
        FaultRule f = rule(FaultRule::Replace, closing);
        f.data = answer;
        return QList<FaultRule>{rule(FaultRule::Reject, closing), f};
    };
    // Its answer from byte `from` on held back and sent in one piece with
    // the next answer (the end command's "A"), as an adapter gathering
    // bytes into packets sends them, or a slow line: after the end command
    // went. 0: the whole answer.
    auto heldFrom = [](int frame, int from) {
        FaultRule f = rule(FaultRule::Merge, frame);
        if (from > 0)
            f.splitAt = {from};
        return f;
    };
    // The answer to the first lone ";" of the opening without its "?" (a
    // radio that answers "?;"): over the network the one to the ";" after
    // "I;", on the pty the first of the speed probe's.
    FaultRule questionMarkLost = onUnit(FaultRule::Replace, "^;$", ";");
    questionMarkLost.times = 1;
    const struct {
        const char* name;
        QList<FaultRule> atOpening;
        QList<FaultRule> faults;
        int storedFrames; // -1: it may complete
        bool exactly = false; // the radio holds exactly the first storedFrames frames
        // The radio ended the load without the closing frame: nothing the
        // revision after its restart could show.
        bool endedWithoutClosing = false;
    } cases[] = {
        {"doubled_at_5_then_6_refused", {}, {doubled(4), refusedOnce(5)}, 5},
        {"doubled_at_17_then_18_refused", {}, {doubled(16), refusedOnce(17)}, 17},
        {"doubled_at_32_then_closing_refused", {}, {doubled(31), refusedOnce(closing)}, 32},
        // The second "A" stands in for the closing frame's answer, and the
        // closing frame's "?" (the radio could not write it) comes late,
        // the end command's "A" right behind it (held back here, to go in
        // one piece with it, as an adapter gathering bytes into packets
        // sends them): "?A", and the load ended without the closing frame.
        // The second "A" a second behind the first: well inside the wait
        // for the closing frame's answer, however slow the machine.
        {"doubled_at_32_then_closing_refused_and_its_refusal_sent_with_the_next_answer", {},
         {doubled(31, 1000), rule(FaultRule::Reject, closing), rule(FaultRule::Merge, closing)}, 32,
         true, true},
        // The stray "A" stands in for the closing frame's answer and its
        // refusal, one bit turned (">"), comes as the end command's answer,
        // the end command's own "A" behind it: the radio ended the load
        // without the closing frame, and reports the new revision all the
        // same. A stray "A" put in ahead of the refusal, or the frame before
        // acknowledged twice.
        {"closing_refused_behind_a_stray_acknowledgement_its_refusal_damaged", {},
         closingRefusedAs("A>") << heldFrom(closing, 1), 32, true, true},
        {"doubled_at_32_then_closing_refused_its_refusal_damaged_and_sent_with_the_next_answer",
         {}, closingRefusedAs(">") << doubled(31, 1000) << heldFrom(closing, 0), 32, true, true},
        {"doubled_at_5_then_6_one_byte_short", {},
         {doubled(4), rule(FaultRule::DropBytes, 5, 10, 1)}, 5},
        {"doubled_at_the_closing_frame", {}, {doubled(closing)}, -1},
        {"opening_question_mark_lost_then_5th_acknowledgement_lost", {questionMarkLost},
         {rule(FaultRule::Drop, 4)}, 5, true},
        {"opening_question_mark_lost_then_first_acknowledgement_lost", {questionMarkLost},
         {rule(FaultRule::Drop, 0)}, 1, true},
        {"opening_question_mark_lost_then_closing_acknowledgement_lost", {questionMarkLost},
         {rule(FaultRule::Drop, closing)}, 33, true},
    };
    start(radio, hex);
    const QByteArray whole = img + QByteArray(32, char(0xFF));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        quiesce();
        for (const FaultRule& f : c.atOpening)
            sim.addFault(f);
        ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
        sim.clearFaults();
        for (const FaultRule& f : c.faults)
            sim.addFault(f);
        sim.clearLog();
        lines.clear();
        report.failures.clear();
        const bool ok = DSPLoader::Load2(report, dspLabels);
        EXPECT_EQ(logged("DSP firmware load is complete"), ok);
        if (ok) {
            EXPECT_EQ(sim.dspFlash(), whole);
            EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("|").toStdString();
            EXPECT_EQ(c.storedFrames, -1) << lines.join("\n").toStdString();
            continue;
        }
        EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
        // Where the answers were out of step the radio may hold a frame
        // in the place of another: the load says so and stops, and the
        // next one starts from the erase. After a lost acknowledgement it
        // holds every frame up to that one, each once.
        if (c.exactly)
            EXPECT_EQ(sim.dspFlash(), whole.left(32 * c.storedFrames))
                << lines.join("\n").toStdString();
        // A stop over a radio that ended the load holding the whole image
        // would be a false failure.
        if (sim.dspLoadEnded())
            EXPECT_NE(sim.dspFlash(), whole);
        if (c.endedWithoutClosing) {
            EXPECT_TRUE(sim.dspLoadEnded());
            EXPECT_EQ(sim.dspFlash(), img) << lines.join("\n").toStdString();
        }
        EXPECT_EQ(lines.filter("so the load stopped").size()
                      + lines.filter(QRegularExpression("^No acknowledgement for DSP block \\d+: "
                                                        "the ZN7 may have stored it")).size(),
                  1)
            << lines.join("\n").toStdString();
    }
}

// The end command's answer out of step with it. What begins with its "A"
// (a foreign byte behind it) leaves only whether the radio took the end
// command, which the revision it reports after its restart tells: the load
// is complete. One byte that is no "A" with nothing behind it is the end
// command's own "A" damaged on the way ("@", one bit turned): complete as
// well. But a byte that is no "A" with more behind it (a ";" or a 0x00
// ahead of the "A") answers something sent before the end command: it is
// what the radio sends when it refused the closing frame behind an "A" that
// was not its own and then ended the load without it, its refusal damaged
// on the way, so the load stops, here over a radio that took it all.
TEST_P(DspFrameFate, AnEndCommandAnsweredOutOfStepIsToldApartByWhatFollows)
{
    const DspRadio radio = GetParam();
    const QByteArray img = HexImages::randomBytes(96, 45);
    const QByteArray hex = HexImages::dspHex(img);
    ASSERT_EQ(DSPLoader::BuildBlocks(IntelHex::parse(hex).records).blocks.size(), 4);
    const int end = 4; // the frames the radio holds as the end command comes
    auto answered = [&](FaultRule::Kind kind, const QByteArray& data) {
        FaultRule f = rule(kind, end);
        f.match = "^LDF20000;$";
        f.data = data;
        return f;
    };
    const QString stopped =
        "The ZN7 answered the DSP end command with a byte that is not its acknowledgement, and "
        "then with more: that byte may be a late refusal of the closing block, and which blocks "
        "it stored cannot be told, so the load stopped";
    // Whether the stray byte came with the "A" or apart decides which of
    // two lines says so.
    const QString stoppedInOnePiece =
        "The ZN7 answered the DSP end command with something other than its acknowledgement: "
        "which blocks it stored cannot be told, so the load stopped";
    const struct {
        const char* name;
        FaultRule fault;
        bool complete;
    } cases[] = {
        {"a_semicolon_behind_its_acknowledgement", answered(FaultRule::Replace, "A;"), true},
        {"its_acknowledgement_damaged", answered(FaultRule::Replace, "@"), true},
        {"a_semicolon_ahead_of_its_acknowledgement", answered(FaultRule::Stale, ";"), false},
        {"a_zero_byte_ahead_of_its_acknowledgement", answered(FaultRule::Stale, QByteArray(1, '\0')),
         false},
    };
    start(radio, hex);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        quiesce();
        ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
        sim.addFault(c.fault);
        sim.clearLog();
        lines.clear();
        report.failures.clear();
        EXPECT_EQ(DSPLoader::Load2(report, dspLabels), c.complete) << lines.join("\n").toStdString();
        EXPECT_EQ(sim.dspFlash(), img + QByteArray(32, char(0xFF)));
        EXPECT_TRUE(sim.dspLoadEnded());
        EXPECT_EQ(logged("DSP firmware load is complete"), c.complete)
            << lines.join("\n").toStdString();
        if (!c.complete) {
            EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
            EXPECT_EQ(lines.filter(stopped).size() + lines.filter(stoppedInOnePiece).size(), 1)
                << lines.join("\n").toStdString();
            // The radio was not asked what it runs: what the load left is
            // not known, and no revision read before it is shown.
            EXPECT_EQ(dspInstalled, "N/A");
            continue;
        }
        EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("|").toStdString();
        EXPECT_EQ(lines.filter(QRegularExpression(
                                   "^The ZN7 answered the DSP end command with (something other "
                                   "than its acknowledgement|more than its acknowledgement|one "
                                   "byte that is not its acknowledgement, and nothing after it): "
                                   "the revision it reports after its restart tells whether it "
                                   "took the load$"))
                      .size(),
                  1)
            << lines.join("\n").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Radios, DspFrameFate,
    ::testing::Values(DspRadio{zn7sim::LoneSemicolon::Echo, Route::Tcp, false},
                      DspRadio{zn7sim::LoneSemicolon::Echo, Route::Pty, true},
                      DspRadio{zn7sim::LoneSemicolon::Unknown, Route::Tcp, false},
                      DspRadio{zn7sim::LoneSemicolon::Unknown, Route::Tcp, true},
                      DspRadio{zn7sim::LoneSemicolon::Unknown, Route::Pty, false},
                      DspRadio{zn7sim::LoneSemicolon::Unknown, Route::Pty, true},
                      DspRadio{zn7sim::LoneSemicolon::Echo, Route::Tcp, true},
                      DspRadio{zn7sim::LoneSemicolon::Echo, Route::Pty, false}),
    [](const ::testing::TestParamInfo<DspRadio>& info) {
        return (zn7sim::loneSemicolonName(info.param.answer) + '_' + routeName(info.param.route)
                + (info.param.paced ? "_paced" : "_instant"))
            .toStdString();
    });

// A frame that drew no answer is never sent again, whatever the fillers
// then draw: what arrives after a lost "A" and one lost or damaged byte of
// the answer to the first filler is exactly what arrives from a frame that
// lost a byte on its way and was refused once a filler completed it. A
// radio that answers a lone ";" with "?;", the ";" of its answer to the
// first filler lost; and one that answers ";" (on a serial line, where the
// opening shows its kind), that ";" turned into "?" by one flipped bit
// (0x3B to 0x3F). Each after the "A" of the first, a middle and the last
// frame was lost: the radio holds every frame up to that one, each once.
class DspSilentFrame : public LoaderSim {};

TEST_F(DspSilentFrame, IsNeverSentAgainWhateverTheFillersDraw)
{
    const QByteArray img = HexImages::randomBytes(32 * 6, 52);
    const QByteArray hex = HexImages::dspHex(img);
    const DSPLoader::BlockPlan plan = DSPLoader::BuildBlocks(IntelHex::parse(hex).records);
    ASSERT_EQ(plan.blocks.size(), 7); // six image frames and the closing one
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath = file("fdsp0290.hex", hex);
    const struct {
        const char* name;
        zn7sim::LoneSemicolon answer;
        Route route;
        FaultRule::Kind wire; // on the answer to the first filler
        int offset;
        int bit;
    } radios[] = {
        {"question_mark_radio_its_semicolon_lost", zn7sim::LoneSemicolon::Unknown, Route::Tcp,
         FaultRule::LoseByte, 1, 0},
        {"semicolon_radio_its_semicolon_flipped", zn7sim::LoneSemicolon::Echo, Route::Pty,
         FaultRule::FlipBit, 0, 2},
    };
    for (const auto& r : radios) {
        sim.setLoneSemicolon(r.answer);
        connect(r.route);
        ASSERT_EQ(RadioState::m_loneSemicolonAnswer,
                  r.answer == zn7sim::LoneSemicolon::Unknown ? "?;" : ";");
        for (int frame : {0, 3, int(plan.blocks.size()) - 1}) {
            SCOPED_TRACE(std::string(r.name) + ", frame " + std::to_string(frame));
            sim.clearFaults();
            quiesce();
            // Counted from here: the load's answers are the frames' "A"s,
            // so the first filler's answer is the one after the silent frame.
            sim.addFault(rule(FaultRule::Drop, frame));
            FaultRule damaged;
            damaged.kind = r.wire;
            damaged.answer = frame + 1;
            damaged.offset = r.offset;
            damaged.bit = r.bit;
            damaged.times = 1;
            sim.addFault(damaged);
            sim.clearLog();
            report.clear();
            EXPECT_FALSE(DSPLoader::Load2(report, dspLabels));
            QByteArray stored;
            for (int i = 0; i <= frame; ++i)
                stored += plan.blocks[i];
            EXPECT_EQ(sim.dspFlash(), stored);
            EXPECT_EQ(sim.dspFramesAccepted(), frame + 1);
            const QByteArray header = DSPLoader::FrameHeader("LDF2;", plan.blocks[frame]);
            int sends = 0;
            for (const QByteArray& c : sim.commands())
                sends += c.startsWith(header) ? 1 : 0;
            EXPECT_EQ(sends, 1);
            EXPECT_FALSE(sim.commands().contains("LDF20000;"));
            EXPECT_TRUE(logged("No acknowledgement for DSP block "
                               + QString::number(plan.offsets[frame])
                               + ": the ZN7 may have stored it, so it is not sent again"))
                << lines.join("\n").toStdString();
            EXPECT_FALSE(logged("DSP firmware load is complete"));
            EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
        }
        io.Close();
    }
}

// The limits of the resends: an MCU block goes out five times at most. A
// closing block that draws no answer is not sent again (the radio may have
// taken it and be restarting): the radio's answer after the reset decides,
// and here it is still waiting for the block's lost byte, silent. Its lost
// "B" followed by a restart that answers nothing gives the program the
// same: the load may have taken, and the file is not blamed.
TEST_F(LoaderSim, McuBlockGoesOutFiveTimesAtMost)
{
    connect(Route::Tcp);
    const QByteArray mem = mcuMemory(2, 4);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    const MCULoader::BlockPlan plan =
        MCULoader::BuildBlocks(IntelHex::parse(HexImages::mcuHex(mem)).records);
    ASSERT_TRUE(plan.ok());
    const struct {
        const char* name;
        int block; // 2: the final block of this image
        QString line;
        QStringList boxes;
        int sends;
    } cases[] = {
        {"image_block", 1, "MCU Block write failed at address: 2176", {kProgrammingFailed}, 5},
        {"final_block", 2,
         "No acknowledgement came for the end of the download: the ZN7 may have taken it, so it "
         "is not sent again; the revision it reports after its restart tells",
         {"The MCU firmware load may have taken, but the ZN7 did not answer after its restart: "
          "its MCU revision is unknown.\n\nTurn the ZN7 off and back on, then press \"Check "
          "Revisions Now\": if the installed MCU revision is not 01.51, re-try the firmware "
          "load."},
         1},
    };
    // Every resynchronisation here is answered at its first filler. With the
    // filler's answer awaited only its real 83 ms, a late answer (a busy
    // machine) would let a second filler go first: the radio would take it
    // as the start of the next block, and the sends it logs would no longer
    // be whole blocks. Awaited long enough, only the lost bytes cause resends.
    FirmwareLoad::timings.fillerAnswerMs = 2000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setMode(zn7sim::Mode::Boot);
        Globals::m_FirmwareStatus = "BootLoader";
        sim.clearFaults();
        // A byte lost on every send: each send is completed by a filler and
        // refused, so every resend is followed by a successful resynchronisation.
        sim.addFault(rule(FaultRule::DropBytes, c.block, 10, 1, -1));
        // Each refusal comes late, as on a busy machine.
        FaultRule slow = rule(FaultRule::Delay, c.block, 0, 1, -1);
        slow.delayMs = 150;
        sim.addFault(slow);
        sim.clearLog();
        lines.clear();
        report.failures.clear();
        EXPECT_FALSE(MCULoader::Load(report, mcuLabels));
        // The bytes before the lost one tell the blocks apart.
        const QByteArray sent = c.block == 2 ? plan.finalBlock : plan.blocks[c.block];
        int sends = 0;
        for (const QByteArray& b : sim.commands())
            sends += b.size() == MCULoader::kBlockSize && b.left(10) == sent.left(10) ? 1 : 0;
        EXPECT_EQ(sends, c.sends);
        // Each send of the image block is followed by a resynchronisation.
        EXPECT_EQ(MCULoader::m_dwCurrentBlockRetries, quint32(c.sends == 5 ? 5 : 0));
        EXPECT_TRUE(logged(c.line)) << lines.join("\n").toStdString();
        EXPECT_EQ(logged("Total number of block retries was 5"), c.sends == 5);
        EXPECT_FALSE(logged("ZN7 did not acknowledge end of download"));
        EXPECT_EQ(report.failures, c.boxes);
    }
}

namespace {

// A report whose progress takes its time, as windows repainting on a busy
// machine do: what the radio sends meanwhile waits on the link.
struct SlowWindows : StringReport {
    void progress(int v, int max) override
    {
        StringReport::progress(v, max);
        QThread::msleep(100);
    }
};

// A progress window that takes its time to show each answer it traces.
struct SlowTrace : StringReport {
    void step(const QString& text) override
    {
        StringReport::step(text);
        if (text.startsWith(QLatin1String("Response ")))
            QThread::msleep(100);
    }
};

} // namespace

// A block carries its address, so storing it twice changes nothing: every
// answer to an MCU block is accounted for, and a doubt is settled by
// sending the block again, never by stopping. An "A" sent twice (30 ms
// apart) repeats an acknowledgement already counted, whether it waits
// before the next block (the windows repainting) or comes inside the next
// block's answer (at the wire rate, its block still on its way); so does a
// "D" of the handshake sent twice. A refusal with an "A" behind it, or a
// damaged "A", makes the block go again. Whatever the answers, the load
// says complete only when the radio holds the image, and fails in words
// otherwise.
TEST_F(LoaderSim, McuRepeatedAndDoubtfulAnswersAreSettledBySendingTheBlockAgain)
{
    connect(Route::Tcp);
    const int blocks = 8;
    const QByteArray mem = mcuMemory(blocks, 21);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    const MCULoader::BlockPlan plan =
        MCULoader::BuildBlocks(IntelHex::parse(HexImages::mcuHex(mem)).records);
    auto doubled = [](int block) {
        FaultRule f = rule(FaultRule::Double, block);
        f.delayMs = 30;
        return f;
    };
    auto late = [](int block, int ms) {
        FaultRule f = rule(FaultRule::Delay, block);
        f.delayMs = ms;
        return f;
    };
    FaultRule refusalInFront = rule(FaultRule::Stale, 3);
    refusalInFront.data = "?";
    // An "A" that comes in front of a refusal acknowledges nothing: the
    // radio refused the block it damaged, which must go again.
    FaultRule acknowledgementInFront = rule(FaultRule::Stale, 3);
    acknowledgementInFront.data = "A";
    FaultRule refusalApart = rule(FaultRule::Split, 3);
    refusalApart.splitAt = {1};
    refusalApart.delayMs = 30;
    FaultRule handshakeTwice = onUnit(FaultRule::Double, "^D$");
    handshakeTwice.delayMs = 30;
    handshakeTwice.times = 1;
    constexpr int kEveryBlockOnce = -1;
    constexpr int kNotCounted = -2;
    const struct {
        const char* name;
        QList<FaultRule> faults;
        bool slowWindows;
        bool mayStop;      // a composition after which stopping is sound too
        int twice;         // the one block sent twice, kEveryBlockOnce, or kNotCounted
        const char* line;  // a line the load must log ("" for none)
    } cases[] = {
        {"first_doubled_before_the_next", {doubled(0)}, true, false, kEveryBlockOnce, ""},
        {"middle_doubled_before_the_next", {doubled(4)}, true, false, kEveryBlockOnce, ""},
        {"last_doubled_before_the_closing", {doubled(blocks - 1)}, true, false, kEveryBlockOnce, ""},
        {"first_doubled", {doubled(0)}, false, false, kEveryBlockOnce, ""},
        {"middle_doubled", {doubled(4)}, false, false, kEveryBlockOnce, ""},
        {"last_doubled", {doubled(blocks - 1)}, false, false, kEveryBlockOnce, ""},
        {"handshake_doubled", {handshakeTwice}, false, false, kNotCounted, ""},
        {"refusal_and_acknowledgement_together", {refusalInFront}, false, false, 3, ""},
        {"acknowledgement_damaged", {rule(FaultRule::Garble, 3)}, false, false, 3, ""},
        // Every block arrives whole once (the damaged copy counts for none).
        // At the wire's pace the two bytes come apart and, with no window
        // to repaint, the refusal reaches the next block's answer, where
        // it cannot be told from that block's own: stopping is sound there.
        {"refusal_behind_a_foreign_acknowledgement",
         {rule(FaultRule::CorruptBytes, 3, 9, 1), acknowledgementInFront}, false,
         TestRadio::paced(), TestRadio::paced() ? kNotCounted : kEveryBlockOnce, ""},
        // The refusal comes apart from the "A" in front of it and waits
        // before the next block: it refuses the block the "A" seemed to take.
        {"refusal_apart_behind_a_foreign_acknowledgement",
         {rule(FaultRule::CorruptBytes, 3, 9, 1), acknowledgementInFront, refusalApart}, true, false,
         kEveryBlockOnce, ""},
        // The repeated "A" may come while the fillers after the 7th block's
        // refusal go out, where it cannot be told from a block the fillers
        // completed: stopping there is sound, and so is loading it all.
        {"doubled_then_next_block_damaged",
         {doubled(5), rule(FaultRule::CorruptBytes, 6, 9, 1)}, false, true, kNotCounted, ""},
        {"closing_doubled", {doubled(blocks)}, false, false, kEveryBlockOnce,
         "The ZN7 answered the end of the download with more than its acknowledgement: the "
         "revision it reports after its restart tells whether it took the load"},
        {"first_late", {late(0, 400)}, false, false, kEveryBlockOnce, ""},
        {"last_late", {late(blocks - 1, 400)}, false, false, kEveryBlockOnce, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        io.Pause(300, Wait::LinkOnly); // the last row's late answers have come
        io.ReadAll();
        sim.setMode(zn7sim::Mode::Boot);
        Globals::m_FirmwareStatus = "BootLoader";
        sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
        for (const FaultRule& f : c.faults)
            sim.addFault(f);
        sim.clearLog();
        SlowWindows slow;
        StringReport plain;
        StringReport& said = c.slowWindows ? slow : plain;
        const bool ok = MCULoader::Load(said, mcuLabels);
        const QString all = said.lines.join("\n");
        if (!c.mayStop)
            EXPECT_TRUE(ok) << all.toStdString();
        if (*c.line)
            EXPECT_TRUE(said.logged(c.line)) << all.toStdString();
        EXPECT_EQ(said.logged("MCU firmware load is complete"), ok) << all.toStdString();
        if (ok) {
            EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
            EXPECT_TRUE(sim.mcuImageValid());
            EXPECT_TRUE(said.failures.isEmpty()) << said.failures.join("|").toStdString();
            EXPECT_EQ(Globals::m_FirmwareStatus, "Main"); // restarted into the new firmware
        } else {
            EXPECT_EQ(said.failures, QStringList{kProgrammingFailed});
        }
        if (c.twice == kNotCounted)
            continue;
        for (int b = 0; b < blocks; ++b) {
            int sends = 0;
            for (const QByteArray& unit : sim.commands())
                sends += unit == plan.blocks[b] ? 1 : 0;
            EXPECT_EQ(sends, b == c.twice ? 2 : 1) << "block " << b;
        }
    }
}

// An "A" the radio sends twice, 30 ms apart, while the windows repaint
// after the block or frame it acknowledged: it waits on the link when the
// next one is about to go, and it is read, never thrown away. Before an MCU
// block it repeats the acknowledgement just counted, and the load goes on;
// before a DSP frame, which the radio stores after the one before, it
// answers nothing asked and the load stops there: a loader that discarded
// it would go on as if nothing had come. And an MCU block answered "?"
// with an "A" 30 ms behind, waiting when the fillers would begin: the
// block goes again, and the load completes.
TEST_F(LoaderSim, DspStopsButMcuGoesOnOverBytesWaitingBeforeTheNextBlock)
{
    connect(Route::Tcp);
    auto twice = [](int block) {
        FaultRule f = rule(FaultRule::Double, block);
        f.delayMs = 30;
        return f;
    };

    const QByteArray mem = mcuMemory(6, 25);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    sim.addFault(twice(2));
    SlowWindows mcuReport;
    EXPECT_TRUE(MCULoader::Load(mcuReport, mcuLabels)) << mcuReport.lines.join("\n").toStdString();
    EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
    EXPECT_TRUE(mcuReport.failures.isEmpty()) << mcuReport.failures.join("|").toStdString();
    int blocksSent = 0;
    for (const QByteArray& unit : sim.commands())
        blocksSent += unit.size() == MCULoader::kBlockSize ? 1 : 0;
    EXPECT_EQ(blocksSent, 7); // six image blocks and the closing one, each once

    sim.clearFaults();
    sim.setMode(zn7sim::Mode::Main);
    quiesce();
    const QByteArray img = HexImages::randomBytes(200, 26);
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(img));
    sim.addFault(twice(3));
    SlowWindows dspReport;
    EXPECT_FALSE(DSPLoader::Load2(dspReport, dspLabels));
    // On a busy machine the repeat may come before the first "A" is read,
    // as part of the 4th frame's answer: the load stops there all the same.
    EXPECT_TRUE(dspReport.logged("The ZN7 sent an answer nobody asked for before DSP block 128: "
                                 "which blocks it stored cannot be told, so the load stopped")
                || dspReport.logged("The ZN7 answered DSP block 96 with something other than its "
                                    "acknowledgement: which blocks it stored cannot be told, so "
                                    "the load stopped"))
        << dspReport.lines.join("\n").toStdString();
    EXPECT_EQ(dspReport.failures, QStringList{kDspProgrammingFailed});
    EXPECT_EQ(sim.dspFlash(), img.left(128));

    sim.clearFaults();
    quiesce();
    Globals::m_FirmwareStatus = "Main"; // as the last sensing found it
    Globals::m_TraceMode = true;
    sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
    FaultRule refusalInFront = rule(FaultRule::Stale, 2);
    refusalInFront.data = "?";
    FaultRule apart = rule(FaultRule::Split, 2);
    apart.splitAt = {1};
    apart.delayMs = 30;
    sim.addFault(refusalInFront);
    sim.addFault(apart);
    sim.clearLog();
    SlowTrace traced;
    EXPECT_TRUE(MCULoader::Load(traced, mcuLabels)) << traced.lines.join("\n").toStdString();
    Globals::m_TraceMode = false;
    EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
    EXPECT_TRUE(traced.logged("Resynchronized at block 2, response ?A, sent 0, 2 attempts"))
        << traced.lines.join("\n").toStdString();
    EXPECT_TRUE(traced.failures.isEmpty()) << traced.failures.join("|").toStdString();
}

// The radio says nothing while it erases its DSP flash. One that answers
// the erase command (here a radio still in its MCU boot loader, which
// answers a command it does not know with "?;") is sent no frame at all.
TEST_F(LoaderSim, DspEraseThatIsAnsweredSendsNoFrame)
{
    connect(Route::Tcp);
    sim.setMode(zn7sim::Mode::Boot);
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(HexImages::randomBytes(96, 27)));
    const quint64 before = sim.bytesReceived();
    EXPECT_FALSE(DSPLoader::Load2(report, dspLabels));
    EXPECT_TRUE(logged("The ZN7 sent an answer nobody asked for while it erased its DSP flash "
                       "memory: no block was sent"))
        << lines.join("\n").toStdString();
    EXPECT_FALSE(logged("Sending firmware file \"fdsp0290.hex\" to DSP"));
    EXPECT_EQ(sim.bytesReceived() - before, quint64(5)); // "LDF2;" and nothing after it
    EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
}

// The closing block's "B" lost, or later than its wait: the radio took the
// block and restarted with the image. The block is not sent again; the
// revision the radio reports after its restart decides, and the log says
// in words that no acknowledgement came.
TEST_F(LoaderSim, McuClosingBlockUnacknowledgedIsJudgedByTheRevision)
{
    connect(Route::Tcp);
    const int blocks = 3;
    const QByteArray mem = mcuMemory(blocks, 23);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    const MCULoader::BlockPlan plan =
        MCULoader::BuildBlocks(IntelHex::parse(HexImages::mcuHex(mem)).records);
    FaultRule late = rule(FaultRule::Delay, blocks);
    late.delayMs = 2100; // past the wait for the "B"
    const QString noAcknowledgement = QStringLiteral(
        "No acknowledgement came for the end of the download: the ZN7 may have taken it, so it "
        "is not sent again; the revision it reports after its restart tells");
    const struct {
        const char* name;
        FaultRule fault;
        int revisionAfter;
        QStringList boxes;
    } cases[] = {
        {"b_lost", rule(FaultRule::Drop, blocks), 151, {}},
        {"b_late", late, 151, {}},
        {"b_lost_other_revision", rule(FaultRule::Drop, blocks), 150,
         {"Loaded MCU revision \"01.51\". ZN7 responded with revision \"01.50\"",
          kProgrammingFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.setMode(zn7sim::Mode::Boot);
        Globals::m_FirmwareStatus = "BootLoader";
        sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
        sim.setRevisionAfterMcuLoad(c.revisionAfter);
        sim.clearFaults();
        sim.addFault(c.fault);
        sim.clearLog();
        lines.clear();
        report.failures.clear();
        EXPECT_EQ(MCULoader::Load(report, mcuLabels), c.boxes.isEmpty())
            << lines.join("\n").toStdString();
        EXPECT_EQ(sim.commands().count(plan.finalBlock), 1);
        EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
        EXPECT_TRUE(logged(noAcknowledgement)) << lines.join("\n").toStdString();
        EXPECT_FALSE(logged("ZN7 did not acknowledge end of download"));
        EXPECT_EQ(logged("MCU firmware load is complete"), c.boxes.isEmpty());
        EXPECT_EQ(report.failures, c.boxes);
    }
}

// A foreign "?" beside the closing block's "B", arriving apart from it at
// the wire's pace: in front of the "B", or behind the last image block's
// "A" while the closing block is still on its way. The radio took the
// block and restarted with the image, deaf to the fillers, so the "B" that
// answers the first filler is no answer out of step: the block may have
// been taken, it is not sent again, and the revision the radio reports
// after its restart decides. The load completes over both routes.
TEST_F(LoaderSim, AForeignByteBesideTheClosingAcknowledgementIsNoFailure)
{
    const int blocks = 3;
    const QByteArray mem = mcuMemory(blocks, 24);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    const MCULoader::BlockPlan plan =
        MCULoader::BuildBlocks(IntelHex::parse(HexImages::mcuHex(mem)).records);
    auto apart = [](int block) {
        FaultRule f = rule(FaultRule::Split, block);
        f.splitAt = {1};
        f.delayMs = 30;
        return f;
    };
    FaultRule inFront = rule(FaultRule::Stale, blocks);
    inFront.data = "?";
    FaultRule behind = rule(FaultRule::Replace, blocks - 1);
    behind.data = "A?";
    const struct {
        const char* name;
        QList<FaultRule> faults;
    } cases[] = {
        {"in_front_of_the_b", {inFront, apart(blocks)}},
        {"behind_the_last_a", {behind, apart(blocks - 1)}},
    };
    for (Route route : {Route::Tcp, Route::Pty}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " over " + routeName(route));
            io.Close();
            sim.clearFaults();
            sim.setPacing(true);
            connect(route);
            sim.setMode(zn7sim::Mode::Boot);
            Globals::m_FirmwareStatus = "BootLoader";
            sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
            for (const FaultRule& f : c.faults)
                sim.addFault(f);
            sim.clearLog();
            report.clear();
            EXPECT_TRUE(MCULoader::Load(report, mcuLabels)) << lines.join("\n").toStdString();
            EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
            EXPECT_EQ(sim.commands().count(plan.finalBlock), 1);
            // A "B" came: the log does not say that none did.
            EXPECT_TRUE(logged("The ZN7 answered the end of the download with its acknowledgement "
                               "beside bytes that answer nothing: the ZN7 may have taken it, so it "
                               "is not sent again; the revision it reports after its restart tells"))
                << lines.join("\n").toStdString();
            EXPECT_TRUE(lines.filter("No acknowledgement came").isEmpty());
            EXPECT_TRUE(logged("MCU firmware load is complete"));
            EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("|").toStdString();
            EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
            EXPECT_EQ(mcuInstalled, "01.51");
        }
    }
}

// The end command's "A" lost: the radio took it and restarted with the
// whole image. The end command is not sent again; the revision the radio
// reports afterwards says what it runs, and the texts name no block number.
TEST_F(LoaderSim, DspEndCommandUnacknowledgedIsJudgedByTheRevision)
{
    connect(Route::Tcp);
    const QByteArray img = HexImages::randomBytes(100, 31);
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(img));
    sim.addFault(onUnit(FaultRule::Drop, "^LDF20000;$"));

    EXPECT_TRUE(DSPLoader::Load2(report, dspLabels)) << lines.join("\n").toStdString();
    EXPECT_EQ(sim.dspFlash(), img + QByteArray(28 + 32, char(0xFF)));
    EXPECT_TRUE(sim.dspLoadEnded());
    EXPECT_EQ(sim.commands().count("LDF20000;"), 1);
    EXPECT_TRUE(logged("No acknowledgement for the DSP end command: the ZN7 may have taken it, "
                       "so it is not sent again"))
        << lines.join("\n").toStdString();
    EXPECT_TRUE(logged("Loaded DSP firmware revision 02.90\nZN7 responded with revision 02.90"));
    EXPECT_TRUE(logged("DSP firmware load is complete"));
    EXPECT_TRUE(lines.filter("5000").isEmpty()) << lines.join("\n").toStdString();
    EXPECT_TRUE(report.failures.isEmpty()) << report.failures.join("|").toStdString();
    EXPECT_EQ(dspInstalled, "02.90");
}

// A DSP frame the radio refuses every time goes out ten times, then the
// load fails without the end command.
TEST_F(LoaderSim, DspFrameGoesOutTenTimesAtMost)
{
    connect(Route::Tcp);
    const QByteArray img = HexImages::randomBytes(96, 12);
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(img));
    sim.addFault(rule(FaultRule::CorruptBytes, 1, 3, 1, -1));
    EXPECT_FALSE(DSPLoader::Load2(report, dspLabels));
    const QByteArray frame = DSPLoader::FrameHeader("LDF2;", img.mid(32, 32));
    int sends = 0;
    for (const QByteArray& c : sim.commands())
        sends += c.startsWith(frame) ? 1 : 0;
    EXPECT_EQ(sends, 10);
    EXPECT_EQ(sim.dspFlash(), img.left(32));
    EXPECT_FALSE(sim.commands().contains("LDF20000;"));
    EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
}

// A radio that falls silent gets 120 fillers in one resynchronisation, then
// the load fails without the end command.
TEST_F(LoaderSim, DspResynchronisationWritesAtMost120Fillers)
{
    connect(Route::Tcp);
    const QByteArray img(64, 'x'); // no ";" among the data
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(img));
    sim.addFault(rule(FaultRule::SilentAfter, 0));
    FirmwareLoad::timings.fillerAnswerMs = 10; // a silent radio answers none
    EXPECT_FALSE(DSPLoader::Load2(report, dspLabels));
    // At the wire rate the last fillers reach the radio after the load has
    // given up on them.
    auto fillers = [&] {
        const QList<QByteArray> cmds = sim.commands();
        const int header = int(cmds.indexOf(DSPLoader::FrameHeader("LDF2;", img.mid(32, 32))));
        int n = header < 0 ? -1 : 0;
        for (int i = header + 1; header >= 0 && i < cmds.size(); ++i)
            n += int(cmds[i].count(';'));
        return n;
    };
    TestEnv::waitUntil([&] { return fillers() >= 120; }, 2000);
    EXPECT_EQ(fillers(), 120);
    const QList<QByteArray> cmds = sim.commands();
    EXPECT_FALSE(cmds.contains("LDF20000;"));
    EXPECT_EQ(report.failures, QStringList{kDspProgrammingFailed});
}

namespace {

// A report that puts faults on the wire as the load reaches a step, so
// that their counts start there: the power switched off as the next byte
// (the end command) reaches the radio, the nth answer after the restart.
struct FaultsAtSteps : StringReport {
    zn7sim::Simulator* radio = nullptr;
    QMap<QString, QList<FaultRule>> at;
    void step(const QString& text) override
    {
        StringReport::step(text);
        for (const FaultRule& f : at.value(text))
            radio->addFault(f);
    }
};

FaultRule onAnswer(FaultRule::Kind kind, int answer, int offset, int bit = 0)
{
    FaultRule f;
    f.kind = kind;
    f.answer = answer;
    f.offset = offset;
    f.bit = bit;
    f.times = 1;
    return f;
}

} // namespace

// The revision that decides a load holds only when answers read for it
// agree. The DSP end command does not take (the power goes off as it
// arrives, or it is lost on the way), so the radio still runs 02.84; one bit
// of one "RVD" reply after the restart turns it into the image's 02.85:
// either of the refresh's own, or the first or second the load then asks
// for. Over TCP the answers after "Verifying DSP firmware load" are those
// to "I;", ";" (twice where the radio answers it "?;"), "RVM;", "RVD;",
// "RVM;" three times more, "RVD;" three times more, "OM;" and the serial
// number twice, then the load's own. Whichever is damaged, the load fails
// naming the revision the radio runs.
class RevisionAfterALoad : public LoaderSim {};

TEST_F(RevisionAfterALoad, DecidesTheDspLoadOnlyByTwoAnswersThatAgree)
{
    connect(Route::Tcp);
    sim.setRevisionAfterDspLoad(285);
    dspLabels.available = "02.85";
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0285.hex", HexImages::dspHex(HexImages::randomBytes(64, 61)));
    const QString waiting = "Waiting 6 seconds for reset to complete";
    const QString verifying = "Verifying DSP firmware load";
    FaultRule powerCycle;
    powerCycle.kind = FaultRule::PowerCycle;
    powerCycle.offset = 0;
    powerCycle.times = 1;
    FaultRule endLost = onUnit(FaultRule::Ignore, "^LDF20000;$");
    endLost.times = 1;
    // "RVD02.84;" with bit 0 of its 8th byte turned: "RVD02.85;".
    auto flipped = [](int answer) { return onAnswer(FaultRule::FlipBit, answer, 7, 0); };
    const int k = TestRadio::answersUnknown() ? 1 : 0;
    const struct {
        const char* name;
        QList<FaultRule> before;   // from the load's start
        QList<FaultRule> atReset;  // from the end command on
        int reply;                 // the answer after the restart that is damaged
    } cases[] = {
        {"power_cycled_refresh_reply_flipped", {}, {powerCycle}, 3 + k},
        {"power_cycled_second_refresh_reply_flipped", {}, {powerCycle}, 7 + k},
        {"power_cycled_deciding_reply_flipped", {}, {powerCycle}, 13 + k},
        {"power_cycled_next_reply_flipped", {}, {powerCycle}, 14 + k},
        {"end_command_lost_refresh_reply_flipped", {endLost}, {}, 3 + k},
        {"end_command_lost_second_refresh_reply_flipped", {endLost}, {}, 7 + k},
        {"end_command_lost_deciding_reply_flipped", {endLost}, {}, 13 + k},
        {"end_command_lost_next_reply_flipped", {endLost}, {}, 14 + k},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        quiesce();
        ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
        ASSERT_EQ(Globals::m_strDspRevision, "02.84");
        for (const FaultRule& f : c.before)
            sim.addFault(f);
        FaultsAtSteps said;
        said.radio = &sim;
        said.at[waiting] = c.atReset;
        said.at[verifying] = {flipped(c.reply)};
        EXPECT_FALSE(DSPLoader::Load2(said, dspLabels)) << said.lines.join("\n").toStdString();
        EXPECT_FALSE(said.logged("DSP firmware load is complete"));
        EXPECT_TRUE(said.lines.filter("responded with revision 02.85").isEmpty())
            << said.lines.join("\n").toStdString();
        EXPECT_EQ(said.failures,
                  (QStringList{"Loaded DSP revision \"02.85\". DSP responded with revision \"02.84\"",
                               kDspProgrammingFailed}));
        EXPECT_EQ(dspInstalled, "02.84");
        EXPECT_EQ(sim.dspRevision(), 284);
    }
}

// No load is decided by answers read back to back only. The DSP end
// command lost, so the radio still runs 02.84, and the four "RVD" replies
// of the refresh after the reset read as the image's 02.85 (the same damage
// four times: two pairs that agree): the pairs the load asks for a moment
// later outweigh them, and the load fails naming the revision the radio
// runs. The MCU load the other way round: the radio took the image (01.51)
// and the four "RVM" replies of the refresh read 03.83, its revision
// before: the load completes.
TEST_F(RevisionAfterALoad, IsNotDecidedByAnswersReadBackToBackOnly)
{
    connect(Route::Tcp);
    sim.setRevisionAfterDspLoad(285);
    dspLabels.available = "02.85";
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0285.hex", HexImages::dspHex(HexImages::randomBytes(64, 66)));
    FaultRule endLost = onUnit(FaultRule::Ignore, "^LDF20000;$");
    endLost.times = 1;
    sim.addFault(endLost);
    FaultRule alike = onUnit(FaultRule::Replace, "^RVD;$", "RVD02.85;");
    alike.times = 4;
    FaultsAtSteps said;
    said.radio = &sim;
    said.at["Verifying DSP firmware load"] = {alike};
    EXPECT_FALSE(DSPLoader::Load2(said, dspLabels)) << said.lines.join("\n").toStdString();
    EXPECT_FALSE(said.logged("DSP firmware load is complete"));
    EXPECT_EQ(said.failures,
              (QStringList{"Loaded DSP revision \"02.85\". DSP responded with revision \"02.84\"",
                           kDspProgrammingFailed}));
    EXPECT_EQ(dspInstalled, "02.84");
    EXPECT_EQ(sim.dspRevision(), 284);

    sim.clearFaults();
    quiesce();
    const QByteArray mem = mcuMemory(2, 67);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    sim.setMode(zn7sim::Mode::Boot);
    Globals::m_FirmwareStatus = "BootLoader";
    FaultsAtSteps mcu;
    mcu.radio = &sim;
    FaultRule before = onUnit(FaultRule::Replace, "^RVM;$", "RVM03.83;");
    before.times = 4;
    mcu.at["Waiting 8 seconds for MCU reset to complete"] = {before};
    EXPECT_TRUE(MCULoader::Load(mcu, mcuLabels)) << mcu.lines.join("\n").toStdString();
    EXPECT_TRUE(mcu.logged("MCU firmware load is complete"));
    EXPECT_EQ(mcuInstalled, "01.51");
    EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
}

// A revision reply that cannot be read is asked for again; one never read
// is unknown, never a revision the radio did not send. The MCU load's
// closing "B" lost (the radio took the block and restarted with the image),
// then the first "RVM" reply after the restart has its ";" turned into "?"
// by one bit, or comes 2,014 ms late, past its wait: asked again, the
// radio's 01.51 completes the load. A radio whose every revision reply is
// unreadable leaves the revision unknown: the load says it may not have
// taken, and names no revision.
TEST_F(RevisionAfterALoad, AnUnreadableReplyIsAskedAgainAndNeverShownAsARevision)
{
    connect(Route::Tcp);
    const QByteArray mem = mcuMemory(2, 63);
    RevisionedFilename::m_mstrPath = file("fmcu0151.hex", HexImages::mcuHex(mem));
    const QString reset = "Waiting 8 seconds for MCU reset to complete";
    FaultRule lateReply = onUnit(FaultRule::Delay, "^RVM;$");
    lateReply.delayMs = 2014;
    lateReply.times = 1;
    FaultRule unreadable = onUnit(FaultRule::Replace, "^RVM;$", "RVM01.5x;");
    const QString mayNotHaveTaken = QStringLiteral(
        "The MCU firmware load may not have taken: the ZN7's MCU revision is unknown.\n\nTurn "
        "the ZN7 off and back on, then re-try the firmware load.");
    const struct {
        const char* name;
        QList<FaultRule> atReset; // counted from the closing block's restart on
        QStringList boxes;
    } cases[] = {
        // Over TCP the third answer after the restart is the one to "RVM;".
        {"semicolon_flipped", {onAnswer(FaultRule::FlipBit, 2, 8, 2)}, {}},
        {"reply_late", {lateReply}, {}},
        {"never_readable", {unreadable}, {mayNotHaveTaken}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        sim.setMode(zn7sim::Mode::Boot);
        Globals::m_FirmwareStatus = "BootLoader";
        sim.setMcuMemory(QByteArray(0x20000, char(0xFF)));
        sim.addFault(rule(FaultRule::Drop, 2)); // the closing block's "B"
        FaultsAtSteps said;
        said.radio = &sim;
        said.at[reset] = c.atReset;
        EXPECT_EQ(MCULoader::Load(said, mcuLabels), c.boxes.isEmpty())
            << said.lines.join("\n").toStdString();
        EXPECT_EQ(radioMcu(mem.size()), withChecksumWord(mem));
        EXPECT_TRUE(said.lines.filter("99.99").isEmpty() && said.failures.filter("99.99").isEmpty())
            << said.lines.join("\n").toStdString();
        EXPECT_EQ(said.failures, c.boxes);
        EXPECT_EQ(said.logged("MCU firmware load is complete"), c.boxes.isEmpty());
        EXPECT_EQ(mcuInstalled, c.boxes.isEmpty() ? "01.51" : "N/A");
        if (!c.boxes.isEmpty())
            EXPECT_TRUE(said.logged(
                "MCU verification failed: the ZN7's answers did not agree on one MCU "
                "revision, so the revision is unknown and the load may not have taken"));
        io.Pause(300, Wait::LinkOnly); // a late reply has come and gone
        io.ReadAll();
    }

    // The DSP load alike: every "RVD" reply after the restart unreadable.
    sim.clearFaults();
    quiesce();
    ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
    RevisionedFilename::m_dstrPath = RevisionedFilename::m_strpath =
        file("fdsp0290.hex", HexImages::dspHex(HexImages::randomBytes(64, 64)));
    FaultsAtSteps said;
    said.radio = &sim;
    said.at["Verifying DSP firmware load"] = {onUnit(FaultRule::Replace, "^RVD;$", "RVD02.9x;")};
    EXPECT_FALSE(DSPLoader::Load2(said, dspLabels));
    EXPECT_TRUE(sim.dspLoadEnded());
    EXPECT_TRUE(said.logged("DSP verification failed: the ZN7's answers did not agree on one "
                            "DSP revision, so the revision is unknown and the load may not have "
                            "taken"))
        << said.lines.join("\n").toStdString();
    EXPECT_EQ(said.failures,
              QStringList{"The DSP firmware load may not have taken: the ZN7's DSP revision is "
                          "unknown.\n\nTurn the ZN7 off and back on, then re-try the firmware "
                          "load."});
    EXPECT_TRUE(said.lines.filter("99.99").isEmpty());
    EXPECT_EQ(dspInstalled, "N/A");
}
