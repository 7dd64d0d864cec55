#include "config/core/SaveRestoreZN7Config.h"

#include "base/Globals.h"
#include "base/ModuleReset.h"
#include "base/SafeFile.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QFileInfo>

#include <functional>

namespace SaveRestoreZN7Config {

Timings timings;

namespace {

const ModuleReset::Registration g_reset(QStringLiteral("ConfigRestore"), [] { timings = {}; });

// A backup is a few kilobytes; anything far larger is no backup.
constexpr qint64 kMaxFileBytes = 1 << 20;

const QString kIncomplete = QStringLiteral(
    "The configuration file is incomplete.\n\nCannot restore ZN7 from an incomplete "
    "configuration file.");

// The serial-number rule for one serial-number line of the file: true to go on.
bool acceptSerial(qint64 fileSerial, bool radioSerialKnown, qint64 radioSerial,
                  OperationReport& report)
{
    // A radio whose number could not be read cannot be shown to match.
    if (radioSerialKnown && fileSerial == radioSerial)
        return true;
    if (!Globals::m_AdvancedMode) {
        report.failure(QStringLiteral("The Serial Number within the restore file\ndoes not match the Serial "
                            "Number of your ZN7.\nRestore cannot continue."));
        return false;
    }
    const QString text = QStringLiteral(
        "The Serial Number within the restore file does not match the Serial Number of your "
        "ZN7.\n\nYou really shouldn't restore this radio from this file. It very probably won't "
        "help.\n\nIf you continue anyway, all calibration and configuration steps may need to be "
        "redone, including those normally done only at the factory.\n\nPress No to abandon "
        "restore\nPress Yes to continue anyway.");
    // "No" is the default, and closing the question abandons the restore too.
    const int answer = report.ask(text, {QStringLiteral("No"), QStringLiteral("Yes")}, 0, 0);
    return answer == 1;
}

// Everything the verify pass decides, in the order the user meets it.
bool fileAccepted(const ConfigFileScan& scan, bool radioSerialKnown, qint64 radioSerial,
                  OperationReport& report)
{
    const auto tell = [&report](const QString& text) { report.failure(text); };
    // Whether the file is intact and sound comes first: a changed file is
    // reported as such, and nobody is asked about the serial number of a
    // file that would be refused anyway.
    if (scan.crcStop) {
        for (const QString& m : scan.crcMessages)
            tell(m);
        return false;
    }
    if (!scan.crcLineFound) {
        tell(kIncomplete);
        return false;
    }
    if (!scan.crcVerified) {
        tell(QStringLiteral("The configuration file has been modified since it was "
                            "written.\n\nCannot restore ZN7 from a modified configuration file."));
        return false;
    }
    // The CRC only proves that nobody changed the file since it was written;
    // what was written must still make sense before a byte of it is sent.
    if (!scan.malformedLines.empty()) {
        tell(QStringLiteral("Line %1 of the configuration file is not a valid data "
                            "line.\n\nCannot restore ZN7 from a damaged configuration file.")
                 .arg(scan.malformedLines.front()));
        return false;
    }
    // Only a file that holds every range exactly once restores the radio's
    // whole configuration; anything less is incomplete, however it is signed.
    if (!scan.badRows.empty()) {
        report.log(QStringLiteral("The configuration file does not hold EEPROM page %1 exactly "
                                  "once.")
                       .arg(PageOfRow(scan.badRows.front()), 3, 10, QLatin1Char('0')));
        tell(kIncomplete);
        return false;
    }
    for (qint64 serial : scan.serials) {
        if (!acceptSerial(serial, radioSerialKnown, radioSerial, report))
            return false;
    }
    return scan.result;
}

// How far a write pass got: the writes it sends, and how many of them were
// read back equal before it stopped.
struct WritePass {
    bool begun = false;
    int confirmed = 0;
    int total = 0;
    // Why the restart after the writes is not confirmed (empty: it is, or
    // the link was lost before it could be).
    QString notRestarted;
};

int writesInAFile()
{
    int n = 0;
    for (int r = 0; r < kRangeRows; ++r)
        n += int(ChunksOfRow(r, 64).size());
    return n;
}

// What a write pass that began and did not end well leaves the person with:
// how far it got, what the radio may hold now, and what to do. file names
// the file as the person should meet it (its path in the log, its name on
// the page).
QString stoppedPartWay(const WritePass& pass, const QString& file)
{
    const QString again = QStringLiteral("restore again from the same file (\"") + file
                          + QStringLiteral("\").");
    if (pass.confirmed == pass.total && !pass.notRestarted.isEmpty())
        return QStringLiteral("All %1 writes to the ZN7's memory were confirmed, but the ZN7 may "
                              "not have restarted with them: %2. Switch the ZN7 off and back on "
                              "to restart it.")
            .arg(pass.total)
            .arg(pass.notRestarted);
    if (pass.confirmed == pass.total)
        return QStringLiteral("All %1 writes to the ZN7's memory were confirmed, but the ZN7 may "
                              "not have been reset: ")
                   .arg(pass.total)
               + again;
    return QStringLiteral("%1 of the %2 writes to the ZN7's memory were confirmed. The ZN7 may "
                          "now hold part of the file and part of its old settings: ")
               .arg(pass.confirmed)
               .arg(pass.total)
           + again;
}

// After the MCU reset: the radio answers again, its revision read as the
// loaders read it (asked again while it may still be starting), and a
// command-set mode that a restart would have put back to "0" is asked where
// it tells (the hidden mode entered, or a mode other than "0" noted). Empty
// when the restart is confirmed, or when the link was lost meanwhile (the
// caller tells that); else why it is not, for the person.
QString confirmRestart(bool hiddenEntered, OperationReport& report)
{
    const QString refusedReset = QStringLiteral("it refused the reset command (it answered \"?;\")");
    bool answered = false;
    for (int attempt = 0; attempt < kReadTries && !answered; ++attempt) {
        const ::Exchange::Result r = ::Exchange::Ask(QByteArrayLiteral("RVM;"));
        ::Exchange::LogOthers(r, &report);
        if (LinkState::isDown())
            return QString();
        // A refusal that came for the reset (late), or one that may be the
        // reset's: its ";" lost on the way, the reset and the question after
        // it are one command the radio does not know.
        if (r.outcome == ::Exchange::Outcome::SetterRefused)
            return refusedReset;
        if (r.setterRefused())
            return QStringLiteral("it answered \"?;\" to the reset command or to the question "
                                  "after it");
        answered = r.answered() && RadioState::ParseRevisionText(QString::fromLatin1(r.answer.mid(3, 5))) >= 0;
    }
    if (!answered)
        return QStringLiteral("it did not answer its revision read after the reset");
    const bool tells = hiddenEntered
                       || (!m_strOriginalQ9.isEmpty()
                           && m_strOriginalQ9.compare(QLatin1String("Q90;"), Qt::CaseInsensitive) != 0);
    if (!tells)
        return QString();
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
        const ::Exchange::Result r = ::Exchange::Ask(QByteArray(kAskCommandSet));
        ::Exchange::LogOthers(r, &report);
        if (LinkState::isDown())
            return QString();
        if (!r.answered())
            continue;
        if (r.answer.toUpper() == "Q90;")
            return QString();
        return QStringLiteral("its command-set mode was still \"") + QString::fromLatin1(r.answer)
               + QStringLiteral("\" after the reset, which a restart sets back to \"Q90;\"");
    }
    return QStringLiteral("it did not answer its command-set question after the reset");
}

// The write pass: sends the file's bytes in writes of up to 64, each read
// back; resets the MCU only when every byte went in. pass tells how far it
// got.
bool RestoreData(const ConfigFileScan& scan, OperationReport& report, WritePass& pass)
{
    const int total = GetMemoryByteCount();
    int done = 0;
    // Older firmware takes the writes only in its hidden command mode: a
    // refusal of it stops the restore before anything is written.
    const bool hidden = NeedsHiddenCommandMode(Globals::m_dwMcuRevision);
    if (hidden) {
        if (const QString refused = EnterHiddenCommandMode(); !refused.isEmpty()) {
            if (!LinkState::isDown()) {
                report.failure(refused);
                report.log(refused);
            }
            return false;
        }
    }
    pass = WritePass{true, 0, writesInAFile()};
    for (int r = 0; r < kRangeRows; ++r) {
        const int page = PageOfRow(r);
        for (const Chunk& c : ChunksOfRow(r, 64)) {
            QByteArray data(c.count, '\0');
            for (int i = 0; i < c.count; ++i)
                data[i] = char(scan.bytes[r][c.offset + i]);
            const WriteCheck check = WriteChunkChecked(page, c.offset, data);
            if (check != WriteCheck::Held) {
                // A lost link is told once the restore has ended, as such.
                // A read-back that never came says nothing of the bytes: they
                // may be in, and the radio is not blamed for refusing them.
                if (!LinkState::isDown()) {
                    const QString why =
                        check == WriteCheck::NotConfirmed
                            ? QStringLiteral("The write to EEPROM address ")
                                  + AddressText(page, c.offset)
                                  + QStringLiteral(" was sent, but could not be confirmed: the ZN7 "
                                                   "did not answer when it was read back.")
                            : QStringLiteral("Unable to write EEPROM address ")
                                  + AddressText(page, c.offset);
                    report.failure(why);
                    // The box goes; the log keeps why the restore stopped.
                    report.log(why);
                }
                // A half-written radio is not reset: the user can restore
                // again at once.
                return false;
            }
            done += c.count;
            ++pass.confirmed;
            report.progress(done, total);
        }
    }
    report.progress(done, 0);
    report.step(QStringLiteral("Resetting MCU"));
    const ::Exchange::Result reset = ResetMcu();
    if (reset.refused() || reset.setterRefused()) {
        pass.notRestarted = QStringLiteral("it refused the reset command (it answered \"?;\")");
    } else if (!LinkState::isDown()) {
        DataIO::instance().Pause(timings.resetWaitMs, Wait::RunEvents);
        // What came while it restarted is read by the first question after
        // it, never flushed unseen.
        if (!LinkState::isDown())
            pass.notRestarted = confirmRestart(hidden, report);
    }
    if (!pass.notRestarted.isEmpty()) {
        const QString why = QStringLiteral("The ZN7 may not have restarted after its reset: ")
                            + pass.notRestarted
                            + QStringLiteral(". Switch the ZN7 off and back on to restart it.");
        report.failure(why);
        report.log(why);
        return false;
    }
    // Lost before the restart was confirmed: not reported as done
    // (restoring again does no harm).
    return !LinkState::isDown();
}

} // namespace

