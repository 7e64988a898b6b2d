#pragma once
// Link state: the port flags, the engine's command pair and counters, the
// shared frame buffer and the hand-over flag to the trend recorder.
#include <array>
#include <cstdint>
#include <functional>

#include <QString>

constexpr int LinkBufferSize = 10000;

class LinkEngine;

// Reply steps and request payloads that belong to the configuration, archive
// and clock code. The engine calls them at the fixed places of its tick; an
// empty hook leaves the command to the engine's silence and retry rules.
struct LinkHooks {
    // 0x10: called while PendingCommand is 0x10 and RxCount >= ConfigLength + 7
    // (ComputeConfigSize has just run). Returns true when it ends the tick.
    std::function<bool(LinkEngine &)> configReply;
    // 0x90: called while PendingCommand is 0x90 and RxCount >= 11.
    std::function<bool(LinkEngine &)> clockReply;
    // 0x40: called on every tick while PendingCommand is 0x40. Returns true when
    // it ends the tick (its error step clears PendingCommand and returns false).
    std::function<bool(LinkEngine &)> archiveStep;
    // 0x40 request: the record number to ask for (u16) ...
    std::function<uint16_t(LinkEngine &)> archiveRecord;
    // ... and the status text after the address ("-Чтение архива", "-Чтение 12").
    std::function<QString(LinkEngine &)> archiveStatus;
    // 0xA0 request: the four clock bytes, computed just before the frame is built.
    std::function<std::array<uint8_t, 4>(LinkEngine &)> clockBytes;
};

struct LinkState {
    // port
    uint8_t PortOpen = 0;
    // engine
    uint8_t InstrumentAddress = 0;
    uint8_t PendingCommand = 0;
    uint8_t RequestedCommand = 0;
    int32_t SilenceTicks = 0;
    int32_t RetryCount = 0;
    uint8_t PollAddress = 0;
    uint8_t LinkOpen = 0;
    int32_t ConfigBaseSize = 0;
    int32_t ConfigParamSize = 0;
    int32_t ConfigLength() const { return ConfigBaseSize + ConfigParamSize; }
    // frames
    std::array<uint8_t, LinkBufferSize> LinkBuffer{};
    int32_t RxCount = 0;
    uint8_t CrcRegister = 0;
    int32_t FrameStart = 0;
    int32_t FrameLength = 0;
    uint8_t ReplyCommand = 0;
    uint8_t FrameValid = 0;
    // polling -> recorder
    uint8_t NewSample = 0;
    // Ticks left during which the give-up text "Повторите действие" stays on the
    // connection dialog's status line before poll texts may replace it.
    int32_t GiveUpHold = 0;

    LinkHooks hooks;

    // Operator request: sent at the engine's next send slot.
    void request(uint8_t code)
    {
        InstrumentAddress = 1;
        RequestedCommand = code;
    }
};
