// The transmitter gain calibration without its window: the command
// exchange, the run that keys TUNE band by band at 4 W and 6 W, the power
// sampling and SWR checks, and the saved radio settings with their
// restoration. The wizard window (WizardWindow1) owns one and wires its
// buttons to it; it reports through a CalibrationReport and reaches the
// radio and the time only through WizardLink::current().
//
// Whatever way a run ends, the radio is handed back in receive and with the
// user's settings: EndRun() returns it to receive first (confirmed) when
// TUNE was started and not confirmed off, and only then sends the saved
// settings back, once per run, each read back and compared as the run
// reads its own; a setting the radio did not confirm is named in the log
// and the summary, and a run ended by a lost link says so. A cancelled run
// says so, and whether every setting is back; it keys the transmitter no
// more, and a run held up while TUNE may be on (a
// menu or message box left open runs its own event loop inside the run's
// wait) puts the radio back in receive from a timer and then fails.
#pragma once

#include "base/Globals.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class CalibrationReport;
class WizardLink;
namespace Exchange {
struct Result;
}

class TxGainCalibration {
public:
    explicit TxGainCalibration(CalibrationReport& report);

    // How a run ended.
    enum class End { Succeeded, Failed, Refused, Busy, Cancelled };

    // The Calibrate button's radio work: the two opening lines, the run
    // (StartCalibration), then EndRun. Holds the radio for the whole of it;
    // Busy (and a log line) when another operation holds it.
    End Calibrate(const QString& shortVersion);

    // Hands the radio back after a run: the link opened again when it was
    // lost, receive confirmed when TUNE may still be on, then the
    // interrupted band's and the initial settings sent, once per run. Safe
    // to call any number of times; later calls do nothing once the settings
    // went back.
    void EndRun();
    // True while a run's settings have not yet gone back to the radio.
    bool RestorePending() const { return m_bRestoreInitial && !m_bRestoreSent; }
    // True once the last run's settings went back, each confirmed.
    bool HandedBack() const { return m_fAllBack; }

    // --- the run
    End StartCalibration();
    bool IsTxTest();
    void getIconData();

    // --- the command exchange, the program's one (Exchange) on the run's
    // link. A reply is the answer of the kind the command asks for, whole
    // to its ";" and readable (CalibrationReplies::IsReplyTo), never what
    // else arrives around it, which goes to the log as late or unasked;
    // empty after five attempts without one, the log saying "did not
    // respond" only when no answer of its kind came (and naming what came
    // instead), else naming the answer that could not be read. A setter is
    // answered only by a refusal: SendCommandNoResponse waits its delay for
    // one and is false when the radio refused it (or the setter before it,
    // whose refusal came late); a query or a setter refused, or a refusal
    // that may be either's, ends the exchange with words in the log and the
    // summary and marks the run refused (the run then stops and hands the
    // radio back).
    bool SendCommandNoResponse(const QString& name, const QString& command, double delay);
    QString SendCommandAndGetResponse(const QString& name, const QString& command,
                                      double timeout);
    // The radio refused a command of the run: it stops at its next test.
    bool Refused() const { return m_fRefusedRun; }

    // --- power sampling and SWR
    enum class Phase { Settled, Skipped, Failed };
    Phase SamplePhase();
    void SamplePower();
    bool IsSamplingComplete();
    bool IsGoodCalibrationPower(const QString& sample) const;
    int ParseSwr() const;
    // Four equal samples at a power that is not the phase's: said in words.
    void ReportWrongPower();
    bool CheckSWR();
    bool IsSwrLowEnough(int swr) const;

    // --- saved settings, each sent back with its query behind it and
    // confirmed when the radio reads it back as saved (kRestoreTries tries).
    // RestoreBand is false when one of the band's was not confirmed: it
    // stays on its list. RestoreInitial names each one not confirmed, and
    // EndRun writes the names to the log and the summary ("The ZN7's tune
    // power may still be 0 W: check menu 58").
    bool RestoreBand();
    void RestoreInitial();
    static constexpr int kRestoreTries = 2;
    void EmptyPerBandOriginalValues();
    void EmptyPhase1OriginalValues();

    // --- log writers (the window's text areas through the report)
    void AppendText(const QString& line);
    void AppendSummaryText(const QString& line);
    void AppendTrace(const QString& line);
    void ElapsedTime();

