#pragma once
// Date-time values: f64 days since 30.12.1899, the time of day as the fraction.
// All times of the trend are whole seconds, taken through stim.
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include "devices/Seams.h"

constexpr double MinuteDays = 1.0 / 1440;
constexpr double FiveMinutes = 1.0 / 288;
constexpr double SecondDays = 1.0 / 86400;

// Minutes and seconds as days, by division as the recorder's times are
// computed (t + I/86400 may land an ulp away from t + I * SecondDays).
inline double MinutesToDays(double minutes) { return minutes / 60 / 24; }
inline double SecondsToDays(double seconds) { return seconds / 60 / 60 / 24; }

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

// Calendar date and time to a date-time value (no range check beyond QDate's).
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
// A date-time value to calendar fields; the value is first rounded to
// milliseconds, so 09:05:06.9999999 reads as 09:05:07.000.
DateTimeParts DecodeDateTime(double v);

// Local date and time <-> date-time value.
double ToDateTime(const QDateTime &dt);
QDateTime FromDateTime(double v);

// The two-digit year yy placed in the hundred years that begin 50 years
// before currentYear (in 2007: 0..56 -> 2000..2056, 57..99 -> 1957..1999).
int WindowYear(int yy, int currentYear);

// "d.m.y h:m[:s]" with leading zeros optional and one or more blanks between
// date and time: the form of table lines and archive lines. A year of one or
// two digits goes through WindowYear; three or four digits are taken as they
// are. Returns false for anything else (nothing outside text is read).
bool ParseDateTimeText(QByteArrayView text, int currentYear, double &out);

// "'%s' is not a valid date and time"
QString InvalidDateTimeMessage(const QString &text);

// The current local time as "dd.mm.yy  hh:mm:ss" (two blanks), cut to whole
// seconds.
QString stim(const Clock &clock);
QString stimText(const QDateTime &now);
// The text of stim parsed back: the current time as a date-time value with
// whole seconds.
double stimValue(const Clock &clock);
