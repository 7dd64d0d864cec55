/*
 * Turns a RadioData into JSON text and back, and keeps that text in a file. Reading goes from
 * readStateFile() to stateFromJson(), which hands the transceiver and terminal objects to their
 * own checkers. It all works on a copy that replaces the caller's data only after the last check,
 * so a refused file has no effect. A key that is absent generally keeps the value the caller
 * passed in; the clock is the exception. Errors travel up as text, and the outer levels put the
 * section or the path in front.
 */
#include "sim/StateFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTime>

namespace zn7sim {

namespace {
bool fail(QString* error, const QString& why)
{
    if (error) *error = why;
    return false;
}
}

namespace {
QJsonObject transceiverToJson(const TransceiverSettings& t)
{
    QJsonObject o;
    o["band"] = t.band;
    o["vfoB"] = double(t.vfoB);
    o["ritOffset"] = t.ritOffset;
    o["rit"] = t.rit;
    o["j6"] = t.j6;
    o["displayMode"] = t.displayMode;
    o["txTest"] = t.txTest;
    QJsonObject menus;
    for (auto it = t.menuValues.cbegin(); it != t.menuValues.cend(); ++it)
        menus[QString::number(it.key())] = it.value();
    o["menus"] = menus;
    QJsonArray bands;
    for (const BandSettings& b : t.bands) {
        QJsonObject bo;
        bo["vfoA"] = double(b.vfoA);
        bo["xit"] = b.xit;
        bo["antenna"] = b.antenna;
        bo["power"] = b.power;
        bo["available"] = b.available;
        bands.append(bo);
    }
    o["bands"] = bands;
    return o;
}

// A whole number from lo to hi under key, when the key is there.
bool readInt(const QJsonObject& o, const char* key, qint64 lo, qint64 hi, qint64* out, QString* why)
{
    if (!o.contains(key)) return true;
    const QJsonValue v = o[key];
    const double x = v.toDouble(-1e300);
    if (!v.isDouble() || x != double(qint64(x)) || x < double(lo) || x > double(hi)) {
        *why = QString("%1 must be a whole number from %2 to %3").arg(key).arg(lo).arg(hi);
        return false;
    }
    *out = qint64(x);
    return true;
}

template <class T> bool readField(const QJsonObject& o, const char* key, qint64 lo, qint64 hi, T* out, QString* why)
{
    qint64 v = *out;
    if (!readInt(o, key, lo, hi, &v, why)) return false;
    *out = T(v);
    return true;
}

bool readBool(const QJsonObject& o, const char* key, bool* out, QString* why)
{
    if (!o.contains(key)) return true;
    if (!o[key].isBool()) {
        *why = QString("%1 must be true or false").arg(key);
        return false;
    }
    *out = o[key].toBool();
    return true;
}

constexpr qint64 kMaxHz = 99999999999LL; // eleven digits

bool transceiverFromJson(const QJsonObject& o, TransceiverSettings* t, QString* why)
{
    if (!readField(o, "band", 0, kBandCount - 1, &t->band, why)
        || !readField(o, "vfoB", 0, kMaxHz, &t->vfoB, why)
        || !readField(o, "ritOffset", -9999, 9999, &t->ritOffset, why)
        || !readField(o, "rit", 0, 1, &t->rit, why) || !readField(o, "j6", 0, 9, &t->j6, why)
        || !readField(o, "displayMode", 0, 99, &t->displayMode, why)
        || !readBool(o, "txTest", &t->txTest, why))
        return false;
    if (o.contains("menus")) {
        const QJsonObject menus = o["menus"].toObject();
        QMap<int, int> values;
        for (auto it = menus.begin(); it != menus.end(); ++it) {
            bool ok = false;
            const int entry = it.key().toInt(&ok);
            if (!ok || entry < 0 || entry >= kMenuNone) {
                *why = "menus: an entry must be a number from 0 to 254";
                return false;
            }
            int value = 0;
            if (!readField(menus, it.key().toLatin1().constData(), 0, 999, &value, why)) return false;
            values[entry] = value;
        }
        t->menuValues = values;
    }
    if (o.contains("bands")) {
        const QJsonArray bands = o["bands"].toArray();
        if (bands.size() != kBandCount) {
            *why = QString("bands must hold %1 bands").arg(kBandCount);
            return false;
        }
        for (int i = 0; i < kBandCount; ++i) {
            const QJsonObject bo = bands[i].toObject();
            BandSettings& b = t->bands[size_t(i)];
            if (!readField(bo, "vfoA", 0, kMaxHz, &b.vfoA, why) || !readField(bo, "xit", 0, 1, &b.xit, why)
                || !readField(bo, "antenna", 1, 2, &b.antenna, why)
                || !readField(bo, "power", 0, 999, &b.power, why)
                || !readBool(bo, "available", &b.available, why))
                return false;
        }
    }
    return true;
}

bool terminalFromJson(const QJsonObject& o, TerminalSettings* t, QString* why)
{
    if (o.contains("mode") && !parseDataMode(o["mode"].toString(), &t->mode)) {
        *why = "terminal mode must be cw, rtty or psk31";
        return false;
    }
    const QJsonObject rates = o["charsPerSecond"].toObject();
    for (int m = 0; m < 3; ++m) {
        const QString name = dataModeName(DataMode(m));
        if (!rates.contains(name)) continue;
        const double cps = rates[name].toDouble(-1);
        if (!(cps > 0 && cps <= 1000)) {
            *why = "charsPerSecond must lie above 0 and at most 1000";
            return false;
        }
        t->charsPerSecond[size_t(m)] = cps;
    }
    const struct { const char* key; double lo, hi; double* field; } speeds[] = {
        {"wpm", 5, 120, &t->wpm},
        {"rttyBaud", 10, 1000, &t->rttyBaud},
        {"rttyStopBits", 1, 2, &t->rttyStopBits},
    };
    for (const auto& f : speeds) {
        if (!o.contains(f.key)) continue;
        const double v = o[f.key].toDouble(-1);
        if (!(v >= f.lo && v <= f.hi)) {
            *why = QString("terminal %1 must lie from %2 to %3").arg(f.key).arg(f.lo).arg(f.hi);
            return false;
        }
        *f.field = v;
    }
    return true;
}
}

QByteArray stateToJson(const RadioData& d)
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
    o["transceiver"] = transceiverToJson(d.settings);
    QJsonObject term;
    term["mode"] = dataModeName(d.terminal.mode);
    // Only the modes held at an even rate; the others send each character
    // in its own time at these speeds.
    QJsonObject rates;
    for (int m = 0; m < 3; ++m)
        if (d.terminal.charsPerSecond[size_t(m)] > 0)
            rates[dataModeName(DataMode(m))] = d.terminal.charsPerSecond[size_t(m)];
    term["charsPerSecond"] = rates;
    term["wpm"] = d.terminal.wpm;
    term["rttyBaud"] = d.terminal.rttyBaud;
    term["rttyStopBits"] = d.terminal.rttyStopBits;
    o["terminal"] = term;
    if (d.clockMsOfDay >= 0)
        o["clock"] = QTime::fromMSecsSinceStartOfDay(d.clockMsOfDay).toString("HH:mm:ss");
    return QJsonDocument(o).toJson();
}

