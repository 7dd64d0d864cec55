// The calibration run: the radio prepared, its settings saved and set, each
// band keyed in TUNE at 4 W and 6 W while the displayed power settles, and
// the radio handed back at the end.
#include "calibration/core/TxGainCalibration.h"

#include "calibration/core/CalibrationReplies.h"
#include "calibration/core/CalibrationReport.h"
#include "calibration/core/WizardLink.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"

namespace {

bool same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

const QString kName = QStringLiteral("Calibrate Transmitter Gain");
const QString kUnreached = QStringLiteral("The ZN7 could not be reached: its settings were not restored");
const QString kMenuShown =
    QStringLiteral("The ZN7 may still show one of its menus: leave the menu on the ZN7");
const QString kStillKeyed =
    QStringLiteral("The ZN7 did not confirm receive after TUNE: check that it is not transmitting");

} // namespace

bool TxGainCalibration::leaveMenu(const QString& name)
{
    m_fMenuShown = true;
    for (int i = 0; i < kRestoreTries; ++i) {
        if (SendCommandNoResponse(name, QStringLiteral("MN255;"), 15)) {
            m_fMenuShown = false;
            return true;
        }
        if (link().Lost())
            break;
    }
    return false;
}

TxGainCalibration::End TxGainCalibration::Fail()
{
    if (link().Lost())
        m_fLinkLostRun = true;
    // A run the user stopped did not fail: it says so, and EndRun says
    // whether the settings are back.
    const bool cancelled = m_fCancelRequested && !m_fLinkLostRun;
    const QString line = cancelled ? QStringLiteral("Calibration cancelled")
                                   : QStringLiteral("Calibration failed");
    AppendText(line);
    AppendSummaryText(line);
    m_fCancelledRun = cancelled;
    return cancelled ? End::Cancelled : End::Failed;
}

bool TxGainCalibration::ask(const QString& name, const QString& command, double timeout)
{
    const QString reply = SendCommandAndGetResponse(name, command, timeout);
    if (reply.isEmpty())
        return false;
    // A setter with its query behind it: the query's answer is the value
    // the radio now holds, and it is the one sent, or the setter did
    // something else.
    const QString sent = command.left(command.indexOf(QLatin1Char(';')) + 1);
    if (command.count(QLatin1Char(';')) < 2 || same(reply, sent.toLatin1().constData()))
        return true;
    NoteUnknownChange(name, sent, reply);
    return false;
}

void TxGainCalibration::NoteUnknownChange(const QString& name, const QString& sent, const QString& reply)
{
    AppendText(name + QStringLiteral(" The ZN7 answered \"") + reply + QStringLiteral("\" to \"") + sent
               + QStringLiteral("\""));
    noteUnconfirmed(QStringLiteral("The ZN7 may hold a value the calibration did not send (a command damaged "
                                   "on its way can set another one): check its settings"));
}

bool TxGainCalibration::askKeep(const QString& name, const QString& command, QString& keep)
{
    // A kept reply goes back to the radio as a command: it is a fact the
    // run acts on, taken from two answers that agree, since one damaged on
    // its way (a digit turned) would set another value in its place.
    keep.clear();
    QString last;
    for (int i = 0; i < kKeepReads; ++i) {
        const QString reply = SendCommandAndGetResponse(name, command, 500);
        if (reply.isEmpty())
            return false;
        if (reply == last) {
            keep = reply;
            return true;
        }
        last = reply;
    }
    const QString line = QStringLiteral("The ZN7 answered \"") + command
                         + QStringLiteral("\" differently each time it was asked (last \"") + last
                         + QStringLiteral("\"): the setting could not be saved, and the calibration stopped");
    AppendText(line);
    AppendSummaryText(line);
    return false;
}

bool TxGainCalibration::askKeep(const QString& name, const QString& command, QStringList& stack)
{
    QString reply;
    if (!askKeep(name, command, reply))
        return false;
    stack.push_back(reply);
    return true;
}

