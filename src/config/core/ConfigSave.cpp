#include "config/core/SaveRestoreZN7Config.h"

#include "base/App.h"
#include "base/Globals.h"
#include "base/SafeFile.h"
#include "link/DataIO.h"
#include "link/LinkState.h"
#include "link/OperationReport.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"

#include <QDateTime>
#include <QFileInfo>

namespace SaveRestoreZN7Config {
namespace {

// Writes the backup's lines into a temporary file that takes the chosen
// name only once every line is in it, so a failed save never costs the old
// backup; each step says what it was doing should it fail.
class BackupWriter {
public:
    BackupWriter(SafeFile::AtomicWriter& file, OperationReport& report)
        : m_file(file), m_report(report)
    {
    }

    QString error;             // what the step that failed was doing
    bool radioFailed = false;  // the step that failed was a read from the radio

    bool SaveCreationTime()
    {
        error = QStringLiteral("Error saving creation time.");
        for (const QString& line : HeaderLines(QDateTime::currentDateTime())) {
            if (!WriteLine(line))
                return false;
        }
        return true;
    }

    bool SaveZN7UtilRevisionInfo()
    {
        error = QStringLiteral("Error writing ZN7 Utility Revision info");
        return WriteLine(UtilityRevisionLine(App::ShortVersion()));
    }

    bool SaveFirmwareRevisionInfo()
    {
        error = QStringLiteral("Error writing MCU Revision");
        return WriteLine(McuRevisionLine(Globals::m_strMcuRevision));
    }

    bool SaveZN7SerialNumber()
    {
        error = QStringLiteral("Error writing Serial Number.");
        // A backup without its serial number would later restore onto any
        // radio without a question: a number that cannot be read is a
        // failed save.
        if (!ReadSerialNumber()) {
            error = QStringLiteral("Error reading Serial Number.");
            radioFailed = true;
            // A lost link is told once the save has ended, as such.
            if (!LinkState::isDown())
                m_report.failure(QStringLiteral("*Unable to read the ZN7 Serial Number at EEPROM "
                                                "address ")
                                 + AddressText(kSerialPage, kSerialOffset));
            return false;
        }
        return WriteLine(SerialNumberLine(Globals::m_SerialNumber));
    }

    bool SaveEEPROMData()
    {
        error = QStringLiteral("Error saving EEPROM Data.");
        const int total = GetMemoryByteCount();
        int done = 0;
        m_report.progress(done, total);
        const TraceFn trace = [this](const QString& line) {
            if (Globals::m_TraceMode)
                m_report.step(line);
        };
        for (int r = 0; r < s_iRangeCount; ++r) {
            const int page = s_range[r].bPage;
            for (const Chunk& c : ChunksOfRow(r, kChunkBytes)) {
                const QString reply = ReadChunkReply(page, c.offset, c.count, trace);
                if (reply.isEmpty()) {
                    error = QStringLiteral("Error reading EEPROM Data.");
                    radioFailed = true;
                    if (!LinkState::isDown())
                        m_report.failure(QStringLiteral("*Unable to read EEPROM address ")
                                         + AddressText(page, c.offset));
                    return false;
                }
                // The digits go into the file as the radio sent them.
                if (!WriteLine(Mem2Line(page, c.offset, c.count, reply.mid(8, 2 * c.count)))) {
                    reportWriteError();
                    return false;
                }
                done += c.count;
                m_report.progress(done, total);
            }
        }
        return WriteLine(CrcLine(Globals::m_dwCrc32));
    }

    // The file is complete: it takes the chosen name, or the old file stays.
    bool Commit()
    {
        if (m_file.commit())
            return true;
        error = QStringLiteral("Error saving EEPROM Data.");
        reportWriteError();
        return false;
    }

private:
    // Feeds the line to the CRC and writes it with its CR LF, whole.
    bool WriteLine(const QString& text)
    {
        CalcCrc32(text);
        return m_file.write(text.toLatin1() + "\r\n");
    }

    void reportWriteError()
    {
        m_report.failure(QStringLiteral("Error ") + QString::number(m_file.errorCode())
                         + QStringLiteral(" writing EEPROM data to file."));
    }

