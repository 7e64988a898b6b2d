/*
 * Converts between calendar date-times and a day count held as a double, whose whole part counts
 * days from 1899-12-30 and whose fraction is the share of the day. Both directions go through a
 * day number counted from 1970-01-01. Text of the form d.m.y h:mi[:s] is parsed by hand, with
 * short years placed around a given current year. stimText writes a clock's time in that form, and
 * stimValue reads it back as a day count.
 */
#include "trend/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Days from 1970-01-01 to the proleptic Gregorian date y-m-d.
constexpr int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March so the leap day falls last; January and February belong to the year
    // before.
    y -= m <= 2;
    // Floor division into 400-year eras of 146097 days, also for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int &y, int &m, int &d)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(int64_t(yoe) + era * 400 + (m <= 2));
}

// Day number of serial 0, so 1899-12-30 encodes as 0 and 1.5 decodes as 1899-12-31 at noon.
constexpr int64_t Epoch = daysFromCivil(1899, 12, 30);
constexpr int64_t DayMs = 86400000;

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int daysInMonth(int y, int m)
{
    static const int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : len[m - 1];
}

bool isBlank(char c) { return c == ' '; }

// Reads 1..maxDigits decimal digits at p; false when there are none or more.
bool number(const char *&p, const char *end, int maxDigits, int &value, int &digits)
{
    value = 0;
    digits = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (++digits > maxDigits) return false;
        value = value * 10 + (*p - '0');
        ++p;
    }
    return digits > 0;
}

} // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day)) - Epoch;
    const int64_t ms = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return double(days) + double(ms) / double(DayMs);
}

DateTimeParts DecodeDateTime(double v)
{
    DateTimeParts p;
    // About years 1..9999; anything else (or NaN) reads as the zero date.
    if (!(v > -693593.0 && v < 2958466.0)) return p;
    // Rounded to whole milliseconds first, so a value a hair below midnight decodes as the next
    // day's 00:00:00.000.
    const int64_t total = std::llround(v * double(DayMs));
    int64_t days = total / DayMs;
    int64_t ms = total % DayMs;
    // Integer division truncates toward zero; this makes it floor, e.g. -0.25 gives -21600000 ms,
    // then days -1 and ms 64800000: 1899-12-29 at 18:00.
    if (ms < 0) {
        ms += DayMs;
        --days;
    }
    civilFromDays(days + Epoch, p.year, p.month, p.day);
    p.hour = int(ms / 3600000);
    p.minute = int(ms / 60000 % 60);
    p.second = int(ms / 1000 % 60);
    p.msec = int(ms % 1000);
    return p;
}

double ToDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    // The whole time of day goes in as milliseconds; EncodeDateTime only sums its parts, so no
    // split is needed.
    return EncodeDateTime(d.year(), d.month(), d.day(), 0, 0, 0, dt.time().msecsSinceStartOfDay());
}

QDateTime FromDateTime(double v)
{
    const DateTimeParts p = DecodeDateTime(v);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

int WindowYear(int yy, int currentYear)
{
    const int start = currentYear - 50;
    // Places yy in start's century, then a century later if that falls below start, so the result
    // lies in [start, start + 99]: with currentYear 2024 (start 1974), yy 80 gives 1980 and yy 10
    // gives 2010.
    int y = start - ((start % 100) + 100) % 100 + yy;
    if (y < start) y += 100;
    return y;
}

namespace {

bool parseDate(const char *&p, const char *end, int currentYear, int &y, int &m, int &d)
{
    int n;
    if (!number(p, end, 2, d, n) || p >= end || *p++ != '.') return false;
    if (!number(p, end, 2, m, n) || p >= end || *p++ != '.') return false;
    if (!number(p, end, 4, y, n)) return false;
    // Years of one or two digits are windowed; three or four are taken as written.
    if (n <= 2) y = WindowYear(y, currentYear);
    return y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m);
}

bool parseTime(const char *&p, const char *end, int &h, int &mi, int &s)
{
    int n;
    s = 0;
    if (!number(p, end, 2, h, n) || p >= end || *p++ != ':') return false;
    if (!number(p, end, 2, mi, n)) return false;
    if (p < end && *p == ':') {
        ++p;
        if (!number(p, end, 2, s, n)) return false;
    }
    return h <= 23 && mi <= 59 && s <= 59;
}

} // namespace

bool ParseDateTimeText(QByteArrayView text, int currentYear, double &out)
{
    const char *p = text.data();
    const char *end = p + text.size();
    int y, m, d, h, mi, s;
    if (!parseDate(p, end, currentYear, y, m, d)) return false;
    // At least one space must separate date and time; further ones are skipped.
    if (p >= end || !isBlank(*p)) return false;
    while (p < end && isBlank(*p)) ++p;
    if (!parseTime(p, end, h, mi, s)) return false;
    while (p < end && isBlank(*p)) ++p;
    // Trailing spaces pass, anything else after the time fails.
    if (p != end) return false;
    out = EncodeDateTime(y, m, d, h, mi, s);
    return true;
}

QString InvalidDateTimeMessage(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date and time").arg(text);
}

QString stimText(const QDateTime &now)
{
    const QDate d = now.date();
    // Integer arithmetic: the time of day cut to whole seconds.
    const int secs = now.time().msecsSinceStartOfDay() / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d  %02d:%02d:%02d", d.day(), d.month(),
                  ((d.year() % 100) + 100) % 100, secs / 3600, secs / 60 % 60, secs % 60);
    return QString::fromLatin1(buf);
}

QString stim(const Clock &clock) { return stimText(clock.now()); }

double stimValue(const Clock &clock)
{
    const QDateTime now = clock.now();
    const QByteArray text = stimText(now).toLatin1();
    double t = 0;
    // The round trip through text drops the milliseconds and reads the two-digit year against the
    // current year; when the text does not read back, the exact time is used.
    if (!ParseDateTimeText(text, now.date().year(), t)) t = ToDateTime(now);
    return t;
}
