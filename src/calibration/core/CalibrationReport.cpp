/*
 * Splits reports into lines and hands each to the writers an implementing class supplies: log and
 * step reach the calibration log, failure the summary as well.
 */
#include "calibration/core/CalibrationReport.h"

QString CalibrationReport::PrintableLine(const QString& line)
{
    QString shown;
    shown.reserve(line.size());
    for (const QChar c : line) {
        const ushort code = c.unicode();
        if (code < 32 || code > 126)
            shown += QStringLiteral("\\x") + QString::number(code, 16).toUpper();
        else
            shown += c;
    }
    return shown;
}

void CalibrationReport::log(const QString& text, bool)
{
    for (const QString& line : text.split(QLatin1Char('\n')))
        calibrationLog(PrintableLine(line));
}

void CalibrationReport::step(const QString& text) { log(text); }

void CalibrationReport::failure(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Only the log's copy is made printable; the summary gets the line unchanged.
        calibrationLog(PrintableLine(line));
        summary(line);
    }
}
