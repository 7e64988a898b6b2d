#include "link/LinkEngine.h"

#include <algorithm>
#include <cstring>

#include "devices/ChannelSetRules.h"
#include "devices/Cp1251.h"
#include "link/Charset.h"
#include "link/Codec.h"
#include "link/Protocol.h"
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

LinkEngine::LinkEngine(LinkState &link, Instrument &inst, LinkView &view, SerialPort &port)
    : link(link), inst(inst), view(view), port(port)
{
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
    for (int p = 1; p <= params; ++p) {
        const auto &t = type.ParamTypes[p];
        if (t == "BYTE")
            size += 1;
        else if (t == "REAL")
            size += 4;
        else if (t == "INTEGER")
            size += 2;
    }
    link.ConfigParamSize = size;
}

// ---- codec -----------------------------------------------------------------

ReplyOutcome LinkEngine::ParseReply()
{
    link.FrameValid = 0;
    link.FrameStart = 0;
    const int rx = std::clamp(link.RxCount, 0, LinkBufferSize);
    const uint8_t *buf = link.LinkBuffer.data();
    const uint8_t *start = static_cast<const uint8_t *>(std::memchr(buf, ReplyStart, size_t(rx)));
    if (!start)
        return ReplyNone;
    const int fs = int(start - buf);
    link.FrameStart = fs;
    if (rx - fs < 4)   // header not complete: length and command not there yet
        return ReplyNone;
    link.FrameLength = buf[fs + 1] | (buf[fs + 2] << 8);
    link.ReplyCommand = buf[fs + 3];
    const int total = link.FrameLength + 7;
    if (rx - fs < total)
        return ReplyNone;
    const uint8_t *f = buf + fs;
    bool corrupt = Crc8(f, size_t(total)) != 0;
    if (!corrupt) {
        const uint16_t sum = InvertedSum(f + 4, size_t(link.FrameLength));
        corrupt = f[4 + link.FrameLength] != (sum & 0xFF) || f[5 + link.FrameLength] != (sum >> 8);
    }
    if (corrupt) {
        // The damaged frame stays: later calls find it again until the silence rule.
        status(StatusPodkl | StatusParh, QString());
        return ReplyCorrupt;
    }
    link.RxCount = 0;
    link.FrameValid = 1;
    if (link.PendingCommand == CmdPoll) {
        const QString text = QStringLiteral("Связь есть");
        status(link.GiveUpHold > 0 ? StatusParh : (StatusPodkl | StatusParh), text);
    }
    return ReplyGood;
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
    uint8_t *b = link.LinkBuffer.data();
    int n = 4;   // payload goes from offset 4
    auto put16 = [&](int v) {
        b[n++] = uint8_t(v & 0xFF);
        b[n++] = uint8_t((v >> 8) & 0xFF);
    };
    int lengthField = 0;
    switch (code) {
    case CmdReadConfig:
        put16(link.ConfigLength());
        break;
    case CmdWriteConfig: {
        // Never more than the block holds, whatever the type file says.
        const int len = std::clamp(link.ConfigLength(), 0, ConfigBlockSize);
        put16(len);
        std::memcpy(b + n, inst.ConfigBlock.data(), size_t(len));
        n += len;
        put16(InvertedSum(inst.ConfigBlock.data(), size_t(len)));
        break;
    }
    case CmdReadArchive:
        put16(link.hooks.archiveRecord ? link.hooks.archiveRecord(*this) : 0);
        lengthField = 3;   // the archive request's length field says 3, not 4
        break;
    case CmdDeleteArchive:
        for (uint8_t v : DeleteArchivePattern)
            b[n++] = v;
        break;
    case CmdPoll:
        b[n++] = uint8_t((inst.ValueCount * 4 + 1) & 0xFF);
        break;
    case CmdSetClock: {
        const std::array<uint8_t, 4> clock = link.hooks.clockBytes ? link.hooks.clockBytes(*this)
                                                                   : std::array<uint8_t, 4>{};
        for (uint8_t v : clock)
            b[n++] = v;
        put16(InvertedSum(clock.data(), clock.size()));
        break;
    }
    default:   // 0x30, 0x90: no payload
        break;
    }
    if (lengthField == 0)
        lengthField = n - 3 + 1;   // command, payload, CRC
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
        port.write(link.LinkBuffer.data(), size);   // result not examined
}

