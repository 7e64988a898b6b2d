// The graph window's costs, one thing each: a repaint of six curves, a step
// of a zoom or a pan of the time axis with its repaint, a fill of six curves
// (alone and with the first repaint after it), and the window work of one
// recorder sample (viewer list model + six curves), alone and with one
// repaint of the views; at 1000, 10000 and 100000 records. Offscreen, at the
// scale QT_SCALE_FACTOR sets (scripts/bench runs them at several).
//
// Two kinds of trend. "Held": six slow sines with a little noise, their
// periods a share of the trend, so the chart shows the same picture at every
// size and a repaint measures what the number of records costs. "Dense":
// sines with periods of 314 to 1256 records, so the picture itself fills up
// with the records (at 100000 every pixel column spans most of the axis) and
// a repaint measures the drawing of that picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPixmap>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>
#include <qcustomplot.h>

#include "GraphBench.h"
#include "archive/ui/TFprosm.h"
#include "archive/ui/TrendListModel.h"
#include "trend/DateTime.h"
#include "trend/Recorder.h"
#include "trend/ui/ChartCurve.h"
#include "trend/ui/ChartPrinter.h"
#include "trend/ui/TFGR.h"

namespace {

// What the graph window and the viewer share in the program.
struct State {
    Instrument inst;
    Settings settings;
    TrendBuffer trend;
    Files files;
};

enum class Shape { Held, Dense };

struct Rig {
    FixedClock clock;
    SilentPrompts prompts;
    PdfFilePrinter printer{QDir::temp().filePath("bench_chart.pdf")};   // never printed to
    State ctx;
    std::unique_ptr<TFGR> graph;
    std::unique_ptr<TFprosm> viewer;
    LinkState link;
    RecorderControls controls;
    double t = 0;

    explicit Rig(int records, Shape shape = Shape::Dense)
    {
        SetUpSixCurves(ctx.inst, ctx.settings, ctx.files);
        const double t0 = EncodeDateTime(2007, 3, 5, 0, 0, 0);
        t = t0 + records * SecondDays;
        graph = std::make_unique<TFGR>(ctx.inst, ctx.settings, ctx.trend, ctx.files, clock, prompts, printer);
        // No table file: an empty trend.
        viewer = std::make_unique<TFprosm>(ctx.inst, ctx.trend, ctx.files, clock, prompts);
        for (int i = 0; i < records; ++i) {
            double v[8];
            for (int c = 0; c < 8; ++c) {
                if (shape == Shape::Dense) {
                    v[c] = 80 * std::sin(i / (50.0 + 30 * c));
                } else {
                    // 1.5 to 4 periods over the trend, noise of +-1.
                    const double noise = double((unsigned(i) * 2654435761u >> 16) % 201u) / 100.0 - 1.0;
                    v[c] = 70 * std::sin(2 * M_PI * (1.5 + 0.5 * c) * i / records) + noise;
                }
            }
            ctx.trend.append(t0 + i * SecondDays, v, 8);
        }
        graph->openFromPanel();
        viewer->show();
        QCoreApplication::processEvents();
        link.LinkOpen = 1;
        controls = graph->recorderControls();
        controls.maxRecords = records;   // every sample drops the oldest record
        controls.autosaveMinutes = 120;
        ctx.trend.AutosaveTime = 1e9;
        // The first sample makes the list lines of the records above, once.
        sample();
        QCoreApplication::processEvents();
    }

