#pragma once
// The archive-parameters dialog's commands, without the window: the clock
// read (0x90) and correction (0xA0), the archive period written back with the
// configuration block (0x20) and the archive deletion (0x50).
//
// 0x90 request: no payload (A1 02 00 90 CRC). Reply body: base year (u8),
// minute count (u24, low byte first).
// 0xA0 request payload: ClockYear (u8), ClockMinutes (u24, low byte first),
// the inverted 16-bit sum of those four bytes (u16, low byte first).
#include <cstdint>

#include <QDateTime>
#include <QString>

class Clock;
class LinkEngine;
class Prompts;
struct Instrument;
struct LinkState;

constexpr int ClockPayloadSize = 6;
constexpr int ClockReplyFrameSize = 11;   // AA, L, 0x90, 4 body bytes, sum, CRC

// The 0xA0 payload for the local time `localNow` into payload[0..5]; returns 6.
int ClockSetPayload(const QDateTime &localNow, uint8_t *payload);

// Reply step of 0x90, on every tick while it is pending; waits for 11 bytes.
// "CRC" for a damaged reply or one whose body is shorter than the 4 time
// bytes, "CMD" for another command's, both on the connection and reception
// lines, and the tick ends with the wait going on. A good one shows its time
// (mintotext) in the dialog, "OK!" on its status line and ends the exchange.
bool ClockReply(LinkEngine &e);

// Registers the 0xA0 payload (the time taken from `clock` at each send, so a
// resend carries a fresh value) and the 0x90 reply step into the engine.
void RegisterClockCommands(LinkEngine &e, Clock &clock);

// "Удалить архив из прибора " + title, cut to 39 characters, + " ?".
QString DeleteArchiveQuestion(const QString &title);

enum class ArchiveAction {
    LinkDown,    // "Соединение не установлено"; nothing requested
    Requested,   // the command waits for the next send slot
    NotSent,     // declined by the user: nothing requested
    Refused,     // no block that may be written: nothing requested (ConfigWriteRefusal says why)
};

// Why the kept configuration block may not be written back now, in the
// dialog's words; empty when it may.
QString ConfigWriteRefusal(const Instrument &inst);

// "Передача": the block write 0x20 is requested only when the block in memory
// was read under the current type and may be written back. For a built-in
// model the period (minutes, 1 .. 254) goes into the block at ParamBase + 10
// when the write goes out; a refused write leaves the block as it is.
ArchiveAction SendArchivePeriod(LinkState &link, Instrument &inst, int minutes);

// "Clear": after the warning box (OK / No) the archive deletion 0x50.
ArchiveAction ClearArchive(LinkState &link, const Instrument &inst, Prompts &prompts);
