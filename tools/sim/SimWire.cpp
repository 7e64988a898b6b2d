/*
 * Builds the instrument's frames. A 256-entry CRC table computed at compile time drives crc8, and
 * invertedSum gives the body checksum. The put/get helpers write and read little-endian fields,
 * and replyFrame and requestFrame assemble whole frames with them. In both frames the CRC covers
 * every byte already appended, so it is computed last.
 */
#include "tools/sim/SimWire.h"

#include <array>
#include <cstring>

#include "link/Protocol.h"

namespace sim {

namespace {
// Byte-wise table of the reflected CRC: entry i is the register after shifting
// the byte value i through eight rounds.
constexpr std::array<uint8_t, 256> makeTable()
{
    // Built by constexpr, so the table exists before any code runs.
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t r = uint8_t(i);
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? uint8_t((r >> 1) ^ 0x8C) : uint8_t(r >> 1);
        t[size_t(i)] = r;
    }
    return t;
}
constexpr auto CrcTable = makeTable();
} // namespace

uint8_t crc8(const uint8_t *p, int n)
{
    uint8_t r = 0;
    for (int i = 0; i < n; ++i)
        r = CrcTable[r ^ p[i]];
    return r;
}

uint16_t invertedSum(const uint8_t *p, int n)
{
    uint32_t s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    // The sum is kept in 32 bits and cut to 16 after inverting. For example, the bytes 01 02 sum
    // to 3, and ~3 cut to 16 bits is 0xFFFC.
    return uint16_t(~s);
}

void putU16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void putU24(QByteArray &b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
    b.append(char((v >> 16) & 0xFF));
}

void putF32(QByteArray &b, float v)
{
    uint32_t u;
    // memcpy copies the float's bit pattern into an integer; the bytes then go out low byte first.
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        b.append(char((u >> (8 * i)) & 0xFF));
}

uint16_t getU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t getU24(const uint8_t *p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)); }

QByteArray replyFrame(uint8_t command, const QByteArray &body)
{
    QByteArray f;
    // The 7 extra bytes are the start byte, two length bytes, the command, two sum bytes and the
    // CRC.
    f.reserve(body.size() + 7);
    f.append(char(ReplyStart));
    putU16(f, uint16_t(body.size()));
    f.append(char(command));
    f.append(body);
    putU16(f, invertedSum(body));
    f.append(char(crc8(f)));
    return f;
}

QByteArray requestFrame(uint8_t address, uint8_t command, const QByteArray &payload)
{
    QByteArray f;
    f.append(char(RequestLead + address));
    // For example, a 2-byte payload gives a length field of 4, or 3 for CmdReadArchive.
    const int after = int(payload.size()) + 2;   // command, payload, CRC
    putU16(f, uint16_t(command == CmdReadArchive ? after - 1 : after));
    f.append(char(command));
    f.append(payload);
    f.append(char(crc8(f)));
    return f;
}

} // namespace sim
