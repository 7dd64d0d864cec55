// What the radio is running, as the last sensing found it: the status word
// in Globals::m_FirmwareStatus read for the code that must only talk to the
// main firmware. RadioState sets the word; the EEPROM commands only read it.
#pragma once

namespace RadioState {

// What Globals::m_FirmwareStatus says, compared as the program compares its
// texts (letter case ignored). Empty text, before any sensing, is none of
// these.
bool isMain();
bool isBootLoader();
bool isUnknown();

} // namespace RadioState
