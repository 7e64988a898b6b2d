#include "link/LinkEngine.h"

#include <algorithm>
#include <cstring>

#include "devices/ChannelSetRules.h"
#include "devices/Charset.h"
#include "devices/ConfigBlock.h"
#include "devices/Cp1251.h"
#include "link/ConfigCommands.h"
#include "link/Protocol.h"
#include "link/Rcom.h"
#include "link/ValueText.h"

namespace {

const QString NanText = QStringLiteral("       Nan");

// How long "Повторите действие" stays on the connection dialog's status line:
// the routine poll texts that follow the give-up do not replace it for 3 s.
constexpr int GiveUpHoldTicks = 30;

int clampCount(int n)
{
    return std::clamp(n, 0, MaxValues);
}

float floatAt(const uint8_t *p)
{
    float f;
    std::memcpy(&f, p, 4);   // little-endian host
    return f;
}

} // namespace

std::string IdentifiedTitle(const Instrument &inst) { return DecodeInstrumentText(inst.ConfigBlock, 2, 14); }

LinkEngine::LinkEngine(LinkState &link, Instrument &inst, LinkView &view, SerialPort &port, Prompts &prompts)
    : link(link), inst(inst), view(view), port(port), prompts(prompts)
{
    fillCommands();
}

// The command table as far as the link and the configuration block own it.
// 0x40 and 0xA0 have no request payload here, and 0x40 and 0x90 no reply step:
// the archive and clock code registers them.
void LinkEngine::fillCommands()
{
    auto fixed = [](const char16_t *text) {
        const QString t = QString::fromUtf16(text);
        return [t](LinkEngine &e) { return e.addressed(t); };
    };
    auto none = [](LinkEngine &, uint8_t *) { return 0; };
    auto ack = [](uint8_t code) {
        return [code](LinkEngine &e) {
            e.CheckAck(code);
            return false;
        };
    };

    CommandEntry &poll = commands[CmdPoll];
    poll.payload = [](LinkEngine &e, uint8_t *p) {
        p[0] = uint8_t((e.inst.ValueCount * 4 + 1) & 0xFF);
        return 1;
    };
    poll.sentLines = StatusPodkl;
    poll.sentText = [](LinkEngine &e) {
        return QString::number(e.link.PollAddress) + QStringLiteral("-Опрос датчиков");
    };
    poll.reply = [](LinkEngine &e) { return e.PollReply(); };

    CommandEntry &read = commands[CmdReadConfig];
    read.payload = ConfigReadPayload;
    read.sentLines = StatusPodkl | StatusNarh;
    read.sentText = fixed(u"-Чтение настройки прибора");
    read.keepRequested = true;
    read.reply = ConfigReply;

    CommandEntry &write = commands[CmdWriteConfig];
    write.payload = ConfigWritePayload;
    write.maySend = [](LinkEngine &e) { return ConfigMayWrite(e.inst); };
    write.sentLines = StatusPodkl | StatusNarh;
    write.sentText = fixed(u"-Запись конфигурации");
    write.reply = ack(CmdWriteConfig);

    CommandEntry &identify = commands[CmdIdentify];
    identify.payload = none;
    identify.sentLines = StatusPodkl;
    identify.sentText = fixed(u"-Автоопределение");
    identify.keepRequested = true;
    identify.counted = false;
    identify.droppedBySilence = true;
    identify.reply = [](LinkEngine &e) { return e.IdentifyReply(); };

    CommandEntry &archive = commands[CmdReadArchive];
    archive.lengthField = 3;   // the archive request's length field says 3, not 4
    archive.emptiesBuffer = true;
    archive.sentLines = StatusParh;
    archive.sentText = fixed(u"-Чтение архива");
    archive.keepRequested = true;
    archive.counted = false;

    CommandEntry &erase = commands[CmdDeleteArchive];
    erase.payload = [](LinkEngine &, uint8_t *p) {
        std::copy(DeleteArchivePattern.begin(), DeleteArchivePattern.end(), p);
        return int(DeleteArchivePattern.size());
    };
    erase.sentLines = StatusNarh;
    erase.sentText = fixed(u"-Удаление архива");
    erase.reply = ack(CmdDeleteArchive);

    CommandEntry &clock = commands[CmdReadClock];
    clock.payload = none;
    clock.sentLines = StatusNarh;
    clock.sentText = fixed(u"-Чтение времени");
    clock.droppedBySilence = true;

    CommandEntry &setClock = commands[CmdSetClock];
    setClock.sentLines = StatusNarh;
    setClock.sentText = fixed(u"-Коррекция времени");
    setClock.keepRequested = true;
    setClock.reply = ack(CmdSetClock);
}

