/*
 * Declares the packed 2008-byte channel-set record whose memory image is Tivrac.cfg, so every
 * field's position is fixed. The per-channel arrays are OneBased over eight channels and are
 * indexed 1..8, as TakeSample and the configuration decoder use them; ParamTexts has 30 entries.
 * The padding and reserved areas mean nothing to the code but must keep their place and size, or
 * every later field moves.
 */
#pragma once
// TChannelSet: the channel set of the instrument. Its memory image is stored in
// Tivrac.cfg byte for byte, so the layout (offsets, padding, reserved areas) is a
// file format: 2008 bytes, little-endian, no alignment.
#include <cstddef>
#include <cstdint>

#include "devices/OneBased.h"
#include "devices/ShortString.h"

#pragma pack(push, 1)
struct TChannelSet {
    OneBased<float, 8> Values;                    //    0  latest polled values
    // ShortString<14> takes 15 bytes here (Title at 32, ChannelNames at 47), so eight names span
    // 120 bytes, ending at 167.
    ShortString<14> Title;                        //   32
    OneBased<ShortString<14>, 8> ChannelNames;    //   47
    OneBased<ShortString<14>, 8> ShortNames;      //  167
    OneBased<uint8_t, 8> Decimals;                //  287
    // This single byte keeps InstrParam1 at 296; removing it would shift every later offset by
    // one.
    uint8_t Padding295;                           //  295  not used, kept
    OneBased<float, 8> InstrParam1;               //  296  channel block bytes 20..23
    OneBased<float, 8> InstrParam2;               //  328  24..27
    OneBased<float, 8> InstrParam3;               //  360  28..31
    OneBased<float, 8> InstrParam4;               //  392  32..35
    OneBased<float, 8> InstrParam5;               //  424  36..39
    OneBased<float, 8> InstrParam6;               //  456  40..43
    OneBased<uint8_t, 8> InstrByte;               //  488  byte 44
    // Thirty texts of 11 bytes each: 496 + 330 = 826.
    OneBased<ShortString<10>, 30> ParamTexts;     //  496
    uint8_t Reserved826[730];                     //  826  not used, kept
    // Eight texts of 31 bytes each: 1556 + 248 = 1804.
    OneBased<ShortString<30>, 8> LongNames;       // 1556
    OneBased<float, 8> ThresholdMin;              // 1804  "ПОРmin"
    OneBased<float, 8> ThresholdMax;              // 1836  "ПОРmax"
    OneBased<float, 8> GraphMin;                  // 1868  "GRmin"
    OneBased<float, 8> GraphMax;                  // 1900  "GRmax"
    OneBased<float, 8> ScaleDivision;             // 1932  "Ц.дел."
    uint8_t Reserved1964[44];                     // 1964  not used, kept
};
#pragma pack(pop)

// These asserts pin the size and each offset, so a change in OneBased, ShortString or the packing
// that moves a field stops the build instead of reading Tivrac.cfg wrongly.
static_assert(sizeof(TChannelSet) == 2008);
static_assert(offsetof(TChannelSet, Values) == 0);
static_assert(offsetof(TChannelSet, Title) == 32);
static_assert(offsetof(TChannelSet, ChannelNames) == 47);
static_assert(offsetof(TChannelSet, ShortNames) == 167);
static_assert(offsetof(TChannelSet, Decimals) == 287);
static_assert(offsetof(TChannelSet, Padding295) == 295);
static_assert(offsetof(TChannelSet, InstrParam1) == 296);
static_assert(offsetof(TChannelSet, InstrParam2) == 328);
static_assert(offsetof(TChannelSet, InstrParam3) == 360);
static_assert(offsetof(TChannelSet, InstrParam4) == 392);
static_assert(offsetof(TChannelSet, InstrParam5) == 424);
static_assert(offsetof(TChannelSet, InstrParam6) == 456);
static_assert(offsetof(TChannelSet, InstrByte) == 488);
static_assert(offsetof(TChannelSet, ParamTexts) == 496);
static_assert(offsetof(TChannelSet, Reserved826) == 826);
static_assert(offsetof(TChannelSet, LongNames) == 1556);
static_assert(offsetof(TChannelSet, ThresholdMin) == 1804);
static_assert(offsetof(TChannelSet, ThresholdMax) == 1836);
static_assert(offsetof(TChannelSet, GraphMin) == 1868);
static_assert(offsetof(TChannelSet, GraphMax) == 1900);
static_assert(offsetof(TChannelSet, ScaleDivision) == 1932);
static_assert(offsetof(TChannelSet, Reserved1964) == 1964);