    SafeFile::AtomicWriter& m_file;
    OperationReport& m_report;
};

// Sends the noted modes back once, at the latest when the save ends; a
// refusal is told in the log.
struct ModesBack {
    OperationReport& report;
    ~ModesBack()
    {
        const QString refused = SendNotedModesBack();
        if (!refused.isEmpty())
            report.log(refused + QStringLiteral(" Its modes may not be what they were before the "
                                                "save."));
    }
};

// What the log says of a mode the radio did not tell.
void logUnknownModes(OperationReport& report)
{
    if (m_strOriginalQ9.isEmpty())
        report.log(QStringLiteral("The ZN7 did not tell its command-set mode (Q9): it is left "
                                  "as it is."));
    if (m_strOriginalAutoInfo.isEmpty())
        report.log(QStringLiteral("The ZN7 did not tell its auto-information mode (AI): it is "
                                  "left off."));
}

} // namespace

QString CreateTimeStampedFilename()
{
    const QDateTime now = QDateTime::currentDateTime();
    const bool haveSerial = ReadSerialNumber();
    return TimeStampedFilename(now, haveSerial, Globals::m_SerialNumber);
}

bool Save(OperationReport& report, const SavePicker& choosePath, QString* outcome)
{
    if (outcome)
        outcome->clear();
    RadioBusy::Guard guard(QStringLiteral("Save ZN7 Configuration"));
    if (!guard)
        return false;

    Globals::m_dwCrc32 = 0;
    NoteRadioModes();
    logUnknownModes(report);
    ModesBack modesBack{report};
    // The radio must not talk on its own while its memory is read; a mode
    // it refused stops the save before anything is asked.
    if (const QString refused = SendSetters({QByteArray(kAutoInfoOff), QByteArray(kTextToTerminalOff)});
        !refused.isEmpty()) {
        const QString line = QStringLiteral("Configuration was not saved - ") + refused;
        report.failure(line);
        report.log(line);
        if (outcome)
            *outcome = line;
        return false;
    }

    const QString chosen = choosePath(CreateTimeStampedFilename());
    if (chosen.isEmpty())
        return false;

    Globals::m_ConfigFolderPath = QFileInfo(chosen).absolutePath();
    QString path = chosen;
    if (!path.endsWith(QLatin1String(".ZN7Config"), Qt::CaseInsensitive))
        path += QStringLiteral(".ZN7Config");
    // The save picker does not ask before it hands back an existing name, and
    // an appended extension can meet a file the user never saw: an older
    // backup is replaced only when the user says so here.
    if (QFileInfo::exists(path)) {
        const int answer = report.ask(
            QStringLiteral("A file named \"") + QFileInfo(path).fileName()
                + QStringLiteral("\" already exists.\nDo you want to replace it?"),
            {QStringLiteral("Replace"), QStringLiteral("Cancel")}, 1, 1);
        if (answer != 0)
            return false;
    }

    SafeFile::AtomicWriter file(path);
    const bool created = file.open();

    bool ok = false;
    bool radioFailed = false;
    QString error;
    if (!created) {
        error = QStringLiteral("Cannot create the file \"") + path + QStringLiteral("\": ")
                + file.errorString();
    } else if (!RadioState::isMain()) {
        error = QStringLiteral("ZN7 is not running its main firmware.");
        radioFailed = true;
    } else {
        report.log(QStringLiteral("Saving ZN7 Configuration"));
        report.step(QStringLiteral("Saving ZN7 Configuration"));
        BackupWriter writer(file, report);
        ok = writer.SaveCreationTime() && writer.SaveZN7UtilRevisionInfo()
            && writer.SaveFirmwareRevisionInfo() && writer.SaveZN7SerialNumber()
            && writer.SaveEEPROMData() && writer.Commit();
        error = writer.error;
        radioFailed = writer.radioFailed;
    }
    // Nothing of a failed save takes the chosen name.
    if (!ok)
        file.cancel();
    QString line;
    if (ok) {
        line = QStringLiteral("Configuration was saved to \"") + path + QLatin1Char('"');
    } else if (const QString lost = radioFailed ? LinkState::lostTextIfDown(
                                                      QStringLiteral("Configuration was not saved"))
                                                : QString();
               !lost.isEmpty()) {
        // The link was lost: the file and the radio's memory are not to
        // blame.
        line = lost;
        report.failure(lost);
    } else {
        line = QStringLiteral("Configuration was not saved - ") + error;
    }
    report.log(line);
    // On the tab the file goes by its name; the log holds the whole path.
    if (outcome)
        *outcome = ok ? QStringLiteral("Configuration was saved to \"")
                            + QFileInfo(path).fileName() + QLatin1Char('"')
                      : line.section(QLatin1Char('\n'), 0, 0);
    return ok;
}

} // namespace SaveRestoreZN7Config