// The value kept (stored or pushed before it is compared), then set to the
// wanted one (with the query behind it) unless it reads so already.
bool TxGainCalibration::setUnless(const QString& kept, const char* wanted, const char* query,
                                  const QString& name)
{
    return same(kept, wanted) || ask(name, QLatin1String(wanted) + QLatin1String(query));
}

bool TxGainCalibration::saveAndSet(const QString& name, const char* query, QString& keep,
                                   const char* wanted)
{
    return askKeep(name, QLatin1String(query), keep) && setUnless(keep, wanted, query, name);
}

bool TxGainCalibration::saveAndSet(const QString& name, const char* query, QStringList& stack,
                                   const char* wanted, const QString& setName)
{
    return askKeep(name, QLatin1String(query), stack)
           && setUnless(stack.last(), wanted, query, setName.isEmpty() ? name : setName);
}

// ---------------------------------------------------------------------------

TxGainCalibration::End TxGainCalibration::Calibrate(const QString& shortVersion)
{
    RadioBusy::Guard guard(kName);
    if (!guard) {
        AppendText(LinkState::busyText() + QStringLiteral(" The calibration was not started."));
        return End::Busy;
    }
    AppendText(QStringLiteral("Dorventa ZN7 Utility for Linux Revision ") + shortVersion);
    AppendText(RevisionLine());
    const End end = StartCalibration();
    EndRun();
    return end;
}