bool Restore(OperationReport& report, const OpenPicker& choosePath, QString* outcome)
{
    if (outcome)
        outcome->clear();
    RadioBusy::Guard guard(QStringLiteral("Restore ZN7 Configuration"));
    if (!guard)
        return false;

    NoteRadioModes();
    // The radio must not talk on its own while its memory is written.
    const QString quietRefused =
        SendSetters({QByteArray(kTextToTerminalOff), QByteArray(kAutoInfoOff)});
    bool modesSent = false;
    auto sendModesBack = [&] {
        if (modesSent)
            return;
        modesSent = true;
        const QString refused = LeaveHiddenCommandMode();
        if (!refused.isEmpty())
            report.log(refused + QStringLiteral(" Its modes may not be what they were before the "
                                                "restore."));
    };
    struct Finally {
        std::function<void()> f;
        ~Finally() { f(); }
    } finally{sendModesBack};

    // The file's serial number is checked against the radio as it is now.
    const bool radioSerialKnown = ReadSerialNumber();
    const qint64 radioSerial = Globals::m_SerialNumber;

    if (!quietRefused.isEmpty()) {
        const QString line = QStringLiteral("Configuration was not restored - ") + quietRefused;
        report.failure(line);
        report.log(line);
        if (outcome)
            *outcome = line;
        return false;
    }

    const QString path = choosePath();
    if (path.isEmpty())
        return false;
    Globals::m_ConfigFolderPath = QFileInfo(path).absolutePath();
    if (path.right(9).compare(QLatin1String("ZN7Config"), Qt::CaseInsensitive) != 0) {
        report.failure(QStringLiteral("This is not a valid ZN7Config file!\nRestore canceled."));
        return false;
    }

    // The file is read once; both passes work on these bytes, so what was
    // checked is what gets written. Only a regular file of a backup's size
    // is read: a device or a FIFO under a backup's name is never opened.
    QByteArray bytes;
    QString why;
    const bool readable = SafeFile::ReadRegular(path, kMaxFileBytes, &bytes, &why);

    bool result = false;
    bool radioFailed = false; // the radio, not the file, stopped the restore
    WritePass pass;
    if (!readable) {
        report.log(QStringLiteral("Cannot read the configuration file \"") + path
                   + QStringLiteral("\": ") + why + QLatin1Char('.'));
    } else if (LinkState::isDown()) {
        // Told below: the serial number could not be read for want of the
        // link, and no question about it is asked.
        radioFailed = true;
    } else if (!RadioState::isMain()) {
        report.log(QStringLiteral("ZN7 is not running its main firmware."));
    } else {
        report.log(QStringLiteral("Verifying configuration file"), true);
        report.step(QStringLiteral("Verifying configuration file"));
        const ConfigFileScan scan = ScanConfigFile(bytes);
        Globals::m_dwCrc32 = scan.crcRegister;
        if (fileAccepted(scan, radioSerialKnown, radioSerial, report)) {
            report.log(QStringLiteral("Restoring configuration"));
            report.step(QStringLiteral("Restoring configuration"));
            report.progress(0, GetMemoryByteCount());
            result = RestoreData(scan, report, pass);
            radioFailed = !result;
        }
    }

    sendModesBack();
    // A write pass that stopped part way has changed the radio: the person
    // is told how far it got and what to do wherever the outcome is shown.
    const bool partWay = !result && pass.begun;
    const QString head = QStringLiteral("Configuration was not restored");
    QString line, onPage;
    if (result) {
        line = QStringLiteral("Configuration was restored from \"") + path + QLatin1Char('"');
        onPage = QStringLiteral("Configuration was restored from \"") + QFileInfo(path).fileName()
                 + QLatin1Char('"');
    } else if (const QString lost = radioFailed ? LinkState::lostTextIfDown(head) : QString();
               !lost.isEmpty()) {
        // The link was lost: the file and the radio's memory are not to
        // blame. What the pass did stays true once the link is back, so it
        // follows the cause on lines of its own.
        line = lost;
        onPage = lost.section(QLatin1Char('\n'), 0, 0);
        if (partWay) {
            line += QLatin1Char('\n') + stoppedPartWay(pass, path);
            onPage += QLatin1Char('\n') + stoppedPartWay(pass, QFileInfo(path).fileName());
        }
        report.failure(line);
    } else if (partWay) {
        line = head + QStringLiteral(": ") + stoppedPartWay(pass, path);
        onPage = head + QStringLiteral(": ") + stoppedPartWay(pass, QFileInfo(path).fileName());
    } else {
        line = onPage = head;
    }
    report.log(line);
    // On the tab the file goes by its name; the log holds the whole path.
    if (outcome)
        *outcome = onPage;
    return result;
}

} // namespace SaveRestoreZN7Config
