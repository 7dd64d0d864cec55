/*
 * Builds and checks the fixed-width texts that read and write single EEPROM bytes. One constant
 * table decides which bytes have a command: the formatters ask it first and return an empty string
 * for a byte outside it, so callers must be ready for that. The reply parser relies on the same
 * fixed widths, comparing a reply with the command that asked for it.
 */
#include "requests/core/PromIO.h"

#include <stdexcept>

namespace PromIO {
namespace {

struct Entry {
    EEPromBank bank;
    int low, high;
    const char* name;
};

// Bank 0 ends at 251 and bank 3 at 253; bank 131 holds two ranges with a
// gap (247..249) between them.
constexpr Entry kRanges[kRangeCount] = {
    {0, 0, 0xFB, "GP config"},
    {1, 0, 0xFF, "HF-6M working memories"},
    {2, 0, 0xFF, "Transverter band working memories & config"},
    {3, 0, 0xFD, "Filter config"},
    {4, 0, 0xFF, "CW Memory 1"},
    {5, 0, 0xFF, "CW Memory 2"},
    {6, 0, 0xFF, "CW Memory 3"},
    {7, 0, 0xFF, "CW Memory 4"},
    {8, 0, 0xFF, "CW Memory 5"},
    {9, 0, 0xFF, "CW Memory 6"},
    {10, 0, 0xFF, "CW Memory 7"},
    {11, 0, 0xFF, "CW Memory 8"},
    {0x83, 0xE0, 0xF6, "Power On Banner"},
    {0x83, 0xFA, 0xFB, "Serial Number"},
    {0x4D, 0, 0xFF, "RF Gain Calibration"},
    {0x75, 0, 0xFF, "Macros1-2"},
    {0x76, 0, 0xFF, "Macros3-4"},
    {0x77, 0, 0xFF, "Macros5-6"},
    {0x78, 0, 0xFF, "Macros7-8"},
};

ADDRESSRANGE entry(int index)
{
    if (index < 0 || index >= kRangeCount)
        throw std::out_of_range("EEPROM address range index out of range");
    const Entry& e = kRanges[index];
    ADDRESSRANGE r;
    // The casts to quint8 lose nothing, as the table's bounds all lie within 0..255.
    r.bank = e.bank;
    r.addressLow = quint8(e.low);
    r.addressHigh = quint8(e.high);
    r.pszName = QString::fromLatin1(e.name);
    return r;
}

bool inSomeRange(ADDRESSRANGE (*get)(int), EEPromBank bank, int address)
{
    if (address < 0 || address > 255)
        return false;
    // A bank may have several entries, so a miss in one does not end the search: in bank 131,
    // address 250 fails 224..246 but matches 250..251, while 248 matches neither.
    for (int i = 0; i < kRangeCount; ++i) {
        const ADDRESSRANGE r = get(i);
        if (r.bank == bank && r.addressLow <= address && address <= r.addressHigh)
            return true;
    }
    return false;
}

// Pads with zeros to at least three digits, so 7 gives "007"; a longer number is not cut and would
// shift the fields after it.
QString three(qint64 n) { return QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); }

} // namespace

ADDRESSRANGE GetAddressRangeRead(int index) { return entry(index); }
ADDRESSRANGE GetAddressRangeWrite(int index) { return entry(index); }

bool IsValidAddressRead(EEPromBank bank, int address)
{
    return inSomeRange(GetAddressRangeRead, bank, address);
}

bool IsValidAddressWrite(EEPromBank bank, int address)
{
    return inSomeRange(GetAddressRangeWrite, bank, address);
}

QString FormatReadByteCommand(EEPromBank bank, int address)
{
    if (!IsValidAddressRead(bank, address))
        return {};
    return QStringLiteral("LDPR") + three(bank) + '.' + three(address) + ';';
}

QString FormatWriteByteCommand(EEPromBank bank, int address, quint8 value)
{
    if (!IsValidAddressWrite(bank, address))
        return {};
    return QStringLiteral("LDPW") + three(bank) + '.' + three(address) + '.' + three(value) + ';';
}

QString FormatReadByteResponse(EEPromBank bank, int address, quint8 value)
{
    return QStringLiteral("LDPR") + three(bank) + '.' + three(address) + '.' + three(value) + ';';
}

bool StartsWith(const QString& text, const QString& prefix)
{
    // n is the length compared: "LDPR000.010;" counts as 11 characters, so a reply that goes on
    // with ".255;" still matches. An empty prefix, or ";" alone, matches any text.
    int n = int(prefix.size());
    if (n > 0 && prefix.endsWith(QLatin1Char(';')))
        --n;
    if (text.size() < n)
        return false;
    return text.left(n).toLower() == prefix.left(n).toLower();
}

bool ParseReadResponse(const QString& command, const QString& reply, quint8& value)
{
    // These exact lengths make the fixed positions read below valid.
    if (command.size() != 12 || reply.size() != 16)
        return false;
    if (!StartsWith(reply, command))
        return false;
    if (reply.at(11) != QLatin1Char('.') || reply.at(15) != QLatin1Char(';'))
        return false;
    // Summed in an int because three digits reach 999: "255" runs 2, 25, 255 and passes, whereas
    // "256" is refused before the narrowing to quint8.
    int v = 0;
    for (int i = 12; i < 15; ++i) {
        const QChar c = reply.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    if (v > 255)
        return false;
    value = quint8(v);
    return true;
}

QString GetQ9HCommand() { return QStringLiteral("Q9H;"); }

} // namespace PromIO
