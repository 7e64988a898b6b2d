#pragma once
// The link engine: one LinkTick every 100 ms carries the whole conversation with
// the instrument. It receives queued bytes, applies the silence rule, lets the
// reply step of the pending command look at the buffer and, on the 11th silent
// tick, sends the requested command or a sensor poll.
//
// Every command has one entry in `commands`: its request payload, what is shown
// when it is sent, and its reply step. The engine fills the entries of the
// link's own commands and of the configuration block; the archive and clock
// code registers the rest of theirs. The engine reaches the outside only
// through its seams: the SerialPort, the LinkView, the Prompts (the error
// box of a file it writes) and the ConfigCopy (where a block read is kept).
// A test drives it tick by tick.
#include <cstdint>
#include <string>

#include <QString>

#include "devices/ConfigBlock.h"
#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "link/Codec.h"
#include "link/CommandTable.h"
#include "link/LinkState.h"
#include "link/LinkView.h"
#include "link/SerialPort.h"

// The box after an identify reply whose model no loaded device type has.
inline QString UnknownModelMessage(const QString &model)
{
    return QStringLiteral("В файле типов устройств не найден тип прибора ") + model;
}

// The instrument's title as an identify reply brings it (cp1251), from the
// reply's body kept in ConfigBlock.
std::string IdentifiedTitle(const Instrument &inst);

class LinkEngine {
public:
    LinkEngine(LinkState &link, Instrument &inst, LinkView &view, SerialPort &port, Prompts &prompts);
    LinkEngine(const LinkEngine &) = delete;
    LinkEngine &operator=(const LinkEngine &) = delete;

    LinkState &link;
    Instrument &inst;
    LinkView &view;
    SerialPort &port;   // when closed, the tick only counts silence
    Prompts &prompts;
    // Where a configuration block read is copied: cf.bin unless set otherwise.
    ConfigCopy *configCopy = &ConfigCopyFile();

    CommandTable commands;

    // One engine run (Timer1Timer).
    void LinkTick();

    // The codec over LinkBuffer[0 .. RxCount-1] into FrameStart, FrameLength,
    // ReplyCommand, FrameValid; a good frame empties the buffer. The texts:
    // "Связь есть" for a good frame while a poll is awaited, the status lines
    // emptied for a corrupt one.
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

    // Lays request `code` out in LinkBuffer from 0 and returns its size in
    // bytes; 0 when the command has no request payload registered.
    int BuildRequest(uint8_t code);

private:
    void fillCommands();
    void sendRequest(const CommandEntry &c);
    void sendPoll();
    void failPolling();
    void clearValues();
    void losePort();
    void retryPort();
    void writeFrame(int size);
    void applyType();
};
