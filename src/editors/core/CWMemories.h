// The six CW message memories M1 to M6 in the radio's EEPROM: memory i lies
// on page 4 + i, its text stored backwards from offset 250 in the one-byte CW
// code (Morse) and ended by 0xCC. Reading a memory, the differential write of
// the changed characters with its read-back, and the text comparisons the
// editor makes. Talks to the radio through the shared EEPROM commands and
// transfers (link/, config/core) under the radio-busy guard; the window on
// top is CWMemoryEdit.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <array>
#include <functional>

class OperationReport;

namespace CWMemories {

constexpr int kCount = 6;
constexpr int kFirstPage = 4;
constexpr int kTopOffset = 250; // offset of a memory's first character
constexpr int kPositions = 251; // offsets 250 down to 0
constexpr int kMaxChars = 250;  // the end mark needs the last offset
constexpr int kReadTries = 11;  // sends of one read command at most
constexpr int kChunkSize = 64;  // bytes per read command

inline int Page(int memory) { return kFirstPage + memory; }

// "TT0;", "AI0;" and "Q9H;", each through the link's one exchange, before
// anything is read: the radio must not talk on its own while its memory is
// read. The words for the person when the radio refused one of them (then
// nothing more is sent), else empty.
QString EnterEepromMode();
// "q9h;" as the editor closes; a refusal is written to the activity log.
void LeaveEepromMode();

// --- Reading ---------------------------------------------------------------
enum class ReadEnd {
    Read,       // every chunk came
    Unreadable, // a chunk got no good reply after kReadTries sends
    Stopped,    // stopped() held after a refused reply
};
struct MemoryRead {
    ReadEnd end = ReadEnd::Read;
    // The codes from position 0 (offset 250) down to and including the first
    // end byte (0xCC or 0xFF), or all 251 when there is none. Empty unless
    // end is Read.
    QByteArray positions;
};
// Reads the memory's 251 bytes with four commands (offsets 0, 64, 128, 192).
MemoryRead ReadMemory(int memory, const std::function<bool()>& stopped = {});
// The positions of the bytes of offsets 0 to 250, as ReadMemory keeps them.
QByteArray PositionsFromOffsets(const QByteArray& offsets);

// --- Comparing -------------------------------------------------------------
// Case does not count: the radio keeps upper case only.
bool SameCharacter(QChar a, QChar b);
// Whether text differs from the text read (a different length always does).
bool Changed(const QString& original, const QString& text);
// Positions of text whose character differs from original's (or lies beyond
// its end).
QVector<int> ChangedPositions(const QString& original, const QString& text);

// --- Writing ---------------------------------------------------------------
// One memory as the editor holds it.
struct Memory {
    QString original;     // the text as read
    QString text;         // the text in the field
    QByteArray positions; // the codes as read (see MemoryRead)
};
// What a write of text must leave in the radio, position 0 to the end mark:
// the new code where a character changed, the code as read where not.
QByteArray Expected(const Memory& m);
// The write command of one position: "EW", page, offset 250 - position, one byte.
QString WriteCommand(int memory, int position, quint8 code);

struct SaveResult {
    QList<int> written;     // memories now holding their new text (read back equal)
    QList<int> failed;      // read back after kWriteTries rounds, and not equal
    QList<int> unconfirmed; // written, but the read-back brought no good reply
    bool stopped = false;
    bool linkLost = false;  // the link went down: no later memory was begun
};
// Writes every memory whose text changed, in order: each changed character
// and then the end mark with one "EW" each, then the memory read back and
// what differs written again, up to kWriteTries rounds. A memory is finished
// once begun: stopped() is asked before each memory, and within one only
// when the radio has stopped answering (that memory is then unconfirmed).
// A lost link ends the save at once. Progress goes to the report (the
// maximum: the changed characters), a failure to its failure(): the lost
// link when that was the cause, else what is known of each memory.
SaveResult SaveMemories(const std::array<Memory, kCount>& memories,
                        const std::function<bool()>& stopped, OperationReport& report);
// The failure text of a save that did not write everything (empty when it
// did, or when it was only stopped).
QString SaveFailureText(const SaveResult& result);

// "M1, M3": the names of the memories.
QString Names(const QList<int>& memories);

} // namespace CWMemories
