// The simulator's state file: a JSON document a person can read and edit,
// holding the EEPROM as one line of hex per page beside the mode, speed,
// revisions, option modules, model, serial number, the transceiver's and the
// terminal's settings and the clock.
#pragma once

#include "sim/Radio.h"

namespace zn7sim {

// Reads a state file over *d: keys absent from the file leave d as it was.
bool readStateFile(const QString& path, RadioData* d, QString* error);
bool writeStateFile(const QString& path, const RadioData& d, QString* error);
QByteArray stateToJson(const RadioData& d);
bool stateFromJson(const QByteArray& json, RadioData* d, QString* error);

} // namespace zn7sim
