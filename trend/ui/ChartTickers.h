#pragma once
// Axis tickers with a fixed label step. The step is the smallest distance
// between two labels: when labels that far apart would not fit on the axis,
// a whole multiple of it is used, so a long time range never piles up labels.
#include <qcustomplot.h>

#include <QString>

// Date-time axis whose keys are date-time values (days since 30.12.1899, time
// of day as the fraction), labelled with a Qt date-time format. The labels are
// wall-clock texts: no time zone is involved.
class DayTicker : public QCPAxisTicker {
public:
    void setStep(double days) { mStep = days; }
    double step() const { return mStep; }
    // Qt date-time format; empty = the chart's default labels.
    void setFormat(const QString &qtFormat) { mFormat = qtFormat; }
    QString format() const { return mFormat; }
    // The axis whose pixel length and label font give the largest number of
    // labels it has room for.
    void setAxis(QCPAxis *axis) { mAxis = axis; }

    static QString defaultFormat() { return QStringLiteral("hh:mm:ss\ndd.MM.yy"); }
    // A date-time value as a label in that format (empty: the default).
    static QString text(double days, const QString &qtFormat);

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double) override { return 0; }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override;

private:
    int maxLabels() const;
    double mStep = 1.0 / 1440;
    QString mFormat;
    int mMaxLabels = 12;
    QCPAxis *mAxis = nullptr;
};

// Value axis: fixed label step (0 = automatic), widened by whole multiples
// when the axis has no room for that many labels.
class StepTicker : public QCPAxisTicker {
public:
    void setStep(double step) { mStep = step; }
    void setAxis(QCPAxis *axis) { mAxis = axis; }

protected:
    double getTickStep(const QCPRange &range) override;
    int getSubTickCount(double) override { return 0; }

private:
    int maxLabels() const;
    double mStep = 0;
    int mMaxLabels = 12;
    QCPAxis *mAxis = nullptr;
};