void LinkEngine::sendRequest(uint8_t code)
{
    if (code == CmdReadConfig || code == CmdWriteConfig)
        ComputeConfigSize();
    const int size = BuildRequest(code);
    if (code == CmdReadArchive)
        link.RxCount = 0;
    writeFrame(size);
    link.PendingCommand = code;
    link.GiveUpHold = 0;
    switch (code) {
    case CmdReadConfig:
        status(StatusPodkl | StatusNarh, addressed(QStringLiteral("-Чтение настройки прибора")));
        break;
    case CmdWriteConfig:
        link.RequestedCommand = 0;
        status(StatusPodkl | StatusNarh, addressed(QStringLiteral("-Запись конфигурации")));
        break;
    case CmdIdentify:
        status(StatusPodkl, addressed(QStringLiteral("-Автоопределение")));
        break;
    case CmdReadArchive:
        status(StatusParh, addressed(link.hooks.archiveStatus ? link.hooks.archiveStatus(*this)
                                                              : QStringLiteral("-Чтение архива")));
        break;
    case CmdDeleteArchive:
        link.RequestedCommand = 0;
        status(StatusNarh, addressed(QStringLiteral("-Удаление архива")));
        break;
    case CmdReadClock:
        link.RequestedCommand = 0;
        status(StatusNarh, addressed(QStringLiteral("-Чтение времени")));
        break;
    case CmdSetClock:
        status(StatusNarh, addressed(QStringLiteral("-Коррекция времени")));
        break;
    default:
        break;
    }
}

void LinkEngine::sendPoll()
{
    ++link.RetryCount;
    const int size = BuildRequest(CmdPoll);
    writeFrame(size);
    link.PendingCommand = CmdPoll;
    if (link.GiveUpHold == 0)
        status(StatusPodkl, QString::number(link.PollAddress) + QStringLiteral("-Опрос датчиков"));
}

void LinkEngine::failPolling()
{
    if (link.GiveUpHold == 0)
        status(StatusPodkl, QString());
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
    // A body longer than the block is cut to it.
    const int body = std::min(link.FrameLength, ConfigBlockSize);
    std::memcpy(inst.ConfigBlock.data(), link.LinkBuffer.data() + link.FrameStart + 4, size_t(body));
    const std::string title = DecodeInstrumentText(inst.ConfigBlock, 2, 14);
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

// ---- the tick --------------------------------------------------------------

void LinkEngine::LinkTick()
{
    // 1. Receive what the driver has queued. Bytes beyond the buffer's end are
    // read and dropped: they cannot belong to a frame that fits.
    int received = 0;
    int stored = 0;
    if (link.PortOpen && port.isOpen()) {
        const int queued = port.bytesQueued();
        if (queued > 0) {
            int want = queued;
            while (want > 0) {
                const int room = LinkBufferSize - std::clamp(link.RxCount + stored, 0, LinkBufferSize);
                int got;
                if (room > 0) {
                    got = port.read(link.LinkBuffer.data() + link.RxCount + stored, std::min(want, room));
                    if (got > 0)
                        stored += got;
                } else {
                    uint8_t scratch[256];
                    got = port.read(scratch, std::min<int>(want, sizeof scratch));
                }
                if (got <= 0)
                    break;
                received += got;
                want -= got;
            }
        }
    }
    // 2, 3. Silence count and rule.
    if (received > 0)
        link.SilenceTicks = 0;
    else
        ++link.SilenceTicks;
    if (link.SilenceTicks > 3) {
        link.RxCount = 0;
        if (link.PendingCommand == CmdReadClock || link.PendingCommand == CmdIdentify)
            link.PendingCommand = 0;
    }
    // 4.
    link.RxCount += stored;
    if (link.GiveUpHold > 0)
        --link.GiveUpHold;
    // 5.
    link.LinkOpen = link.PortOpen;
    if (!link.LinkOpen)
        return;
    // 6. Reply steps, each for its own pending command.
    if (link.PendingCommand == CmdPoll && link.RxCount >= clampCount(inst.ValueCount) * 4 + 8) {
        if (PollReply())
            return;
    }
    if (link.PendingCommand == CmdReadConfig) {
        ComputeConfigSize();
        if (link.RxCount >= link.ConfigLength() + 7 && link.hooks.configReply && link.hooks.configReply(*this))
            return;
    }
    if (link.PendingCommand == CmdReadClock && link.RxCount >= 11) {
        if (link.hooks.clockReply && link.hooks.clockReply(*this))
            return;
    }
    if (link.PendingCommand == CmdReadArchive) {
        if (link.hooks.archiveStep && link.hooks.archiveStep(*this))
            return;
    }
    if (link.PendingCommand == CmdIdentify) {
        IdentifyReply();
        return;
    }
    if (link.PendingCommand == CmdWriteConfig || link.PendingCommand == CmdDeleteArchive
        || link.PendingCommand == CmdSetClock)
        CheckAck(link.PendingCommand);

    // 7. Send slot on the 11th silent tick.
    if (link.SilenceTicks <= 10)
        return;
    link.SilenceTicks = 0;
    const uint8_t req = link.RequestedCommand;
    if (req != 0 && req != CmdReadArchive && req != CmdIdentify) {
        if (++link.RetryCount > 5) {
            link.RequestedCommand = 0;
            link.PendingCommand = 0;
            status(StatusPodkl, QStringLiteral("Повторите действие"));
            link.GiveUpHold = GiveUpHoldTicks;
        }
    }
    link.InstrumentAddress = 1;
    switch (link.RequestedCommand) {
    case CmdReadConfig:
    case CmdWriteConfig:
    case CmdIdentify:
    case CmdReadArchive:
    case CmdDeleteArchive:
    case CmdReadClock:
    case CmdSetClock:
        sendRequest(link.RequestedCommand);
        return;
    default:
        break;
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
