#include "firmware/core/IntelHex.h"

#include "link/OperationReport.h"
#include "link/RtfModule.h"

namespace IntelHex {
namespace {

const QString kNoStart = QStringLiteral("Expected start character \":\" not found");
const QString kBadChar = QStringLiteral("ERROR: Bad character in BIN file");
const QString kChecksum = QStringLiteral("Intel Hex checksum verification failed");
const QString kBadType = QStringLiteral("Intel Hex file contains an unrecognized record type");
const QString kNoEnd = QStringLiteral("End File record was not found");

class Reader {
public:
    explicit Reader(const QByteArray& b) : m_bytes(b) {}

    // Next character that is not CR or LF; -1 at the end of the data.
    int readChar()
    {
        while (m_pos < m_bytes.size()) {
            const char c = m_bytes.at(m_pos++);
            if (c != '\r' && c != '\n')
                return static_cast<unsigned char>(c);
        }
        return -1;
    }

    int nibble(int c)
    {
        const int v = RtfModule::HexDigit(c);
        if (v >= 0)
            return v;
        if (c < 0) {
            m_truncated = true;
        } else if (!m_badChar) {
            m_badChar = true;
            m_badValue = c;
            m_badAt = m_pos - 1;
        }
        return 0;
    }

    // The line (from 1) of the byte at pos.
    int lineOf(qsizetype pos) const { return int(m_bytes.left(pos).count('\n')) + 1; }

    quint8 readByte()
    {
        const int hi = nibble(readChar());
        const int lo = nibble(readChar());
        const quint8 b = quint8((hi << 4) | lo);
        m_sum = quint16(m_sum + b);
        return b;
    }

    qsizetype m_pos = 0;
    const QByteArray& m_bytes;
    quint16 m_sum = 0;
    bool m_badChar = false;   // a non-hex character inside a record
    int m_badValue = 0;       // the first such character
    qsizetype m_badAt = 0;    // and where it stands
    bool m_truncated = false; // the data ended inside a record
};

// A byte that has no place in an Intel HEX file, in plain words.
QString strayByte(int c, int line)
{
    const QString where = QStringLiteral(" on line ") + QString::number(line);
    if (c == 0)
        return QStringLiteral("it holds a NUL byte") + where;
    if (c >= 0x20 && c < 0x7F)
        return QStringLiteral("it holds the character \"") + QChar(c)
               + QStringLiteral("\" where a hexadecimal digit belongs") + where;
    return QStringLiteral("it holds the byte 0x")
           + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0'))
           + QStringLiteral(", which is no text of Intel HEX,") + where;
}

} // namespace

Image parse(const QByteArray& bytes)
{
    Image img;
    Reader r(bytes);
    quint32 offset = 0;

    auto fail = [&](const QString& text, const QString& problem) {
        img.messages.push_back({Channel::Log, text});
        img.ok = false;
        img.problem = problem;
        return img;
    };
    const QString cutShort =
        QStringLiteral("it ends without the end-of-file record (it may have been cut short)");

    for (;;) {
        const int start = r.readChar();
        if (start < 0) {
            // Nothing where a record must start: the end record is missing,
            // and what was read there is no start character either.
            img.messages.push_back({Channel::Log, kNoEnd});
            return fail(kNoStart, cutShort);
        }
        // Counted only for a file that fails: the line of the record's start.
        const qsizetype recordAt = r.m_pos - 1;
        const auto line = [&] { return r.lineOf(recordAt); };
        if (start != ':')
            return fail(kNoStart, start == 0 ? strayByte(0, line())
                                             : QStringLiteral("line ") + QString::number(line())
                                                   + QStringLiteral(" does not begin with \":\""));

        r.m_sum = 0;
        r.m_badChar = false;
        const quint8 count = r.readByte();
        const quint8 addrHi = r.readByte();
        const quint8 addrLo = r.readByte();
        const quint8 type = r.readByte();
        QByteArray data(count, '\0');
        for (int i = 0; i < count; ++i)
            data[i] = char(r.readByte());
        r.readByte(); // checksum byte

        if (r.m_truncated)
            return fail(kNoEnd, cutShort);
        // One box for the record (and so for the pass, which ends here),
        // however many of its digits are bad.
        const QString stray = r.m_badChar ? strayByte(r.m_badValue, r.lineOf(r.m_badAt)) : QString();
        if (r.m_badChar)
            img.messages.push_back({Channel::MessageBox, kBadChar});
        if ((r.m_sum & 0xFF) != 0)
            return fail(kChecksum, r.m_badChar ? stray
                                               : QStringLiteral("the checksum of the record on line ")
                                                     + QString::number(line())
                                                     + QStringLiteral(" does not match its bytes"));
        if (r.m_badChar) {
            img.ok = false;
            img.problem = stray;
            return img;
        }

        const quint16 field = quint16((addrHi << 8) | addrLo);
        const auto first16 = [&]() -> quint32 {
            const quint32 b0 = count > 0 ? quint8(data.at(0)) : 0;
            const quint32 b1 = count > 1 ? quint8(data.at(1)) : 0;
            return (b0 << 8) | b1;
        };
        switch (type) {
        case 0x00:
            img.records.push_back({quint32(offset + field), data});
            break;
        case 0x01:
            img.ok = true;
            return img;
        case 0x02:
            offset = first16() << 4;
            break;
        case 0x04:
            offset = first16() << 16;
            break;
        case 0x03:
        case 0x05:
            break;
        default:
            return fail(kBadType, QStringLiteral("the record on line ") + QString::number(line())
                                      + QStringLiteral(" is of a type Intel HEX does not have"));
        }
    }
}

void report(const Image& image, OperationReport& report)
{
    for (const Message& m : image.messages) {
        if (m.channel == Channel::MessageBox)
            report.failure(m.text);
        else
            report.log(m.text);
    }
}

} // namespace IntelHex
