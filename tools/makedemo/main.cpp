// makedemo: writes the firmware folder of the simulator demo: an MCU and a
// DSP image in Intel HEX, named with their revisions ("fmcu0390.hex",
// "fdsp0290.hex") as the utility looks for them, and release notes
// ("ffwnotes.rtf") that say what they are. The images are what the
// utility's loaders and the simulator's boot loader take: the MCU image in
// whole 128-byte blocks from 0x800 whose first word makes all its 16-bit
// words sum to zero, the DSP image in records that follow one another from
// address 0. Their contents mean nothing to a real radio.
//
//   makedemo --mcu-rev 03.90 --dsp-rev 02.90 FOLDER
#include "base/SafeFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <cstdio>

namespace {

constexpr quint32 kMcuStart = 0x800; // the first address the boot loader writes
constexpr int kMcuBlocks = 24;       // 128 bytes each
constexpr int kDspBytes = 1536;
constexpr int kRecordBytes = 16;

// One record line ":LLAAAATT<data>CC" and its line end.
QByteArray hexRecord(quint8 type, quint16 address, const QByteArray& data)
{
    QByteArray raw;
    raw.append(char(data.size())).append(char(address >> 8)).append(char(address));
    raw.append(char(type)).append(data);
    quint8 sum = 0;
    for (const char c : raw)
        sum = quint8(sum + quint8(c));
    raw.append(char(quint8(-sum)));
    return ':' + raw.toHex().toUpper() + "\r\n";
}

// memory[i] at address start + i, 16 bytes a record, then the end record.
QByteArray intelHex(quint32 start, const QByteArray& memory)
{
    QByteArray out;
    for (int at = 0; at < memory.size(); at += kRecordBytes)
        out += hexRecord(0, quint16(start + quint32(at)), memory.mid(at, kRecordBytes));
    return out + hexRecord(1, 0, {});
}

// A recognisable filler: the label repeated, so a dump of the simulated
// radio's memory shows what was loaded.
QByteArray demoBytes(const QByteArray& label, int size)
{
    QByteArray out;
    while (out.size() < size)
        out += label;
    out.truncate(size);
    return out;
}

QByteArray mcuImage(const QString& revision)
{
    QByteArray memory =
        demoBytes("ZN7 DEMO MCU FIRMWARE " + revision.toLatin1() + " FOR THE SIMULATOR ONLY. ",
                  kMcuBlocks * 128);
    // The boot loader keeps the image only when its big-endian words sum to
    // zero; the first word carries that checksum. A word of zero would mean
    // "supplied by the loader", so the filler must not already sum to zero.
    quint16 sum = 0;
    for (int i = 2; i < memory.size(); i += 2)
        sum = quint16(sum + ((quint8(memory[i]) << 8) | quint8(memory[i + 1])));
    if (sum == 0) {
        memory[3] = char(quint8(memory[3]) + 1);
        sum = quint16(sum + 1);
    }
    const quint16 word = quint16(0x10000 - sum);
    memory[0] = char(word >> 8);
    memory[1] = char(word & 0xFF);
    return intelHex(kMcuStart, memory);
}

QByteArray dspImage(const QString& revision)
{
    return intelHex(0, demoBytes("ZN7 DEMO DSP FIRMWARE " + revision.toLatin1()
                                     + " FOR THE SIMULATOR ONLY. ",
                                 kDspBytes));
}

QByteArray releaseNotes(const QString& mcu, const QString& dsp)
{
    return QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 "
                          "{\\b ZN7 demo firmware}\\par\\par "
                          "MCU %1 and DSP %2 for the simulated radio of the ZN7 Utility's "
                          "demo (scripts/run --simulator).\\par "
                          "These images hold no radio firmware: never send them to a real "
                          "ZN7.\\par}\n")
        .arg(mcu, dsp)
        .toLatin1();
}

// "03.90" -> "0390": the revision as the image's name carries it.
QString nameRevision(const QString& revision)
{
    static const QRegularExpression form(QStringLiteral("^(\\d\\d)\\.(\\d\\d)$"));
    const QRegularExpressionMatch m = form.match(revision);
    return m.hasMatch() ? m.captured(1) + m.captured(2) : QString();
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QString why;
    if (!SafeFile::WriteWhole(path, bytes, &why)) {
        std::fprintf(stderr, "makedemo: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(why));
        return false;
    }
    return true;
}

int fail(const char* why)
{
    std::fprintf(stderr, "makedemo: %s (see --help)\n", why);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        "Writes the simulator demo's firmware folder: an MCU and a DSP image of the given\n"
        "revisions (newer than the simulated radio's, so the utility offers to send them)\n"
        "and their release notes. The images are for the simulator only.");
    p.addHelpOption();
    QCommandLineOption mcuOpt("mcu-rev", "MCU image revision, nn.nn.", "nn.nn");
    QCommandLineOption dspOpt("dsp-rev", "DSP image revision, nn.nn.", "nn.nn");
    p.addOption(mcuOpt);
    p.addOption(dspOpt);
    p.addPositionalArgument("folder", "The folder to write into (made when missing).");
    p.process(app);

    const QStringList args = p.positionalArguments();
    if (args.size() != 1)
        return fail("give exactly one folder");
    const QString mcu = p.value(mcuOpt), dsp = p.value(dspOpt);
    if (nameRevision(mcu).isEmpty() || nameRevision(dsp).isEmpty())
        return fail("--mcu-rev and --dsp-rev take a revision nn.nn");
    const QDir dir(args[0]);
    if (!QDir().mkpath(dir.path()))
        return fail("cannot make the folder");

    const bool ok =
        writeWhole(dir.filePath("fmcu" + nameRevision(mcu) + ".hex"), mcuImage(mcu))
        && writeWhole(dir.filePath("fdsp" + nameRevision(dsp) + ".hex"), dspImage(dsp))
        && writeWhole(dir.filePath("ffwnotes.rtf"), releaseNotes(mcu, dsp));
    return ok ? 0 : 1;
}
