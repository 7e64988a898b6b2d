#pragma once
// Instrument time: a two-digit base year and the minutes since 00:00 on 1 January
// of that year (24 bits; counts past the year's end run on into later years).
// Leap years are those divisible by 4 and not by 10 (so 00, 20, 40, 60 and 80
// are 365-day years): the instrument's rule, not the calendar's.
#include <QDateTime>
#include <cstdint>

namespace sim {

struct InstrumentTime {
    uint8_t year = 0;       // 0..99
    uint32_t minutes = 0;   // 0..0xFFFFFF
    bool operator==(const InstrumentTime &) const = default;
};

bool instrumentLeapYear(int yy);
int64_t instrumentYearMinutes(int yy);

// Local date and time as the instrument sets it (seconds dropped).
InstrumentTime instrumentTimeOf(const QDateTime &local);
// Moves by delta minutes. Going back before the base year steps the base year
// back; a count that would leave 24 bits moves the base year on.
InstrumentTime addMinutes(InstrumentTime t, int64_t delta);
// "dd.mm.yy  hh:mm" by the instrument's calendar (years past 99 modulo 100).
QString textOf(InstrumentTime t);

} // namespace sim
