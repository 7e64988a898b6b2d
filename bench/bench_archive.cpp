// The archive reply step on a full buffer: 250 records of 8 values (10000
// bytes) in one tick, with the trend already holding 0 or 60000 records. The
// two should take the same time: a record's work does not grow with the
// records before it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "archive/ArchiveDownload.h"
#include "devices/Instrument.h"
#include "link/LinkEngine.h"
#include "link/LinkView.h"
#include "link/SerialPort.h"

namespace {
// The port always reports success, never delivers bytes and accepts every write, so reply sees
// only what the loop copies into LinkBuffer.
class QuietPort : public SerialPort {
public:
    bool open(const QString &, int, QString *) override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    int bytesQueued() override { return 0; }
    int read(uint8_t *, int) override { return 0; }
    int write(const uint8_t *, int count) override { return count; }
};

// A fixed time keeps every run the same.
class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2025, 3, 5), QTime(10, 0)); }
};

constexpr int RecordSize = 40;
// Records per buffer: a 10000-byte buffer holds 250 records of 40 bytes.
constexpr int PerTick = LinkBufferSize / RecordSize;

// Builds PerTick records numbered from first: bytes 3..5 hold k little-endian, eight floats fill
// bytes 6..37, and the last two bytes hold the inverted sum of bytes 2..37.
std::vector<uint8_t> records(int first)
{
    std::vector<uint8_t> out;
    for (int k = first; k < first + PerTick; ++k) {
        uint8_t r[RecordSize] = {1, 0, 25};
        const uint32_t minutes = uint32_t(k);
        r[3] = uint8_t(minutes);
        r[4] = uint8_t(minutes >> 8);
        r[5] = uint8_t(minutes >> 16);
        for (int v = 0; v < 8; ++v) {
            const float f = 0.37f * float(k + v);
            std::memcpy(r + 6 + 4 * v, &f, 4);
        }
        uint32_t sum = 0;
        for (int i = 2; i < RecordSize - 2; ++i)
            sum += r[i];
        const uint16_t s = uint16_t(~sum);
        r[RecordSize - 2] = uint8_t(s);
        r[RecordSize - 1] = uint8_t(s >> 8);
        out.insert(out.end(), r, r + RecordSize);
    }
    return out;
}

void BM_ArchiveTick_FullBuffer(benchmark::State &st)
{
    LinkState link;
    Instrument inst;
    NullLinkView view;
    QuietPort port;
    SilentPrompts prompts;
    FixedClock clock;
    LinkEngine engine{link, inst, view, port, prompts};
    TrendBuffer trend;
    ArchiveDownload archive{engine, trend, clock};
    // Eight values with two decimals each match the eight floats in every record.
    inst.ValueCount = 8;
    inst.ChannelCount = 8;
    for (int c = 1; c <= 8; ++c)
        inst.channels().Decimals[c] = 2;

    // 0 or 60000 records already in the trend, so the two arguments show whether a record's work
    // grows with the records before it.
    const int before = int(st.range(0));
    const double v[8] = {};
    for (int k = 1; k <= before; ++k)
        trend.append(45000.0 + k, v, 8, "01.01.25  00:00   1,00");
    // The records carry numbers before+1 onward, continuing after the ones already in the trend.
    const std::vector<uint8_t> bytes = records(before + 1);
    link.PortOpen = 1;
    link.PendingCommand = 0x40;
    archive.state.ArchiveRecordCount = 65535;
    for (auto _ : st) {
        // Reset every pass so each reply starts from the same record as the bytes.
        archive.state.ArchiveRecordIndex = uint16_t(before + 1);
        std::memcpy(link.LinkBuffer.data(), bytes.data(), bytes.size());
        link.RxCount = int(bytes.size());
        benchmark::DoNotOptimize(archive.reply());
        st.PauseTiming();
        // Outside the timed part, removes the records this pass appended from the end, so every
        // pass starts with exactly before records.
        while (trend.count() > before)
            trend.removeLine(trend.count() - 1);
        st.ResumeTiming();
    }
    // Counts records, so the rate is records per second.
    st.SetItemsProcessed(st.iterations() * PerTick);
}
BENCHMARK(BM_ArchiveTick_FullBuffer)->Arg(0)->Arg(60000)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