    // --- small helpers
    static bool StartsWith(const QString& text, const QString& prefix);
    static bool IsOptionEnabled(int n);
    static bool IsWJF9Enabled() { return IsOptionEnabled(4); }
    // "ZN7 MCU revision 03.83.  RS232 speed 38400 bit/s." (on a serial
    // port; behind an adapter "... RS-232 via 192.168.1.100:8899.")
    static QString RevisionLine();
    // The band being calibrated in MHz with three decimals ("7.150").
    QString BandMegahertz() const;
    // The seconds of a run as the log shows them ("###.0": 83.4, .5).
    static QString FormatSeconds(double seconds);
    // The SWR times ten as text with one decimal (15 -> "1.5", 7 -> "0.7").
    static QString SwrText(int swrTimesTen);

    // The band table: VFO A set commands, band 0 (1.9 MHz) to 10 (52 MHz).
    static const QStringList& CalibrationFrequencies();
    static constexpr int kBands = 11;
    static constexpr int kAttempts = 5;   // tries of one exchange
    static constexpr int kKeepReads = 3;  // reads of a setting to save, for two that agree
    static constexpr int kSamplesPerCycle = 4;
    static constexpr int kCycles = 20;
    static constexpr int kSampleDelayMs = 300;
    // A wait of the run that overruns its own time by this much while TUNE
    // may be on means the run is held up: the radio goes back to receive.
    static constexpr int kStallMs = 3000;
    // The longest a phase keeps TUNE on: twice the waiting of its twenty
    // cycles of samples. Replies that come late stretch a phase far beyond
    // that (each ask may take five time-outs); it then fails instead.
    static constexpr int kPhaseKeyedLimitMs = 2 * 20 * 4 * 300;
    // The longest reply the radio sends; more pending without its ";" is
    // not a reply and is thrown away.
    static constexpr int kMaxReplyBytes = 2 * 255 + 11;
    static constexpr const char* c_pszAutoInfoCommand = "AI;";

    // --- properties (start false, zero or empty)
    bool m_fCancelRequested = false;
    bool m_bRestoreInitial = false;
    bool m_bRestoringInitial = false;
    bool m_fErrorStop = false;
    double m_totalticks = 0;
    QString m_strCurrentState;
    QString m_strIconDataResponse;
    QString m_strCurrentResponse;
    QStringList c_apszCalibrationFrequencies;
    QStringList c_apszCalibrationPowers;

    QString m_strOriginalTunePower;
    QString m_strOriginalJ6;
    QString m_strOriginalVfoA;
    QString m_strOriginalVfoB;
    QString m_strOriginalRitOffset;
    QString m_strOriginalRit;
    QString m_strOriginalXit;
    QString m_strOriginalBand;
    QString m_strOriginalWJF9;
    QStringList strRestoreBandVfoArray;
    QStringList strRestoreBandXITArray;
    QStringList strRestoreBandANTArray;
    QStringList strRestoreBandPowerArray;

    int m_ixBandNumber = 0;
    Globals::CalibrationType m_calibrationType = 0;
    QStringList m_astrPowerSample;
    int m_ixPowerSample = 0;
    int m_nPowerSample = 0;

    // TUNE was started ("SWH16;" sent) and the radio has not yet confirmed
    // receive since.
    bool m_fTuneStarted = false;
    // The settings of the current run have gone back to the radio.
    bool m_bRestoreSent = false;
    // The run selected a menu ("MN058;", "MN023;") and has not left it
    // ("MN255;") yet.
    bool m_fMenuShown = false;
    // The run failed because the link went.
    bool m_fLinkLostRun = false;
    // The run ended because the user cancelled it.
    bool m_fCancelledRun = false;
    // EndRun gave every setting back, each confirmed.
    bool m_fAllBack = false;
    // The radio refused a command since the run began; how many refusals.
    bool m_fRefusedRun = false;
    int m_refusals = 0;
    // EndRun is handing the radio back.
    bool m_handingBack = false;

private:
    // The run's link as the exchange's wire: its reads, writes and waits
    // are the run's own (WizardLink's, through pause and await).
    class RunWire;
    // What else arrived with an exchange, to the activity log (verbose) and
    // the trace.
    void noteOthers(const Exchange::Result& r);
    // A refusal in r (of the command, of the setter before it, or one that
    // may be either's) said in words; true when there was one.
    bool stoppedByRefusal(const QString& name, const Exchange::Result& r);
    // Reads what came back after the last setter of a run, waiting a moment
    // for its refusal: the refused setter (said in words), or empty.
    QByteArray SettleLastSetter(const QString& name);
    // Leaves any menu ("MN255;"), tried again once when refused; true when
    // the radio took it. m_fMenuShown says whether a menu may be shown.
    bool leaveMenu(const QString& name);
    // The run's waits (WizardLink's), noted so the key watch sees one that
    // does not come back.
    void pause(int ms);
    bool await(const std::function<bool()>& done, int timeoutMs);
    // Every 250 ms while TUNE may be on (started until receive is
    // confirmed), on the program's own clock whatever the run's is.
    void watchKeying();
    QTimer m_keyWatch;
    QElapsedTimer m_wall;
    double m_tuneStartedUs = 0; // on the run's clock
    bool keyedTooLong();
    // Cancel pressed, the run held up while keyed, or a command refused: it
    // stops at its next cancel test.
    bool stopping() const { return m_fCancelRequested || m_stallUnkeyed || m_fRefusedRun; }
    qint64 m_waitEndsMs = -1; // on m_wall; -1 while the run is not waiting
    bool m_stallUnkeyed = false;

