#pragma once
// The link engine: one LinkTick every 100 ms carries the whole conversation with
// the instrument. It receives queued bytes, applies the silence rule, lets the
// reply step of the pending command look at the buffer and, on the 11th silent
// tick, sends the requested command or a sensor poll.
//
// The engine reaches the outside only through its seams: the SerialPort, the
// LinkView and the hooks in LinkState (reply steps and payloads owned by the
// configuration, archive and clock code). A test drives it tick by tick.
#include <cstdint>
#include <string>

#include <QString>

#include "devices/Instrument.h"
#include "link/LinkState.h"
#include "link/LinkView.h"
#include "link/SerialPort.h"

enum ReplyOutcome { ReplyNone, ReplyCorrupt, ReplyGood };

class LinkEngine {
public:
    LinkEngine(LinkState &link, Instrument &inst, LinkView &view, SerialPort &port);

    LinkState &link;
    Instrument &inst;
    LinkView &view;
    SerialPort &port;   // when closed, the tick only counts silence

    // One engine run (Timer1Timer).
    void LinkTick();

    // Codec over LinkBuffer[0 .. RxCount-1]: FrameStart, FrameLength,
    // ReplyCommand, FrameValid; a good frame empties the buffer.
    ReplyOutcome ParseReply();
    // Reply of 0x20, 0x50, 0xA0: a bare status byte.
    void CheckAck(uint8_t code);
    // ValueCount, ChannelCount, ConfigBaseSize, ConfigParamSize from the current type.
    void ComputeConfigSize();

    // Status line helpers: "1-Опрос датчиков" style texts start with the address.
    void status(int lines, const QString &text) { view.setStatus(lines, text); }
    QString addressed(const QString &suffix) const;

    // The current device type; an index outside 1..TypeCount (no type found by
    // identification) reads as an empty description.
    const Ttip &currentType() const;

    // Reply steps owned by the link itself; each returns true when it ends the tick.
    bool PollReply();
    bool IdentifyReply();

    // Lays request `code` out in LinkBuffer from 0 and returns its size in bytes.
    int BuildRequest(uint8_t code);

private:
    void sendRequest(uint8_t code);
    void sendPoll();
    void failPolling();
    void writeFrame(int size);
    void applyType();
};
