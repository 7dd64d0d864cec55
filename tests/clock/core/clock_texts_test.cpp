// The clock's texts without a radio: the time read from the display reply
// (anything that is not a time of day gives none), the PC's time in UTC or
// local time, the radio time read by position, how far apart two times of
// day are, the mode reply and the taps of one field.
#include "clock/core/Q9Clock.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <ctime>

TEST(ClockTexts, TheDisplayReplyGivesTheTimeOrNothing)
{
    const struct {
        QByteArray reply;
        const char* time;
    } cases[] = {
        {"DSTM12\xB3" "4\xB5" "6  ;", "12:34:56"},
        {"DSTM08\xB0" "5\xB4" "9  ;", "08:05:49"},
        {"DSTM23\xB5" "9\xB5" "9  ;", "23:59:59"},
        {"DSTM23\xB5" "9\xB5" "9  ;more;", ""},   // only the answer, read to its ";"
        {"DDSTM12\xB3" "4\xB5" "6  ;", ""},       // a byte doubled: 14 bytes
        {"DSTM112\xB3" "4\xB5" "6 ;", ""},        // a byte doubled, one lost: fields shifted
        {"DSTM12\xB3" "4\xB5" "6   ", ""},        // 13 bytes without the ";"
        {"DSTM00\xB0" "0\xB0" "0  ;", "00:00:00"},
        {"DSTM1234\xB5" "6  ;", ""},                // no point on the minutes: not a time
        {"DSTM12\xB3" "4L6  ;", ""},                // a garbled byte
        {"DSTM24\xB0" "0\xB0" "0  ;", ""},          // no 24th hour
        {"DSTM12\xB6" "0\xB0" "0  ;", ""},          // no 60th minute
        {"DSTM12\xB3" "4\xB5" "6 ;", ""},           // 12 bytes: short
        {"??TM12\xB3" "4\xB5" "6  ;", ""},          // not a display reply
        {"?;DSTM12\xB3" "4\xB5" "6  ;", ""},        // stale input in front
        {"DS   14060\xB0" "0;", ""},                // the frequency, not the time menu
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Q9Clock::DecodeDisplay(c.reply), QString(c.time)) << c.reply.toHex().toStdString();
}

TEST(ClockTexts, PcTimeInUtcOrLocalTime)
{
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 20, 30), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    Q9Clock::PcTime utc = Q9Clock::TimeString(local, true);
    EXPECT_EQ(utc.text, "04:50:30");
    EXPECT_EQ(utc.hms.hour, 4);
    EXPECT_EQ(utc.hms.minute, 50);
    EXPECT_EQ(utc.hms.second, 30);
    EXPECT_EQ(Q9Clock::TimeString(local, false).text, "10:20:30");

    const QDateTime early(QDate(2024, 3, 1), QTime(2, 0, 0), Qt::OffsetFromUTC, 5 * 3600 + 1800);
    EXPECT_EQ(Q9Clock::TimeString(early, true).text, "20:30:00");
    const QDateTime west(QDate(2024, 3, 1), QTime(9, 5, 7), Qt::OffsetFromUTC, -7 * 3600);
    EXPECT_EQ(Q9Clock::TimeString(west, false).text, "09:05:07");
    EXPECT_EQ(Q9Clock::TimeString(west, true).text, "16:05:07");
}

