#include "link/ConfigCommands.h"

#include <algorithm>
#include <cstring>

#include "devices/ConfigBlock.h"
#include "link/LinkEngine.h"
#include "link/Protocol.h"

namespace {
int put16(uint8_t *p, int v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
    return 2;
}
} // namespace

int ConfigReadPayload(LinkEngine &e, uint8_t *payload)
{
    e.ComputeConfigSize();
    return put16(payload, e.link.ConfigLength());
}

int ConfigWritePayload(LinkEngine &e, uint8_t *payload)
{
    e.ComputeConfigSize();
    // Never more than the block holds, whatever the type file says.
    const int len = std::clamp(e.link.ConfigLength(), 0, ConfigBlockSize);
    Instrument &inst = e.inst;
    if (inst.PeriodToWrite != 0 && IsBuiltInModel(inst.type())) {
        // The period "Передача" asked for enters the kept block as it goes out.
        inst.ConfigBlock[size_t(ArchivePeriodOffset(inst.ValueCount))] = uint8_t(inst.PeriodToWrite);
    }
    inst.PeriodToWrite = 0;
    int n = put16(payload, len);
    std::memcpy(payload + n, e.inst.ConfigBlock.data(), size_t(len));
    n += len;
    n += put16(payload + n, InvertedSum(e.inst.ConfigBlock.data(), size_t(len)));
    return n;
}

bool ConfigReply(LinkEngine &e)
{
    LinkState &link = e.link;
    e.ComputeConfigSize();
    if (link.RxCount < link.ConfigLength() + 7)
        return false;
    if (e.ParseReply() != ReplyGood) {
        e.status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return true;
    }
    if (link.ReplyCommand != CmdReadConfig) {
        e.status(StatusPodkl | StatusParh, QStringLiteral("CMD"));
        return true;
    }
    const ConfigTakeResult r = TakeConfigBlock(e.inst, link.LinkBuffer.data() + link.FrameStart + 4,
                                               link.FrameLength, link.ConfigLength(), *e.configCopy);
    switch (r.take) {
    case ConfigTake::ShortBody:
        // Not the block asked for: not usable, like a damaged reply.
        e.status(StatusPodkl | StatusParh, QStringLiteral("CRC"));
        return true;
    case ConfigTake::FileError:
        // A file error ends the operation in progress: the read is not repeated.
        link.PendingCommand = 0;
        link.RequestedCommand = 0;
        e.prompts.error(r.error);
        return true;
    case ConfigTake::Taken:
        break;
    }
    if (r.builtIn)
        e.view.showArchivePeriod(r.archivePeriod);
    e.status(StatusPodkl | StatusNarh, e.addressed(QStringLiteral("-OK!")));
    e.view.nastr();
    link.PendingCommand = 0;
    link.RequestedCommand = 0;
    return true;
}
