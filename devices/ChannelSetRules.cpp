#include "devices/ChannelSetRules.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "devices/Instrument.h"

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Positions reported are 1-based; s.size() + 1 means "ended too soon".
int32_t parseInt(std::string_view s, int &err)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= s.size()) {
        err = int(s.size()) + 1;
        return 0;
    }
    uint64_t v = 0;
    if (hex) {
        // Up to 32 bits, taken as the bit pattern ($FFFFFFFF is -1).
        for (; i < s.size(); ++i) {
            const int d = HexDigit(s[i]);
            if (d < 0 || v > 0x0FFFFFFFu) {
                err = int(i) + 1;
                return 0;
            }
            v = v * 16 + uint64_t(d);
        }
        err = 0;
        const auto bits = uint32_t(neg ? 0u - uint32_t(v) : uint32_t(v));
        return static_cast<int32_t>(bits);
    }
    const uint64_t limit = neg ? 2147483648u : 2147483647u;
    for (; i < s.size(); ++i) {
        if (!isDigit(s[i])) {
            err = int(i) + 1;
            return 0;
        }
        v = v * 10 + uint64_t(s[i] - '0');
        if (v > limit) {
            err = int(i) + 1;
            return 0;
        }
    }
    err = 0;
    return neg ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
}

float parseReal(std::string_view s, int &err)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    const size_t start = i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0) {
        err = i < s.size() ? int(i) + 1 : int(s.size()) + 1;
        return 0;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0) {
            err = int(i) + 1;
            return 0;
        }
    }
    if (i < s.size()) {
        err = int(i) + 1;
        return 0;
    }
    // The text is now known to be plain ASCII digits, '.', 'E' and a sign:
    // from_chars reads it the same way in every locale.
    std::string body(s.substr(start));
    if (!body.empty() && body[0] == '.')
        body.insert(body.begin(), '0');   // ".5"
    // Straight to single precision: going through a double rounds twice and
    // can miss the nearest single by one step.
    float f = 0;
    const auto direct = std::from_chars(body.data(), body.data() + body.size(), f, std::chars_format::general);
    if (direct.ec != std::errc() || direct.ptr != body.data() + body.size()) {
        // Beyond the single range: the double tells an underflow (0) from an
        // overflow (not a single value).
        double d = 0;
        const auto res = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::general);
        if (res.ec == std::errc::result_out_of_range) {
            // Too small for a double: 0. Too large: not a single value.
            const size_t e = body.find_first_of("Ee");
            if (e != std::string::npos && body.find('-', e) != std::string::npos)
                d = 0;
            else {
                err = int(start) + 1;
                return 0;
            }
        } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
            err = int(start) + 1;
            return 0;
        }
        f = static_cast<float>(d);
    }
    if (std::isinf(f)) {
        err = int(start) + 1;
        return 0;
    }
    err = 0;
    return neg ? -f : f;
}

// QString texts: only ASCII can be part of a number; anything else is an
// error at its place.
std::string asciiOf(const QString &text)
{
    std::string s;
    s.reserve(size_t(text.size()));
    for (QChar c : text)
        s.push_back(c.unicode() < 0x80 ? char(c.unicode()) : '\x7F');
    return s;
}

} // namespace

int32_t ParseInt(std::string_view text, int *errorPos)
{
    int err = 0;
    const int32_t v = parseInt(text, err);
    if (errorPos)
        *errorPos = err;
    return v;
}

int32_t ParseInt(const QString &text, int *errorPos) { return ParseInt(asciiOf(text), errorPos); }

float ParseReal(std::string_view text, int *errorPos)
{
    int err = 0;
    const float v = parseReal(text, err);
    if (errorPos)
        *errorPos = err;
    return v;
}

float ParseReal(const QString &text, int *errorPos) { return ParseReal(asciiOf(text), errorPos); }

bool rdkont(Instrument &inst)
{
    if (!OneBased<Ttip, MaxDeviceTypes>::has(inst.CurrentType))
        return false;
    const Ttip &t = inst.type();
    TChannelSet &c = inst.channels();

    inst.takeCountsFromType();
    c.Title = t.TypeName;   // first 14 bytes

    // The table never holds counts above its capacities; the bounds are kept
    // here as well so that no count can reach outside the channel set.
    const int values = t.ValueCount < MaxValues ? t.ValueCount : MaxValues;
    for (int v = 1; v <= values; ++v) {
        auto row = [&](int r) { return t.ChannelTexts[r][v].view(); };
        auto real = [&](int r) { return ParseReal(row(r)); };
        c.ChannelNames[v] = row(1);
        c.LongNames[v] = row(1);
        c.ShortNames[v] = row(2);
        c.Decimals[v] = uint8_t(ParseInt(row(3)) & 0xFF);
        c.InstrParam1[v] = real(4);
        c.InstrParam2[v] = real(5);
        c.InstrParam3[v] = real(6);
        c.InstrParam4[v] = real(7);
        c.InstrParam5[v] = real(8);
        c.InstrParam6[v] = real(9);
        c.InstrByte[v] = uint8_t(ParseInt(row(10)) & 0xFF);
        c.ThresholdMin[v] = real(11);
        c.ThresholdMax[v] = real(12);
        c.GraphMin[v] = real(13);
        c.GraphMax[v] = real(14);
        c.ScaleDivision[v] = real(15);
    }
    const int params = t.ParamCount < MaxParams ? t.ParamCount : MaxParams;
    for (int p = 1; p <= params; ++p)
        c.ParamTexts[p] = t.ParamDefaults[p].view();   // first 10 bytes
    return true;
}
