#pragma once
// The instrument's side of the wire: its own CRC-8, 16-bit sum and frame layouts.
// Written apart from the program's codec on purpose, so a fault in one is caught
// by the other.
#include <QByteArray>
#include <cstdint>

namespace sim {

// CRC-8/MAXIM (1-Wire): reflected polynomial 0x8C, init 0, no final xor.
uint8_t crc8(const uint8_t *p, int n);
inline uint8_t crc8(const QByteArray &b) { return crc8(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size())); }

// Sum of the bytes modulo 65536 with all 16 bits inverted.
uint16_t invertedSum(const uint8_t *p, int n);
inline uint16_t invertedSum(const QByteArray &b) { return invertedSum(reinterpret_cast<const uint8_t *>(b.constData()), int(b.size())); }

void putU16(QByteArray &b, uint16_t v);
void putU24(QByteArray &b, uint32_t v);
void putF32(QByteArray &b, float v);
uint16_t getU16(const uint8_t *p);
uint32_t getU24(const uint8_t *p);

// Reply frame: AA, L (u16), command, body (L bytes), inverted sum of the body
// (u16), CRC-8 of everything before it. L + 7 bytes.
QByteArray replyFrame(uint8_t command, const QByteArray &body);
// Bare acknowledgement: a reply whose body is the one status byte (0 = done).
inline QByteArray ackFrame(uint8_t command, uint8_t status) { return replyFrame(command, QByteArray(1, char(status))); }

// Request frame as the program sends it (lead A0+address, length, command,
// payload, CRC). Used by the tests and the smoke checks; the length field is the
// count of bytes after it, except for the archive request, whose field says 3.
QByteArray requestFrame(uint8_t address, uint8_t command, const QByteArray &payload);

} // namespace sim