QString LinkEngine::addressed(const QString &suffix) const
{
    return QString::number(link.InstrumentAddress) + suffix;
}

const Ttip &LinkEngine::currentType() const
{
    return inst.type();
}

void LinkEngine::ComputeConfigSize()
{
    const Ttip &type = currentType();
    // The engine assumes 1..8 values: a poll reply fills the 8 Values.
    inst.takeCountsFromType();
    inst.ValueCount = clampCount(inst.ValueCount);
    inst.ChannelCount = clampCount(inst.ChannelCount);
    link.ConfigBaseSize = 45 * inst.ValueCount + 16;
    int size = -1;
    const int params = std::min<int>(type.ParamCount, MaxParams);
    for (int p = 1; p <= params; ++p)
        size += ParamSize(type.ParamTypes[p].view());
    link.ConfigParamSize = size;
}

// ---- codec -----------------------------------------------------------------

ReplyOutcome LinkEngine::ParseReply()
{
    link.FrameValid = 0;
    const FrameScan scan = FindReply(link.LinkBuffer.data(), std::clamp(link.RxCount, 0, LinkBufferSize));
    link.FrameStart = scan.start;
    link.FrameLength = scan.length;
    link.ReplyCommand = scan.command;
    if (scan.outcome == ReplyCorrupt) {
        // The damaged frame stays: later calls find it again until the silence rule.
        status(StatusPodkl | StatusParh, QString());
    } else if (scan.outcome == ReplyGood) {
        link.RxCount = 0;
        link.FrameValid = 1;
        if (link.PendingCommand == CmdPoll) {
            const QString text = QStringLiteral("Связь есть");
            status(link.GiveUpHold > 0 ? StatusParh : (StatusPodkl | StatusParh), text);
        }
    }
    return scan.outcome;
}

void LinkEngine::CheckAck(uint8_t code)
{
    if (link.RxCount < 8)
        return;
    if (ParseReply() != ReplyGood) {
        status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return;
    }
    if (link.ReplyCommand == code) {
        const uint8_t statusByte = link.LinkBuffer[size_t(link.FrameStart + 4)];
        const QString text = addressed(statusByte ? QStringLiteral("-Ошибка!") : QStringLiteral("-OK!"));
        status(StatusPodkl | StatusParh | StatusNarh, text);
        link.PendingCommand = 0;
        link.RequestedCommand = 0;
        link.SilenceTicks = 0;
    } else {
        status(StatusPodkl | StatusParh, QStringLiteral("CMD<>") + QString::number(link.ReplyCommand));
    }
}

// ---- requests --------------------------------------------------------------

int LinkEngine::BuildRequest(uint8_t code)
{
    const CommandEntry *c = commands.find(code);
    if (!c || !c->payload)
        return 0;
    uint8_t *b = link.LinkBuffer.data();
    // Payloads are at most a configuration block and its sums: far below the buffer.
    int n = 4 + c->payload(*this, b + 4);
    const int lengthField = c->lengthField ? c->lengthField : n - 3 + 1;   // command, payload, CRC
    b[0] = uint8_t(RequestLead + link.InstrumentAddress);
    b[1] = uint8_t(lengthField & 0xFF);
    b[2] = uint8_t((lengthField >> 8) & 0xFF);
    b[3] = code;
    link.CrcRegister = 0;
    for (int i = 0; i < n; ++i)
        Crc8Update(link, b[i]);
    b[n++] = link.CrcRegister;
    return n;
}

void LinkEngine::writeFrame(int size)
{
    if (link.PortOpen)
        port.write(link.LinkBuffer.data(), size);   // result not examined: a refused request is as one lost on the line
}

void LinkEngine::sendRequest(const CommandEntry &c)
{
    const int size = BuildRequest(c.code);
    if (c.emptiesBuffer)
        link.RxCount = 0;
    writeFrame(size);
    link.PendingCommand = c.code;
    link.GiveUpHold = 0;
    if (!c.keepRequested)
        link.RequestedCommand = 0;
    status(c.sentLines, c.sentText(*this));
}

void LinkEngine::sendPoll()
{
    ++link.RetryCount;
    ++link.PollsSent;
    const CommandEntry &poll = *commands.find(CmdPoll);
    writeFrame(BuildRequest(CmdPoll));
    link.PendingCommand = CmdPoll;
    if (link.GiveUpHold == 0)
        status(poll.sentLines, poll.sentText(*this));
}

void LinkEngine::failPolling()
{
    if (link.GiveUpHold == 0)
        status(StatusPodkl, QString());
    // A reply the recorder has not taken yet no longer stands behind the
    // values: the zeros are no sample.
    link.NewSample = 0;
    clearValues();
}

