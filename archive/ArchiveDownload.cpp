#include "archive/ArchiveDownload.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "archive/InstrumentTime.h"
#include "devices/NumberText.h"
#include "link/Protocol.h"
#include "trend/DateTime.h"

namespace {

uint16_t inverted16(const uint8_t *p, int n)
{
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += p[i];
    return uint16_t(~sum);
}

// The value in a field of 6 with `decimals` digits and ',' as decimal point;
// longer when needed, at most 20 characters kept.
void appendValue(QByteArray &line, double v, int decimals)
{
    char buf[FixedTextRoom(255)];
    std::size_t len = FormatFixed(buf, sizeof buf, v, std::clamp(decimals, 0, 255));
    len = std::min<std::size_t>(len, 20);
    line.append(' ');
    for (std::size_t k = len; k < 6; ++k)
        line.append(' ');
    for (std::size_t k = 0; k < len; ++k)
        line.append(buf[k] == '.' ? ',' : buf[k]);
}

} // namespace

ArchiveDownload::ArchiveDownload(LinkEngine &engine, TrendBuffer &trend, Clock &clock)
    : engine(engine), link(engine.link), trend(trend), clock(clock)
{
}

void ArchiveDownload::registerInto(CommandTable &commands)
{
    CommandEntry &e = commands[CmdReadArchive];
    e.payload = [this](LinkEngine &, uint8_t *p) { return payload(p); };
    e.sentText = [this](LinkEngine &) { return sentText(); };
    e.reply = [this](LinkEngine &) { return reply(); };
}

int ArchiveDownload::recordSize() const
{
    return 4 * std::clamp(engine.inst.ValueCount, 0, MaxValues) + 8;
}

void ArchiveDownload::showGauges(int nextIndex)
{
    // nextIndex is wider than ArchiveRecordIndex: after record 65535 of 65535
    // it is 65536, where the 16-bit index has wrapped to 0.
    int percent = 0;
    if (state.ArchiveRecordCount)
        percent = int(std::lround(100.0 * nextIndex / state.ArchiveRecordCount));
    engine.view.setArchiveGauges(std::clamp(percent, 0, 100), state.ArchiveErrorCount);
}

void ArchiveDownload::restartCounters()
{
    state.ArchiveRecordIndex = 1;
    state.ArchiveRecordCount = 0;
    engine.view.setArchiveGauges(0, 0);
}

void ArchiveDownload::arclear()
{
    restartCounters();
    if (trend.lineCount() > 0)
        trend.clear();
}

void ArchiveDownload::start()
{
    arclear();
    state.ArchiveErrorCount = 0;
    state.HeaderTicks = 0;
    state.HeaderRequests = 0;
    state.Rechecking = false;
    state.Kept = 0;
    // A download still waiting for its bytes is dropped: the new one begins
    // with its header request at the next send slot, once the line is quiet.
    if (link.PendingCommand == CmdReadArchive)
        link.PendingCommand = 0;
    link.request(CmdReadArchive);
}

void ArchiveDownload::recheck(int kept)
{
    state.Rechecking = true;
    state.Kept = std::clamp(kept, 0, 65535);
    state.ArchiveRecordCount = 0;   // the header request
    state.ArchiveErrorCount = 0;
    state.HeaderTicks = 0;
    state.HeaderRequests = 0;
    if (link.PendingCommand == CmdReadArchive)
        link.PendingCommand = 0;
    link.request(CmdReadArchive);
}

int ArchiveDownload::payload(uint8_t *p) const
{
    const uint16_t index = state.ArchiveRecordCount == 0 ? 0 : state.ArchiveRecordIndex;
    p[0] = uint8_t(index & 0xFF);
    p[1] = uint8_t(index >> 8);
    return 2;
}

QString ArchiveDownload::sentText() const
{
    if (state.ArchiveRecordCount == 0)
        return engine.addressed(QStringLiteral("-Чтение архива"));
    return engine.addressed(QStringLiteral("-Чтение ") + QString::number(state.ArchiveRecordIndex));
}

bool ArchiveDownload::reply()
{
    return state.ArchiveRecordCount == 0 ? headerStep() : recordStep();
}

void ArchiveDownload::end(const QString &text)
{
    engine.status(StatusParh, text);
    link.PendingCommand = 0;
    link.RequestedCommand = 0;
}