TxGainCalibration::End TxGainCalibration::StartCalibration()
{
    m_totalticks = double(link().Microseconds());
    m_bRestoreInitial = true;
    m_fErrorStop = false;
    // A run starts clean: no cancel left over from the last one, and nothing
    // of an earlier run that the restoration could send.
    m_fCancelRequested = false;
    m_stallUnkeyed = false;
    m_fTuneStarted = false;
    m_bRestoreSent = false;
    m_fMenuShown = false;
    m_fLinkLostRun = false;
    m_fCancelledRun = false;
    m_fAllBack = false;
    m_fRefusedRun = false;
    m_unconfirmed.clear();
    EmptyPhase1OriginalValues();

    // Prepare the radio.
    if (!SendCommandNoResponse(QStringLiteral("TextTerminalOff"), QStringLiteral("TT0;"), 15)
        || !SendCommandNoResponse(QStringLiteral("SetVfoDisplayNormal"), QStringLiteral("DB00;"), 15))
        return Fail();
    const QString tq = SendCommandAndGetResponse(QStringLiteral("SetReceive"), QStringLiteral("TQ;"), 500);
    if (tq.isEmpty())
        return Fail();
    if (same(tq, "TQ1;") && !SendCommandNoResponse(QStringLiteral("SetReceive"), QStringLiteral("RX;"), 500))
        return Fail();

    m_strCurrentState = QStringLiteral("TxGainTestTxTest");
    if (IsTxTest()) {
        AppendText(QStringLiteral("Tx Gain Calibration requires that your ZN7 be in TX NORM, not TX TEST"));
        AppendText(QStringLiteral("Tx Gain Calibration Failed"));
        return End::Refused;
    }
    // Without the icons nothing tells whether the radio is in TX TEST.
    if (m_strIconDataResponse.isEmpty() && !link().Lost() && !m_fRefusedRun) {
        const QString line =
            QStringLiteral("The ZN7 did not answer when asked whether it is in TX TEST (\"IC;\")");
        AppendText(line);
        AppendSummaryText(line);
    }
    if (m_strIconDataResponse.isEmpty())
        return Fail();

    // Save the settings the run changes, and set them. A menu value is read
    // and set in whichever menu the radio shows: any menu shown is left
    // first, so that a selection the radio did not take leaves none shown
    // and the menu value's query is refused, never answered by another.
    if (!SendCommandNoResponse(QStringLiteral("SelectMenuTunePower"), QStringLiteral("MN255;"), 15))
        return Fail();
    m_fMenuShown = true;
    if (!SendCommandNoResponse(QStringLiteral("SelectMenuTunePower"), QStringLiteral("MN058;"), 250)
        || !saveAndSet(QStringLiteral("TxGainSetTunePower"), "MP;", m_strOriginalTunePower, "MP000;")
        || !SendCommandNoResponse(QStringLiteral("ExitMenuTunePower"), QStringLiteral("MN255;"), 15))
        return Fail();
    m_fMenuShown = false;
    if (!saveAndSet(QStringLiteral("TxGainSetJ6"), "J6;", m_strOriginalJ6, "J60;")
        || !askKeep(QStringLiteral("TxGainSaveVfoA"), QStringLiteral("FA;"), m_strOriginalVfoA)
        || !askKeep(QStringLiteral("TxGainSaveVfoB"), QStringLiteral("FB;"), m_strOriginalVfoB)
        || !askKeep(QStringLiteral("TxGainSaveRitOffse"), QStringLiteral("RO;"), m_strOriginalRitOffset)
        || !saveAndSet(QStringLiteral("TxGainSetRitOff"), "RT;", m_strOriginalRit, "RT0;")
        || !saveAndSet(QStringLiteral("TxGainSetXitOff"), "XT;", m_strOriginalXit, "XT0;")
        || !askKeep(QStringLiteral("TxGainSaveBandNumber"), QStringLiteral("BN;"), m_strOriginalBand))
        return Fail();
    m_fMenuShown = true;
    if (!SendCommandNoResponse(QStringLiteral("SelectMenuWJF9"), QStringLiteral("MN023;"), 250)
        || !saveAndSet(QStringLiteral("TxGainSetWJF9"), "MP;", m_strOriginalWJF9, "MP001;")
        || !SendCommandNoResponse(QStringLiteral("ExitMenuWJF9"), QStringLiteral("MN255;"), 15))
        return Fail();
    m_fMenuShown = false;

    if (stopping())
        return Fail();

    for (int band = 0; band < kBands; ++band) {
        m_ixBandNumber = band;
        if (stopping())
            return Fail();
        const QString bn = QStringLiteral("BN") + QString::number(band).rightJustified(2, QLatin1Char('0'))
                           + QStringLiteral(";BN;");
        if (!ask(QStringLiteral("TxGainSetBandNumber"), bn, 1500))
            return Fail();
        if (!askKeep(QStringLiteral("TxGainSaveVfoA"), QStringLiteral("FA;"), strRestoreBandVfoArray))
            return Fail();
        const QString& frequency = c_apszCalibrationFrequencies.at(band);
        AppendText(QStringLiteral("Calibrating at ") + BandMegahertz() + QStringLiteral(" MHz"));
        if (!ask(QStringLiteral("TxGainSetVfoA"), frequency + QStringLiteral("FA;"))
            || !saveAndSet(QStringLiteral("TxGainSetXitOff"), "XT;", strRestoreBandXITArray, "XT0;")
            || !saveAndSet(QStringLiteral("TxGainSetAntenna"), "AN;", strRestoreBandANTArray, "AN1;"))
            return Fail();
        m_calibrationType = 0;
        if (!saveAndSet(QStringLiteral("TxGainSavePower"), "PC;", strRestoreBandPowerArray, "PC004;",
                        QStringLiteral("TxGainSetPower"))
            || !KeyedPhase(QStringLiteral("ZN7 did not respond to RX; ")))
            return Fail();
        m_calibrationType = 1;
        if (!ask(QStringLiteral("TxGainSetPower"), QStringLiteral("PC006;PC;"))
            || !KeyedPhase(QStringLiteral("ZN7 did not respond to RX;")))
            return Fail();
        // A band whose own settings the radio did not confirm stops the
        // run: the radio is not doing what it is told.
        if (!RestoreBand())
            return Fail();
    }

    ElapsedTime();
    AppendText(QStringLiteral("Calibration succeeded"));
    AppendSummaryText(QStringLiteral("Calibration succeeded"));
    return End::Succeeded;
}

