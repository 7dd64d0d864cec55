/*
 * Writes the backup as lines of text: header, revisions, the serial number when it can be got, the
 * EEPROM chunks and last a CRC line. Save() holds the radio, settles the file name and then runs
 * the steps in that order, stopping at the first that fails. The steps share the open file, the
 * running CRC and m_ErrorText, which each sets before its work so that Save() can show why it
 * ended.
 */
#include "config/SaveRestoreZN7Config.h"

#include "app/App.h"
#include "app/core/Globals.h"
#include "app/Prompter.h"
#include "config/ConfigProgress.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "mainwindow/Window1.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>

namespace SaveRestoreZN7Config {
namespace {

// The file being written: a temporary file that takes the chosen name only
// once every line is in it, so a failed save never costs the old backup.
QSaveFile* filestream = nullptr;

bool isMain()
{
    return Globals::m_FirmwareStatus.compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0;
}

// Feeds the line to the CRC and writes it with its CR LF.
bool WriteLine(const QString& text)
{
    // The CRC takes the text without its CR LF, so a reader must strip the line end before
    // checking.
    CalcCrc32(text);
    if (!filestream)
        return false;
    const QByteArray bytes = text.toLatin1();
    if (filestream->write(bytes) != bytes.size())
        return false;
    return filestream->write("\r\n", 2) == 2;
}

bool SaveCreationTime()
{
    m_ErrorText = QStringLiteral("Error saving creation time.");
    for (const QString& line : HeaderLines(QDateTime::currentDateTime())) {
        if (!WriteLine(line))
            return false;
    }
    return true;
}

bool SaveZN7UtilRevisionInfo()
{
    m_ErrorText = QStringLiteral("Error writing ZN7 Utility Revision info");
    return WriteLine(UtilityRevisionLine(App::ShortVersion()));
}

bool SaveFirmwareRevisionInfo()
{
    m_ErrorText = QStringLiteral("Error writing MCU Revision");
    return WriteLine(McuRevisionLine(Globals::m_strMcuRevision));
}

bool SaveZN7SerialNumber()
{
    m_ErrorText = QStringLiteral("Error writing Serial Number.");
    if (!GetSerialNumber())
        return true; // a backup without the line is still a backup
    return WriteLine(SerialNumberLine(Globals::m_SerialNumber));
}

bool SaveEEPROMData()
{
    m_ErrorText = QStringLiteral("Error saving EEPROM Data.");
    // The bar counts bytes, not chunks: each chunk written moves it by its own byte count.
    ConfigProgress::setMaximum(GetMemoryByteCount());
    const TraceFn trace = [](const QString& line) {
        if (Globals::m_TraceMode)
            ConfigProgress::log(line);
    };
    for (int r = 0; r < s_iRangeCount; ++r) {
        const int page = s_range[r].bPage;
        for (const Chunk& c : ChunksOfRow(r, kChunkBytes)) {
            // The digits start after the reply's first 8 characters, two for each byte: a chunk of
            // 16 bytes would take the 32 characters from 8 to 39.
            const QString reply = ReadChunkReply(page, c.offset, c.count, trace);
            if (reply.isEmpty()) {
                m_ErrorText = QStringLiteral("Error reading EEPROM Data.");
                Prompter::instance().message(QStringLiteral("*Unable to read EEPROM address ")
                                                 + AddressText(page, c.offset),
                                             Window1::instance());
                return false;
            }
            // The digits go into the file as the radio sent them.
            if (!WriteLine(Mem2Line(page, c.offset, c.count, reply.mid(8, 2 * c.count)))) {
                Prompter::instance().message(QStringLiteral("Error ")
                                                 + QString::number(int(filestream->error()))
                                                 + QStringLiteral(" writing EEPROM data to file."),
                                             Window1::instance());
                return false;
            }
            ConfigProgress::add(c.count);
        }
    }
    // The value is taken before WriteLine feeds this line to the CRC, so it covers every line
    // above and not itself. Nothing may be written after it.
    return WriteLine(CrcLine(Globals::m_dwCrc32));
}

// Sends the noted modes back once, at the latest when the save ends.
struct ModesBack {
    ~ModesBack() { LeaveHiddenCommandMode(); }
};

} // namespace

QString CreateTimeStampedFilename()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The serial number is asked for only in the main firmware; otherwise the flag tells the name
    // builder to do without it.
    const bool haveSerial = isMain() && GetSerialNumber();
    return TimeStampedFilename(now, haveSerial, Globals::m_SerialNumber);
}

