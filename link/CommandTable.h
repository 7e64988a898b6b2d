#pragma once
// One entry per command of the protocol: how its request is laid out, what the
// send slot shows and does with RequestedCommand, and the reply step the tick
// calls while the command is pending. The engine fills the entries it owns;
// the archive and clock code registers its request payloads and reply steps
// into theirs from above.
#include <array>
#include <cstdint>
#include <functional>

#include <QString>

class LinkEngine;

struct CommandEntry {
    uint8_t code = 0;   // 0: no such command

    // Lays the payload out from `payload` (LinkBuffer + 4) and returns its size
    // in bytes. A command without one is never sent: its request is dropped.
    std::function<int(LinkEngine &, uint8_t *payload)> payload;
    // The request's length field; 0 means the bytes after it (command, payload, CRC).
    int lengthField = 0;
    // RxCount := 0 just before the request is written.
    bool emptiesBuffer = false;
    // Status text when sent (the address first), on these status lines.
    int sentLines = 0;
    std::function<QString(LinkEngine &)> sentText;
    // After sending: RequestedCommand kept (sent again at each slot) or cleared.
    bool keepRequested = false;
    // Counted by RetryCount and given up after its limit.
    bool counted = true;
    // A pending command the silence rule drops after 4 silent ticks.
    bool droppedBySilence = false;
    // Whether the request may go out now; a refused request is dropped unsent.
    std::function<bool(LinkEngine &)> maySend;

    // Called on every tick while the command is pending, after the received
    // bytes were appended; it waits for its own byte count. Returns true when
    // it ends the tick.
    std::function<bool(LinkEngine &)> reply;
};

class CommandTable {
public:
    // The entry of `code`, or nullptr when the protocol has no such command.
    CommandEntry *find(uint8_t code)
    {
        CommandEntry &e = entries[code >> 4];
        return (code & 0x0F) == 0 && e.code == code && code != 0 ? &e : nullptr;
    }
    const CommandEntry *find(uint8_t code) const { return const_cast<CommandTable *>(this)->find(code); }

    // The entry of a protocol command, made when it is first asked for.
    CommandEntry &operator[](uint8_t code)
    {
        CommandEntry &e = entries[code >> 4];
        e.code = code;
        return e;
    }

private:
    std::array<CommandEntry, 16> entries{};   // by the high nibble: 0x10 .. 0xA0
};
