#pragma once
// The instrument's time: a two-digit base year and a count of minutes since
// 00:00 on 1 January of that year (3 bytes on the wire, low byte first; counts
// past the end of the base year run on into the following years).
//
// The instrument's calendar: a year yy is a leap year when yy is divisible by
// 4 and not by 10, so 00, 20, 40, 60 and 80 have 365 days although the
// calendar gives them 366. The encoding (clockval) and the decoding
// (mintotext) use this one rule, so a time set decodes to the same date.
#include <array>
#include <cstdint>

#include <QDateTime>
#include <QString>

constexpr int32_t MinutesPerDay = 1440;
constexpr int32_t MaxInstrumentMinutes = 0xFFFFFF;   // 24 bits

constexpr bool InstrumentLeapYear(int yy) { return yy % 4 == 0 && yy % 10 != 0; }
constexpr int32_t InstrumentYearMinutes(int yy) { return (InstrumentLeapYear(yy) ? 366 : 365) * MinutesPerDay; }
// Days of month 1..12 in the instrument's year yy.
int InstrumentMonthDays(int yy, int month);

// The number right-aligned in two characters (more when it has more digits),
// cut to its first two, a leading blank made '0': 5 -> "05", 12 -> "12", 123 -> "12".
QString dig2(uint16_t n);

// "dd.mm.yy  hh:mm" (15 characters) of a base year and a minute count
// (0 .. 16777215; a count outside is taken as its nearest end). The year walks
// forward with each year's own length; past 99 it is shown modulo 100 (after
// 99 comes 00), as the instrument's own years are.
QString mintotext(uint8_t baseYear, int32_t minutes);
// The same text into out[0..14], without allocating.
void MinToText(char out[15], uint8_t baseYear, int32_t minutes);

// The time to send with 0xA0: ClockYear and ClockMinutes, low byte first.
struct ClockValue {
    uint8_t ClockYear = 0;
    std::array<uint8_t, 3> ClockMinutes{};
    int32_t minutes() const { return ClockMinutes[0] | ClockMinutes[1] << 8 | ClockMinutes[2] << 16; }
};

// The instrument time of a local date and time (seconds dropped): the year
// modulo 100 and the minutes since 1 January of it by the instrument's
// calendar. A 29 February in a year the instrument does not count as a leap
// year comes out as its 1 March.
ClockValue ClockValueOf(int year, int month, int day, int hour, int minute);
// clockval: the same of the computer's local date and time, handed in.
ClockValue clockval(const QDateTime &localNow);
