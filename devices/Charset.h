#pragma once
// The instrument's own display character set: 76 one-byte codes for its title
// and channel names. Decoded texts are code page 1251 bytes.
#include <array>
#include <cstdint>
#include <string>

// cp1251 byte of code c: 0 gives 0, 1..76 the set, above 76 the last (Latin p).
char InstrumentChar(uint8_t code);

// count codes of `block` from byte `first`, exactly count characters; nothing
// is trimmed. Bytes outside the block read as code 0.
std::string DecodeInstrumentText(const uint8_t *block, int blockSize, int first, int count);

template <size_t N>
std::string DecodeInstrumentText(const std::array<uint8_t, N> &block, int first, int count)
{
    return DecodeInstrumentText(block.data(), int(N), first, count);
}
