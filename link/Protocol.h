#pragma once
// Command codes of the instrument protocol and the constants both ends share.
#include <array>
#include <cstdint>

enum Command : uint8_t {
    CmdReadConfig = 0x10,
    CmdWriteConfig = 0x20,
    CmdIdentify = 0x30,
    CmdReadArchive = 0x40,
    CmdDeleteArchive = 0x50,
    CmdPoll = 0x80,
    CmdReadClock = 0x90,
    CmdSetClock = 0xA0,
};

constexpr uint8_t RequestLead = 0xA0;   // + instrument address
constexpr uint8_t ReplyStart = 0xAA;

// Payload of the delete-archive request: the instrument deletes only when these
// five bytes arrive, so a stray frame cannot erase it.
constexpr std::array<uint8_t, 5> DeleteArchivePattern = {0x55, 0xAA, 0x5A, 0xA5, 0xC3};
