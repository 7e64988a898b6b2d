#pragma once
// Unsigned 128-bit integers as two 64-bit halves: the product of two 64-bit
// numbers and the shifts the fixed-point texts need, in standard C++ (no
// compiler's own 128-bit type, which not every compiler has).
#include <cstdint>

struct Wide {
    uint64_t hi = 0;
    uint64_t lo = 0;
    friend constexpr bool operator==(const Wide &, const Wide &) = default;
};

// a * b, exactly: four 32 x 32-bit products, the middle ones carried up.
constexpr Wide WideProduct(uint64_t a, uint64_t b)
{
    const uint64_t aLo = a & 0xffffffffu, aHi = a >> 32;
    const uint64_t bLo = b & 0xffffffffu, bHi = b >> 32;
    const uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    // At most 3 * (2^32 - 1): no overflow.
    const uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xffffffffu)};
}

// x >> n for any n >= 0 (0 from 128 on).
constexpr Wide WideShiftRight(Wide x, int n)
{
    if (n <= 0) return x;
    if (n >= 128) return {};
    if (n >= 64) return {0, x.hi >> (n - 64)};
    return {x.hi >> n, (x.lo >> n) | (x.hi << (64 - n))};
}

// x << n for any n >= 0, the bits past 128 lost (0 from 128 on).
constexpr Wide WideShiftLeft(Wide x, int n)
{
    if (n <= 0) return x;
    if (n >= 128) return {};
    if (n >= 64) return {x.lo << (n - 64), 0};
    return {(x.hi << n) | (x.lo >> (64 - n)), x.lo << n};
}

// Bit n (0 the lowest) of x; false from 128 on.
constexpr bool WideBit(Wide x, int n)
{
    return (WideShiftRight(x, n).lo & 1) != 0;
}

// x + 1, wrapping at 2^128.
constexpr Wide WideIncrement(Wide x)
{
    return {x.lo == UINT64_MAX ? x.hi + 1 : x.hi, x.lo + 1};
}
