#pragma once
// The engine's side of the configuration block: the 0x10 and 0x20 request
// payloads and the 0x10 reply step. What the block means is the devices
// core's (devices/ConfigBlock.h); here the frame is checked, the outcome shown.
#include <cstdint>

class LinkEngine;

// 0x10: ConfigLength (u16). ComputeConfigSize runs first.
int ConfigReadPayload(LinkEngine &e, uint8_t *payload);
// 0x20: ConfigLength (u16), the ConfigLength bytes of ConfigBlock, their
// inverted sum (u16). ComputeConfigSize runs first; a built-in model's period
// asked for by "Передача" (PeriodToWrite) is put into the block first.
int ConfigWritePayload(LinkEngine &e, uint8_t *payload);

// Reply step of 0x10, on every tick while it is pending; waits until
// ConfigLength + 7 bytes are there. "CRC" for a damaged, incomplete or short
// reply, "CMD" for another command's: the tick ends and the command stays for
// the engine's retries. A good one is adopted (TakeConfigBlock), then
// "-OK!" on the connection and archive-parameters lines, the archive period
// to the dialog for a built-in model, the panel laid out anew, and the
// exchange ends. A cf.bin that cannot be written shows the error box and ends
// the exchange with the channel set unchanged. Returns true when it ends the tick.
bool ConfigReply(LinkEngine &e);
