#include "trend/ui/ChartTickers.h"

#include <cmath>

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
const QDate kDayZero(1899, 12, 30);
}

int DayTicker::maxLabels() const
{
    if (!mAxis || !mAxis->axisRect() || mAxis->axisRect()->width() <= 0)
        return mMaxLabels;
    const QFontMetrics fm(mAxis->tickLabelFont());
    const QString sample = daysToDateTime(45000.5).toString(mFormat.isEmpty() ? defaultFormat() : mFormat);
    int w = 1;
    for (const QString &line : sample.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return std::max(2, mAxis->axisRect()->width() / (w + 12));
}

double DayTicker::usedStep(const QCPRange &range) const
{
    return widen(mStep, range.size(), maxLabels());
}

QString DayTicker::getTickLabel(double tick, const QLocale &, QChar, int)
{
    return daysToDateTime(tick).toString(mFormat.isEmpty() ? defaultFormat() : mFormat);
}

int StepTicker::maxLabels() const
{
    if (!mAxis || !mAxis->axisRect() || mAxis->axisRect()->height() <= 0)
        return mMaxLabels;
    const QFontMetrics fm(mAxis->tickLabelFont());
    return std::max(2, mAxis->axisRect()->height() / (fm.height() + 4));
}

double StepTicker::usedStep(const QCPRange &range)
{
    if (!(mStep > 0))
        return QCPAxisTicker::getTickStep(range);
    return widen(mStep, range.size(), maxLabels());
}

QDateTime daysToDateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    const double whole = std::floor(days);
    qint64 ms = std::llround((days - whole) * 86400000.0);
    qint64 d = qint64(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        ++d;
    }
    return QDateTime(kDayZero.addDays(d), QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

double dateTimeToDays(const QDateTime &dt)
{
    return double(kDayZero.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}
