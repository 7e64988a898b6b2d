#include "devices/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "devices/Wide.h"

std::size_t FormatFixedGeneral(char *buf, std::size_t size, double v, int decimals)
{
    decimals = std::max(decimals, 0);
    // std::to_chars rounds the exact binary value to nearest, which differs
    // from halves away from zero only at exact ties (2.5, 0.125), where it
    // picks the even digit. Those are rounded here by hand.
    const auto r = std::to_chars(buf, buf + size, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return 0;
    const std::size_t len = std::size_t(r.ptr - buf);
    // A tie has exactly decimals + 1 digits after the point, so v * 2^(decimals + 1)
    // is whole; a double has at most 1074 binary (and decimal) fraction digits.
    if (!std::isfinite(v) || decimals >= 1074 || std::fmod(std::ldexp(v, decimals + 1), 1.0) != 0)
        return len;
    // With decimals + 1 digits the text is exact; a tie ends in '5'.
    // wide[0] is room for a digit carried in front.
    char wide[2 + 309 + 1 + 1074];
    char *const w = wide + 1;
    const auto e = std::to_chars(w, std::end(wide), v, std::chars_format::fixed, decimals + 1);
    if (e.ec != std::errc() || e.ptr[-1] != '5') return len;
    // The text cut to `decimals` digits (without the point for none), plus one
    // unit in its last digit.
    char *end = e.ptr - (decimals == 0 ? 2 : 1);
    const bool negative = *w == '-';
    char *const first = w + (negative ? 1 : 0);
    char *begin = w;
    char *p = end;
    for (;;) {
        if (p == first) {   // carried past the first digit: one more digit in front
            begin = wide;
            *begin = negative ? '-' : '1';
            if (negative) *w = '1';
            break;
        }
        --p;
        if (*p == '.') continue;
        if (*p != '9') {
            ++*p;
            break;
        }
        *p = '0';
    }
    const std::size_t n = std::size_t(end - begin);
    if (n > size) return 0;
    std::memcpy(buf, begin, n);
    return n;
}

namespace {

constexpr int ShortDecimals = 27;   // 5^27 < 2^63

constexpr auto Pow5 = [] {
    struct { uint64_t e[ShortDecimals + 1]; } t{};
    t.e[0] = 1;
    for (int i = 1; i <= ShortDecimals; ++i) t.e[i] = t.e[i - 1] * 5;
    return t;
}();

constexpr char DigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                              "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                              "8081828384858687888990919293949596979899";

// The last two (one) digits of units before p; units loses them.
char *putPair(char *p, uint64_t &units)
{
    const char *pair = DigitPairs + 2 * (units % 100);
    units /= 100;
    p[-1] = pair[1];
    p[-2] = pair[0];
    return p - 2;
}
char *putDigit(char *p, uint64_t &units)
{
    p[-1] = char('0' + units % 10);
    units /= 10;
    return p - 1;
}

// |v| * 10^decimals rounded half away from zero, exactly, when it is below
// 2^64 (false for more, for infinities and NaN). |v| = m * 2^e with m below
// 2^53, so |v| * 10^d = m * 5^d * 2^(e + d), and m * 5^d < 2^116 is exact in
// 128 bits; a right shift then drops the fraction, whose first dropped bit
// and the rest decide the rounding without a division.
bool scaledUnits(uint64_t bits, int decimals, uint64_t &units)
{
    const int biased = int(bits >> 52 & 0x7ff);
    if (biased == 0x7ff) return false;
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int e = -1074;
    if (biased != 0) {
        m |= uint64_t(1) << 52;
        e = biased - 1075;
    }
    const Wide p = WideProduct(m, Pow5.e[decimals]);
    const int shift = e + decimals;
    if (shift >= 0) {
        if (shift >= 64 || WideShiftRight(p, 64 - shift) != Wide{}) return false;
        units = WideShiftLeft(p, shift).lo;
        return true;
    }
    const int drop = -shift;
    if (drop >= 117) {   // p < 2^116: less than half a unit
        units = 0;
        return true;
    }
    Wide q = WideShiftRight(p, drop);
    if (WideBit(p, drop - 1)) q = WideIncrement(q);   // the half bit set: at or past the tie
    if (q.hi != 0) return false;
    units = q.lo;
    return true;
}

} // namespace

std::size_t FormatFixedShort(char *buf, std::size_t size, double v, int decimals)
{
    if (decimals < 0 || decimals > ShortDecimals) return 0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    uint64_t units;
    if (!scaledUnits(bits, decimals, units)) return 0;
    const bool negative = (bits >> 63) != 0;
    // [-] whole digits (at least one) [. decimals digits], written from the end.
    int count = 1;
    for (uint64_t ten = 10; count < 20 && units >= ten; ten *= 10) ++count;
    const std::size_t len = std::size_t(negative) + std::size_t(std::max(count, decimals + 1))
                            + std::size_t(decimals > 0);
    if (len > size) return 0;
    char *p = buf + len;
    if (decimals > 0) {
        int i = decimals;
        for (; i >= 2; i -= 2) p = putPair(p, units);
        if (i != 0) p = putDigit(p, units);
        *--p = '.';
    }
    while (units >= 100) p = putPair(p, units);
    if (units >= 10) p = putPair(p, units);
    else p = putDigit(p, units);
    if (negative) *--p = '-';
    return len;
}

std::size_t FormatFixed(char *buf, std::size_t size, double v, int decimals)
{
    if (const std::size_t len = FormatFixedShort(buf, size, v, std::max(decimals, 0))) return len;
    return FormatFixedGeneral(buf, size, v, decimals);
}

std::string FixedText(double v, int decimals)
{
    std::string s(FixedTextRoom(decimals), '\0');
    s.resize(FormatFixed(s.data(), s.size(), v, decimals));
    return s;
}

std::size_t FormatExponent(char *buf, std::size_t size, double v, int precision)
{
    // to_chars writes what printf's "%.*e" writes in the C locale; "%E" is the
    // same in capitals (also "INF", "NAN").
    const auto r = std::to_chars(buf, buf + size, v, std::chars_format::scientific, std::max(precision, 0));
    if (r.ec != std::errc()) return 0;
    for (char *p = buf; p != r.ptr; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    return std::size_t(r.ptr - buf);
}

std::string ExponentText(double v, int precision)
{
    // Sign, one digit, point, the digits, "E+308".
    std::string s(std::size_t(std::max(precision, 0)) + 8, '\0');
    s.resize(FormatExponent(s.data(), s.size(), v, precision));
    return s;
}
