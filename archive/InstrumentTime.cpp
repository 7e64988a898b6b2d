/*
 * Converts between calendar dates and the instrument's base year plus minute count, under its own
 * leap rule. MinToText walks the count forward through whole years, then days and months, and
 * writes fixed-width fields with put2. ClockValueOf runs the other way, summing month lengths
 * before the day.
 */
#include "archive/InstrumentTime.h"

#include <algorithm>

namespace {
// February has 28 days here; InstrumentMonthDays adds the leap day.
constexpr int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// dig2 into two characters.
void put2(char *out, unsigned n)
{
    // The number's leading digits: right-aligned in 2, cut to 2.
    while (n >= 100)
        n /= 10;   // only the first two digits remain
    out[0] = n >= 10 ? char('0' + n / 10) : '0';
    out[1] = char('0' + n % 10);
}
} // namespace

int InstrumentMonthDays(int yy, int month)
{
    return MonthDays[month - 1] + (month == 2 && InstrumentLeapYear(yy) ? 1 : 0);
}

QString dig2(uint16_t n)
{
    char t[2];
    put2(t, n);
    return QString::fromLatin1(t, 2);
}

void MinToText(char out[15], uint8_t baseYear, int32_t minutes)
{
    int32_t m = std::clamp<int32_t>(minutes, 0, MaxInstrumentMinutes);
    int y = baseYear;
    // A count of exactly a year's length is the first minute of the next year.
    while (m >= InstrumentYearMinutes(y % 100)) {
        m -= InstrumentYearMinutes(y % 100);
        ++y;
    }
    // Example: base year 24 and 44640 minutes give d = 32 and m = 0, then January's 31 days leave
    // 1 February, "01.02.24  00:00".
    int d = 1 + m / MinutesPerDay;
    m %= MinutesPerDay;
    int mo = 1;
    // The mo < 12 bound lets December take any days that remain.
    while (mo < 12 && InstrumentMonthDays(y % 100, mo) < d) {
        d -= InstrumentMonthDays(y % 100, mo);
        ++mo;
    }
    put2(out, unsigned(d));
    out[2] = '.';
    put2(out + 3, unsigned(mo));
    out[5] = '.';
    put2(out + 6, unsigned(y % 100));
    out[8] = ' ';
    out[9] = ' ';
    put2(out + 10, unsigned(m / 60));
    out[12] = ':';
    put2(out + 13, unsigned(m % 60));
}

QString mintotext(uint8_t baseYear, int32_t minutes)
{
    char t[15];
    MinToText(t, baseYear, minutes);
    return QString::fromLatin1(t, 15);
}

ClockValue ClockValueOf(int year, int month, int day, int hour, int minute)
{
    // Keeps negative years in 0..99 as well.
    const int yy = ((year % 100) + 100) % 100;
    int32_t t = hour * 60 + minute;
    for (int mo = 1; mo < month && mo <= 12; ++mo)
        t += InstrumentMonthDays(yy, mo) * MinutesPerDay;
    t += (day - 1) * MinutesPerDay;
    ClockValue v;
    v.ClockYear = uint8_t(yy);
    // For a valid date the count stays below 527040 minutes, well inside the 24 bits.
    v.ClockMinutes = {uint8_t(t & 0xFF), uint8_t((t >> 8) & 0xFF), uint8_t((t >> 16) & 0xFF)};
    return v;
}

ClockValue clockval(const QDateTime &localNow)
{
    const QDate d = localNow.date();
    const QTime t = localNow.time();
    return ClockValueOf(d.year(), d.month(), d.day(), t.hour(), t.minute());
}