bool writeStateFile(const QString& path, const RadioData& d, QString* error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return fail(error, f.errorString());
    f.write(stateToJson(d));
    if (!f.commit()) return fail(error, f.errorString());
    return true;
}

bool readStateFile(const QString& path, RadioData* d, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(error, path + ": " + f.errorString());
    // A state file is a few hundred kilobytes; anything far larger is not one.
    if (f.size() > 8 * 1024 * 1024) return fail(error, path + ": too large for a state file");
    QString why;
    if (!stateFromJson(f.readAll(), d, &why)) return fail(error, path + ": " + why);
    return true;
}

bool stateFromJson(const QByteArray& json, RadioData* d, QString* error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (!doc.isObject()) return fail(error, pe.errorString());
    const QJsonObject o = doc.object();
    RadioData n = *d;

    if (o.contains("mode") && !parseMode(o["mode"].toString(), &n.mode))
        return fail(error, "unknown mode " + o["mode"].toString());
    if (o.contains("speed")) {
        n.speed = o["speed"].toInt();
        if (!isRadioSpeed(n.speed))
            return fail(error, "speed must be 4800, 9600, 19200 or 38400");
    }
    if (o.contains("mcuRevision")) n.mcuRevision = o["mcuRevision"].toInt();
    if (o.contains("dspRevision")) n.dspRevision = o["dspRevision"].toInt();
    if (o.contains("optionModules"))
        n.options = o["optionModules"].toString().toLatin1().leftJustified(12, '-', true);
    if (o.contains("model")) {
        const QString m = o["model"].toString();
        if (m.size() != 1) return fail(error, "model must be one character");
        n.model = m.at(0).toLatin1();
    }
    for (auto [key, field] : {std::pair{"autoInfo", &n.autoInfo}, std::pair{"commandSet", &n.commandSet},
                              std::pair{"textToTerminal", &n.textToTerminal}}) {
        if (!o.contains(key)) continue;
        const QString m = o[key].toString();
        if (m.size() != 1) return fail(error, QString::fromLatin1(key) + " must be one character");
        *field = m.at(0).toLatin1();
    }
    if (o.contains("eeprom")) {
        const QJsonArray pages = o["eeprom"].toArray();
        if (pages.size() != 256) return fail(error, "eeprom must hold 256 pages");
        QByteArray image;
        for (const auto& v : pages) {
            const QByteArray hex = v.toString().toLatin1();
            const QByteArray page = QByteArray::fromHex(hex);
            if (hex.size() != 512 || page.size() != 256 || page.toHex().toUpper() != hex.toUpper())
                return fail(error, "an eeprom page is not 256 bytes of hex");
            image += page;
        }
        n.eeprom = image;
    }
    // The serial number lives in the EEPROM; an explicit value wins.
    if (o.contains("serialNumber")) {
        const int s = o["serialNumber"].toInt(-1);
        if (s < 0 || s > 0xFFFF) return fail(error, "serialNumber must be 0-65535");
        n.eeprom[0x83FA] = char(s >> 8);
        n.eeprom[0x83FB] = char(s & 0xFF);
    }
    QString why;
    for (const char* key : {"transceiver", "terminal"})
        if (o.contains(key) && !o[key].isObject())
            return fail(error, QString::fromLatin1(key) + " must be an object");
    if (o.contains("transceiver") && !transceiverFromJson(o["transceiver"].toObject(), &n.settings, &why))
        return fail(error, "transceiver: " + why);
    if (o.contains("terminal") && !terminalFromJson(o["terminal"].toObject(), &n.terminal, &why))
        return fail(error, why);
    if (o.contains("clock")) {
        const QTime t = QTime::fromString(o["clock"].toString(), "HH:mm:ss");
        if (!t.isValid()) return fail(error, "clock must be a time hh:mm:ss");
        n.clockMsOfDay = t.msecsSinceStartOfDay();
    } else {
        n.clockMsOfDay = -1;
    }
    *d = n;
    return true;
}

} // namespace zn7sim
