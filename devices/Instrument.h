#pragma once
// The instrument's description and channel set: device types, the current type,
// the counts copied from it, the channel set and the configuration block.
#include <array>
#include <cstdint>

#include "devices/ChannelSet.h"
#include "devices/DeviceTypes.h"

constexpr int ConfigBlockSize = 512;

struct Instrument {
    DeviceTypeTable DeviceTypes;
    int32_t CurrentType = 0;              // 1-based index into DeviceTypes
    int32_t ValueCount = 0;               // copies of the current type's counts
    int32_t ChannelCount = 0;
    OneBased<TChannelSet, 1> ChannelSets{};   // address 1 only
    std::array<uint8_t, ConfigBlockSize> ConfigBlock{};
    uint8_t ConfigRead = 0;

    TChannelSet &channels() { return ChannelSets[1]; }
    const TChannelSet &channels() const { return ChannelSets[1]; }
    Ttip &type() { return DeviceTypes[CurrentType]; }
    const Ttip &type() const { return DeviceTypes[CurrentType]; }
};
