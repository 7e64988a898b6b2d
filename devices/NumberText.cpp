#include "devices/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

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

std::size_t FormatFixed(char *buf, std::size_t size, double v, int decimals)
{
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