    void sample()
    {
        link.NewSample = 1;
        ctx.inst.channels().Values[1] = float(std::fmod(t * 1e4, 100.0));
        t += SecondDays;
        RecorderRun(ctx.trend, link, ctx.inst, controls, t, graph.get(), {});
    }
};

// One repaint of the chart as the screen gets it (its buffers drawn and
// shown), six curves over the whole trend.
void repaint(benchmark::State &state, Shape shape, bool summarised = true)
{
    Rig rig(int(state.range(0)), shape);
    QCustomPlot *chart = rig.graph->chart();
    for (int n = 1; n <= 6; ++n)
        qobject_cast<ChartCurve *>(rig.graph->curve(n))->setSummarised(summarised);
    chart->replot(QCustomPlot::rpImmediateRefresh);
    for (auto _ : state)
        chart->replot(QCustomPlot::rpImmediateRefresh);
    state.counters["points"] = 6.0 * rig.ctx.trend.count();
    state.counters["dpr"] = chart->devicePixelRatioF();
}
// The same picture at every size.
void BM_ChartRepaint(benchmark::State &state)
{
    repaint(state, Shape::Held);
}
BENCHMARK(BM_ChartRepaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The same, drawn by the chart's own thinning from every point (what the
// summary of the curves saves).
void BM_ChartRepaintEveryPoint(benchmark::State &state)
{
    repaint(state, Shape::Held, false);
}
BENCHMARK(BM_ChartRepaintEveryPoint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// A picture that fills with the records.
void BM_ChartRepaintDense(benchmark::State &state)
{
    repaint(state, Shape::Dense);
}
BENCHMARK(BM_ChartRepaintDense)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// This thread's processor time in seconds: the machine runs other work too.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Steps of the time axis as the user's wheel or drag makes them, each set on
// the axis and followed by one repaint of the chart (the step, timed), then
// by one more repaint of the same picture (the still repaint, timed): the
// counters give both and their ratio, measured side by side.
enum class Move { Zoom, Pan };
void step(benchmark::State &state, Shape shape, Move move)
{
    Rig rig(int(state.range(0)), shape);
    QCustomPlot *chart = rig.graph->chart();
    QCPAxis *axis = chart->xAxis;
    const QCPRange home = axis->range();
    // Zoom: eight wheel steps in (0.85 each) around a pointer at 40 % of
    // the width, then eight out, again and again. Pan: ten drags of 8 pixels
    // to the right from the program's own range, then ten back.
    std::vector<QCPRange> ranges;
    if (move == Move::Zoom) {
        const double at = home.lower + 0.4 * home.size();
        QCPRange r = home;
        for (int k = 0; k < 8; ++k)
            ranges.push_back(r = QCPRange(at + (r.lower - at) * 0.85, at + (r.upper - at) * 0.85));
        for (int k = 7; k >= 0; --k)
            ranges.push_back(k == 0 ? home : ranges[size_t(k - 1)]);
    } else {
        const double px = home.size() / axis->axisRect()->width();
        for (int k = 1; k <= 10; ++k)
            ranges.push_back(QCPRange(home.lower - 8 * k * px, home.upper - 8 * k * px));
        for (int k = 9; k >= 0; --k)
            ranges.push_back(QCPRange(home.lower - 8 * k * px, home.upper - 8 * k * px));
    }
    chart->replot(QCustomPlot::rpImmediateRefresh);
    double moving = 0;
    double still = 0;
    size_t i = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        axis->setRange(ranges[i++ % ranges.size()]);
        chart->replot(QCustomPlot::rpImmediateRefresh);
        const double t1 = threadSeconds();
        chart->replot(QCustomPlot::rpImmediateRefresh);
        const double t2 = threadSeconds();
        moving += t1 - t0;
        still += t2 - t1;
        state.SetIterationTime(t1 - t0);
    }
    const double n = double(state.iterations());
    state.counters["still_ms"] = 1e3 * still / n;
    state.counters["step_to_still"] = moving / still;
    state.counters["dpr"] = chart->devicePixelRatioF();
}
void BM_ChartZoomStep(benchmark::State &state)
{
    step(state, Shape::Held, Move::Zoom);
}
BENCHMARK(BM_ChartZoomStep)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_ChartZoomStepDense(benchmark::State &state)
{
    step(state, Shape::Dense, Move::Zoom);
}
BENCHMARK(BM_ChartZoomStepDense)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_ChartPanStep(benchmark::State &state)
{
    step(state, Shape::Held, Move::Pan);
}
BENCHMARK(BM_ChartPanStep)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_ChartPanStepDense(benchmark::State &state)
{
    step(state, Shape::Dense, Move::Pan);
}
BENCHMARK(BM_ChartPanStepDense)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The six curves filled from the trend (a channel chosen for each), without
// the repaint that follows.
void BM_ChartFill(benchmark::State &state)
{
    Rig rig(int(state.range(0)));
    for (auto _ : state)
        for (int n = 1; n <= 6; ++n)
            rig.graph->ComboBoxChange(n);
    QCoreApplication::processEvents();
    state.counters["points"] = 6.0 * rig.ctx.trend.count();
}
BENCHMARK(BM_ChartFill)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same fill and the repaint after it: what the curves prepare for their
// drawing (the summary) is paid there.
void BM_ChartFillAndRepaint(benchmark::State &state)
{
    Rig rig(int(state.range(0)), Shape::Held);
    QCustomPlot *chart = rig.graph->chart();
    for (auto _ : state) {
        for (int n = 1; n <= 6; ++n)
            rig.graph->ComboBoxChange(n);
        chart->replot(QCustomPlot::rpImmediateRefresh);
    }
    QCoreApplication::processEvents();
    state.counters["points"] = 6.0 * rig.ctx.trend.count();
}
BENCHMARK(BM_ChartFillAndRepaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The recorder's sample as the windows see it: a record dropped and one added;
// the list model moves its rows and the six curves take and lose a point.
void BM_SampleWindowWork(benchmark::State &state)
{
    Rig rig(int(state.range(0)));
    for (auto _ : state)
        rig.sample();
    state.counters["records"] = double(rig.ctx.trend.count());
}
BENCHMARK(BM_SampleWindowWork)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One sample with the views brought up to date after it: the queued work
// runs once (the list view's layout and one repaint of the chart).
void BM_SampleWithRepaint(benchmark::State &state)
{
    Rig rig(int(state.range(0)));
    QCustomPlot *chart = rig.graph->chart();
    int replots = 0;
    QObject::connect(chart, &QCustomPlot::afterReplot, chart, [&replots] { ++replots; });
    for (auto _ : state) {
        rig.sample();
        QCoreApplication::processEvents();
    }
    // One repaint per sample, no more.
    state.counters["replots_per_sample"] = double(replots) / double(state.iterations());
}
BENCHMARK(BM_SampleWithRepaint)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
