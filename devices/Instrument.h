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
    // The type under which ConfigBlock was filled by a 0x10 reply; 0 while it
    // holds nothing read, or an identify reply since (see ConfigMayWrite).
    int32_t ConfigBlockType = 0;
    // The archive period (minutes) "Передача" asked for: put into ConfigBlock
    // when the 0x20 frame is built, so a write that never goes out leaves the
    // block as read. 0: none.
    int32_t PeriodToWrite = 0;

    // ValueCount and ChannelCount copied from the current type.
    void takeCountsFromType()
    {
        ValueCount = type().ValueCount;
        ChannelCount = type().ChannelCount;
    }

    TChannelSet &channels() { return ChannelSets[1]; }
    const TChannelSet &channels() const { return ChannelSets[1]; }
    // The current type; an index outside 1..TypeCount (a failed type search
    // leaves TypeCount + 1) reads as an empty description.
    const Ttip &type() const
    {
        static const Ttip empty{};
        if (CurrentType < 1 || CurrentType > DeviceTypes.TypeCount || CurrentType > MaxDeviceTypes)
            return empty;
        return DeviceTypes[CurrentType];
    }
};
