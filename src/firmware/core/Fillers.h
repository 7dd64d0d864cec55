// Single filler bytes written until the radio answers one: how both loaders
// bring the radio back to a block or frame boundary after a refusal or a
// silence. Each loader chooses its own filler and its own count; what the
// answer means is theirs to judge.
#pragma once

#include <QString>
#include <QtGlobal>

class OperationReport;

namespace Fillers {

// How the fillers ended: one drew an answer (in response), none of them
// did, or bytes were waiting before the first went (in response): an answer
// nobody accounted for, never thrown away unread.
enum class Resync { Answered, Silent, Unaccounted };

// Writes filler one byte at a time, at most count times, until the radio
// answers any byte; sent and response say how many it took and what came.
Resync Send(quint8 filler, quint32 count, quint32& sent, QString& response,
            OperationReport& report);

} // namespace Fillers
