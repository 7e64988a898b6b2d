#pragma once
// Link state: the port flags, the engine's command pair and counters, the
// shared frame buffer and the hand-over flag to the trend recorder.
#include <array>
#include <cstdint>

#include <QString>

constexpr int LinkBufferSize = 10000;

struct LinkState {
    // port
    uint8_t PortOpen = 0;
    // The port rcom last opened (PortNumber, BaudIndex): a lost port is
    // reopened with these.
    int32_t OpenPortNumber = 0;
    int32_t OpenBaudIndex = 0;
    // The open port failed (its device went away): the engine closed it and
    // tries to reopen it every PortRetryTicks ticks until it comes back or
    // the operator chooses a port. ReopenTicks counts towards the next try.
    uint8_t PortLost = 0;
    int32_t ReopenTicks = 0;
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
    // Polls sent and good poll replies taken since start (scripts report the
    // share on a noisy line).
    uint32_t PollsSent = 0;
    uint32_t PollsGood = 0;
    // Ticks left during which the give-up text "Повторите действие" stays on the
    // connection dialog's status line before poll texts may replace it.
    int32_t GiveUpHold = 0;

    // Operator request: sent at the engine's next send slot.
    void request(uint8_t code)
    {
        InstrumentAddress = 1;
        RequestedCommand = code;
    }
};
