// Trend core: the recorder's work per sample against the buffer's length; the
// table file written and read at full size (100000 lines of 8 channels), its
// text made in memory alone, a pass that only splits the file into lines, and
// the same trend exported as CSV.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>

#include "devices/Instrument.h"
#include "link/LinkState.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/TableCsv.h"
#include "trend/TableFile.h"
#include "trend/TrendBuffer.h"

namespace {

struct CountingListener : TrendListener {
    long calls = 0;
    void trendReset() override { ++calls; }
    void trendAppended(int, int) override { ++calls; }
    void trendDroppedOldest(int) override { ++calls; }
    void trendRemoved(int) override { ++calls; }
    void trendLinesChanged() override { ++calls; }
};

struct PlainAxis : TimeAxis {
    double lo = 0, hi = 0;
    double minimum() const override { return lo; }
    double maximum() const override { return hi; }
    void setMinimum(double v) override { lo = v; }
    void setMaximum(double v) override { hi = v; }
};

std::unique_ptr<Instrument> eightChannels()
{
    auto inst = std::make_unique<Instrument>();
    inst->ChannelCount = inst->ValueCount = 8;
    for (int c = 1; c <= 8; ++c) {
        inst->channels().Decimals[c] = uint8_t(c % 4);
        inst->channels().Values[c] = 12.5f * float(c);
    }
    return inst;
}

const double T0 = EncodeDateTime(2025, 1, 1, 0, 0, 0);

void fill(TrendBuffer &tb, int n)
{
    for (int i = 0; i < n; ++i) {
        double v[TrendRows];
        for (int c = 0; c < TrendRows; ++c) v[c] = (i % 1000) * 0.37 * (c + 1) - 150 * c;
        tb.append(T0 + i * SecondDays, v, TrendRows);
    }
}

// One sample of a full buffer of n records: the oldest goes, the new one is
// stored, the listener hears both, the axis follows.
void BM_RecorderSample(benchmark::State &state)
{
    const int n = int(state.range(0));
    TrendBuffer tb;
    fill(tb, n);
    CountingListener listener;
    tb.addListener(&listener);
    LinkState link;
    link.LinkOpen = 1;
    auto inst = eightChannels();
    RecorderControls controls;
    controls.recording = true;
    controls.interval = 1;
    controls.maxRecords = n;
    controls.autosaveMinutes = 120;
    PlainAxis axis;
    axis.lo = T0;
    axis.hi = T0;
    tb.AutosaveTime = 1e9;   // no autosave inside the loop
    double t = T0 + n * SecondDays;
    // The first sample makes the list lines of the records filled above, once;
    // the loop measures the samples after it.
    link.NewSample = 1;
    RecorderRun(tb, link, *inst, controls, t, &axis, {});
    t += SecondDays;
    for (auto _ : state) {
        link.NewSample = 1;
        RecorderRun(tb, link, *inst, controls, t, &axis, {});
        t += SecondDays;
    }
    benchmark::DoNotOptimize(listener.calls);
    state.counters["records"] = tb.count();
}
BENCHMARK(BM_RecorderSample)->Arg(1000)->Arg(10000)->Arg(100000);

SilentPrompts quiet;

struct TableFixture {
    QTemporaryDir dir;
    TrendBuffer tb;
    std::unique_ptr<Instrument> inst = eightChannels();
    TableFixture()
    {
        fill(tb, TrendCapacity);
        wrtekgr(tb, *inst, dir.path(), quiet);
    }
    QString path() const { return dir.filePath(LiveTableName()); }
};
TableFixture &table()
{
    static TableFixture f;
    return f;
}

void BM_WriteTable(benchmark::State &state)
{
    TableFixture &f = table();
    for (auto _ : state) benchmark::DoNotOptimize(wrtekgr(f.tb, *f.inst, f.dir.path(), quiet));
    state.counters["bytes"] = double(QFile(f.path()).size());
}
BENCHMARK(BM_WriteTable)->Unit(benchmark::kMillisecond);

// The same trend exported as CSV: against BM_WriteTable, the cost of the export.
void BM_WriteCsv(benchmark::State &state)
{
    TableFixture &f = table();
    const QList<CsvColumn> columns = TableCsvColumns(*f.inst);
    const QString path = f.dir.filePath("t.csv");
    for (auto _ : state) benchmark::DoNotOptimize(WriteTableCsv(f.tb, columns, path, quiet));
    state.counters["bytes"] = double(QFile(path).size());
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

// The table's text alone, made in memory: the writer without the file.
void BM_TableText(benchmark::State &state)
{
    TableFixture &f = table();
    const int n = std::clamp(int(f.inst->ChannelCount), 0, TrendRows);
    QByteArray text;
    text.reserve(QFile(f.path()).size());
    for (auto _ : state) {
        text.resize(0);
        for (int r = 1; r <= f.tb.count(); ++r) {
            AppendTableLine(text, f.tb, r, f.inst->channels(), n);
            text.append("\r\n", 2);
        }
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_TableText)->Unit(benchmark::kMillisecond);

void BM_ReadTable(benchmark::State &state)
{
    TableFixture &f = table();
    TrendBuffer back;
    for (auto _ : state) {
        const TableReadResult r = rdtekgr(back, LiveTableName(), f.dir.path(), 2025, quiet);
        benchmark::DoNotOptimize(r.records);
    }
    state.counters["records"] = back.count();
}
BENCHMARK(BM_ReadTable)->Unit(benchmark::kMillisecond);

// The plain pass: open the file and split it into lines, line by line.
void BM_SplitLines(benchmark::State &state)
{
    TableFixture &f = table();
    for (auto _ : state) {
        QFile file(f.path());
        file.open(QIODevice::ReadOnly);
        long lines = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            benchmark::DoNotOptimize(line.constData());
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);

// The least a split can do: read the file in blocks and find the line ends.
void BM_SplitLinesBlocks(benchmark::State &state)
{
    TableFixture &f = table();
    QByteArray buf(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(f.path());
        file.open(QIODevice::ReadOnly);
        long lines = 0;
        qint64 got;
        while ((got = file.read(buf.data(), buf.size())) > 0) {
            const char *p = buf.constData(), *end = p + got;
            while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p))))) {
                ++p;
                ++lines;
            }
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_SplitLinesBlocks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
