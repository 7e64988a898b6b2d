/*
 * Converts between local date and time and the instrument's count of minutes since 1 January of a
 * two-digit base year, using the instrument's own leap rule, and moves and prints such counts.
 */
#include "tools/sim/SimTime.h"

namespace sim {

// 24 is a leap year; 20 is not, being divisible by 10.
bool instrumentLeapYear(int yy) { return yy % 4 == 0 && yy % 10 != 0; }

// 366 or 365 days of 1440 minutes.
int64_t instrumentYearMinutes(int yy) { return instrumentLeapYear(yy) ? 527040 : 525600; }

InstrumentTime instrumentTimeOf(const QDateTime &local)
{
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const QDate d = local.date();
    const QTime tm = local.time();
    const int yy = d.year() % 100;
    // Minutes since 1 January: on 2 March of year 24 at 00:00, January's 31 days, a leap
    // February's 29 and one more day give 61 × 1440 = 87840.
    int64_t m = tm.hour() * 60 + tm.minute();
    for (int mo = 1; mo < d.month(); ++mo)
        m += int64_t(monthDays[mo - 1] + (mo == 2 && instrumentLeapYear(yy) ? 1 : 0)) * 1440;
    m += int64_t(d.day() - 1) * 1440;
    return {uint8_t(yy), uint32_t(m)};
}

InstrumentTime addMinutes(InstrumentTime t, int64_t delta)
{
    int yy = t.year;
    int64_t m = int64_t(t.minutes) + delta;
    // Below zero the count borrows whole years, stepping the base year back with 00 wrapping to
    // 99; above 24 bits it gives up the base year's length and steps forward.
    while (m < 0) {
        yy = (yy + 99) % 100;
        m += instrumentYearMinutes(yy);
    }
    while (m > 0xFFFFFF) {
        m -= instrumentYearMinutes(yy);
        yy = (yy + 1) % 100;
    }
    return {uint8_t(yy), uint32_t(m)};
}

} // namespace sim

namespace sim {

QString textOf(InstrumentTime t)
{
    int y = t.year;
    int64_t m = t.minutes;
    // Spends whole years, then months with a 29-day February in leap years, so the remainder is
    // the day and minute.
    while (m >= instrumentYearMinutes(y % 100)) {
        m -= instrumentYearMinutes(y % 100);
        ++y;
    }
    int day = int(m / 1440);
    const int minute = int(m % 1440);
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int month = 0;
    while (day >= len[month] + (month == 1 && instrumentLeapYear(y % 100) ? 1 : 0)) {
        day -= len[month] + (month == 1 && instrumentLeapYear(y % 100) ? 1 : 0);
        ++month;
    }
    return QString::asprintf("%02d.%02d.%02d  %02d:%02d", day + 1, month + 1, y % 100, minute / 60, minute % 60);
}

} // namespace sim
