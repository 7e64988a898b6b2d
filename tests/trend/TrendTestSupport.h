#pragma once
// Test doubles of the trend core: a listener that logs its calls and a plain
// time axis (the clock and the prompts are the shared ones).
#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <memory>

#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "trend/Recorder.h"
#include "tests/support/Doubles.h"
#include "trend/TrendBuffer.h"

class LogListener : public TrendListener {
public:
    QStringList log;
    void trendReset() override { log << "reset"; }
    void trendAppended(int first, int count) override { log << QString("append %1 %2").arg(first).arg(count); }
    void trendDroppedOldest(int count) override { log << QString("drop %1").arg(count); }
    void trendRemoved(int r) override { log << QString("remove %1").arg(r); }
    void trendLinesChanged() override { log << "lines"; }
};

class PlainAxis : public TimeAxis {
public:
    double lo = 0, hi = 0;
    double minimum() const override { return lo; }
    double maximum() const override { return hi; }
    void setMinimum(double v) override { lo = v; }
    void setMaximum(double v) override { hi = v; }
};

// An instrument with n channels and the given decimals.
inline std::unique_ptr<Instrument> makeInstrument(int channels, std::initializer_list<int> decimals = {})
{
    auto inst = std::make_unique<Instrument>();
    inst->ChannelCount = channels;
    inst->ValueCount = channels;
    int c = 1;
    for (int d : decimals) inst->channels().Decimals[c++] = uint8_t(d);
    return inst;
}
