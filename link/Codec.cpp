/*
 * Computes the frame checksums and finds a reply frame in received bytes. bitwise folds one byte
 * into the CRC register bit by bit, and a 256-entry table is built from it at compile time. Crc8
 * uses that table for a whole block, while Crc8Update folds one byte at a time without it.
 * FindReply takes the first 0xAA and reads the length and command, then checks the CRC and the
 * inverted body sum once the whole frame is there.
 */
#include "link/Codec.h"

#include <array>
#include <cstring>

namespace {

constexpr uint8_t bitwise(uint8_t reg, uint8_t b)
{
    for (int i = 0; i < 8; ++i) {
        // The low bit of register xor data decides whether the reflected polynomial is xored in
        // after the shift.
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

FrameScan FindReply(const uint8_t *buf, int rx)
{
    FrameScan scan;
    if (rx <= 0)
        return scan;
    const auto *at = static_cast<const uint8_t *>(std::memchr(buf, 0xAA, size_t(rx)));
    if (!at)
        return scan;
    scan.start = int(at - buf);
    const int have = rx - scan.start;
    if (have < 4)   // length and command not there yet
        return scan;
    scan.length = at[1] | (at[2] << 8);
    scan.command = at[3];
    // Start byte, two length bytes, command, L body bytes, two sum bytes and one CRC byte: for L =
    // 5 the frame is 12 bytes.
    const int total = scan.length + 7;
    if (have < total)
        return scan;
    const uint16_t sum = InvertedSum(at + 4, size_t(scan.length));
    // The CRC runs over the frame including its own CRC byte, so an intact frame leaves 0. The sum
    // follows the body, low byte first.
    const bool good = Crc8(at, size_t(total)) == 0 && at[4 + scan.length] == (sum & 0xFF)
        && at[5 + scan.length] == (sum >> 8);
    scan.outcome = good ? ReplyGood : ReplyCorrupt;
    return scan;
}
