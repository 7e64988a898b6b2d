/*
 * Interprets the instrument's configuration block. It decodes the title, the channel blocks and
 * the packed parameters into the channel set, computes parameter offsets, renders parameter bytes
 * as text, and applies the fixed channel naming of the built-in models. TakeConfigBlock handles a
 * read reply: it writes the raw bytes to the copy first, and only after that succeeds does it fill
 * ConfigBlock, decode it and mark the block as read under the current type, which ConfigMayWrite
 * checks before a write.
 */
#include "devices/ConfigBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devices/Charset.h"
#include "devices/FileError.h"
#include "devices/Instrument.h"
#include "devices/NumberText.h"

namespace {

// memcpy reads the four bytes at any alignment; the block gives floats no alignment.
float floatAt(const uint8_t *p)
{
    float f;
    std::memcpy(&f, p, 4);   // little-endian host
    return f;
}

std::string rightAligned(std::string s, size_t width)
{
    if (s.size() < width)
        s.insert(0, width - s.size(), ' ');
    return s;
}

// cp1251: П А Р А М Е Т Р, the Cyrillic Е (0xC5), м (0xEC), В (0xC2).
#define PARAMETR "\xCF\xC0\xD0\xC0\xCC\xC5\xD2\xD0 "

struct ChannelNaming {
    const char *name;    // ChannelNames and LongNames
    const char *shortName;
    uint8_t decimals;
    float p1, p2, p3;
};

// [channel 1, channel 3][millivolt, pH]; short names have the Latin E.
const ChannelNaming builtInNaming[2][2] = {
    {{PARAMETR "\xC5,\xEC\xC2", "E,\xEC\xC2", 0, -2000.0f, 0.0f, 2000.0f},
     {PARAMETR "pH", "pH", 2, -2.0f, 0.0f, 16.0f}},
    {{PARAMETR "\xC5" "2,\xEC\xC2", "E2,\xEC\xC2", 0, -2000.0f, 0.0f, 2000.0f},
     {PARAMETR "pH2", "pH2", 2, -2.0f, 0.0f, 16.0f}},
};

#undef PARAMETR

} // namespace

int ParamSize(std::string_view type)
{
    if (type == "BYTE")
        return 1;
    if (type == "REAL")
        return 4;
    if (type == "INTEGER")
        return 2;
    return 0;
}

bool IsBuiltInModel(const Ttip &type)
{
    // МЛ7415, МЛ7426, МЛ7437 in cp1251
    return type.TypeName == "\xCC\xCB" "7415" || type.TypeName == "\xCC\xCB" "7426"
        || type.TypeName == "\xCC\xCB" "7437";
}

std::string ParamText(std::string_view type, const uint8_t *bytes)
{
    if (type == "BYTE")
        return std::to_string(bytes[0]);
    if (type == "INTEGER")
        return std::to_string(int16_t(uint16_t(bytes[0] | bytes[1] << 8)));
    if (type == "REAL") {
        const float v = floatAt(bytes);
        std::string s;
        if (std::isnan(v))
            s = "Nan";
        else if (std::isinf(v))
            s = v > 0 ? "+Inf" : "-Inf";
        else
            s = FixedText(v, 4);
        s = rightAligned(std::move(s), 10);
        // Cuts the text to 10 characters: 12345678.0 prints as 12345678.0000 and is kept as
        // 12345678.0.
        s.resize(10);
        return s;
    }
    return {};
}

void ApplyBuiltInChannelRule(TChannelSet &cs, int channel, std::string_view paramText)
{
    // Channel 3 takes the second row and any other channel the first; the millivolt entry is
    // chosen only for a text that is exactly "3", so " 3" or an empty text give pH.
    const ChannelNaming &n = builtInNaming[channel == 3 ? 1 : 0][paramText == "3" ? 0 : 1];
    cs.ChannelNames[channel] = n.name;
    cs.LongNames[channel] = n.name;
    cs.ShortNames[channel] = n.shortName;
    cs.Decimals[channel] = n.decimals;
    cs.InstrParam1[channel] = n.p1;
    cs.InstrParam2[channel] = n.p2;
    cs.InstrParam3[channel] = n.p3;
}

bool ConfigCopyToFile::replace(const uint8_t *bytes, int n, QString &error)
{
    return ReplaceFileWhole(path, reinterpret_cast<const char *>(bytes), n, &error);
}

ConfigCopy &ConfigCopyFile()
{
    static ConfigCopyToFile file(ConfigCopyFileName);
    return file;
}

