#pragma once
// A configuration block in bytes, for the tests of its adoption: a type of 4
// values with ten "BYTE" parameters and two "REAL" ones (213 bytes), and a
// builder that lays the block out field by field.
#include <cstring>
#include <string>
#include <vector>

#include "devices/ConfigBlock.h"
#include "devices/Instrument.h"

using Bytes = std::vector<uint8_t>;

// 4 values, 10 × "BYTE" then 2 × "REAL": 15 + 180 + 10 + 8 = 213 bytes.
inline Ttip blockTestType(const std::string &name)
{
    Ttip t;
    t.TypeName = name;
    t.ValueCount = 4;
    t.ChannelCount = 4;
    t.ParamCount = 12;
    for (int p = 1; p <= 10; ++p)
        t.ParamTypes[p] = "BYTE";
    t.ParamTypes[11] = "REAL";
    t.ParamTypes[12] = "REAL";
    return t;
}
constexpr int BlockTestLength = 213;

inline void putFloat(Bytes &b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }

// The block of blockTestType: title codes 12.. ("ABC..."), channel v named
// by code 1 + v, short name codes 2 + v, decimals v, InstrParamN = 10 v + N,
// InstrByte 100 + v; the parameters as given.
inline Bytes blockTestBytes(const Bytes &byteParams, float real1, float real2)
{
    Bytes b(BlockTestLength, 0);
    b[0] = 0x5A;
    for (int i = 0; i < 14; ++i)
        b[size_t(1 + i)] = uint8_t(12 + i);   // A, B, C, ...
    for (int v = 1; v <= 4; ++v) {
        const size_t at = size_t(15 + 45 * (v - 1));
        for (int i = 0; i < 14; ++i)
            b[at + size_t(i)] = uint8_t(1 + v);   // the digit v - 1
        for (int i = 0; i < 5; ++i)
            b[at + 14 + size_t(i)] = uint8_t(2 + v);   // the digit v
        b[at + 19] = uint8_t(v);
        for (int n = 1; n <= 6; ++n)
            putFloat(b, at + 16 + size_t(4 * n), float(10 * v + n));
        b[at + 44] = uint8_t(100 + v);
    }
    for (size_t p = 0; p < byteParams.size() && p < 10; ++p)
        b[size_t(ParamBase(4)) + p] = byteParams[p];
    putFloat(b, size_t(ParamBase(4) + 10), real1);
    putFloat(b, size_t(ParamBase(4) + 14), real2);
    return b;
}

// An instrument whose only type is `type`, its channel set from sentinels that
// a test can see change.
inline void blockTestInstrument(Instrument &inst, const Ttip &type)
{
    inst.DeviceTypes.TypeCount = 1;
    inst.DeviceTypes[1] = type;
    inst.CurrentType = 1;
    inst.takeCountsFromType();
    TChannelSet &cs = inst.channels();
    cs.Title = "old title";
    for (int v = 1; v <= 8; ++v) {
        cs.ChannelNames[v] = "old name";
        cs.LongNames[v] = "old long";
        cs.ShortNames[v] = "old";
        cs.Decimals[v] = 9;
        cs.InstrParam1[v] = -7.0f;
        cs.InstrParam4[v] = -7.0f;
        cs.ThresholdMin[v] = -5.0f;
    }
    for (int p = 1; p <= 30; ++p)
        cs.ParamTexts[p] = "old";
}