bool ArchiveDownload::headerStep()
{
    if (!state.Rechecking)
        arclear();
    if (++state.HeaderTicks > ArchiveHeaderTicks) {
        end(engine.addressed(ArchiveNoHeaderText));
        return true;
    }
    if (link.SilenceTicks > 10) {
        // No header came whole since the request: the send slot of this tick
        // asks for it again (0x40 stays requested), up to the limit.
        if (++state.HeaderRequests >= ArchiveHeaderRequests) {
            end(engine.addressed(ArchiveNoHeaderText));
            return true;
        }
        return false;
    }
    if (link.RxCount < 8)
        return true;
    if (engine.ParseReply() != ReplyGood) {
        engine.status(StatusParh, QStringLiteral("CRC"));
        return true;
    }
    if (link.ReplyCommand != CmdReadArchive) {
        engine.status(StatusParh, QStringLiteral("CMD"));
        return true;
    }
    const uint8_t *body = link.LinkBuffer.data() + link.FrameStart + 4;
    // A frame shorter than the count reads as 0 records.
    const uint16_t n = link.FrameLength >= 2 ? uint16_t(body[0] | body[1] << 8) : 0;
    state.HeaderTicks = 0;
    state.HeaderRequests = 0;
    state.HeaderCount = n;
    if (state.Rechecking) {
        if (n <= state.Kept) {
            finish();   // nothing logged since
            return true;
        }
        state.ArchiveRecordIndex = uint16_t(state.Kept + 1);
    }
    if (n == 0) {
        // Nothing to fetch: ends as an absent archive instead of asking for
        // the header again and again.
        end(engine.addressed(QStringLiteral("-Архив отсутствует")));
        return true;
    }
    state.ArchiveRecordCount = n;
    engine.status(StatusParh, engine.addressed(QStringLiteral("-Прием ") + QString::number(n) + QStringLiteral(" записей")));
    link.PendingCommand = 0;
    link.RequestedCommand = CmdReadArchive;
    state.ArchiveErrorCount = 0;
    return true;
}

bool ArchiveDownload::recordStep()
{
    uint8_t *b = link.LinkBuffer.data();
    const int have = std::clamp(link.RxCount, 0, LinkBufferSize);
    if (have == 0) {
        if (link.SilenceTicks >= 10) {
            errorStep(false);
            return false;
        }
        return true;
    }
    if (have >= 2 && b[0] == 0x02 && b[1] == 0xFD) {
        finish();
        return true;
    }
    if (have == 2 && b[0] == 0x00 && b[1] == 0xFF) {
        engine.status(StatusParh, engine.addressed(QStringLiteral("-Архив отсутствует")));
        // Records already taken stay in the trend and the list alike; only
        // the counters and the gauges start again.
        if (state.ArchiveRecordIndex > 1)
            restartCounters();
        else
            arclear();
        link.PendingCommand = 0;
        link.RequestedCommand = 0;
        return true;
    }
    // Whole records are taken from the front; the rest moves down once.
    const int size = recordSize();
    const int year = clock.now().date().year();
    int used = 0;
    while (have - used >= size) {
        const uint8_t *r = b + used;
        link.RequestedCommand = 0;
        engine.status(StatusParh, engine.addressed(QStringLiteral("-Прием ") + QString::number(state.ArchiveRecordIndex)));
        const uint16_t sum = inverted16(r + 2, size - 4);
        if (r[size - 2] != (sum & 0xFF) || r[size - 1] != (sum >> 8)) {
            // The rejected record's first byte is what goes back.
            if (used)
                std::memmove(b, r, size_t(have - used));
            link.RxCount = have - used;
            errorStep(true);
            return false;
        }
        if (!takeRecord(r, year)) {
            // The trend is full: it keeps what it holds.
            finish();
            break;
        }
        // Compared before the step: record 65535 of 65535 wraps the index.
        const bool last = state.ArchiveRecordIndex >= state.ArchiveRecordCount;
        const int next = int(state.ArchiveRecordIndex) + 1;
        state.ArchiveRecordIndex = uint16_t(next);
        showGauges(next);
        used += size;
        if (last) {
            finish();
            break;
        }
    }
    if (used) {
        std::memmove(b, b + used, size_t(have - used));
        link.RxCount = have - used;
    }
    return true;
}

bool ArchiveDownload::takeRecord(const uint8_t *r, int year)
{
    const int n = std::clamp(engine.inst.ValueCount, 0, MaxValues);
    const int shown = std::clamp(engine.inst.ChannelCount, 0, MaxValues);
    char text[15];
    MinToText(text, r[2], int32_t(r[3] | r[4] << 8 | r[5] << 16));
    QByteArray line(text, 15);
    double t = 0;
    ParseDateTimeText(QByteArrayView(text, 15), year, t);
    double v[MaxValues];
    const TChannelSet &cs = engine.inst.channels();
    for (int i = 1; i <= n; ++i) {
        float f;
        std::memcpy(&f, r + 6 + 4 * (i - 1), 4);   // little-endian host
        v[i - 1] = f;
        if (i <= shown)
            appendValue(line, f, cs.Decimals[i]);
    }
    if (state.ArchiveRecordIndex % 10 == 0) {
        line.append("   ");
        line.append(QByteArray::number(state.ArchiveRecordIndex));
    }
    return trend.append(t, v, n, line);
}

void ArchiveDownload::errorStep(bool rejected)
{
    ++state.ArchiveErrorCount;
    showGauges(state.ArchiveRecordIndex);
    if (rejected && link.SilenceTicks == 0 && link.PortOpen)
        engine.port.write(link.LinkBuffer.data(), 1);
    if (state.ArchiveErrorCount <= ArchiveErrorLimit) {
        link.RequestedCommand = CmdReadArchive;
    } else {
        engine.status(StatusParh, QStringLiteral("Error"));
        link.RequestedCommand = 0;
    }
    link.PendingCommand = 0;
}

void ArchiveDownload::finish()
{
    end(QStringLiteral("OK!"));
    engine.view.archiveFinished();
}