bool TxGainCalibration::IsTxTest()
{
    getIconData();
    // The exchange takes only an icon reply: a late or foreign answer is
    // never read as icons.
    return CalibrationReplies::ShowsTxTest(m_strIconDataResponse);
}

void TxGainCalibration::getIconData()
{
    m_strIconDataResponse = SendCommandAndGetResponse(m_strCurrentState, QStringLiteral("IC;"), 500);
}

bool TxGainCalibration::StartTune()
{
    // A cancelled run keys the transmitter no more.
    if (stopping())
        return false;
    // From here the radio may be keyed until it confirms receive.
    m_fTuneStarted = true;
    m_keyWatch.start();
    m_tuneStartedUs = double(link().Microseconds());
    if (!SendCommandNoResponse(QStringLiteral("TxGainStartTune"), QStringLiteral("SWH16;"), 100))
        return false;
    for (int i = 0; i < kAttempts && !m_fRefusedRun; ++i) {
        if (same(SendCommandAndGetResponse(QStringLiteral("TxGainStartTune"), QStringLiteral("TQ;"), 500),
                 "TQ1;"))
            return true;
    }
    if (!m_fRefusedRun)
        AppendText(QStringLiteral("TxGainStartTune Invalid response to \"TQ;\""));
    return false;
}

// TUNE at the phase's power, the power sampled until it settles (or the
// band is skipped), and back to receive; false when the run must fail.
bool TxGainCalibration::KeyedPhase(const QString& noReceiveText)
{
    return StartTune() && SamplePhase() != Phase::Failed
           && ReturnToReceive(QStringLiteral("SetReceive4W"), noReceiveText);
}

bool TxGainCalibration::ReturnToReceive(const QString& name, const QString& logText)
{
    for (int i = 0; i < kAttempts; ++i) {
        // A refused "RX;" (or a refused "TQ;") is sent again: the
        // transmitter must go off, and only the radio's "TQ0;" says it did.
        const int refusalsBefore = m_refusals;
        SendCommandNoResponse(name, QStringLiteral("RX;"), 500);
        const QString reply = SendCommandAndGetResponse(name, QStringLiteral("TQ;"), 500);
        if (reply.isEmpty() && (m_refusals == refusalsBefore || link().Lost()))
            return false;
        if (same(reply, "TQ0;")) {
            m_fTuneStarted = false;
            return true;
        }
    }
    AppendText(logText);
    return false;
}

// ---------------------------------------------------------------------------
// The end of a run.

void TxGainCalibration::EndRun()
{
    if (!RestorePending())
        return;
    RadioBusy::Guard guard(kName);
    if (!guard)
        return; // another operation holds the radio; a later call hands it back
    // A link that goes on the way is opened again, once. One that goes
    // again leaves the radio not handed back, and the user is told so.
    m_handingBack = true;
    if (HandBack() && HandBack())
        ReportUnreached();
    m_handingBack = false;
    ReportEnd();
}

void TxGainCalibration::ReportUnreached()
{
    if (m_fTuneStarted) {
        AppendText(kStillKeyed);
        AppendSummaryText(kStillKeyed);
    }
    AppendText(kUnreached);
    AppendSummaryText(kUnreached);
    NameAllUnrestored();
}

void TxGainCalibration::ReportEnd()
{
    for (const QString& line : m_unconfirmed) {
        AppendText(line);
        AppendSummaryText(line);
    }
    m_fAllBack = m_bRestoreSent && m_unconfirmed.isEmpty() && !link().Lost();
    m_unconfirmed.clear();
    // A cancelled run says where it left the radio.
    if (m_fCancelledRun && m_fAllBack) {
        const QString back =
            QStringLiteral("The ZN7 is in receive with its settings as they were before the calibration");
        AppendText(back);
        AppendSummaryText(back);
    }
    // A run the link ended, or settings it kept from going back, end with
    // what went and what to do, not with a fault of the radio's.
    if (m_fLinkLostRun || (RestorePending() && link().Lost()))
        m_report.failure(LinkState::lostText(m_fLinkLostRun ? QStringLiteral("Calibration failed")
                                                            : QStringLiteral("The ZN7's settings were not restored")));
    m_fLinkLostRun = false;
}

