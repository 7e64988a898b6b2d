#pragma once
// Device types as read from the device-type file (Vexor.tp).
#include <cstdint>
#include <memory>
#include <string>

#include "devices/OneBased.h"
#include "devices/ShortString.h"

constexpr int MaxDeviceTypes = 100;
constexpr int MaxValues = 8;        // ValueCount and ChannelCount
constexpr int MaxParams = 30;
constexpr int MaxShortTexts = 32;
constexpr int MaxLongTexts = 30;

// One device type. Texts are cp1251 bytes.
struct Ttip {
    std::string TypeName;           // whole
    uint16_t ValueCount = 0;
    uint16_t ChannelCount = 0;
    uint16_t ParamCount = 0;
    uint16_t ShortTextCount = 0;
    uint16_t LongTextCount = 0;
    OneBased<ShortString<40>, MaxParams> ParamCaptions{};
    OneBased<ShortString<40>, MaxParams> ParamTypes{};     // "BYTE", "REAL", "INTEGER", else 0 bytes
    OneBased<ShortString<40>, MaxParams> ParamDefaults{};
    OneBased<OneBased<ShortString<15>, MaxValues>, 15> ChannelTexts{}; // [row 1..15][value 1..8]
    OneBased<ShortString<50>, MaxShortTexts> ShortTexts{};
    OneBased<ShortString<100>, MaxLongTexts> LongTexts{};
};

// The table DeviceTypes[1..100] with TypeCount filled entries.
struct DeviceTypeTable {
    std::unique_ptr<OneBased<Ttip, MaxDeviceTypes>> table = std::make_unique<OneBased<Ttip, MaxDeviceTypes>>();
    uint16_t TypeCount = 0;

    Ttip &operator[](int t) { return (*table)[t]; }
    const Ttip &operator[](int t) const { return (*table)[t]; }
};
