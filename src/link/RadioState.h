// Finds out what is at the other end of the link and keeps the shared radio
// state current: link speed, main firmware or boot loader, MCU and DSP
// revisions, option modules and serial number; also changes the radio's
// serial speed. Talks only through DataIO::instance(), writes Globals.
#pragma once

#include <QString>

namespace RadioState {

inline QString strResult;
inline double dwRevisionResult = 0;
inline QString strRevisionResult;
inline QString m_strOptionModules;

// Senses the radio and, in main firmware, reads revisions, option modules
// and serial number. count is the number of sensing passes (at least 1).
bool Refresh(int count);
bool SenseStatus(int passes);
double SenseBaudRate(int passes);
bool TestBaudRate(int rate, bool& found);
bool setStatus(const QString& status);
bool ReadFirmWareRevisions();
bool SendReadCommand(int minLength, const QString& command);
bool SendReadRevisionCommand(const QString& command);
bool SetBaudRate(int rate);

// The revision reply body "nn.nn" as major*100+minor; -1 if not that form.
int ParseRevisionText(const QString& fiveChars);
// A revision number as its text, two digits each side of the point (383 → "03.83").
QString RevisionText(double value);

} // namespace RadioState
