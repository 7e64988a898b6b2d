#include "link/Codec.h"

#include <array>

namespace {

constexpr uint8_t bitwise(uint8_t reg, uint8_t b)
{
    for (int i = 0; i < 8; ++i) {
        const bool bit = (reg ^ b) & 1;
        reg >>= 1;
        if (bit)
            reg ^= 0x8C;
        b >>= 1;
    }
    return reg;
}

// The register after folding byte v into 0; folding b into r is table[r ^ b]
// because the CRC is linear and reflected.
constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[size_t(v)] = bitwise(0, uint8_t(v));
    return t;
}

constexpr std::array<uint8_t, 256> table = makeTable();

} // namespace

void Crc8Update(uint8_t &reg, uint8_t b)
{
    reg = bitwise(reg, b);
}

uint8_t Crc8(const uint8_t *p, size_t n, uint8_t init)
{
    uint8_t reg = init;
    for (size_t i = 0; i < n; ++i)
        reg = table[uint8_t(reg ^ p[i])];
    return reg;
}

uint16_t InvertedSum(const uint8_t *p, size_t n)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = uint16_t(sum + p[i]);
    return uint16_t(~sum);
}
