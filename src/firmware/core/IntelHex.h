// The program's one Intel HEX reader: turns the bytes of an image file into
// its data records (absolute addresses, file order) or into the reasons it
// is no good. Pure over bytes; the loaders decide where the messages go
// (IntelHex::report hands them to an OperationReport: log lines and boxes).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

class OperationReport;

namespace IntelHex {

// Where a reader message is shown.
enum class Channel { Log, MessageBox };

struct Message {
    Channel channel;
    QString text;
    bool operator==(const Message& o) const { return channel == o.channel && text == o.text; }
};

struct DataRecord {
    quint32 address = 0; // extended offset + the record's address field (wraps at 32 bits)
    QByteArray data;
};

struct Image {
    bool ok = false;                 // every record good up to the end-of-file record
    QVector<DataRecord> records;     // data records (type 00) in file order, up to the first error
    QVector<Message> messages;       // in the order a reader meets them
    // What is wrong with the file, in plain words with its line ("it holds a
    // NUL byte on line 3"); empty when it is whole.
    QString problem;
};

// Reads records until the end-of-file record (type 01) or the first error.
// Types 02 and 04 set the extended address offset, 03 and 05 are consumed,
// anything above 05 is an error. Carriage returns and line feeds are skipped
// wherever they stand; bytes after the end-of-file record are never read.
// A file that ends without the end-of-file record is not accepted: a cut
// download must never pass as a good image.
Image parse(const QByteArray& bytes);

// Gives the messages of a reading pass to the user: log lines (always
// shown) and boxes (failures) through the report.
void report(const Image& image, OperationReport& report);

} // namespace IntelHex
