// Arbitrary bytes from the line into LinkTick, split over ticks, in every
// pending-command state. The first input bytes choose the state and the type;
// the rest is cut into chunks delivered one tick at a time, with silent ticks
// between some of them so that send slots and the silence rule run too. A
// pending 0x10 adopts whatever good frame arrives (its copy kept in memory,
// not in cf.bin); a pending 0x90 shows whatever time a good frame carries. A
// pending 0x40 starts in the header phase or, by a bit of the input, in the
// record phase with up to 256 records announced; its records go into a trend.
// What is large is made once: the device-type table (1 MB, of which the input
// fills two types) and the trend (7 MB).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "archive/ArchiveParams.h"
#include "archive/ArchiveDownload.h"
#include "devices/ConfigBlock.h"
#include "devices/Instrument.h"
#include "link/LinkEngine.h"
#include "link/LinkView.h"
#include "link/SerialPort.h"

namespace {
class NullView : public LinkView {
public:
    QString texts[9];
    bool archive = false;
    void setStatus(int, const QString &) override {}
    bool panelVisible() const override { return true; }
    void setPanelAlarm(bool) override {}
    void setValueText(int i, const QString &t) override
    {
        if (i < 1 || i > 8)
            __builtin_trap();
        texts[i] = t;
    }
    void setValueColour(int i, ValueColour) override
    {
        if (i < 1 || i > 8)
            __builtin_trap();
    }
    QString valueText(int i) const override { return texts[i]; }
    bool archiveParamsVisible() const override { return archive; }
    void showArchivePeriod(int) override {}
    void showClock(const QString &t) override
    {
        if (t.size() != 15)   // "dd.mm.yy  hh:mm" whatever the time bytes
            __builtin_trap();
    }
};

class StillClock : public Clock {
public:
    // Made once: a local time is made through the C library's time zone,
    // which looks at the zone file each time.
    QDateTime now() const override
    {
        static const QDateTime at(QDate(2025, 6, 15), QTime(8, 5));
        return at;
    }
};

class ScriptPort : public SerialPort {
public:
    std::deque<uint8_t> in;
    bool open(const QString &, int, QString *) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    int bytesQueued() override { return int(in.size()); }
    int read(uint8_t *dst, int max) override
    {
        int n = 0;
        while (n < max && !in.empty()) {
            dst[n++] = in.front();
            in.pop_front();
        }
        return n;
    }
    int write(const uint8_t *, int count) override { return count; }
};

const uint8_t commands[] = {0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x80, 0x90, 0xA0};
} // namespace

namespace {
// The block read: kept in memory, and always whole.
class MemoryCopy : public ConfigCopy {
public:
    uint8_t bytes[ConfigBlockSize];
    bool replace(const uint8_t *b, int n, QString &) override
    {
        if (n < 0 || n > ConfigBlockSize)
            __builtin_trap();
        std::copy(b, b + n, bytes);
        return true;
    }
};

using TypeArray = OneBased<Ttip, MaxDeviceTypes>;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    // The engine reads the types and never writes them: only the two the
    // input fills need making anew. Everything else of the instrument is fresh.
    static std::unique_ptr<TypeArray> types = std::make_unique<TypeArray>();
    (*types)[1] = Ttip{};
    (*types)[2] = Ttip{};
    Instrument inst{.DeviceTypes = DeviceTypeTable{.table = std::move(types)}};
    LinkState link;
    NullView view;
    ScriptPort port;
    SilentPrompts prompts;
    LinkEngine engine(link, inst, view, port, prompts);
    MemoryCopy copy;
    engine.configCopy = &copy;
    StillClock clock;
    RegisterClockCommands(engine, clock);
    static TrendBuffer trend;   // 7 MB: made once, emptied per input
    trend.clear();
    ArchiveDownload archive(engine, trend, clock);
    archive.registerInto(engine.commands);
    inst.DeviceTypes.TypeCount = 2;
    // МЛ7415 in cp1251 (the built-in channel rule and period) or another name.
    inst.DeviceTypes[1].TypeName = data[3] & 0x80 ? "\xCC\xCB" "7415" : "A";
    inst.DeviceTypes[1].ValueCount = uint16_t(data[2] % 12);   // beyond 8 too
    inst.DeviceTypes[1].ChannelCount = uint16_t(data[3] % 12);
    inst.DeviceTypes[1].ParamCount = 3;
    inst.DeviceTypes[1].ParamTypes[1] = "BYTE";
    inst.DeviceTypes[1].ParamTypes[2] = "REAL";
    inst.DeviceTypes[1].ParamTypes[3] = "INTEGER";
    inst.DeviceTypes[2].TypeName = "B";
    inst.CurrentType = 1 + data[2] % 3;
    engine.ComputeConfigSize();
    link.PortOpen = 1;
    link.PendingCommand = commands[data[0] % 9];
    link.RequestedCommand = commands[data[1] % 9];
    view.archive = data[1] & 0x80;
    archive.arclear();
    if (link.PendingCommand == 0x40 && (data[2] & 0x80))
        archive.state.ArchiveRecordCount = uint16_t(1 + data[3]);   // record phase
    // The trend holds at most the records of the largest header seen: an
    // absent archive after some records restarts the counters but keeps them.
    int announced = archive.state.ArchiveRecordCount;
    size_t i = 4;
    while (i < size) {
        const size_t chunk = 1 + data[i] % 64;
        const bool silent = data[i] & 0x40;
        ++i;
        for (size_t k = 0; k < chunk && i < size; ++k, ++i)
            port.in.push_back(data[i]);
        engine.LinkTick();
        if (silent)
            for (int t = 0; t < 12; ++t)
                engine.LinkTick();
        if (link.RxCount < 0 || link.RxCount > LinkBufferSize)
            __builtin_trap();
        announced = std::max<int>(announced, archive.state.ArchiveRecordCount);
        if (trend.count() > TrendCapacity || trend.lineCount() != trend.count() || trend.count() > announced)
            __builtin_trap();
    }
    types = std::move(inst.DeviceTypes.table);
    return 0;
}
