#pragma once
// Frame checksums. CRC-8 is the Dallas/Maxim 1-Wire CRC: reflected polynomial
// 0x8C, initial 0, no final xor; check value of "123456789" is 0xA1. The sum is
// the 16-bit sum of the covered bytes, all bits inverted.
#include <cstddef>
#include <cstdint>

#include "link/LinkState.h"

// Folds one byte into a CRC register, least significant bit first.
void Crc8Update(uint8_t &reg, uint8_t b);
inline void Crc8Update(LinkState &link, uint8_t b) { Crc8Update(link.CrcRegister, b); }

// CRC-8 of a block from register `init`.
uint8_t Crc8(const uint8_t *p, size_t n, uint8_t init = 0);

// Inverted 16-bit sum of a block.
uint16_t InvertedSum(const uint8_t *p, size_t n);

enum ReplyOutcome { ReplyNone, ReplyCorrupt, ReplyGood };

// Where the first start byte 0xAA of rx received bytes begins a reply frame:
// AA, L (u16), command, L body bytes, inverted body sum (u16), CRC-8.
// None: no start byte, or the frame is not complete (start, length and command
// are filled as far as the bytes go). Corrupt: the CRC-8 over the whole frame
// is not 0 or the body sum differs. Reads nothing beyond buf[rx - 1].
struct FrameScan {
    ReplyOutcome outcome = ReplyNone;
    int start = 0;
    int length = 0;          // L
    uint8_t command = 0;
};
FrameScan FindReply(const uint8_t *buf, int rx);
