#pragma once
// Number texts that never depend on the process locale: '.' is always the
// decimal point (the table writer turns it into ','). The C library follows
// the desktop's locale, where printf's decimal point may be a comma.
#include <cstddef>
#include <string>

// Maximum text length of FormatFixed for `decimals` digits: sign, 309 integer
// digits, point, decimals.
constexpr std::size_t FixedTextRoom(int decimals) { return std::size_t(decimals < 0 ? 0 : decimals) + 312; }

// v in fixed point with `decimals` digits after '.' (none and no point for 0;
// negative counts as 0), halves rounded away from zero on the exact binary
// value: 2.5 -> "3", -0.125 -> "-0.13". A negative value keeps its '-' when it
// rounds to zero ("-0.00"). Infinities and NaN as std::to_chars writes them
// ("inf", "-inf", "nan").
// Writes no terminating zero; returns the length, or 0 when size is too small.
std::size_t FormatFixed(char *buf, std::size_t size, double v, int decimals);
std::string FixedText(double v, int decimals);
// The same text by the general conversion alone, for any value and count.
// FormatFixed takes it where its short integer path cannot be exact.
std::size_t FormatFixedGeneral(char *buf, std::size_t size, double v, int decimals);
// FormatFixed's short integer path alone: the same text for a finite value
// whose |v| * 10^decimals rounds below 2^64 at 0..27 decimals; 0 otherwise
// (then the general conversion is needed) or when size is too small.
std::size_t FormatFixedShort(char *buf, std::size_t size, double v, int decimals);

// The text printf's "%.*E" gives in the C locale: one digit, '.' and
// `precision` digits (no point for 0), 'E', the exponent's sign and at least
// two digits ("-1.50E+37", "3E+38"); rounded to nearest, ties to even, on the
// exact binary value; "INF", "-INF", "NAN" likewise. Returns the length, or 0
// when size is too small.
std::size_t FormatExponent(char *buf, std::size_t size, double v, int precision);
std::string ExponentText(double v, int precision);
