#include "sim/StateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace zn7sim {

namespace {
bool fail(QString* error, const QString& why)
{
    if (error) *error = why;
    return false;
}
}

bool writeStateFile(const QString& path, const RadioData& d, QString* error)
{
    QJsonObject o;
    o["mode"] = modeName(d.mode);
    o["speed"] = d.speed;
    o["mcuRevision"] = d.mcuRevision;
    o["dspRevision"] = d.dspRevision;
    o["optionModules"] = QString::fromLatin1(d.options);
    o["model"] = QString(QChar::fromLatin1(d.model));
    o["autoInfo"] = QString(QChar::fromLatin1(d.autoInfo));
    o["commandSet"] = QString(QChar::fromLatin1(d.commandSet));
    o["textToTerminal"] = QString(QChar::fromLatin1(d.textToTerminal));
    o["serialNumber"] = int(quint8(d.eeprom.at(0x83FA)) << 8 | quint8(d.eeprom.at(0x83FB)));
    QJsonArray pages;
    for (int p = 0; p < 256; ++p)
        pages.append(QString::fromLatin1(d.eeprom.mid(p * 256, 256).toHex().toUpper()));
    o["eeprom"] = pages;

    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return fail(error, f.errorString());
    f.write(QJsonDocument(o).toJson());
    if (!f.commit()) return fail(error, f.errorString());
    return true;
}

bool readStateFile(const QString& path, RadioData* d, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, path + ": " + f.errorString());
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (!doc.isObject()) return fail(error, path + ": " + pe.errorString());
    const QJsonObject o = doc.object();
    RadioData n = *d;

    if (o.contains("mode") && !parseMode(o["mode"].toString(), &n.mode))
        return fail(error, path + ": unknown mode " + o["mode"].toString());
    if (o.contains("speed")) {
        n.speed = o["speed"].toInt();
        if (!isRadioSpeed(n.speed))
            return fail(error, path + ": speed must be 4800, 9600, 19200 or 38400");
    }
    if (o.contains("mcuRevision")) n.mcuRevision = o["mcuRevision"].toInt();
    if (o.contains("dspRevision")) n.dspRevision = o["dspRevision"].toInt();
    if (o.contains("optionModules"))
        n.options = o["optionModules"].toString().toLatin1().leftJustified(12, '-', true);
    if (o.contains("model")) {
        const QString m = o["model"].toString();
        if (m.size() != 1) return fail(error, path + ": model must be one character");
        n.model = m.at(0).toLatin1();
    }
    for (auto [key, field] : {std::pair{"autoInfo", &n.autoInfo}, std::pair{"commandSet", &n.commandSet},
                              std::pair{"textToTerminal", &n.textToTerminal}}) {
        if (!o.contains(key)) continue;
        const QString m = o[key].toString();
        if (m.size() != 1) return fail(error, path + ": " + key + " must be one character");
        *field = m.at(0).toLatin1();
    }
    if (o.contains("eeprom")) {
        const QJsonArray pages = o["eeprom"].toArray();
        if (pages.size() != 256) return fail(error, path + ": eeprom must hold 256 pages");
        QByteArray image;
        for (const auto& v : pages) {
            const QByteArray hex = v.toString().toLatin1();
            const QByteArray page = QByteArray::fromHex(hex);
            if (hex.size() != 512 || page.size() != 256 || page.toHex().toUpper() != hex.toUpper())
                return fail(error, path + ": an eeprom page is not 256 bytes of hex");
            image += page;
        }
        n.eeprom = image;
    }
    // The serial number lives in the EEPROM; an explicit value wins.
    if (o.contains("serialNumber")) {
        const int s = o["serialNumber"].toInt(-1);
        if (s < 0 || s > 0xFFFF) return fail(error, path + ": serialNumber must be 0-65535");
        n.eeprom[0x83FA] = char(s >> 8);
        n.eeprom[0x83FB] = char(s & 0xFF);
    }
    *d = n;
    return true;
}

} // namespace zn7sim
