#include "trend/ui/ChartTickers.h"

#include <cmath>

#include "trend/DateTime.h"

namespace {
// Multiples tried in turn when the base step gives too many labels.
double widen(double base, double span, int maxLabels)
{
    static const double factors[] = {1, 2, 5, 10, 15, 20, 30, 60, 120, 180, 240, 360, 720, 1440};
    if (!(base > 0) || !(span > 0) || !std::isfinite(span))
        return base;
    for (double f : factors)
        if (span / (base * f) <= maxLabels)
            return base * f;
    // Beyond the table: powers of ten of the largest factor.
    double s = base * factors[std::size(factors) - 1];
    while (span / s > maxLabels)
        s *= 10;
    return s;
}
// A date-time value as a wall-clock date and time: kept in UTC, so that no
// time zone moves or drops a label (a local time in a clock change gap).
QDateTime wallClock(double days)
{
    if (!(days > -693593.0 && days < 2958466.0))   // years 1..9999
        return QDateTime();
    const DateTimeParts p = DecodeDateTime(days);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), Qt::UTC);
}
}

int DayTicker::maxLabels() const
{
    if (!mAxis || !mAxis->axisRect() || mAxis->axisRect()->width() <= 0)
        return mMaxLabels;
    const QFontMetrics fm(mAxis->tickLabelFont());
    const QString sample = wallClock(45000.5).toString(mFormat.isEmpty() ? defaultFormat() : mFormat);
    int w = 1;
    for (const QString &line : sample.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return std::max(2, mAxis->axisRect()->width() / (w + 12));
}

double DayTicker::getTickStep(const QCPRange &range)
{
    return widen(mStep, range.size(), maxLabels());
}

QString DayTicker::text(double days, const QString &qtFormat)
{
    return wallClock(days).toString(qtFormat.isEmpty() ? defaultFormat() : qtFormat);
}

QString DayTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    return text(tick, mFormat);
}

int StepTicker::maxLabels() const
{
    if (!mAxis || !mAxis->axisRect() || mAxis->axisRect()->height() <= 0)
        return mMaxLabels;
    const QFontMetrics fm(mAxis->tickLabelFont());
    return std::max(2, mAxis->axisRect()->height() / (fm.height() + 4));
}

double StepTicker::getTickStep(const QCPRange &range)
{
    if (!(mStep > 0))
        return QCPAxisTicker::getTickStep(range);
    return widen(mStep, range.size(), maxLabels());
}