void LinkEngine::clearValues()
{
    TChannelSet &cs = inst.channels();
    for (int i = 1; i <= 8; ++i)
        cs.Values[i] = 0.0f;
    if (view.panelVisible())
        for (int i = 1; i <= 8; ++i)
            view.setValueText(i, QString());
}

// ---- reply steps -----------------------------------------------------------

bool LinkEngine::PollReply()
{
    if (link.RxCount < clampCount(inst.ValueCount) * 4 + 8)
        return false;
    if (ParseReply() != ReplyGood) {
        status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return true;
    }
    if (link.ReplyCommand != CmdPoll) {
        status(StatusPodkl | StatusParh, QStringLiteral("CMD"));
        return true;
    }
    const int vc = clampCount(inst.ValueCount);
    if (link.FrameLength < vc * 4 + 1) {
        // A good frame whose body does not hold the values asked for: its
        // values are not there, so it is not usable.
        status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return true;
    }
    const uint8_t *f = link.LinkBuffer.data() + link.FrameStart;
    const uint8_t statusByte = f[4];
    link.NewSample = 1;
    ++link.PollsGood;
    TChannelSet &cs = inst.channels();
    for (int i = 1; i <= vc; ++i)
        cs.Values[i] = floatAt(f + 5 + 4 * (i - 1));
    if (view.panelVisible()) {
        const bool alarm = statusByte & 1;
        view.setPanelAlarm(alarm);
        const int cc = clampCount(inst.ChannelCount);
        for (int i = 1; i <= cc; ++i)
            view.setValueText(i, ValueText(cs.Values[i], cs.Decimals[i]));
        if (!alarm) {
            for (int i = 1; i <= 8; ++i) {
                if (view.valueText(i) == NanText)
                    continue;   // keeps its colour
                const float v = cs.Values[i];
                const bool red = i > cc || !(v >= cs.ThresholdMin[i]) || v > cs.ThresholdMax[i];
                view.setValueColour(i, red ? ValueColour::Red : ValueColour::Window);
            }
        }
    }
    if (link.RequestedCommand == 0 && view.archiveParamsVisible()) {
        // Chain a clock reading for the archive-parameters dialog.
        link.InstrumentAddress = 1;
        link.PendingCommand = 0;
        link.RequestedCommand = CmdReadClock;
        return true;
    }
    link.PendingCommand = 0;
    return false;
}

bool LinkEngine::IdentifyReply()
{
    ParseReply();
    if (!link.FrameValid)
        return true;
    if (link.ReplyCommand != CmdIdentify) {
        status(StatusPodkl, QStringLiteral("CMD"));
        return true;
    }
    // A body longer than the block is cut to it. The block no longer holds
    // one read with 0x10: it may not be written back until read again.
    const int body = std::min(link.FrameLength, ConfigBlockSize);
    std::memcpy(inst.ConfigBlock.data(), link.LinkBuffer.data() + link.FrameStart + 4, size_t(body));
    inst.ConfigBlockType = 0;
    const std::string title = IdentifiedTitle(inst);
    std::string model;
    for (int k = 17; k < body && inst.ConfigBlock[size_t(k)] != 0; ++k)
        model.push_back(char(inst.ConfigBlock[size_t(k)]));
    const int count = std::min<int>(inst.DeviceTypes.TypeCount, MaxDeviceTypes);
    int found = 0;
    for (int t = 1; t <= count; ++t) {
        if (inst.DeviceTypes[t].TypeName == model) {
            found = t;
            break;
        }
    }
    const QString modelText = Cp1251ToQString(model);
    if (found) {
        inst.CurrentType = found;
    } else {
        inst.CurrentType = inst.DeviceTypes.TypeCount + 1;
        model += " ERROR";
    }
    link.PendingCommand = 0;
    status(StatusPodkl, Cp1251ToQString(title) + QStringLiteral(" ") + Cp1251ToQString(model));
    view.setTypeIndex(inst.CurrentType - 1);
    applyType();
    link.RequestedCommand = 0;
    // Told once the exchange is over: the box's message loop lets ticks in.
    if (!found)
        prompts.message(UnknownModelMessage(modelText));
    return true;
}

void LinkEngine::applyType()
{
    if (!rdkont(inst)) {
        // One past a full table: the empty description (no name, no values,
        // no channels), which the table cannot hold.
        inst.ValueCount = 0;
        inst.ChannelCount = 0;
        inst.channels().Title = std::string_view();
    }
    view.nastr();
}

// ---- a lost port ----------------------------------------------------------

