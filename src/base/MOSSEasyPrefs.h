// The program's one settings store: key/value pairs held in memory and in
// the line-pair file ".ZN7UtilPrefs" (key line, value line, ...) in the
// user's preferences folder. The main window's opening loads it and reads
// every setting; its closing sets them and rewrites the file. The store knows
// nothing of the keys' meaning: values are text, numbers and Booleans are
// converted only at the edge.
#pragma once

#include <QString>
#include <QStringList>

namespace MOSSEasyPrefs {

// Module state. Entry 0 of both lists is an unused placeholder: entries run
// from index 1, and the two lists always have the same length.
extern QString prefFile;     // absolute path, set by InitPrefFile
extern QStringList prefNames; // keys in file order, new keys at the end
extern QStringList prefItems; // values, parallel to prefNames

// A preferences file is a few KB; a larger one is not read.
constexpr qint64 kMaxFileBytes = 1 << 20;

// Locates `name` in the user's preferences folder and loads its pairs, or
// creates it empty when it is missing. A file that cannot be read (larger
// than kMaxFileBytes, not a regular file, unreadable) leaves the defaults
// in force for the run, is named in one activity-log line, and is never
// rewritten by WritePrefsFile.
void InitPrefFile(const QString& name);

// The value of the earliest entry whose key equals `key` ignoring case (may
// be empty); `def` when there is none.
QString GetPrefString(const QString& key, const QString& def);
// The stored text read as a decimal number, fraction cut toward zero; text
// that does not begin with a number reads 0.
qint64 GetPrefNumber(const QString& key, qint64 def);
// True only when the stored text is "true" ignoring case.
bool GetPrefBoolean(const QString& key, bool def);

// Replaces the value of the earliest matching entry (its key keeps its
// case), or appends the pair. Line ends in a key or value become blanks, so
// nothing can break the file's line pairing.
void SetPrefString(const QString& key, const QString& value);
void SetPrefNumber(const QString& key, qint64 value);
void SetPrefBoolean(const QString& key, bool value);

// Rewrites the whole file from the lists, through a temporary file renamed
// into place: when the write fails, the file that was there stays whole.
// Returns false (and warns) on failure; also when the file existed but could
// not be read, so the user's settings are never replaced by defaults.
bool WritePrefsFile();

// The file format on its own: the key/value lines of a file's bytes, paired
// by position (an odd last key gets an empty value), appended to the lists;
// and the bytes of the file the lists make.
void AppendPairs(const QByteArray& fileBytes);
QByteArray FileBytes();

// How the stored text of a number or Boolean reads (exposed for tests).
qint64 ParseNumber(const QString& text);
bool ParseBoolean(const QString& text);

// Back to the start state (entry 0 only, no file); the module's entry in
// the reset list (ModuleReset), so tests start afresh.
void resetForTests();

} // namespace MOSSEasyPrefs