bool Save()
{
    RadioBusy::Guard guard(QStringLiteral("Save ZN7 Configuration"));
    if (!guard)
        return false;

    // The CRC is a global that keeps the last run's value, so it must start again before the first
    // line.
    Globals::m_dwCrc32 = 0;
    NoteRadioModes();
    // Declared after the guard and so destroyed before it: the modes go back while the radio is
    // still held, on every return below, a cancelled picker included.
    ModesBack modesBack;
    DataIO& io = DataIO::instance();
    io.Write(QStringLiteral("AI0;"));
    io.Write(QStringLiteral("TT0;"));
    io.Flush();

    const QString suggested = CreateTimeStampedFilename();
    const QString chosen = Prompter::instance().saveFile(
        QStringLiteral("Save As"), Globals::m_ConfigFolderPath, suggested, QString(),
        Window1::instance());
    if (chosen.isEmpty())
        return false;

    // Remembered from here on, even when the user then declines to replace a file.
    Globals::m_ConfigFolderPath = QFileInfo(chosen).absolutePath();
    QString path = chosen;
    // "shack.zn7config" is kept as it is, while "shack.bak" becomes "shack.bak.ZN7Config".
    if (!path.endsWith(QLatin1String(".ZN7Config"), Qt::CaseInsensitive))
        path += QStringLiteral(".ZN7Config");
    // The save picker does not ask before it hands back an existing name, and
    // an appended extension can meet a file the user never saw: an older
    // backup is replaced only when the user says so here.
    if (QFileInfo::exists(path)) {
        const int answer = Prompter::instance().choose(
            QStringLiteral("A file named \"") + QFileInfo(path).fileName()
                + QStringLiteral("\" already exists.\nDo you want to replace it?"),
            {QStringLiteral("Replace"), QStringLiteral("Cancel")}, 1, 1, Window1::instance());
        // 0 is "Replace"; any other answer leaves the existing file alone.
        if (answer != 0)
            return false;
    }

    QSaveFile file(path);
    // Without this, QSaveFile could write straight into the old backup where no temporary file can
    // be made; now open() fails instead.
    file.setDirectWriteFallback(false);
    const bool created = file.open(QIODevice::WriteOnly);
    filestream = created ? &file : nullptr;

    bool ok = false;
    if (isMain() && created) {
        Globals::SetStatusText(QStringLiteral("Saving ZN7 Configuration"));
        ConfigProgress::open(QStringLiteral("Saving ZN7 Configuration"),
                             QStringLiteral("Saving ZN7 Configuration"));
        ok = SaveCreationTime() && SaveZN7UtilRevisionInfo() && SaveFirmwareRevisionInfo()
            && SaveZN7SerialNumber() && SaveEEPROMData();
    }
    // It points at a local of this function, so it must not outlive the call.
    filestream = nullptr;
    if (created) {
        // Only commit() gives the file its chosen name, so until it succeeds an older backup there
        // stays whole.
        if (ok && !file.commit()) {
            ok = false;
            m_ErrorText = QStringLiteral("Error ") + QString::number(int(file.error()))
                + QStringLiteral(" writing EEPROM data to file.");
        } else if (!ok) {
            file.cancelWriting();
        }
    }
    if (ok)
        Globals::SetStatusText(QStringLiteral("Configuration was saved"));
    else
        Globals::SetStatusText(QStringLiteral("Configuration was not saved - ") + m_ErrorText);
    // A step leaves its text here even when it succeeds, so it is cleared once the status text has
    // used it.
    m_ErrorText.clear();

    if (Globals::m_TraceMode)
        ConfigProgress::endKeepOpen();
    else
        ConfigProgress::close();
    return ok;
}

} // namespace SaveRestoreZN7Config