bool TxGainCalibration::HandBack()
{
    if (link().Lost()) {
        AppendText(QStringLiteral("The link to the ZN7 was lost: opening it again"));
        if (!link().Reopen(m_report)) {
            ReportUnreached();
            return false;
        }
    }
    // Nothing is set while the transmitter may still be on.
    if (m_fTuneStarted
        && !ReturnToReceive(QStringLiteral("SetReceive"), QStringLiteral("ZN7 did not respond to RX;"))) {
        if (link().Lost())
            return true;
        AppendText(kStillKeyed);
        AppendSummaryText(kStillKeyed);
        const QString kept = QStringLiteral("The ZN7's settings were not restored");
        AppendText(kept);
        AppendSummaryText(kept);
        NameAllUnrestored();
        return false;
    }
    m_bRestoreSent = true;
    // A band the run left in the middle still has its entries on the lists.
    const QStringList band[] = {strRestoreBandANTArray, strRestoreBandPowerArray,
                                strRestoreBandVfoArray, strRestoreBandXITArray};
    const QStringList namedBefore = m_unconfirmed;
    // A run that failed with a menu selected leaves it first: with nothing
    // saved from that menu, the restoration would not.
    if (m_fMenuShown)
        leaveMenu(QStringLiteral("TxGainRestore"));
    if (!RestoreBand())
        NameBandLeft();
    RestoreInitial();
    // The last setter's refusal may still be on its way: a menu the radio
    // did not leave is left again, or named.
    if (SettleLastSetter(QStringLiteral("TxGainRestore")).compare("MN255;", Qt::CaseInsensitive) == 0)
        m_fMenuShown = true;
    if (m_fMenuShown && !link().Lost() && !leaveMenu(QStringLiteral("TxGainRestore")))
        noteUnconfirmed(kMenuShown);
    if (!link().Lost())
        return false;
    // The link went while the settings were going back: some of them may
    // not have reached the radio. They all go again once it is open.
    strRestoreBandANTArray = band[0];
    strRestoreBandPowerArray = band[1];
    strRestoreBandVfoArray = band[2];
    strRestoreBandXITArray = band[3];
    m_unconfirmed = namedBefore;
    m_bRestoreSent = false;
    AppendText(QStringLiteral("The link to the ZN7 was lost while its settings were being restored"));
    return true;
}

// ---------------------------------------------------------------------------
// Power sampling and SWR.

TxGainCalibration::Phase TxGainCalibration::SamplePhase()
{
    const bool fourWatts = m_calibrationType == 0;
    m_astrPowerSample = QStringList(kSamplesPerCycle, QString());
    for (m_nPowerSample = 0; m_nPowerSample < kCycles; ++m_nPowerSample) {
        if (stopping())
            return Phase::Failed;
        for (m_ixPowerSample = 0; m_ixPowerSample < kSamplesPerCycle; ++m_ixPowerSample) {
            if ((fourWatts && stopping()) || keyedTooLong())
                return Phase::Failed;
            pause(kSampleDelayMs);
            AppendTrace(fourWatts ? QStringLiteral("DelayPowerSample4W Timer Elapsed 300 ms")
                                  : QStringLiteral("DelayPowerSample6W Timer Elapsed 300 ms"));
            m_strCurrentResponse =
                SendCommandAndGetResponse(QStringLiteral("TxGainSamplePower"), QStringLiteral("DB;"), 500);
            if (m_strCurrentResponse.isEmpty())
                return Phase::Failed;
            if (StartsWith(m_strCurrentResponse, QStringLiteral("DBBND END"))) {
                if (fourWatts)
                    AppendText(QStringLiteral("Calibration skipped for Out-of-Band frequency 5.366 MHz"));
                return Phase::Skipped;
            }
            SamplePower();
            m_strCurrentResponse =
                SendCommandAndGetResponse(QStringLiteral("TxGainTestSwr"), QStringLiteral("DS;"), 500);
            if (m_strCurrentResponse.isEmpty() || !CheckSWR())
                return Phase::Failed;
            if (fourWatts) {
                if (IsSamplingComplete())
                    return m_fErrorStop ? Phase::Failed : Phase::Settled;
            } else if (stopping()) {
                return Phase::Failed;
            }
        }
        if (IsSamplingComplete())
            return m_fErrorStop ? Phase::Failed : Phase::Settled;
    }
    return m_fErrorStop ? Phase::Failed : Phase::Settled; // not reached: cycle 20 always ends it
}

