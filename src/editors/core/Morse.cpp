#include "editors/core/Morse.h"

#include "base/ModuleReset.h"


namespace Morse {

std::vector<quint8> s_rgbCharToMorse;
QStringList s_rgcMorseToChar = QStringList(121, QString());

namespace {
// Before the opening fills them, the tables are as the program starts.
const ModuleReset::Registration g_reset(QStringLiteral("Morse"), [] {
    s_rgbCharToMorse.clear();
    s_rgcMorseToChar = QStringList(121, QString());
});

// Elements from bit 0 upwards (dot 0, dash 1) under a single end bit; the
// prosigns are their two letters run together.
constexpr quint8 kCharTable[64] = {
    0x80, 0x28, 0x00, 0x00, 0x00, 0x22, 0x00, 0x00, // space ! " # $ % & '
    0x2D, 0x00, 0x68, 0x2A, 0x73, 0x61, 0x6A, 0x29, // ( ) * + , - . /
    0x3F, 0x3E, 0x3C, 0x38, 0x30, 0x20, 0x21, 0x23, // 0 1 2 3 4 5 6 7
    0x27, 0x2F, 0x00, 0x00, 0x00, 0x31, 0x00, 0x4C, // 8 9 : ; < = > ?
    0x56, 0x06, 0x11, 0x15, 0x09, 0x02, 0x14, 0x0B, // @ A B C D E F G
    0x10, 0x04, 0x1E, 0x0D, 0x12, 0x07, 0x05, 0x0F, // H I J K L M N O
    0x16, 0x1B, 0x0A, 0x08, 0x03, 0x0C, 0x18, 0x0E, // P Q R S T U V W
    0x19, 0x1D, 0x13, 0x00, 0x00, 0x00, 0x00, 0x1A, // X Y Z [ \ ] ^ _
};
constexpr int kCodeTableSize = 120;
const QString kNoChar = QString(QChar(0));
} // namespace

void InitTables()
{
    s_rgbCharToMorse.clear();
    for (quint8 code : kCharTable)
        s_rgbCharToMorse.push_back(code);

    QStringList inverse(kCodeTableSize, kNoChar);
    for (int i = 0; i < 64; ++i) {
        const quint8 code = kCharTable[i];
        if (code != 0 && code < kCodeTableSize)
            inverse[code] = QString(QChar(32 + i));
    }
    s_rgcMorseToChar = inverse;
}

quint8 GetMorse(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QString s = text;
    const ushort first = s.at(0).unicode();
    if (first >= 'a' && first <= 'z')
        s[0] = QChar(first - 32);
    if (s == QLatin1String("~"))
        return kHalfSpace;
    if (s == QLatin1String("|"))
        return kSignIM;
    const ushort c = s.at(0).unicode();
    if (c < 32 || c > 95)
        return 0;
    const size_t index = c - 32;
    return index < s_rgbCharToMorse.size() ? s_rgbCharToMorse[index] : 0;
}

QString GetChar(quint8 code)
{
    if (code == kHalfSpace)
        return QStringLiteral("~");
    if (code == kSignIM)
        return QStringLiteral("|");
    if (code >= 0x80)
        return QStringLiteral(" ");
    if (code >= s_rgcMorseToChar.size())
        return QStringLiteral(" ");
    const QString& ch = s_rgcMorseToChar.at(code);
    if (ch.isEmpty() || ch == kNoChar)
        return QStringLiteral(" ");
    return ch;
}

bool IsValidChar(const QString& s) { return GetMorse(s) != 0; }

QString CleanseText(const QString& text)
{
    QString out;
    for (QChar ch : text) {
        if (ch.unicode() >= 'a' && ch.unicode() <= 'z')
            ch = QChar(ch.unicode() - 32);
        if (IsValidChar(QString(ch)))
            out += ch;
    }
    return out;
}

QString MorseToCString(const QByteArray& bytes, int lastIndex)
{
    QString out;
    for (int i = 0; i <= lastIndex && i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes.at(i));
        if (b == kEndOfMessage || b == kErased)
            break;
        out += GetChar(b);
    }
    return out;
}

} // namespace Morse