    // An ask whose reply is kept, since it goes back to the radio as a
    // command: the query's own answer, read until two answers in a row
    // agree (kKeepReads reads at most). False (the run fails, said in
    // words) on no reply or none that agree.
    bool askKeep(const QString& name, const QString& command, QString& keep);
    bool askKeep(const QString& name, const QString& command, QStringList& stack);
    // A query, or a setter with its query behind it ("PC004;PC;"), whose
    // answer must then be the value sent: false on no answer, or (said in
    // words, see NoteUnknownChange) on another value.
    bool ask(const QString& name, const QString& command, double timeout = 500);
    // The radio answered a setter's query with another value than the one
    // sent: a setter damaged on its way may have set something else, on
    // this band or another, that nothing saved. Said in the log, and named
    // with the settings not confirmed (the radio is not handed back).
    void NoteUnknownChange(const QString& name, const QString& sent, const QString& reply);
    // Saves the reply to query and, unless it reads `wanted`, sets that.
    bool saveAndSet(const QString& name, const char* query, QString& keep, const char* wanted);
    bool saveAndSet(const QString& name, const char* query, QStringList& stack, const char* wanted,
                    const QString& setName = QString());
    bool setUnless(const QString& kept, const char* wanted, const char* query, const QString& name);
    bool StartTune();
    bool KeyedPhase(const QString& noReceiveText);
    bool ReturnToReceive(const QString& name, const QString& logText);
    // One try of EndRun's work; true when the link went on the way and the
    // radio is to be handed back again.
    bool HandBack();
    // The radio could not be reached to be handed back: the user is told,
    // and warned first when TUNE may still be on.
    void ReportUnreached();
    End Fail();

    // One saved setting sent back and read back (inside its menu when one
    // is named); false when the radio did not read it back as saved.
    // runValue: what the run set the setting to (empty when it never set
    // it, or cannot tell): a read-back of that is a setter not taken, of
    // any other value one that set something else.
    bool RestoreChecked(const QString& saved, const char* menu = nullptr,
                        const QString& runValue = QString());
    // Which setting a saved reply is, for naming it when it is not
    // confirmed.
    enum class Setting { TunePower, Tuner, J6, VfoA, VfoB, RitOffset, Rit, Xit, Band,
                         BandAntenna, BandPower, BandVfoA, BandXit };
    // The value the run set a setting to (of band, for a band's own).
    QString RunValue(Setting which, int band) const;
    // Sends one back and names it when it is not confirmed.
    void Restore(Setting which, const QString& saved, int band = -1);
    // The line that names a setting not confirmed; empty when the run
    // never changed it (it saved the very value it would have set).
    QString UnconfirmedLine(Setting which, const QString& saved, int band) const;
    // Every setting still to go back, named: nothing could be sent.
    void NameAllUnrestored();
    // The band settings left on top of the lists, named.
    void NameBandLeft();
    void noteUnconfirmed(const QString& line);
    // The named settings and, when the link went, the lost-link text, to
    // the log and the summary.
    void ReportEnd();
    QStringList m_unconfirmed; // one line each for a person

    CalibrationReport& m_report;
    WizardLink& link() const;
};