// The PC's local clock in a zone with summer time: in the hours after a
// change the offset an hour earlier differs from the offset now, and UTC
// must still be the local time less the offset in force now.
TEST(ClockTexts, UtcAcrossSummerTimeChanges)
{
    const QByteArray saved = qgetenv("TZ");
    const struct {
        const char* zone;
        QDate date;
        QTime local;
        const char* utc;
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", QDate(2024, 3, 31), QTime(3, 30, 0), "01:30:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", QDate(2024, 3, 31), QTime(4, 59, 59), "02:59:59"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", QDate(2024, 10, 27), QTime(3, 30, 0), "02:30:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", QDate(2024, 7, 1), QTime(0, 15, 0), "22:15:00"},
        // Half-hour summer time (Lord Howe Island: +10:30, +11 in summer).
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", QDate(2024, 10, 6), QTime(2, 45, 0), "15:45:00"},
        {"<+0530>-5:30", QDate(2024, 3, 1), QTime(10, 20, 30), "04:50:30"},
    };
    for (const auto& c : cases) {
        qputenv("TZ", c.zone);
        tzset();
        const QDateTime local(c.date, c.local);
        ASSERT_TRUE(local.isValid()) << c.zone;
        EXPECT_EQ(Q9Clock::TimeString(local, true).text, QString(c.utc))
            << c.zone << " " << c.date.toString(Qt::ISODate).toStdString() << " "
            << c.local.toString().toStdString();
        EXPECT_EQ(Q9Clock::TimeString(local, false).text, c.local.toString("hh:mm:ss"));
    }
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(ClockTexts, RadioTimeByPosition)
{
    const struct {
        const char* text;
        int h, m, s;
    } cases[] = {{"12:34:56", 12, 34, 56}, {"", 0, 0, 0}, {"08:05:09", 8, 5, 9}, {"ab:cd:ef", 0, 0, 0}};
    for (const auto& c : cases) {
        const Q9Clock::Hms r = Q9Clock::ReadByPosition(c.text);
        EXPECT_EQ(r.hour, c.h) << c.text;
        EXPECT_EQ(r.minute, c.m) << c.text;
        EXPECT_EQ(r.second, c.s) << c.text;
    }
}

// The read-back after a setting compares the radio's time with the PC's the
// short way round the clock, whichever is ahead and across midnight.
TEST(ClockTexts, SecondsApartTheShortWayRound)
{
    const struct {
        const char* name;
        Q9Clock::Hms radio, pc;
        int apart;
    } cases[] = {
        {"equal", {10, 20, 30}, {10, 20, 30}, 0},
        {"radio behind", {10, 20, 29}, {10, 20, 30}, 1},
        {"radio ahead", {10, 20, 31}, {10, 20, 30}, 1},
        {"radio behind across midnight", {23, 59, 59}, {0, 0, 1}, 2},
        {"radio ahead across midnight", {0, 0, 1}, {23, 59, 59}, 2},
        {"three seconds out", {10, 20, 27}, {10, 20, 30}, 3},
        {"across a minute", {10, 20, 59}, {10, 21, 1}, 2},
        {"half a day", {0, 0, 0}, {12, 0, 0}, 12 * 3600},
        {"nearly a day the long way", {0, 0, 5}, {23, 59, 55}, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Q9Clock::SecondsApart(c.radio, c.pc), c.apart) << c.name;
}

TEST(ClockTexts, OnlyAModeReplyIsRestored)
{
    const struct {
        QByteArray reply;
        bool valid, mode1;
        QByteArray restore;
    } cases[] = {
        {"Q91;", true, true, ""},    {"q91;", true, true, ""},     {"Q90;", true, false, "Q90;"},
        {"Q9H;", true, false, "Q9H;"}, {"q9h;", true, false, "Q9H;"}, {"Q9;;", false, false, ""},
        {"Q90", false, false, ""},   {"Q90;;", false, false, ""},  {"XX0;", false, false, ""},
        {"?;", false, false, ""},    {"", false, false, ""},       {"Q9\xB0;", false, false, ""},
    };
    for (const auto& c : cases) {
        const Q9Clock::ModeReply m = Q9Clock::ParseModeReply(c.reply);
        EXPECT_EQ(m.valid, c.valid) << c.reply.toStdString();
        EXPECT_EQ(m.mode1, c.mode1) << c.reply.toStdString();
        EXPECT_EQ(m.restore, c.restore) << c.reply.toStdString();
    }
}

TEST(ClockTexts, TapsNeverCrossTheTopOfAField)
{
    EXPECT_EQ(Q9Clock::Taps(58, 2), QList<QByteArray>(56, "DN;"));
    EXPECT_EQ(Q9Clock::Taps(23, 0), QList<QByteArray>(23, "DN;"));
    EXPECT_EQ(Q9Clock::Taps(59, 0), QList<QByteArray>(59, "DN;"));
    EXPECT_EQ(Q9Clock::Taps(0, 59), QList<QByteArray>(59, "UP;"));
    EXPECT_TRUE(Q9Clock::Taps(17, 17).isEmpty());
}