bool TxGainCalibration::keyedTooLong()
{
    const double keyedMs = (double(link().Microseconds()) - m_tuneStartedUs) / 1000.0;
    if (keyedMs <= kPhaseKeyedLimitMs)
        return false;
    const QString line = QStringLiteral("TUNE has been on for ")
                         + QString::number(kPhaseKeyedLimitMs / 1000)
                         + QStringLiteral(" seconds without the power settling: calibration stopped");
    AppendText(line);
    AppendSummaryText(line);
    return true;
}

void TxGainCalibration::SamplePower()
{
    if (StartsWith(m_strCurrentResponse, QStringLiteral("DB")) && m_ixPowerSample >= 0
        && m_ixPowerSample < m_astrPowerSample.size())
        m_astrPowerSample[m_ixPowerSample] = m_strCurrentResponse.mid(2);
}

bool TxGainCalibration::IsSamplingComplete()
{
    const QStringList& s = m_astrPowerSample;
    const auto eq = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    const bool allEqual = s.size() == 4 && eq(s[0], s[1]) && eq(s[1], s[2]) && eq(s[2], s[3]);
    const QString settled = QStringLiteral("Calibration power settled at \"") + s.value(0)
                            + QLatin1Char('"');
    if (allEqual && IsGoodCalibrationPower(s[0])) {
        AppendTrace(settled);
        return true;
    }
    if (allEqual) {
        ReportWrongPower();
        AppendText(settled);
        m_fErrorStop = true;
        return true;
    }
    if (m_nPowerSample == kCycles - 1 && m_ixPowerSample == kSamplesPerCycle) {
        AppendText(QStringLiteral("Power did not settle\nSample values:"));
        for (const QString& sample : s)
            AppendText(sample + QLatin1Char('\n'));
        m_fErrorStop = true;
        return true;
    }
    return false;
}

bool TxGainCalibration::IsGoodCalibrationPower(const QString& sample) const
{
    return CalibrationReplies::IsGoodCalibrationPower(sample, m_calibrationType);
}

int TxGainCalibration::ParseSwr() const
{
    return CalibrationReplies::ParseSwr(m_strCurrentResponse);
}

bool TxGainCalibration::IsSwrLowEnough(int swr) const
{
    return m_ixBandNumber == 10 ? swr < 30 : swr < 20;
}

bool TxGainCalibration::CheckSWR()
{
    const int v = ParseSwr();
    const QString text = SwrText(v);
    if (v < 10 || IsSwrLowEnough(v)) {
        AppendTrace(QStringLiteral("SWR ") + text + QStringLiteral("-1"));
        return true;
    }
    SendCommandNoResponse(QStringLiteral("TxGainTestSwr"), QStringLiteral("RX;"), 15);
    const QString high = QStringLiteral("SWR ") + text + QStringLiteral(":1 is too high for calibration");
    AppendText(high);
    AppendSummaryText(high);
    AppendText(QStringLiteral("Verify that a dummy load is attached to ANT1"));
    return false;
}
