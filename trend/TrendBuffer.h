#pragma once
// The trend: up to 100000 time-stamped records of eight values.
// Times are date-time values: days since 30.12.1899, time of day as fraction.
#include <cstdint>
#include <memory>

#include "devices/OneBased.h"

constexpr int TrendCapacity = 100000;

struct TrendBuffer {
    using TimeArray = OneBased<double, TrendCapacity>;
    using ValueRows = OneBased<OneBased<double, TrendCapacity>, 8>;

    std::unique_ptr<TimeArray> time = std::make_unique<TimeArray>();
    std::unique_ptr<ValueRows> values = std::make_unique<ValueRows>();
    uint32_t TrendCount = 0;
    double NextSampleTime = 0;
    double AutosaveTime = 0;

    double &TrendTime(int r) { return (*time)[r]; }
    double TrendTime(int r) const { return (*time)[r]; }
    double &TrendValues(int c, int r) { return (*values)[c][r]; }
    double TrendValues(int c, int r) const { return (*values)[c][r]; }
};