void DecodeConfigBlock(const Ttip &type, int valueCount, const uint8_t *block, int length, TChannelSet &cs)
{
    cs.Title = DecodeInstrumentText(block, length, 1, 14);
    const int values = std::clamp(valueCount, 0, MaxValues);
    for (int v = 1; v <= values; ++v) {
        const int at = 15 + ChannelBlockSize * (v - 1);
        // Value 1 occupies bytes 15..59; with length 100, value 2 would need 60..104, so the loop
        // stops after value 1.
        if (at + ChannelBlockSize > length)
            break;   // a block cut short by the type's sizes: no channel there
        const uint8_t *c = block + at;
        cs.ChannelNames[v] = DecodeInstrumentText(block, length, at, 14);
        cs.ShortNames[v] = DecodeInstrumentText(block, length, at + 14, 5);
        cs.Decimals[v] = c[19];
        cs.InstrParam1[v] = floatAt(c + 20);
        cs.InstrParam2[v] = floatAt(c + 24);
        cs.InstrParam3[v] = floatAt(c + 28);
        cs.InstrParam4[v] = floatAt(c + 32);
        cs.InstrParam5[v] = floatAt(c + 36);
        cs.InstrParam6[v] = floatAt(c + 40);
        cs.InstrByte[v] = c[44];
    }
    // Parameters start after all the channel blocks counted, even when the loop above stopped
    // early.
    int k = ParamBase(values);
    const int params = std::min<int>(type.ParamCount, MaxParams);
    for (int p = 1; p <= params; ++p) {
        const std::string_view t = type.ParamTypes[p].view();
        const int size = ParamSize(t);
        // A type with no bytes leaves k unchanged, so the next parameter is read from the same
        // place.
        if (size == 0)
            continue;   // no bytes, text kept
        // A parameter that would run past the block ends the decoding; it and later ones keep
        // their earlier texts.
        if (k + size > length)
            break;
        cs.ParamTexts[p] = ParamText(t, block + k);
        k += size;
    }
}

int ParamOffset(const Ttip &type, int valueCount, int p)
{
    // Only earlier parameters add their sizes: with types BYTE, REAL, INTEGER and 2 values,
    // parameter 3 is at 15 + 90 + 1 + 4 = 110.
    if (p < 1 || p > std::min<int>(type.ParamCount, MaxParams) || ParamSize(type.ParamTypes[p].view()) == 0)
        return -1;
    int at = ParamBase(std::clamp(valueCount, 0, MaxValues));
    for (int k = 1; k < p; ++k)
        at += ParamSize(type.ParamTypes[k].view());
    return at;
}

ConfigTakeResult TakeConfigBlock(Instrument &inst, const uint8_t *body, int bodyLength, int configLength,
                                 ConfigCopy &copy)
{
    ConfigTakeResult r;
    // A negative length becomes 0, and one above ConfigBlockSize is cut to it.
    const int length = std::clamp(configLength, 0, ConfigBlockSize);
    // A short body would leave the earlier block's bytes behind its end, and a
    // later write would send that mixture: such a reply is refused.
    if (bodyLength < length)
        return r;
    if (!copy.replace(body, length, r.error)) {
        // ConfigBlock keeps the block it held, and with it the type that block
        // was read under: a read that did not end is never written back.
        r.take = ConfigTake::FileError;
        return r;
    }
    uint8_t *block = inst.ConfigBlock.data();
    std::memcpy(block, body, size_t(length));
    inst.PeriodToWrite = 0;

    const Ttip &type = inst.type();
    TChannelSet &cs = inst.channels();
    const int values = std::clamp(inst.ValueCount, 0, MaxValues);
    DecodeConfigBlock(type, values, block, length, cs);
    if (IsBuiltInModel(type)) {
        r.builtIn = true;
        // The period is read from the new block, at ParamBase + 10 for the clamped value count.
        r.archivePeriod = block[ArchivePeriodOffset(values)];
        ApplyBuiltInChannelRule(cs, 1, cs.ParamTexts[1].view());
        ApplyBuiltInChannelRule(cs, 3, cs.ParamTexts[3].view());
    }
    inst.ConfigRead = 1;
    // Recording the type the block was decoded under lets ConfigMayWrite refuse a write after
    // CurrentType changes.
    inst.ConfigBlockType = inst.CurrentType;
    r.take = ConfigTake::Taken;
    return r;
}

bool ConfigMayWrite(const Instrument &inst)
{
    // ConfigBlockType 0 marks no block, so a CurrentType of 0 never allows a write.
    return inst.ConfigRead && inst.ConfigBlockType != 0 && inst.ConfigBlockType == inst.CurrentType;
}
