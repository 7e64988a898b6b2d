/*
 * Encodes and decodes the clock exchange and guards the archive dialog's write and delete
 * requests. RegisterClockCommands puts the clockval-based payload and ClockReply into the engine's
 * command entries. The two action functions set RequestedCommand on the shared LinkState after
 * their checks and leave the sending to the engine.
 */
#include "archive/ArchiveParams.h"

#include <algorithm>

#include "archive/InstrumentTime.h"
#include "devices/ConfigBlock.h"
#include "devices/Cp1251.h"
#include "devices/Instrument.h"
#include "devices/Seams.h"
#include "link/Codec.h"
#include "link/LinkEngine.h"
#include "link/Protocol.h"

int ClockSetPayload(const QDateTime &localNow, uint8_t *payload)
{
    const ClockValue c = clockval(localNow);
    payload[0] = c.ClockYear;
    std::copy(c.ClockMinutes.begin(), c.ClockMinutes.end(), payload + 1);
    // The sum covers payload[0..3] only and follows those bytes, low byte first.
    const uint16_t sum = InvertedSum(payload, 4);
    payload[4] = uint8_t(sum & 0xFF);
    payload[5] = uint8_t(sum >> 8);
    return ClockPayloadSize;
}

bool ClockReply(LinkEngine &e)
{
    LinkState &link = e.link;
    if (link.RxCount < ClockReplyFrameSize)
        return false;
    if (e.ParseReply() != ReplyGood) {
        e.status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return true;
    }
    if (link.ReplyCommand != CmdReadClock) {
        e.status(StatusPodkl | StatusParh, QStringLiteral("CMD"));
        return true;
    }
    if (link.FrameLength < 4) {
        // A good frame without the time in it: not usable.
        e.status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return true;
    }
    const uint8_t *body = link.LinkBuffer.data() + link.FrameStart + 4;
    // body[0] is the base year and body[1..3] the minute count, low byte first.
    const int32_t minutes = body[1] | body[2] << 8 | body[3] << 16;
    e.view.showClock(mintotext(body[0], minutes));
    e.status(StatusNarh, QStringLiteral("OK!"));
    link.PendingCommand = 0;
    return false;
}

void RegisterClockCommands(LinkEngine &e, Clock &clock)
{
    // The lambda holds a reference, so this Clock must outlive the engine's command entries.
    e.commands[CmdSetClock].payload = [&clock](LinkEngine &, uint8_t *payload) {
        return ClockSetPayload(clock.now(), payload);
    };
    e.commands[CmdReadClock].reply = ClockReply;
}

QString DeleteArchiveQuestion(const QString &title)
{
    // The cut comes before " ?" is added, so the question is at most 41 characters.
    return (QStringLiteral("Удалить архив из прибора ") + title).left(39) + QStringLiteral(" ?");
}

QString ConfigWriteRefusal(const Instrument &inst)
{
    if (ConfigMayWrite(inst))
        return QString();
    if (inst.ConfigRead && inst.ConfigBlockType != 0)
        return QStringLiteral("Передача не выполнена: настройка прочитана для другого типа прибора");
    return QStringLiteral("Передача не выполнена: сначала прочитайте настройку прибора");
}

ArchiveAction SendArchivePeriod(LinkState &link, Instrument &inst, int minutes)
{
    if (!link.LinkOpen)
        return ArchiveAction::LinkDown;
    // Set before the refusal check, so a refused write still changes the address.
    link.InstrumentAddress = 1;
    if (!ConfigMayWrite(inst))
        return ArchiveAction::Refused;
    // Stored in the block only as the write goes out.
    inst.PeriodToWrite = IsBuiltInModel(inst.type()) ? std::clamp(minutes, 1, 254) : 0;
    // PeriodToWrite now holds the clamped period: 300 minutes became 254 and 0 became 1, while
    // models not built in carry 0.
    link.RequestedCommand = CmdWriteConfig;
    return ArchiveAction::Requested;
}

ArchiveAction ClearArchive(LinkState &link, const Instrument &inst, Prompts &prompts)
{
    if (!link.LinkOpen)
        return ArchiveAction::LinkDown;
    // Set before the box, so declining it still leaves the address at 1.
    link.InstrumentAddress = 1;
    if (!prompts.warnOkNo(DeleteArchiveQuestion(Cp1251ToQString(inst.channels().Title.view()))))
        return ArchiveAction::NotSent;
    link.RequestedCommand = CmdDeleteArchive;
    return ArchiveAction::Requested;
}
