// What the two loaders show while they work: the progress window's log and
// bar, the main window's installed/available revision labels, the beep.
// Kept apart so the loaders hold no widgets; without a main window (loader
// tests, the benchmark) the labels fall back to the plain strings below.
#pragma once

#include <QString>
#include <QStringList>

namespace FirmwareLoadUi {

void progressLog(const QString& line);     // appends a line to the progress window's log
void progressMaximum(int max);
void progressValue(int value);
void repaintProgress();

QString mcuAvailable();                    // MCUavailableText
QString dspAvailable();                    // DSP1availableText
void setMcuInstalled(const QString& text); // MCUinstalledText
void setDspInstalled(const QString& text); // DSP1installedText
void repaintMain();
void beep();

// Stand-ins used when no main window exists.
inline QString fallbackMcuAvailable;
inline QString fallbackDspAvailable;
inline QString fallbackMcuInstalled;
inline QString fallbackDspInstalled;
// The latest progress lines, newest last, also after the window has closed
// (tests read them; a traced full load writes about 2000).
constexpr int kKeptProgressLines = 10000;
inline QStringList progressLines;

} // namespace FirmwareLoadUi

namespace FirmwareLoad {
// The fixed waits of a load, in ms. The radio needs them; the tests against
// the simulator, which needs none, shorten them.
struct Timings {
    int modeChangeMs = 2000; // after "LDM;"
    int mcuResetMs = 8000;   // after the final MCU block
    int dspEraseMs = 10000;  // after "LDF2;"
    int dspResetMs = 5500;   // after the DSP end command
    int revisionRetryMs = 500;
};
inline Timings timings;
} // namespace FirmwareLoad