// The port failed under the engine: closed at once (a dead descriptor would
// otherwise be polled without end), the values no longer live. The command in
// progress, other than a poll, is asked for again and goes out once the port
// is back (a download goes on from the record it had reached), as does an
// operator's request.
void LinkEngine::losePort()
{
    port.close();
    link.PortOpen = 0;
    link.LinkOpen = 0;
    link.PortLost = 1;
    link.ReopenTicks = 0;
    if (link.PendingCommand != 0 && link.PendingCommand != CmdPoll && link.RequestedCommand == 0)
        link.RequestedCommand = link.PendingCommand;
    link.PendingCommand = 0;
    link.RetryCount = 0;
    link.RxCount = 0;
    link.SilenceTicks = 0;
    link.GiveUpHold = 0;
    link.NewSample = 0;   // no zeroed value becomes a trend point
    clearValues();
    const QString name = PortName(link.OpenPortNumber);
    status(StatusPodkl | StatusParh | StatusNarh, PortLostText(name));
    view.setPortNotice(PortLostNotice(name));
}

void LinkEngine::retryPort()
{
    if (++link.ReopenTicks < PortRetryTicks)
        return;
    link.ReopenTicks = 0;
    const QString name = PortName(link.OpenPortNumber);
    if (!port.reopen(name, BaudRate(link.OpenBaudIndex)))
        return;
    link.PortOpen = 1;
    link.PortLost = 0;
    link.SilenceTicks = 0;
    status(StatusPodkl | StatusParh | StatusNarh, PortBackText(name));
    view.setPortNotice(QString());
}

// ---- the tick --------------------------------------------------------------

void LinkEngine::LinkTick()
{
    // 0. A port that failed is given up; a lost one is tried again now and then.
    if (link.PortOpen && port.failed())
        losePort();
    else if (!link.PortOpen && link.PortLost)
        retryPort();
    // 1. Receive what the driver has queued, as far as the buffer has room;
    // the rest stays queued for the next tick (an archive stream delivered in
    // a burst loses no record).
    int received = 0;
    if (link.PortOpen && port.isOpen()) {
        const int held = std::clamp(link.RxCount, 0, LinkBufferSize);
        int want = std::min(port.bytesQueued(), LinkBufferSize - held);
        while (want > 0) {
            const int got = port.read(link.LinkBuffer.data() + held + received, want);
            if (got <= 0)
                break;
            received += got;
            want -= got;
        }
    }
    // 2, 3. Silence count and rule.
    if (received > 0)
        link.SilenceTicks = 0;
    else
        ++link.SilenceTicks;
    if (link.SilenceTicks > 3) {
        link.RxCount = 0;
        const CommandEntry *pending = commands.find(link.PendingCommand);
        if (pending && pending->droppedBySilence)
            link.PendingCommand = 0;
    }
    // 4.
    link.RxCount += received;
    if (link.GiveUpHold > 0)
        --link.GiveUpHold;
    // 5.
    link.LinkOpen = link.PortOpen;
    if (!link.LinkOpen)
        return;
    // 6. The reply step of the pending command. A step that accepts its reply
    // clears PendingCommand, so no other step runs in the same tick.
    if (const CommandEntry *pending = commands.find(link.PendingCommand); pending && pending->reply)
        if (pending->reply(*this))
            return;

    // 7. Send slot on the 11th silent tick.
    if (link.SilenceTicks <= 10)
        return;
    link.SilenceTicks = 0;
    // A request that has no layout, or may not go out now, is dropped unsent.
    const CommandEntry *req = commands.find(link.RequestedCommand);
    if (req && (req->code == CmdPoll || !req->payload || (req->maySend && !req->maySend(*this)))) {
        link.RequestedCommand = 0;
        req = nullptr;
    }
    if (link.RequestedCommand != 0 && (!req || req->counted)) {
        if (++link.RetryCount > 5) {
            link.RequestedCommand = 0;
            link.PendingCommand = 0;
            status(StatusPodkl, QStringLiteral("Повторите действие"));
            link.GiveUpHold = GiveUpHoldTicks;
            req = nullptr;
        }
    }
    link.InstrumentAddress = 1;
    if (req) {
        sendRequest(*req);
        return;
    }
    // Poll cycle.
    if (link.PendingCommand == CmdPoll) {
        link.PendingCommand = 0;
        if (link.RetryCount < 3) {
            sendPoll();
            return;
        }
        failPolling();
    }
    if (link.PendingCommand != 0)
        return;   // a command still awaits its reply
    link.RetryCount = 0;
    ++link.PollAddress;
    if (link.PollAddress > 1) {
        link.PollAddress = 0;
        ++link.PollAddress;
    }
    sendPoll();
}
