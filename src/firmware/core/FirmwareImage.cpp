/*
 * Judges an image by a trial of what its loader would build: the name picks the kind, the bytes
 * are parsed, and the records go to that kind's BuildBlocks, of which just the refusal is used.
 */
#include "firmware/core/FirmwareImage.h"

#include "base/SafeFile.h"
#include "firmware/core/DSPLoader.h"
#include "firmware/core/FirmwareFolderScan.h"
#include "firmware/core/IntelHex.h"
#include "firmware/core/MCULoader.h"

namespace FirmwareImage {

Kind KindOf(const QString& name)
{
    if (name.startsWith(FirmwareFolderScan::kMcuPrefix, Qt::CaseInsensitive))
        return Kind::Mcu;
    if (name.startsWith(FirmwareFolderScan::kDspPrefix, Qt::CaseInsensitive))
        return Kind::Dsp;
    return Kind::NotAnImage;
}

QString Refusal(const QString& name, const QByteArray& bytes)
{
    const Kind kind = KindOf(name);
    if (kind == Kind::NotAnImage)
        return QString();
    const IntelHex::Image image = IntelHex::parse(bytes);
    if (!image.ok)
        return QStringLiteral("it is not a whole Intel HEX image");
    if (kind == Kind::Mcu) {
        const MCULoader::BlockPlan plan = MCULoader::BuildBlocks(image.records);
        // The plan flags a zero checksum in its own field, so it gets its text here.
        if (plan.zeroChecksum)
            return QStringLiteral("MCU firmware image refused: its checksum is zero");
        return plan.refusal;
    }
    return DSPLoader::BuildBlocks(image.records).refusal;
}

QString FileRefusal(const QString& path, const QString& name)
{
    QByteArray bytes;
    QString why;
    // Reading comes before the name is judged, so an unreadable file is refused under any name.
    if (!SafeFile::ReadRegular(path, kMaxFileBytes, &bytes, &why))
        return why;
    return Refusal(name, bytes);
}

} // namespace FirmwareImage
